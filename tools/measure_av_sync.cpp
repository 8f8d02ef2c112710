// measure_av_sync APP_W [--runs N] [--music] [--latency-msec MS] [--movie FILE] [--keep]
//
// Times a movie's sound against its pictures as a listener meets them: a
// PulseAudio server of its own (a null sink on a socket in a temporary
// folder), parec recording the sink's monitor, and APP_W -d playing the sync
// clip (tests/sound/movies/sync.mpg, made by make_sample_art --test-movies:
// a white picture and a 1 kHz beep at the same movie times) twice, each
// after a 1.5 s rest, so that the output has rested before each play (with
// --music, silent music plays throughout and keeps it awake). Each flash's
// wall time is the tick of its "movie picture of ... shown" line; each
// beep's is its onset in the recording, placed on the same clock by when
// the recording's samples arrive (read through a pipe: no sample arrives
// before the sink has played it, so the earliest arrival less the samples
// before it places sample 0; the sink's latency, at most parec's, is left).
// Clicks played with paplay at logged times before the movie check that
// placing: each heard click's delay after its logged time is printed (a
// stream's start, paplay's own included). Prints each flash's offset (sound
// after picture: positive) and, over all runs, the least, median and
// largest, and how long after the call of 2090 each play's first picture
// was shown. A measurement for people to run on an idle machine, not a
// test; run from the source tree.
//   --latency-msec MS  parec's latency (default 20). A recorder at a short
//                      latency keeps the null sink at a short one too; without
//                      one (--latency-msec 0: parec's default) the sink takes
//                      a new stream's first block only at its next round, and
//                      the clicks, like every new stream, land on its rounds.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "tools/sample_movie.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kRate = 44100;
constexpr int32_t kClicks = 3;
constexpr int32_t kLoud = 3000;                // an onset's level
constexpr int32_t kQuietBefore = kRate / 10;   // and the quiet before it

void Sleep(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The log's tick: monotonic milliseconds cut to 32 bits (here with the
// fraction).
double Tick() {
  const int64_t micros = platform::MonotonicMicroseconds();
  return double(uint32_t(micros / 1000)) + double(micros % 1000) / 1000.0;
}

// parec on the monitor through a pipe; sample 0 placed on the log's clock.
class Recorder {
 public:
  Recorder(const std::string& address, int latency, const fs::path& dir) : pidFile_(dir / "parec.pid") {
    const std::string command = "echo $$ >'" + pidFile_.string() + "'; exec parec -s '" + address +
                                "' -d sync_sink.monitor --raw --format=s16le --channels=2 --rate=44100 " +
                                (latency ? "--latency-msec=" + std::to_string(latency) : "") + " 2>/dev/null";
    pipe_ = popen(command.c_str(), "r");
    if (pipe_) reader_ = std::thread([this] { read(); });
  }
  // Stops parec; the samples and where sample 0 lies.
  std::string stop(double* zero) {
    if (!pipe_) return {};
    for (int i = 0; i < 500 && !fs::exists(pidFile_); ++i) Sleep(10);
    platform::RunProcess({"sh", "-c", "kill $(cat \"$1\")", "sh", pidFile_.string()}, false);
    reader_.join();
    pclose(pipe_);
    *zero = zero_;
    return bytes_;
  }
  bool listening() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !bytes_.empty();
  }

 private:
  void read() {
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe_)) > 0;) {
      const double now = Tick();
      std::lock_guard<std::mutex> lock(mutex_);
      bytes_.append(chunk, got);
      zero_ = std::min(zero_, now - double(bytes_.size() / 4) * 1000.0 / kRate);
    }
  }

  fs::path pidFile_;
  std::FILE* pipe_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::string bytes_;
  double zero_ = 1e18;
};

bool Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  return bool(out);
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Sh(const std::string& script, const std::string& dir, bool capture = false) {
  return platform::RunProcess({"sh", "-c", script, "sh", dir}, capture).output;
}

// 44.1 kHz 16-bit stereo WAVE of the given samples (left, right).
std::string Wave(const std::vector<int16_t>& samples) {
  std::string wave;
  const auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wave += char((v >> (8 * i)) & 0xFF);
  };
  const auto data = uint32_t(samples.size() * 2);
  wave += "RIFF";
  put(36 + data, 4);
  wave += "WAVEfmt ";
  put(16, 4), put(1, 2), put(2, 2), put(kRate, 4), put(kRate * 4, 4), put(4, 2), put(16, 2);
  wave += "data";
  put(data, 4);
  for (const int16_t s : samples) put(uint16_t(s), 2);
  return wave;
}

