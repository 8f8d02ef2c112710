// A settings file that cannot be written, told to the player: the real app_w
// on a copy of the tutorial, started with a file-size limit of 0 and SIGXFSZ
// ignored, so that every write of system.dat fails with EFBIG (no privilege
// needed, and root is held to it as well). A first start ends with its box;
// a save refused on the save screen is told in the game's box, and the
// failed write at the end of the run in the engine's own, once; a quit
// signal leaves the failure to the log. Each failure line gives the reason.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "gamestate/system_settings.h"
#include "platform/utf8.h"
#include "tests/platform/x_client.h"
#include "tests/support/app_w_run.h"
#include "tests/support/test_servers.h"
#include "tests/support/xvfb.h"

namespace {

constexpr char kTitleWait[] = "CallUserFunc(4000, 24580, -1, 0)";

class SaveFailureRun : public AppWRun {
 protected:
  SaveFailureRun() {
    std::filesystem::copy(std::filesystem::path(ZEP_SOURCE_DIR) / "examples" / "tutorial", dir_.path(),
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(save_);
  }

  // Starts the tutorial in the background with every file write refused;
  // its log goes to `log`, its exit code to `rc`. The messages are the C
  // library's own (not translated).
  void start(const std::string& environment) {
    const std::string command =
        "cd '" + dir_.path().string() + "' || exit 2; trap '' XFSZ; { env -u LC_ALL LC_MESSAGES=C " + environment +
        " XDG_DATA_HOME='" + (dir_.path() / "data").string() +
        "' ASAN_OPTIONS=detect_leaks=0 timeout 120 prlimit --fsize=0 ./app_w -d game.scm & echo $! > pid;"
        " wait $!; echo $? > rc; } 2>&1 | cat > log";
    runner_ = std::thread([command] { platform::RunProcess({"sh", "-c", command}, false); });
  }

  // True once the log holds the text so many times, within the time.
  bool logged(const std::string& text, size_t count = 1, int timeoutMs = 20000) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Count(ReadWholeFile(dir_.path() / "log"), text) < count) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  void signal(const char* name) {
    platform::RunProcess({"sh", "-c", "kill -" + std::string(name) + " $(cat '" + (dir_.path() / "pid").string() + "')"},
                         false);
  }

  // Waits for the run's end: its exit code and its log.
  int finish(std::string* log) {
    if (runner_.joinable()) runner_.join();
    *log = ReadWholeFile(dir_.path() / "log");
    const std::string rc = ReadWholeFile(dir_.path() / "rc");
    return rc.empty() ? -1 : std::stoi(rc);
  }

  // The tutorial's settings as the engine writes them: a file read whole
  // (the default file's comments would make it one read with a loss, which
  // is not written over while its copy cannot be made).
  void writeSettingsFile() {
    SystemSettings settings;
    ASSERT_TRUE(settings.readFile(platform::FromUtf8((dir_.path() / "save" / "default.dat").string()), 1, false));
    ASSERT_TRUE(settings.writeFile(platform::FromUtf8(file_), 1, 0, -1, false));
  }

  // Nothing but the files the test put there.
  size_t saveFolderEntries() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(save_)) ++n;
    return n;
  }

  const std::filesystem::path save_ = dir_.path() / "data" / "zep tutorial" / "Tutorial" / "save";
  const std::string file_ = (save_ / "system.dat").string();
  const std::string tooLarge_ = "ファイルの書き込みに失敗(" + file_ + ",errno=27) File too large\n";
  std::thread runner_;
};

// A first start that cannot make the settings file ends with a box that says
// why; a run that has one ends on a quit signal with the failed write in the
// log only.
TEST_F(SaveFailureRun, AFirstStartSaysWhyItEndsAndAQuitSignalLeavesTheFailureToTheLog) {
  std::string log;
  start("SDL_VIDEODRIVER=offscreen");
  EXPECT_EQ(finish(&log), 1) << log;
  EXPECT_EQ(Count(log, "[Tutorial] システム設定ファイルを作成できないため、起動できません(" + file_ + ") File too large\n"), 1u)
      << log;
  EXPECT_NE(log.find(tooLarge_), std::string::npos) << log;
  EXPECT_EQ(saveFolderEntries(), 0u);

  writeSettingsFile();
  const std::string before = ReadWholeFile(file_);
  start("SDL_VIDEODRIVER=offscreen");
  ASSERT_TRUE(logged(kTitleWait)) << ReadWholeFile(dir_.path() / "log");
  signal("TERM");
  EXPECT_EQ(finish(&log), 0) << log;
  EXPECT_NE(log.find(tooLarge_), std::string::npos) << log;
  EXPECT_NE(log.find("システム設定ファイルの保存に失敗しました(" + file_ + ")"), std::string::npos) << log;
  EXPECT_EQ(log.find("[Tutorial]"), std::string::npos) << log;
  EXPECT_EQ(ReadWholeFile(file_), before);
  EXPECT_EQ(saveFolderEntries(), 1u);
}

// Played on an X server of the test's own with the boxes printed: the save
// screen's click saves, the write fails, and the tutorial's box tells the
// player; the window's close button then runs the quit script, whose end
// writes once more, fails and shows the engine's box once. The exit code
// stays 0 and the old file stays as it was.
TEST_F(SaveFailureRun, ASaveThatCannotBeWrittenIsToldOnTheSaveScreenAndAtTheEnd) {
  Xvfb xvfb;
  if (xvfb.display().empty()) SERVER_UNAVAILABLE(xvfb.why());
  writeSettingsFile();
  const std::string before = ReadWholeFile(file_);
  start(xvfb.childEnvironment(dir_.path()) + " ZEP_NO_DIALOGS=1");
  bool closed = false;
  {
    XClient client(xvfb.display());
    const unsigned long window = client.waitForWindow("Tutorial", 30000);
    if (window && logged(kTitleWait) && logged("first frame presented")) {
      client.click(window, 400, 300);  // the story begins
      if (logged("CallUserFunc(2021, 1)")) {
        client.pressKey(window, "F5");
        if (logged("CallUserFunc(4000, 24576, -1, 0)", 2)) {  // the title's wait for the release, the screen's
          client.click(window, 400, 300);  // saves slot 1
          if (logged("CallUserFunc(7000, ")) {
            client.close(window);
            closed = true;
          }
        }
      }
    }
  }
  if (!closed) signal("TERM");
  std::string log;
  const int rc = finish(&log);
  ASSERT_TRUE(closed) << log;
  EXPECT_EQ(rc, 0) << log;
  EXPECT_EQ(Count(log, "[Tutorial] The game could not be saved: the save file cannot be written"), 1u) << log;
  EXPECT_EQ(Count(log, "[Tutorial] システム設定ファイルの保存に失敗しました(" + file_ + ")\nFile too large\n"), 1u) << log;
  // The save, the close and the end: each write failed with its reason.
  EXPECT_EQ(Count(log, tooLarge_), 3u) << log;
  EXPECT_EQ(ReadWholeFile(file_), before);
  EXPECT_EQ(saveFolderEntries(), 1u);
}

}  // namespace
