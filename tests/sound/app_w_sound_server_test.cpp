// The real app_w playing through a PulseAudio server of the test's own that
// is killed in mid-game and started again on the same socket, as a sound
// server restarts under a player's game: the game warns once, a wait on a
// voice ends while the server is away, and once it is back the game is its
// client again and the next sound is heard on the sink's monitor. And a
// game started while the server is down, as at a login where the server
// comes late: once the server runs, what the game plays is heard. And a
// server that hangs while the game connects: the game's boxes and its end
// do not wait on it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/process.h"
#include "tests/platform/x_client.h"
#include "tests/support/app_w_run.h"
#include "tests/support/pulse_server.h"
#include "tests/support/wave_data.h"
#include "tests/support/xvfb.h"

namespace {

long long Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Milliseconds from `since` to the first log line that holds the text (its
// tick is the steady clock in milliseconds, cut to 32 bits); 0 when none.
long long LoggedAfter(const std::string& log, const std::string& text, std::chrono::steady_clock::time_point since) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return 0;
  const size_t line = log.rfind('\n', at) + 1;  // npos + 1 == 0
  const size_t open = log.find("] [", line);
  if (open == std::string::npos || open > at) return 0;
  const auto tick = static_cast<uint32_t>(std::atoll(log.c_str() + open + 3));
  return static_cast<int32_t>(tick - static_cast<uint32_t>(Milliseconds(since.time_since_epoch())));
}

// A sound game run on the server's socket, ended by SIGTERM to its time-out
// guard (whose PID the shell writes) as a desktop ends it, or by the guard
// itself; its log is log.txt.
class SoundServerRun : public AppWRun {
 protected:
  ~SoundServerRun() override { endGame(); }

  void startGame(const PulseServer& server) { startGame(server.childEnvironment()); }
  void startGame(const std::string& environment) {
    game_ = std::thread([this, environment] {
      result_ = platform::RunProcess(
          {"sh", "-c",
           "cd \"$1\" && echo $$ >game.pid && exec env SDL_VIDEODRIVER=offscreen " + environment +
               " timeout -k 10 100 ./app_w -d game.scm >log.txt 2>&1",
           "sh", dir_.path().string()},
          false);
      over_ = true;
    });
  }
  std::string log() const { return ReadWholeFile(dir_.path() / "log.txt"); }
  bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }
  bool waitForLog(const std::string& text) const {
    return waitUntil([&] { return logHas(text); });
  }
  // Whether the condition held within a minute.
  template <class Condition>
  static bool waitUntil(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
  }
  bool over() const { return over_.load(); }
  void endGame() {
    if (!game_.joinable()) return;
    const std::string pid = ReadWholeFile(dir_.path() / "game.pid");
    if (!over_ && !pid.empty()) platform::RunProcess({"kill", pid.substr(0, pid.find('\n'))}, false);
    game_.join();
  }

  platform::ProcessResult result_;

 private:
  std::thread game_;
  std::atomic<bool> over_{false};
};

}  // namespace