// Sample indexes (left channel) where sound starts after a quiet spell.
std::vector<int64_t> Onsets(const std::string& raw) {
  std::vector<int64_t> onsets;
  int64_t quiet = kQuietBefore;
  for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
    const int v = int16_t(uint16_t(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8));
    if (std::abs(v) < kLoud) {
      ++quiet;
      continue;
    }
    if (quiet >= kQuietBefore) onsets.push_back(int64_t(i / 4));
    quiet = 0;
  }
  return onsets;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void WriteGame(const fs::path& game, const fs::path& movie, bool music) {
  Write(game / "game.scm",
        "(:product-info (:product-name . \"Sync\") (:savedata-usage . 0) (:savedata-version . 1))\n"
        "(:system (:mutex-name . \"zep-measure-av-sync-" + game.parent_path().filename().string() + "\"))\n"
        "(:resource (:script-basedir \"scene\") (:script-basename \"scene\") (:script-num-digits 4)\n"
        "  (:script-extension \"scm\") (:font-0-type 0) (:font-0-name \"IPAGothic\")\n"
        "  (:save-basedir \"save\") (:save-syssave-name \"system.dat\")\n"
        "  (:save-syssave-default-name \"default.dat\"))\n"
        "(:window (:window-title \"Sync\") (:window-width 160) (:window-height 120))\n");
  Write(game / "save/default.dat", "((version . 1) (sysflag (sysflag-int (267 . 9) (309 . 100)) (sysflag-string)))");
  Write(game / "movie/sync.mpg", Read(movie));
  std::string script = "(a3:define-set (0 0)\n";
  if (music) {
    Write(game / "music/quiet.wav", Wave(std::vector<int16_t>(size_t(kRate) * 20 * 2, 0)));
    script += "  (a3:call-user-func 3000 0 \"music/quiet.wav\" 0)\n";
  }
  for (int play = 0; play < 2; ++play) {
    script += "  (a3:call-user-func 4000 0 1500 0)\n  (a3:call-user-func 2090 \"movie/sync.mpg\" 2)\n";
  }
  Write(game / "scene/scene9010.scm", script + "  (a3:call-user-func 6000))\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string app, movie = "tests/sound/movies/" + std::string(kSyncMovieName);
  int runs = 3, latency = 20;
  bool music = false, keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--latency-msec" && i + 1 < argc) {
      latency = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--movie" && i + 1 < argc) {
      movie = argv[++i];
    } else if (a == "--music") {
      music = true;
    } else if (a == "--keep") {
      keep = true;
    } else if (app.empty() && a[0] != '-') {
      app = fs::absolute(a).string();
    } else {
      app.clear();
      break;
    }
  }
  if (app.empty() || !fs::is_regular_file(movie)) {
    std::fprintf(stderr, "usage: measure_av_sync APP_W [--runs N] [--music] [--latency-msec MS] [--movie FILE] "
                         "[--keep]\n(run from the source tree, or name the sync clip with --movie)\n");
    return 2;
  }
  std::random_device random;
  const fs::path dir = fs::temp_directory_path() / ("measure-av-sync-" + std::to_string(random()));
  for (const char* sub : {"home", "runtime", "config", "state"}) fs::create_directories(dir / sub);
  const std::string address = "unix:" + (dir / "native").string();
  Sh("(env -u DISPLAY HOME=\"$1/home\" XDG_RUNTIME_DIR=\"$1/runtime\" XDG_CONFIG_HOME=\"$1/config\" "
     "PULSE_STATE_PATH=\"$1/state\" DBUS_SESSION_BUS_ADDRESS=\"unix:path=$1/no-bus\" "
     "timeout -s KILL 3600 pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no "
     "--load=\"module-null-sink sink_name=sync_sink\" "
     "--load=\"module-native-protocol-unix auth-anonymous=1 socket=$1/native\" >\"$1/server.log\" 2>&1 "
     "</dev/null & echo $! >\"$1/server.pid\")",
     dir.string());
  bool up = false;
  for (int i = 0; i < 500 && !up; ++i, Sleep(20)) {
    up = platform::RunProcess({"pactl", "-s", address, "info"}, true).exitCode == 0;
  }
  if (!up) {
    std::fprintf(stderr, "measure_av_sync: pulseaudio did not start (see %s/server.log)\n", dir.c_str());
    return 1;
  }
  // 10 ms of a 2 kHz square wave, then silence: a stream that short ends
  // before some sinks have taken it.
  std::vector<int16_t> click(size_t(kRate / 2) * 2, 0);
  for (size_t i = 0; i < size_t(kRate / 100) * 2; ++i) click[i] = (i / 2 / 11) % 2 ? -20000 : 20000;
  Write(dir / "click.wav", Wave(click));
  const std::regex shown(R"(\[TRACE\] \[([0-9]+)\] movie picture of ([0-9]+) ms shown at)");
  const std::regex called(R"(\] \[([0-9]+)\] CallUserFunc\(2090)");
  std::vector<double> all, firsts;
  std::printf("parec latency %s, output %s before each play\n",
              latency ? (std::to_string(latency) + " ms").c_str() : "default", music ? "awake" : "resting");
  for (int run = 1; run <= runs; ++run) {
    const fs::path game = dir / ("run" + std::to_string(run));
    WriteGame(game, movie, music);
    Recorder recorder(address, latency, game);
    for (int i = 0; i < 500 && !recorder.listening(); ++i) Sleep(10);
    Sleep(500);
    std::vector<double> clickTicks;
    for (int i = 0; i < kClicks; ++i) {
      clickTicks.push_back(Tick());
      // A short latency: the stream starts as soon as its data is there.
      platform::RunProcess({"paplay", "--latency-msec=20", "-s", address, (dir / "click.wav").string()}, false);
      Sleep(1000);
    }
    const std::string log =
        Sh("cd \"$1\" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=pulseaudio PULSE_SERVER='" + address + "' '" +
               app + "' -d game.scm 2>&1",
           game.string(), true);
    Write(game / "app.log", log);
    Sleep(500);
    double zero = 0;
    const std::string recording = recorder.stop(&zero);
    if (keep) Write(game / "rec.raw", recording);
    // Onsets before the app's first line are clicks, the rest beeps.
    const double appStart = clickTicks.back() + 2000;
    std::vector<double> beeps;
    std::string clicks;
    for (const int64_t onset : Onsets(recording)) {
      const double at = zero + double(onset) * 1000.0 / kRate;
      if (at > appStart) {
        beeps.push_back(at);
        continue;
      }
      const auto tick = std::min_element(clickTicks.begin(), clickTicks.end(),
                                         [at](double a, double b) { return std::abs(a - at) < std::abs(b - at); });
      clicks += " " + std::to_string(int(std::lround(at - *tick)));
    }
    std::printf("run %d: %d clicks played, heard%s ms after their logged times\n", run, kClicks,
                clicks.empty() ? " none in" : clicks.c_str());
    int play = 0;
    std::vector<int64_t> calls;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), called); it != std::sregex_iterator(); ++it) {
      calls.push_back(std::stoll((*it)[1]));
    }
    for (auto it = std::sregex_iterator(log.begin(), log.end(), shown); it != std::sregex_iterator(); ++it) {
      const int64_t ms = std::stoll((*it)[2]);
      if (ms == 0) {
        ++play;
        if (size_t(play) <= calls.size()) {
          firsts.push_back(double(uint32_t(std::stoll((*it)[1]) - calls[size_t(play) - 1])));
          std::printf("  play %d: first picture shown %.0f ms after the call of 2090\n", play, firsts.back());
        }
      }
      if (std::find(std::begin(kSyncMovieFlashMs), std::end(kSyncMovieFlashMs), ms) == std::end(kSyncMovieFlashMs)) {
        continue;
      }
      const auto flash = double(std::stoll((*it)[1]));
      const auto nearest = std::min_element(beeps.begin(), beeps.end(), [flash](double a, double b) {
        return std::abs(a - flash) < std::abs(b - flash);
      });
      if (nearest == beeps.end() || std::abs(*nearest - flash) > 1000) {
        std::printf("  play %d, flash at %4lld ms: no beep heard within 1 s\n", play, static_cast<long long>(ms));
        continue;
      }
      all.push_back(*nearest - flash);
      std::printf("  play %d, flash at %4lld ms: sound %+7.1f ms after the picture\n", play,
                  static_cast<long long>(ms), all.back());
    }
  }
  if (!all.empty()) {
    std::sort(all.begin(), all.end());
    std::printf("%zu flashes: sound after picture least %+.1f, median %+.1f, largest %+.1f ms\n", all.size(),
                all.front(), Median(all), all.back());
  }
  if (!firsts.empty()) {
    std::sort(firsts.begin(), firsts.end());
    std::printf("%zu plays: first picture after the call of 2090 least %.0f, median %.0f, largest %.0f ms\n",
                firsts.size(), firsts.front(), Median(firsts), firsts.back());
  }
  Sh("kill $(cat \"$1/server.pid\")", dir.string());
  if (keep) {
    std::printf("kept %s\n", dir.c_str());
  } else {
    std::error_code ignored;  // the server may still be taking its socket away
    Sleep(300);
    fs::remove_all(dir, ignored);
  }
  return all.empty() ? 1 : 0;
}
