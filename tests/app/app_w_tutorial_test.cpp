// The tutorial game from the command line, as docs/authoring.md starts it:
// the real app_w on a copy of examples/tutorial comes up on its title
// without a warning, and a quit signal while the title waits ends the run
// normally; on an X server of the test's own, played as a player does, it
// loads after a restart what it saved before, and its screens, like the
// sample's title, take a held key as the player means it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/platform/x_client.h"
#include "tests/support/app_w_run.h"
#include "tests/support/xvfb.h"

namespace {

TEST_F(AppWRun, TheTutorialStartsOnItsTitleWithoutAWarning) {
  std::filesystem::copy(std::filesystem::path(ZEP_SOURCE_DIR) / "examples" / "tutorial", dir_.path(),
                        std::filesystem::copy_options::recursive);
  // The title waits for a click that never comes: once the log shows the
  // wait, SIGTERM closes the game as a window manager would.
  const std::string command = "cd '" + dir_.path().string() +
                              "' || exit 2; SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 ./app_w -d game.scm"
                              " > log 2>&1 & pid=$!; for i in $(seq 400); do"
                              " grep -q 'CallUserFunc(4000, 24580, -1, 0)' log && break; sleep 0.05; done;"
                              " kill -TERM $pid; wait $pid";
  const platform::ProcessResult result = platform::RunProcess({"sh", "-c", command}, false);
  const std::string log = ReadWholeFile(dir_.path() / "log");
  EXPECT_EQ(result.exitCode, 0) << log;
  EXPECT_NE(log.find("CallUserFunc(2053, 0, 1, 1, 280, 180, 255, 1, 0)"), std::string::npos) << log;
  EXPECT_NE(log.find("CallUserFunc(4000, 24580, -1, 0)"), std::string::npos) << log;
  EXPECT_EQ(log.find("[WARN ]"), std::string::npos) << log;
  EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// The title's wait, and the screens' (the title's wait for a release too).
constexpr char kTitleWait[] = "CallUserFunc(4000, 24580, -1, 0)";
constexpr char kScreenWait[] = "CallUserFunc(4000, 24576, -1, 0)";
// The story's second step: the character comes in after the first line.
constexpr char kCharacter[] = "CallUserFunc(2010, 1, 1, 1622,";

// True once the run's log holds a text so many times, within the time.
using Logged = std::function<bool(const char* text, size_t count, int timeoutMs)>;

// A game's window title, and what its log shows once its title screen waits.
struct Shown {
  const char* window;
  const char* titleWait;
};
constexpr Shown kTutorialShown{"Tutorial", kTitleWait};

// One run on the test's X server, with the player's settings, saves and
// single-instance lock in the test's folder; `player` plays it through the
// second client, then the run gets SIGTERM. Its debug log.
std::string PlayOnX(const Xvfb& xvfb, const std::filesystem::path& dir,
                    const std::function<void(XClient&, unsigned long, const Logged&)>& player,
                    const Shown& shown = kTutorialShown) {
  const std::filesystem::path log = dir / "log";
  std::filesystem::remove(log);
  std::filesystem::remove(dir / "pid");
  const std::string command = "cd '" + dir.string() + "' || exit 2; " + xvfb.childEnvironment(dir) +
                              " XDG_DATA_HOME='" + (dir / "data").string() + "' XDG_RUNTIME_DIR='" + dir.string() +
                              "' ASAN_OPTIONS=detect_leaks=0 timeout 60 ./app_w -d game.scm > log 2>&1 &"
                              " echo $! > pid; wait $!";
  std::thread game([&] { platform::RunProcess({"sh", "-c", command}, false); });
  const Logged logged = [&](const char* text, size_t count, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (Count(ReadWholeFile(log), text) >= count) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  {
    XClient client(xvfb.display());
    const unsigned long window = client.waitForWindow(shown.window, 30000);
    // Input reaches the game once its window shows a frame.
    if (window && logged(shown.titleWait, 1, 20000) && logged("first frame presented", 1, 20000)) {
      player(client, window, logged);
    }
  }
  // The run's timeout command passes the signal on to app_w.
  std::string pid;
  for (int i = 0; i < 100 && pid.empty(); ++i) {
    pid = ReadWholeFile(dir / "pid");
    if (pid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  if (!pid.empty()) platform::RunProcess({"kill", "-TERM", pid}, false);
  game.join();
  return ReadWholeFile(log);
}

// The story's first line saved with F5 and a click on the save screen; after
// a restart, F9 on the title opens the load screen and Escape closes it
// again, and the title's load line opens it once more, where a click loads
// the save: the story goes on from its first line (a click brings the
// character in) without the title starting it, and no warning is logged.
TEST_F(AppWRun, TheTutorialLoadsAfterARestartWhatItSaved) {
  Xvfb xvfb;
  if (xvfb.display().empty()) SERVER_UNAVAILABLE(xvfb.why());
  std::filesystem::copy(std::filesystem::path(ZEP_SOURCE_DIR) / "examples" / "tutorial", dir_.path(),
                        std::filesystem::copy_options::recursive);
  bool saved = false;
  const std::string first = PlayOnX(xvfb, dir_.path(), [&](XClient& client, unsigned long window, const Logged& logged) {
    client.click(window, 400, 300);  // the story begins
    if (!logged("CallUserFunc(2021, 1)", 1, 20000)) return;  // its window shown, the first line coming
    client.pressKey(window, "F5");
    if (!logged(kScreenWait, 2, 20000)) return;  // after the title's wait for the release
    client.click(window, 400, 300);  // saves slot 1
    saved = logged("CallUserFunc(6002, -1, 0)", 1, 20000);
  });
  ASSERT_TRUE(saved) << first;

  bool loaded = false;
  const std::string second = PlayOnX(xvfb, dir_.path(), [&](XClient& client, unsigned long window, const Logged& logged) {
    client.pressKey(window, "F9");
    if (!logged(kScreenWait, 1, 20000)) return;
    client.pressKey(window, "Escape");
    if (!logged(kTitleWait, 2, 20000)) return;
    client.click(window, 400, 390);  // "Load a save"
    if (!logged(kScreenWait, 2, 20000)) return;
    client.click(window, 400, 300);  // loads slot 1
    if (!logged("CallUserFunc(4202, 1)", 1, 20000)) return;
    // Clicks until the story moves on from the loaded line.
    for (int i = 0; i < 20 && !loaded; ++i) {
      client.click(window, 400, 300);
      loaded = logged(kCharacter, 1, 300);
    }
  });
  EXPECT_TRUE(loaded) << second;
  EXPECT_EQ(Count(second, "CallUserFunc(6002, 1, 0)"), 0u) << second;  // the title never started the story
  for (const std::string* log : {&first, &second}) {
    EXPECT_EQ(log->find("[WARN ]"), std::string::npos) << *log;
    EXPECT_EQ(log->find("[ERROR]"), std::string::npos) << *log;
  }
}

// The left button and Return pressed are also the confirm input: a load
// screen that leaves on them without loading (a click on the empty slot,
// Return) must not leave that input to the title's wait, which would start
// a new story. After each the title still takes F9, and the story never
// starts.
TEST_F(AppWRun, TheTutorialsTitleWaitsOnAfterItsLoadScreenIsLeftByAClickOrReturn) {
  Xvfb xvfb;
  if (xvfb.display().empty()) SERVER_UNAVAILABLE(xvfb.why());
  std::filesystem::copy(std::filesystem::path(ZEP_SOURCE_DIR) / "examples" / "tutorial", dir_.path(),
                        std::filesystem::copy_options::recursive);
  constexpr char kScreen[] = "CallUserFunc(4200, 1, 900, 901, 900)";  // the load screen reads its slot
  bool played = false;
  const std::string log = PlayOnX(xvfb, dir_.path(), [&](XClient& client, unsigned long window, const Logged& logged) {
    client.click(window, 400, 390);  // "Load a save"
    if (!logged(kScreen, 1, 20000)) return;
    client.click(window, 400, 300);  // the empty slot: back
    if (!logged(kTitleWait, 2, 20000)) return;
    client.pressKey(window, "F9");
    if (!logged(kScreen, 2, 20000)) return;
    client.pressKey(window, "Return");  // a key: back
    if (!logged(kTitleWait, 3, 20000)) return;
    client.pressKey(window, "F9");
    played = logged(kScreen, 3, 20000);
  });
  EXPECT_TRUE(played) << log;
  EXPECT_EQ(Count(log, "CallUserFunc(6002, 1, 0)"), 0u) << log;  // no new story
  EXPECT_EQ(log.find("[WARN ]"), std::string::npos) << log;
  EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// A key that closes the save screen goes back to the story once it is let
// go: F5 let go in the story would open the screen a second time. F9 then
// opens the load screen over whatever is up, and by then the save screen
// was entered once, and not again.
TEST_F(AppWRun, TheTutorialsSaveScreenClosedWithItsKeyStaysClosed) {
  Xvfb xvfb;
  if (xvfb.display().empty()) SERVER_UNAVAILABLE(xvfb.why());
  std::filesystem::copy(std::filesystem::path(ZEP_SOURCE_DIR) / "examples" / "tutorial", dir_.path(),
                        std::filesystem::copy_options::recursive);
  constexpr char kKeyTaken[] = "Event occured!!(e:8192 mask:24576)";
  bool played = false;
  const std::string log = PlayOnX(xvfb, dir_.path(), [&](XClient& client, unsigned long window, const Logged& logged) {
    client.setAutoRepeat(false);
    client.click(window, 400, 300);  // the story begins
    if (!logged("CallUserFunc(2021, 1)", 1, 20000)) return;
    client.focus(window);
    client.holdKey("F5", true);  // opens the save screen
    if (!logged(kScreenWait, 2, 20000)) return;
    client.holdKey("F5", false);  // passed over by the screen
    if (!logged(kKeyTaken, 1, 20000)) return;
    client.holdKey("F5", true);  // closes it
    if (!logged(kKeyTaken, 2, 20000)) return;
    client.holdKey("F5", false);
    client.pressKey(window, "F9");
    played = logged("CallUserFunc(4200, 1, 900, 901, 900)", 1, 20000);  // the load screen reads its slot
  });
  EXPECT_TRUE(played) << log;
  EXPECT_EQ(Count(log, "exec_set(9006, 0, 0)"), 1u) << log;
  EXPECT_EQ(log.find("[WARN ]"), std::string::npos) << log;
  EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// A key held on a screen: its repeats come as presses, which the screen
// passes over until the key is let go. `reach` brings the screen up; once
// `pressed` is logged so many times the repeat is taken (`repeatsTaken`)
// and `notYet` is not logged; let go, `then` plays on. False: a step did
// not come.
struct HeldKeyRow {
  const char* what;
  std::function<bool(XClient&, unsigned long, const Logged&)> reach;
  const char* key;
  const char* pressed;
  size_t pressedCount;
  size_t repeatsTaken;  // key events taken by such a wait, the repeat's included
  const char* notYet;
  std::function<bool(XClient&, unsigned long, const Logged&)> then;
};

void PlayHeldKey(const Xvfb& xvfb, const std::filesystem::path& dir, const HeldKeyRow& row, const Shown& shown) {
  bool played = false, held = false;
  const std::string log = PlayOnX(
      xvfb, dir,
      [&](XClient& client, unsigned long window, const Logged& logged) {
        client.setAutoRepeat(true);  // a second press of a key already down is then a repeat
        if (row.reach && !row.reach(client, window, logged)) return;
        client.focus(window);
        client.holdKey(row.key, true);
        if (!logged(row.pressed, row.pressedCount, 20000)) return;
        client.holdKey(row.key, true);  // a repeat
        if (!logged("Event occured!!(e:8192 mask:24576)", row.repeatsTaken, 20000)) return;
        held = !logged(row.notYet, 1, 0);
        client.holdKey(row.key, false);
        played = row.then(client, window, logged);
      },
      shown);
  EXPECT_TRUE(played) << row.what << "\n" << log;
  EXPECT_TRUE(held) << row.what << "\n" << log;
  EXPECT_EQ(log.find("[WARN ]"), std::string::npos) << log;
  EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// In the tutorial: F5 held on the save screen it opened, which stays, and a
// click on it saves; Return held on the title, which starts the story once
// it is let go, its first page waiting.
TEST_F(AppWRun, TheTutorialsScreensTakeAHeldKeyWhenItIsLetGo) {
  Xvfb xvfb;
  if (xvfb.display().empty()) SERVER_UNAVAILABLE(xvfb.why());
  const HeldKeyRow rows[] = {
      {"F5 on the save screen",
       [](XClient& client, unsigned long window, const Logged& logged) {
         client.click(window, 400, 300);  // the story begins
         return logged("CallUserFunc(2021, 1)", 1, 20000);
       },
       "F5", kScreenWait, 2, 1, "CallUserFunc(4201, ",
       [](XClient& client, unsigned long window, const Logged& logged) {
         client.click(window, 400, 300);  // saves slot 1, on a screen still there
         return logged("CallUserFunc(4201, 1, 1, ", 1, 20000) && logged("CallUserFunc(6002, -1, 0)", 1, 20000);
       }},
      {"Return on the title", nullptr, "Return", kScreenWait, 1, 1, "CallUserFunc(6002, 1, 0)",
       [](XClient& client, unsigned long window, const Logged& logged) {
         if (!logged("CallUserFunc(2021, 1)", 1, 20000)) return false;  // the story's window shown
         client.pressKey(window, "F5");
         return logged("CallUserFunc(4200, 1, 900, 901, 900)", 1, 20000) && !logged(kCharacter, 1, 0);
       }},
  };
  std::filesystem::copy(std::filesystem::path(ZEP_SOURCE_DIR) / "examples" / "tutorial", dir_.path(),
                        std::filesystem::copy_options::recursive);
  for (const HeldKeyRow& row : rows) {
    std::filesystem::remove_all(dir_.path() / "data");  // each row from the first start
    PlayHeldKey(xvfb, dir_.path(), row, kTutorialShown);
  }
}

// In the sample: Space held on the title starts the story when it is let
// go, and does not hide the story's window on its first page; Return held
// on the save screen saves in the lit slot, and its repeats turn no page
// of the story it goes back to.
TEST_F(AppWRun, TheSamplesScreensTakeAHeldKeyWhenItIsLetGo) {
  Xvfb xvfb;
  if (xvfb.display().empty()) SERVER_UNAVAILABLE(xvfb.why());
  constexpr char kFirstPage[] = "CallUserFunc(3020, 1, 1)";  // the first line's voice
  constexpr char kPageTurned[] = "CallUserFunc(-1, -1, -1)";
  constexpr char kSlotListWait[] = "CallUserFunc(4000, 8196, -1, 0)";  // the title's too
  const HeldKeyRow rows[] = {
      {"Space on the title", nullptr, "space", "Event occured!!(e:8192 mask:8196)", 1, 1, "CallUserFunc(6002, 1, 0)",
       [&](XClient& client, unsigned long window, const Logged& logged) {
         if (!logged(kFirstPage, 1, 20000)) return false;
         client.click(window, 400, 300);  // the first page's text all shown
         client.click(window, 400, 300);  // and the next page
         return logged(kPageTurned, 1, 20000) && !logged("exec_set(9101, 0, 0)", 1, 0);  // the window never hidden
       }},
      {"Return on the save screen",
       [&](XClient& client, unsigned long window, const Logged& logged) {
         client.pressKey(window, "space");  // the story begins once Space is let go
         if (!logged(kFirstPage, 1, 20000)) return false;
         client.pressKey(window, "F5");
         if (!logged(kSlotListWait, 2, 20000)) return false;
         client.pressKey(window, "Down");  // slot 1 lit
         return logged("CallUserFunc(2134, 11, 0, 2, ", 1, 20000);
       },
       "Return", "CallUserFunc(4000, 24576, -1, 0)", 2, 2, "CallUserFunc(4201, ",
       [&](XClient& client, unsigned long window, const Logged& logged) {
         if (!logged("CallUserFunc(4201, 1, ", 1, 20000) || !logged("CallUserFunc(6002, -1, 0)", 1, 20000)) {
           return false;
         }
         client.click(window, 400, 300);  // the page's text all shown, or the page turned
         client.click(window, 400, 300);
         if (!logged(kPageTurned, 1, 20000)) return false;
         client.pressKey(window, "F5");  // the save screen again, once the clicks have been taken
         return logged("exec_set(9106, 0, 0)", 2, 20000) && !logged(kPageTurned, 2, 0);
       }},
  };
  std::filesystem::copy(std::filesystem::path(ZEP_SOURCE_DIR) / "examples" / "sample", dir_.path(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
  for (const HeldKeyRow& row : rows) {
    std::filesystem::remove_all(dir_.path() / "data");  // each row from the first start
    PlayHeldKey(xvfb, dir_.path(), row, {"Sample Game", kSlotListWait});
  }
}

}  // namespace