TEST_F(SoundServerRun, ASoundServerThatRestartsIsPlayedOnAgainAndNoWaitHangsMeanwhile) {
  PulseServer server;
  if (!server.running()) SERVER_UNAVAILABLE(server.why());
  writeSoundGame();
  constexpr int16_t kQuiet = 1000, kLoud = 12000;
  dir_.write("music/quiet.wav", ConstantWave(44100, kQuiet));
  dir_.write("voice/001/v0010001.wav", ConstantWave(44100 * 5, kQuiet));
  dir_.write("music/loud.wav", ConstantWave(44100, kLoud));
  // Looping music and a 5 s voice, waited for without a time-out; 3012
  // marks the end of that wait in the log. Loud music on a second channel
  // comes once the test has had time to start the server again (it loops,
  // so it is heard also when the server comes back later); the test ends
  // the run once it has heard it.
  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 3003 0 \"music/quiet.wav\" 0 0 1 0 0 0)\n"
             "  (a3:call-user-func 3020 1 1)\n"
             "  (a3:call-user-func 4000 2048 -1 0)\n"
             "  (a3:call-user-func 3012 0 100)\n"
             "  (a3:call-user-func 4000 0 1000 0)\n"
             "  (a3:call-user-func 3003 1 \"music/loud.wav\" 0 0 1 0 0 0)\n"
             "  (a3:call-user-func 4000 0 100000 0)\n"
             "  (a3:call-user-func 6000))\n");

  auto monitor = std::make_unique<PulseMonitor>(server);
  ASSERT_TRUE(monitor->waitUntilListening()) << "parec heard nothing of the sink";
  startGame(server);

  ASSERT_TRUE(monitor->waitForSound(kQuiet / 2)) << log();
  ASSERT_FALSE(logHas("CallUserFunc(3012")) << "the voice ended before the server went away";
  const auto killed = std::chrono::steady_clock::now();
  server.stop();
  monitor.reset();
  if (!waitForLog("CallUserFunc(3012")) {
    endGame();
    FAIL() << "the wait for the voice did not end while the server was away\n" << log();
  }
  const auto waitEnded = std::chrono::steady_clock::now();
  ASSERT_TRUE(server.start()) << server.why();
  const auto restarted = std::chrono::steady_clock::now();
  monitor = std::make_unique<PulseMonitor>(server);
  monitor->waitUntilListening();
  const auto listening = std::chrono::steady_clock::now();
  const bool musicBack = monitor->waitForSound(kQuiet / 2);
  const bool loudHeard = musicBack && monitor->waitForSound(kLoud / 2);
  endGame();
  EXPECT_TRUE(musicBack) << "nothing was heard after the server came back\n" << log();
  EXPECT_TRUE(loudHeard) << "the music started after the server came back was not heard\n" << log();
  const std::string out = log();
  if (loudHeard) {
    std::printf("after the kill the loss was logged in %lld ms and the voice wait ended in %lld ms; after the "
                "server took clients again the output was open in %lld ms, the monitor gave its first samples in "
                "%lld ms, the quiet music was heard in %lld ms and the loud in %lld ms\n",
                LoggedAfter(out, "lost the sound output", killed), Milliseconds(waitEnded - killed),
                LoggedAfter(out, "\" plays again", restarted), Milliseconds(listening - restarted),
                Milliseconds(monitor->heardAt(kQuiet / 2) - restarted),
                Milliseconds(monitor->heardAt(kLoud / 2) - restarted));
  }
  EXPECT_EQ(result_.exitCode, 0) << out;
  EXPECT_EQ(Count(out, "[WARN ]"), 1u) << out;
  EXPECT_EQ(Count(out, "lost the sound output \"Null Output\": opening the default output again"), 1u) << out;
}

TEST_F(SoundServerRun, AGameStartedBeforeItsSoundServerIsHeardOnceTheServerRuns) {
  PulseServer server;
  if (!server.running()) SERVER_UNAVAILABLE(server.why());
  server.stop();
  writeSoundGame();
  constexpr int16_t kLoud = 12000;
  dir_.write("music/loud.wav", ConstantWave(44100, kLoud));
  // Looping music, then a wait that the test ends once it has heard it.
  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 3003 0 \"music/loud.wav\" 0 0 1 0 0 0)\n"
             "  (a3:call-user-func 4000 0 100000 0)\n"
             "  (a3:call-user-func 6000))\n");
  startGame(server);
  ASSERT_TRUE(waitForLog("failed to open the sound output (")) << log();
  ASSERT_TRUE(waitForLog("CallUserFunc(4000")) << log();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(server.start()) << server.why();
  PulseMonitor monitor(server);
  monitor.waitUntilListening();
  const bool heard = monitor.waitForSound(kLoud / 2);
  endGame();
  const std::string out = log();
  EXPECT_TRUE(heard) << "nothing was heard once the server ran\n" << out;
  if (heard) {
    std::printf("after the server started the output was open in %lld ms and the music heard in %lld ms\n",
                LoggedAfter(out, "\" plays again", started), Milliseconds(monitor.heardAt(kLoud / 2) - started));
  }
  EXPECT_EQ(result_.exitCode, 0) << out;
  EXPECT_EQ(Count(out, "[WARN ]"), 1u) << out;
}

// A sound server that hangs (stopped, its socket still taking connections)
// holds the game's connect on its sound thread: the first picture, the quit
// box and the end after its Yes all come while the server holds the
// connection, whether it hung at a retry or before the game started.
class SoundServerHangRun : public SoundServerRun, public testing::WithParamInterface<bool> {};

TEST_P(SoundServerHangRun, ASoundServerThatHangsHoldsNeitherTheBoxesNorTheEnd) {
  const bool beforeTheStart = GetParam();
  Xvfb xvfb;
  if (xvfb.display().empty()) SERVER_UNAVAILABLE(xvfb.why());
  PulseServer server;
  if (!server.running()) SERVER_UNAVAILABLE(server.why());
  writeSoundGame();
  dir_.write("music/loud.wav", ConstantWave(44100, 12000));
  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 3003 0 \"music/loud.wav\" 0 0 1 0 0 0)\n"
             "  (a3:call-user-func 4000 0 100000 0)\n"
             "  (a3:call-user-func 6000))\n");
  // The quit script: Yes ends the run, anything else reaches a built-in
  // that does not exist (exit 1).
  dir_.write("scene/scene9001.scm",
             "(a3:define-sub (0 0)\n"
             "  (a3:call-user-func 2080)\n"
             "  (a3:eval (a3:idref-reflag))\n"
             "  (a3:if 1)\n"
             "  (a3:call-user-func 3910)\n"
             "  (a3:label 1)\n"
             "  (a3:call-user-func 6000))\n");
  // At a retry: the first try once the stopped server's socket is there
  // hangs. Before the start: the game's first try hangs.
  const std::filesystem::path socket = dir_.path() / "pulse-native";
  if (beforeTheStart) {
    ASSERT_TRUE(server.hangAt(socket));
  }
  startGame(xvfb.childEnvironment(dir_.path()) + " SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=unix:" + socket.string());
  if (!beforeTheStart) {
    ASSERT_TRUE(waitForLog("failed to open the sound output (")) << log();
    ASSERT_TRUE(waitForLog("CallUserFunc(4000")) << log();
    ASSERT_TRUE(server.hangAt(socket));
  }
  ASSERT_TRUE(waitUntil([&] { return server.waitingClients() > 0; })) << "the game did not connect\n" << log();
  const size_t failures = Count(log(), "failed to open the sound output");
  // Seen while the connect still hangs.
  auto held = [&] { return server.waitingClients() > 0 && Count(log(), "failed to open the sound output") == failures; };

  XClient client(xvfb.display());
  const unsigned long window = client.waitForWindow("Invoker Test", 30000);
  ASSERT_NE(window, 0u) << log();
  ASSERT_TRUE(waitForLog("first frame presented")) << log();
  EXPECT_TRUE(held()) << "the first picture waited for the sound server\n" << log();
  const auto asked = std::chrono::steady_clock::now();
  client.close(window);
  const unsigned long box = client.waitForWindow("Invoker Test", 30000, window);
  const auto shown = std::chrono::steady_clock::now();
  EXPECT_TRUE(held()) << "the quit box waited for the sound server\n" << log();
  const bool focused = box && client.waitForFocus(box, 10000);
  if (focused) {
    client.pressKey(box, "Left");
    client.pressKey(box, "Return");
  }
  const bool ended = focused && waitUntil([&] { return over(); });
  EXPECT_TRUE(held()) << "the end waited for the sound server\n" << log();
  endGame();
  ASSERT_NE(box, 0u) << "no quit box while the sound server hangs\n" << log();
  std::printf("the quit box showed %lld ms after the close request\n", Milliseconds(shown - asked));
  ASSERT_TRUE(focused) << log();
  EXPECT_TRUE(ended) << "the Yes did not end the process\n" << log();
  EXPECT_EQ(result_.exitCode, 0) << log();
}

INSTANTIATE_TEST_SUITE_P(Hangs, SoundServerHangRun, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& row) {
                           return row.param ? "BeforeTheStart" : "AtARetry";
                         });

// A start that fails once the sound library runs ends after its box without
// waiting for a sound server that holds the game's first connect.
TEST_F(SoundServerRun, AStartThatFailsEndsWhileItsSoundServerHangs) {
  Xvfb xvfb;
  if (xvfb.display().empty()) SERVER_UNAVAILABLE(xvfb.why());
  PulseServer server;
  if (!server.running()) SERVER_UNAVAILABLE(server.why());
  writeSoundGame();
  dir_.write("scene/scene9010.scm", "(a3:define-set (0 0) (a3:call-user-func 6000))\n");
  const std::filesystem::path socket = dir_.path() / "pulse-native";
  ASSERT_TRUE(server.hangAt(socket));
  // Every write of a file is refused (no file may grow, SIGXFSZ ignored);
  // the log reaches its file through a pipe.
  startGame(xvfb.childEnvironment(dir_.path()) + " SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=unix:" + socket.string() +
            " sh -c '(ulimit -f 0; trap \"\" XFSZ; exec \"$@\") 2>&1 | cat' sh");
  ASSERT_TRUE(waitUntil([&] { return server.waitingClients() > 0; })) << "the game did not connect\n" << log();
  XClient client(xvfb.display());
  // The game's window and its box bear the same name: the box has the focus.
  const unsigned long first = client.waitForWindow("Invoker Test", 30000);
  const unsigned long second = client.waitForWindow("Invoker Test", 30000, first);
  ASSERT_NE(second, 0u) << log();
  const unsigned long box = client.waitForFocus(second, 10000) ? second : first;
  const bool focused = client.waitForFocus(box, 10000);
  if (focused) client.pressKey(box, "Return");
  const bool ended = focused && waitUntil([&] { return over(); });
  EXPECT_TRUE(server.waitingClients() > 0 && log().find("failed to open the sound output") == std::string::npos)
      << "the end waited for the sound server\n" << log();
  endGame();
  EXPECT_TRUE(ended) << "the box did not end the process\n" << log();
  EXPECT_NE(log().find("File too large"), std::string::npos) << log();
}
