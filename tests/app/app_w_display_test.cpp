// The real app_w on an X server of the test's own, with no window manager:
// full screen that no one grants, the X server's errors and its loss, and
// the engine's own message boxes, read back and answered as a player would
// (a second X client sends the keys and clicks, or holds keys down); and
// under window managers of the test's own, the box as its game's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/message_box.h"
#include "platform/utf8.h"
#include "tests/platform/x_client.h"
#include "tests/support/app_w_run.h"
#include "tests/support/window_manager.h"
#include "tests/support/xvfb.h"
#include "window/input_box_window.h"
#include "window/message_box_window.h"

namespace {

constexpr char kBoxCaption[] = "Box Test";
constexpr char kWindowTitle[] = "Box Test Window";

// The picture the read-back tests show: two cells over a background, on
// the fixture's 320 x 240 screen.
struct Cell {
  int x0, y0, x1, y1;
  uint32_t rgb;
};
constexpr Cell kCells[] = {{40, 30, 160, 120, 0xDC2828}, {200, 150, 280, 210, 0x28C83C}};

// Two colours (0xRRGGBB) that differ by rounding at most.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 6) return false;
  }
  return true;
}

// Whether the window shows that picture over `background`, scaled to fit it
// and centred: checked on a grid of points away from where colours meet,
// which the scaling blurs, and outside `hidden` (window pixels another
// window covers).
bool ShowsPicture(const XClient::Image& image, uint32_t background, const XClient::Place& hidden = {}) {
  if (image.width < 1 || image.height < 1) return false;
  const double scale = std::min(image.width / 320.0, image.height / 240.0);
  const double left = (image.width - 320 * scale) / 2, top = (image.height - 240 * scale) / 2;
  for (int y = 5; y < 240; y += 10) {
    for (int x = 5; x < 320; x += 10) {
      uint32_t expected = background;
      bool edge = false;
      for (const Cell& c : kCells) {
        if (x > c.x0 - 4 && x < c.x1 + 4 && y > c.y0 - 4 && y < c.y1 + 4) {
          edge = edge || x < c.x0 + 4 || x >= c.x1 - 4 || y < c.y0 + 4 || y >= c.y1 - 4;
          expected = c.rgb;
        }
      }
      if (edge) continue;
      const int wx = static_cast<int>(left + (x + 0.5) * scale), wy = static_cast<int>(top + (y + 0.5) * scale);
      if (wx >= hidden.x && wx < hidden.x + hidden.width && wy >= hidden.y && wy < hidden.y + hidden.height) continue;
      if (!Near(image.at(wx, wy), expected)) return false;
    }
  }
  return true;
}

// The test server's screen height.
constexpr int kScreenHeight = 768;

// Empty when the window shows, within 20 s, the engine's own box exactly as
// the engine draws that layout (focus on the button Return takes, or
// `focus`); else what it showed.
std::string ShowsEnginesBox(XClient& client, unsigned long window, const MessageBoxLayout& layout,
                            std::u16string_view caption, unsigned type, size_t focus = SIZE_MAX,
                            bool onScreen = false) {
  if (focus == SIZE_MAX) focus = platform::DefaultMessageBoxButtonIndex(type);
  const RGBAImage expected = DrawMessageBox(layout, caption, type, focus, -1);
  XClient::Image shown;
  size_t differing = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (window && std::chrono::steady_clock::now() < end) {
    shown = onScreen ? client.captureOnScreen(window) : client.capture(window);
    if (shown.width == expected.width && shown.height == expected.height) {
      differing = 0;
      for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
          const uint8_t* p = expected.pixel(x, y);
          differing += shown.at(x, y) != (static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0]);
        }
      }
      if (differing == 0) return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "a " + std::to_string(shown.width) + " x " + std::to_string(shown.height) + " window (" +
         std::to_string(differing) + " pixels differ), not the engine's " + std::to_string(expected.width) + " x " +
         std::to_string(expected.height) + " box";
}

class AppWOnX : public AppWRun {
 protected:
  void SetUp() override {
    if (xvfb_.display().empty()) SERVER_UNAVAILABLE(xvfb_.why());
    dir_.write("game.scm",
               "(:product-info (:product-name . \"" + std::string(kBoxCaption) + "\") (:savedata-usage . 0))\n"
               "(:system (:mutex-name . \"" + mutex_ + "\"))\n"
               "(:resource (:script-basedir \"scene\") (:script-basename \"scene\") (:script-num-digits 4)\n"
               "  (:script-extension \"scm\") (:font-0-type 0) (:font-0-name \"IPAGothic\")\n"
               "  (:save-basedir \"save\") (:save-syssave-name \"system.dat\")\n"
               "  (:save-syssave-default-name \"default.dat\"))\n"
               "(:window (:window-title \"" + std::string(kWindowTitle) + "\") (:window-width 320)"
               " (:window-height 240))\n");
    dir_.write("save/default.dat", "((version . -1))");
  }

  // The run on the test's display, ended after a minute whatever happens.
  platform::ProcessResult runOnX(const std::string& environment = "") {
    return run("game.scm", xvfb_.childEnvironment(dir_.path()) + " " + environment + " timeout 60");
  }

  // Ends the test's X server once the client is gone (its connection would
  // end the test's process with the server), and with the server a box that
  // is not the engine's: SDL's waits in a process of its own.
  void endServer(std::optional<XClient>* client) {
    client->reset();
    xvfb_.stop();
  }

  Xvfb xvfb_;
};

// Full screen on and off through the built-in that Alt+Enter takes, where no
// window manager grants the display's size: the picture stays fitted to the
// window, the run ends as it should (settings written, exit 0), and an X
// error made on purpose is logged and passed over.
TEST_F(AppWOnX, FullScreenThatNoOneGrantsLeavesAWorkingWindowAndXErrorsAreLogged) {
  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 4000 0 100)\n"
             "  (a3:call-user-func 6006 1)\n"
             "  (a3:call-user-func 4000 0 400)\n"
             "  (a3:call-user-func 6006 0)\n"
             "  (a3:call-user-func 4000 0 300)\n"
             "  (a3:call-user-func 6006 1)\n"
             "  (a3:call-user-func 4000 0 300)\n"
             "  (a3:call-user-func 6000))\n");
  const platform::ProcessResult result = runOnX("ZEP_TEST_X_ERROR=1");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "save/system.dat")) << result.output;
  EXPECT_EQ(Count(result.output, "X11:プロトコルエラー BadWindow"), 1u) << result.output;
  EXPECT_EQ(result.output.find("terminate"), std::string::npos) << result.output;
}

// The lines of the run's X errors, each with its level.
std::vector<std::string> XErrorLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.find("X11:プロトコルエラー") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// An X error at any moment of a run is logged and passed over, also one
// after SDL's video has ended (it puts back the handlers it found at its
// start; one while the window is up: above). SDL's own wake-up to a window
// just destroyed (an XSendEvent to a window that does not exist) is only
// for the debug log, and an error that comes again and again is written 3
// times, then counted.
TEST_F(AppWOnX, XErrorsAtAnyMomentAreLoggedAndRepeatsCounted) {
  dir_.write("scene/scene9010.scm", "(a3:define-set (0 0) (a3:call-user-func 6000))\n");
  const platform::ProcessResult end = runOnX("ZEP_TEST_X_ERROR=end");
  EXPECT_EQ(end.exitCode, 0) << end.output;
  const std::vector<std::string> endLines = XErrorLines(end.output);
  ASSERT_EQ(endLines.size(), 1u) << end.output;
  EXPECT_EQ(endLines[0].rfind("[WARN ] ", 0), 0u) << endLines[0];
  EXPECT_NE(endLines[0].find("BadWindow"), std::string::npos) << endLines[0];
  EXPECT_EQ(end.output.find("X Error of failed request"), std::string::npos) << end.output;

  const platform::ProcessResult wakeUp =
      run("-d game.scm", xvfb_.childEnvironment(dir_.path()) + " ZEP_TEST_X_ERROR=sendevent timeout 60");
  EXPECT_EQ(wakeUp.exitCode, 0) << wakeUp.output;
  const std::vector<std::string> wakeUpLines = XErrorLines(wakeUp.output);
  ASSERT_EQ(wakeUpLines.size(), 1u) << wakeUp.output;
  EXPECT_EQ(wakeUpLines[0].rfind("[DEBUG] ", 0), 0u) << wakeUpLines[0];
  EXPECT_NE(wakeUpLines[0].find("(request 25.0"), std::string::npos) << wakeUpLines[0];

  const platform::ProcessResult repeated = runOnX("ZEP_TEST_X_ERROR=repeat:50");
  EXPECT_EQ(repeated.exitCode, 0) << repeated.output;
  const std::vector<std::string> repeatLines = XErrorLines(repeated.output);
  ASSERT_EQ(repeatLines.size(), 4u) << repeated.output;
  for (size_t i = 0; i < 3; ++i) EXPECT_NE(repeatLines[i].find("無視して続けます"), std::string::npos) << repeatLines[i];
  EXPECT_NE(repeatLines[3].find("(request 8.0) - ほかに47回ありました"), std::string::npos) << repeatLines[3];
}

// What a player sees, read back from the X server: full screen asked where
// no window manager grants it leaves the window as it is, and the picture
// keeps filling it (the device follows the X server's size, not the one SDL
// asked for); a window another client grows and shrinks is filled again at
// once, scaled, with no X error on the way.
TEST_F(AppWOnX, ThePictureFillsTheWindowAtTheSizeTheXServerGaveIt) {
  // Each step shows the picture over a background of its own, then waits
  // for a key.
  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 2010 1 \"#220,40,40\" 0 40 30 120 90 -1 0 0 0 255 0 0 0 0)\n"
             "  (a3:call-user-func 2010 2 \"#40,200,60\" 0 200 150 80 60 -1 0 0 0 255 0 0 0 0)\n"
             "  (a3:call-user-func 2000 \"#30,90,200\" -1 0 0 0 0 0 0)\n"
             "  (a3:call-user-func 4000 1 -1)\n"
             "  (a3:call-user-func 6006 1)\n"
             "  (a3:call-user-func 2000 \"#200,200,40\" -1 0 0 0 0 0 0)\n"
             "  (a3:call-user-func 4000 1 -1)\n"
             "  (a3:call-user-func 6006 0)\n"
             "  (a3:call-user-func 2000 \"#120,40,160\" -1 0 0 0 0 0 0)\n"
             "  (a3:call-user-func 4000 1 -1)\n"
             "  (a3:call-user-func 6000))\n");
  platform::ProcessResult result;
  std::thread game([&] { result = runOnX(); });
  XClient client(xvfb_.display());
  const unsigned long window = client.waitForWindow(kWindowTitle, 30000);
  const auto shows = [&](uint32_t background) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (window && std::chrono::steady_clock::now() < end) {
      if (ShowsPicture(client.capture(window), background)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  const bool windowed = shows(0x1E5AC8);
  client.pressKey(window, "Return");
  const bool notGranted = shows(0xC8C828);
  client.pressKey(window, "Return");
  const bool back = shows(0x7828A0);
  client.moveResize(window, 0, 0, 1024, 768);
  const bool grown = shows(0x7828A0);
  const int grownWidth = client.capture(window).width;
  client.moveResize(window, 352, 264, 320, 240);
  const bool shrunk = shows(0x7828A0);
  client.pressKey(window, "Return");
  game.join();
  ASSERT_NE(window, 0u) << result.output;
  EXPECT_TRUE(windowed) << result.output;
  EXPECT_TRUE(notGranted) << result.output;
  EXPECT_TRUE(back) << result.output;
  EXPECT_TRUE(grown) << result.output;
  EXPECT_EQ(grownWidth, 1024) << result.output;
  EXPECT_TRUE(shrunk) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("X11:"), std::string::npos) << result.output;
}

// A display that goes away ends the run at once with exit code 1.
TEST_F(AppWOnX, ALostDisplayEndsTheRunWithExitCode1) {
  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 4000 0 30000)\n"
             "  (a3:call-user-func 6000))\n");
  platform::ProcessResult result;
  std::thread game([&] { result = runOnX(); });
  const bool shown = XClient(xvfb_.display()).waitForWindow(kWindowTitle, 30000) != 0;
  xvfb_.stop();
  game.join();
  ASSERT_TRUE(shown) << result.output;
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("X11:the connection to the X server was lost - 終了します"), std::string::npos)
      << result.output;
}

// On X11 the quit question is the engine's own box, also where SDL's could
// show (the X server has core fonts): read back as the engine draws it,
// Return answers its default (No), a click on Yes answers Yes, and the Yes
// ends the game; no WARN, as nothing failed. Headless, the box stays a line
// on standard error.
TEST_F(AppWOnX, TheQuitQuestionIsTheEnginesOwnBoxOnX11) {
  // A wrong answer reaches built-in 3910, which does not exist: exit 1.
  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 2080)\n"
             "  (a3:eval (a3:idref-reflag))\n"
             "  (a3:if 9)\n"
             "  (a3:call-user-func 2080)\n"
             "  (a3:eval (a3:idref-reflag))\n"
             "  (a3:if 1)\n"
             "  (a3:label 9)\n"
             "  (a3:call-user-func 3910)\n"
             "  (a3:label 1)\n"
             "  (a3:call-user-func 6000))\n");
  constexpr unsigned kQuitType = platform::MB_YESNO | platform::MB_DEFBUTTON2;
  const MessageBoxLayout layout = LayOutMessageBox(u"終了しますか？", u"Box Test", kQuitType, true, kScreenHeight);
  platform::ProcessResult result;
  std::thread game([&] { result = runOnX(); });
  std::optional<XClient> client(std::in_place, xvfb_.display());
  const unsigned long first = client->waitForWindow(kBoxCaption, 30000);
  const std::string firstShown = ShowsEnginesBox(*client, first, layout, u"Box Test", kQuitType);
  const bool focused = first && client->waitForFocus(first, 10000);
  if (focused) client->pressKey(first, "Return");
  const bool firstGone = first && client->waitUntilGone(first, 10000);
  const unsigned long second = firstGone ? client->waitForWindow(kBoxCaption, 10000, first) : 0;
  if (second) {
    const GDevRect& yes = layout.buttons.at(0);
    client->click(second, (yes.x0 + yes.x1) / 2, (yes.y0 + yes.y1) / 2);
  }
  // Another box (SDL's waits in a process of its own) goes with its server.
  if (!firstShown.empty() || !second) endServer(&client);
  game.join();
  EXPECT_EQ(firstShown, "") << result.output;
  ASSERT_TRUE(focused) << result.output;
  ASSERT_TRUE(second) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(Count(result.output, "SDLのメッセージボックス"), 0u) << result.output;

  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 2080)\n"
             "  (a3:call-user-func 6000))\n");
  const platform::ProcessResult headless = runOnX("ZEP_NO_DIALOGS=1");
  EXPECT_EQ(headless.exitCode, 0) << headless.output;
  EXPECT_NE(headless.output.find("[Box Test] 終了しますか？\n"), std::string::npos) << headless.output;
  EXPECT_EQ(headless.output.find("SDLのメッセージボックス"), std::string::npos) << headless.output;
}

// Every box is the engine's own on X11, read back: a script's box (7000)
// whose 200-line text is cut to keep the box and its buttons on the screen,
// and the failure box of a game that cannot start.
TEST_F(AppWOnX, EveryBoxIsTheEnginesOwnAndALongTextKeepsItsButtonsOnTheScreen) {
  std::string text;
  for (int line = 1; line <= 200; ++line) text += "line " + std::to_string(line) + "\n";
  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 7000 \"" + text + "\" \"Long\" 1)\n"
             "  (a3:call-user-func 6000))\n");
  const MessageBoxLayout layout =
      LayOutMessageBox(platform::FromUtf8(text), u"Long", platform::MB_OKCANCEL, true, kScreenHeight);
  platform::ProcessResult result;
  std::thread game([&] { result = runOnX(); });
  std::optional<XClient> client(std::in_place, xvfb_.display());
  const unsigned long box = client->waitForWindow("Long", 30000);
  // A window partly off the screen cannot be read back.
  const std::string shown = ShowsEnginesBox(*client, box, layout, u"Long", platform::MB_OKCANCEL);
  if (box && client->waitForFocus(box, 10000)) client->pressKey(box, "Escape");
  if (!shown.empty()) endServer(&client);
  game.join();
  EXPECT_LE(layout.height, kScreenHeight);
  EXPECT_LT(layout.lines.size(), 200u);
  EXPECT_EQ(shown, "") << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("SDLのメッセージボックス"), std::string::npos) << result.output;

  // No settings file, nor the default one: the game cannot start.
  if (!shown.empty()) return;
  std::filesystem::remove(dir_.path() / "save/system.dat");
  std::filesystem::remove(dir_.path() / "save/default.dat");
  const std::u16string failure =
      u"規定のシステム設定ファイルの読み込みに失敗しました\n"
      u"規定のシステム設定ファイルの読み込みに失敗しました(save/default.dat)";
  platform::ProcessResult failed;
  std::thread failing([&] { failed = runOnX(); });
  const unsigned long failureBox = client->waitForWindow("異常終了", 30000);
  const std::string failureShown =
      ShowsEnginesBox(*client, failureBox, LayOutMessageBox(failure, u"異常終了", platform::MB_ICONEXCLAMATION, true,
                                                           kScreenHeight),
                      u"異常終了", platform::MB_ICONEXCLAMATION);
  if (failureBox && client->waitForFocus(failureBox, 10000)) client->pressKey(failureBox, "Return");
  if (!failureShown.empty()) endServer(&client);
  failing.join();
  EXPECT_EQ(failureShown, "") << failed.output;
  EXPECT_EQ(failed.exitCode, 1) << failed.output;
  EXPECT_EQ(failed.output.find("SDLのメッセージボックス"), std::string::npos) << failed.output;
}

// The box draws its caption bar only where no window manager runs (one
// would show the caption in its frame): one run, four boxes, the window
// manager's sign of life changed before each: present, then naming a window
// that is gone, naming a window that does not name itself, and none.
TEST_F(AppWOnX, TheBoxDrawsItsCaptionOnlyWhereNoWindowManagerRuns) {
  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 7000 \"text\" \"Case 0\" 0)\n"
             "  (a3:call-user-func 7000 \"text\" \"Case 1\" 0)\n"
             "  (a3:call-user-func 7000 \"text\" \"Case 2\" 0)\n"
             "  (a3:call-user-func 7000 \"text\" \"Case 3\" 0)\n"
             "  (a3:call-user-func 6000))\n");
  using Check = XClient::WmCheck;
  const Check checks[] = {Check::kSelfNamed, Check::kDestroyed, Check::kNotSelfNamed, Check::kNone};
  // Its windows live for the whole run (SDL reads the check when its video
  // starts).
  std::optional<XClient> windowManager(std::in_place, xvfb_.display());
  windowManager->setWindowManagerCheck(checks[0]);
  platform::ProcessResult result;
  std::thread game([&] { result = runOnX(); });
  std::optional<XClient> client(std::in_place, xvfb_.display());
  std::string shown[4];
  for (int i = 0; i < 4; ++i) {
    const std::string caption = "Case " + std::to_string(i);
    const unsigned long box = client->waitForWindow(caption, 30000);
    const bool captionBar = checks[i] != Check::kSelfNamed;
    shown[i] = ShowsEnginesBox(*client, box,
                               LayOutMessageBox(u"text", platform::FromUtf8(caption), platform::MB_OK, captionBar),
                               platform::FromUtf8(caption), platform::MB_OK);
    if (i + 1 < 4) windowManager->setWindowManagerCheck(checks[i + 1]);
    if (box && client->waitForFocus(box, 10000)) client->pressKey(box, "Return");
    if (!box || !client->waitUntilGone(box, 10000)) {
      windowManager.reset();
      endServer(&client);
      break;
    }
  }
  game.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[i], "") << "case " << i << "\n" << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

// True once `test` holds, false when it has not within 20 s.
template <class Test>
bool Eventually(Test test) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (test()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A key pressed and let go on the server's keyboard: it goes to the window
// that has the focus.
void Press(XClient& client, const char* keysym) {
  client.holdKey(keysym, true);
  client.holdKey(keysym, false);
}

// A player holding Return when a box opens: the key answers nothing,
// neither its repeats (with the server's own, which SDL passes as fresh
// presses after the focus change, and without) nor its release. The quit
// question: nor Alt+Enter after it; then Right and a fresh Return answer
// Yes. The text-input box: then a typed "a" and a fresh Return answer 1,
// also where the held Return answered a message box before it; a letter
// held when it opens types nothing.
TEST_F(AppWOnX, AKeyHeldWhenTheBoxOpensAnswersNothingUntilItIsPressedAgain) {
  // A wrong answer reaches built-in 3910, which does not exist: exit 1.
  const auto script = [](const std::string& box, const std::string& wait = "1",
                          const std::string& right = "(a3:idref-reflag)") {
    return "(a3:define-set (0 0)\n"
           "  (a3:call-user-func 4000 " + wait + " -1)\n" +
           box + "  (a3:eval " + right + ")\n"
           "  (a3:if 1)\n"
           "  (a3:call-user-func 3910)\n"
           "  (a3:label 1)\n"
           "  (a3:call-user-func 6000))\n";
  };
  constexpr unsigned kQuitType = platform::MB_YESNO | platform::MB_DEFBUTTON2;
  const MessageBoxLayout layout = LayOutMessageBox(u"終了しますか？", u"Box Test", kQuitType, true, kScreenHeight);
  const InputBoxLayout input = LayOutInputBox(320, 240);
  struct Row {
    const char* name;
    bool inputBox;
    bool repeats;
    bool afterMessageBox = false;
    const char* key = "Return";
  };
  for (const Row& row : {Row{"quit question, the server repeats the key", false, true},
                         Row{"quit question, no repeats", false, false},
                         Row{"text-input box, the server repeats the key", true, true},
                         Row{"text-input box after a message box", true, true, true},
                         Row{"text-input box, a letter held", true, true, false, "b"}}) {
    SCOPED_TRACE(row.name);
    const std::string inputBox = "  (a3:call-user-func 7001 0 \"\" 10 \"Name\" \"Input\" 0)\n";
    const bool letter = std::string(row.key) != "Return";
    // The letter opens the box as a key.
    dir_.write("scene/scene9010.scm",
               letter ? script(inputBox + "  (a3:call-user-func 5001 0 \"a\")\n", "8192",
                               "(a3:bop-equal? (a3:idref-reflag) 0)")
               : row.afterMessageBox ? script("  (a3:call-user-func 7000 \"text\" \"\" 0)\n" + inputBox)
               : row.inputBox        ? script(inputBox)
                                     : script("  (a3:call-user-func 2080)\n"));
    std::optional<XClient> client(std::in_place, xvfb_.display());
    client->setAutoRepeat(row.repeats);
    platform::ProcessResult result;
    std::thread game([&] { result = runOnX(); });
    const unsigned long window = client->waitForWindow(kWindowTitle, 30000);
    if (window) client->focus(window);
    // The held key ends the main window's wait and opens the box.
    client->holdKey(row.key, true);
    unsigned long box = 0;
    std::string opened;
    if (row.afterMessageBox) {
      // Let go and pressed again, the key answers the message box, and is
      // held on.
      const unsigned long first = window ? client->waitForWindow(kBoxCaption, 30000, window) : 0;
      const bool firstFocused = first && client->waitForFocus(first, 10000);
      client->holdKey("Return", false);
      if (firstFocused) client->holdKey("Return", true);
      if (!firstFocused || !client->waitUntilGone(first, 20000)) opened = "the message box was not answered";
      // No window manager gives the focus back.
      if (opened.empty()) client->focus(window);
    }
    if (row.inputBox) {
      box = window;
      const bool drawn = opened.empty() && window && Eventually([&] {
        const XClient::Image image = client->captureOnScreen(window);
        return image.width == 320 && image.height == 240 &&
               Near(image.at(input.titleBar.x1 - 3, input.titleBar.y1 - 3), 0x29529E);
      });
      if (!drawn && opened.empty()) opened = "no text-input box drawn";
    } else {
      box = window ? client->waitForWindow(kBoxCaption, 30000, window) : 0;
      opened = ShowsEnginesBox(*client, box, layout, u"Box Test", kQuitType);
    }
    const bool focused = opened.empty() && client->waitForFocus(box, 10000);
    if (focused && row.repeats) client->watchKeyPresses(box);
    const bool repeated = focused && (!row.repeats || client->waitForKeyPresses(3, 20000));
    client->holdKey(row.key, false);
    std::string stillUp;
    if (row.inputBox) {
      Press(*client, "a");
    } else {
      // Alt+Enter answers nothing either.
      client->holdKey("Alt_L", true);
      Press(*client, "Return");
      client->holdKey("Alt_L", false);
      Press(*client, "Right");
      stillUp = ShowsEnginesBox(*client, box, layout, u"Box Test", kQuitType, 0);
    }
    Press(*client, "Return");
    const bool answered = stillUp.empty() && client->waitUntilGone(box, 20000);
    if (!answered) endServer(&client);
    game.join();
    ASSERT_TRUE(focused) << opened << "\n" << result.output;
    EXPECT_TRUE(repeated) << result.output;
    ASSERT_EQ(stillUp, "") << result.output;
    ASSERT_TRUE(answered) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }
}

// The picture of the read-back tests (after `first`), a wait for a key, then
// `rest`.
std::string PictureThen(const std::string& rest, const std::string& first = "") {
  return "(a3:define-set (0 0)\n" + first +
         "  (a3:call-user-func 2010 1 \"#220,40,40\" 0 40 30 120 90 -1 0 0 0 255 0 0 0 0)\n"
         "  (a3:call-user-func 2010 2 \"#40,200,60\" 0 200 150 80 60 -1 0 0 0 255 0 0 0 0)\n"
         "  (a3:call-user-func 2000 \"#30,90,200\" -1 0 0 0 0 0 0)\n"
         "  (a3:call-user-func 4000 1 -1)\n" +
         rest + "  (a3:call-user-func 6000))\n";
}
constexpr uint32_t kPictureBackground = 0x1E5AC8;

// The box under a window manager of the test's own (openbox unless told),
// which frames the windows and shows the captions.
class AppWOnDesktop : public AppWOnX {
 protected:
  // The game window (0: none) once it shows the picture; then the key that
  // goes on to what follows it.
  unsigned long waitForPicture(XClient& client) {
    const unsigned long window = client.waitForWindow(kWindowTitle, 30000);
    if (!window || !Eventually([&] { return ShowsPicture(client.captureOnScreen(window), kPictureBackground); })) {
      return 0;
    }
    // The focus given where a window manager gave it none, once it has
    // taken the window in (which would move the focus again).
    if (!client.waitUntilManaged(window, 20000)) return 0;
    client.focus(window);
    if (!client.waitForFocus(window, 10000)) return 0;
    Press(client, "Return");
    return window;
  }

  // The window manager runs (false: the test has ended, or must).
  bool startWindowManager(const char* program = "openbox") {
    windowManager_.reset();
    windowManager_.emplace(program, xvfb_.display());
    return windowManager_->why().empty() && XClient(xvfb_.display()).waitForWindowManager(30000);
  }

  // Ends the window manager and the X server once the client is gone.
  void endDesktop(std::optional<XClient>* client) {
    windowManager_.reset();
    endServer(client);
  }

  // The part of `window` that `over` covers (`over` with its frame).
  static XClient::Place Covered(const XClient::Place& window, const XClient::Place& over) {
    return {over.x - window.x, over.y - window.y, over.width, over.height, true};
  }

  std::optional<WindowManager> windowManager_;
};

#define START_WINDOW_MANAGER(...)                                                            \
  do {                                                                                       \
    if (!startWindowManager(__VA_ARGS__)) {                                                  \
      if (!windowManager_->why().empty()) SERVER_UNAVAILABLE(windowManager_->why());         \
      FAIL() << "the window manager did not start: " << windowManager_->log();               \
    }                                                                                        \
  } while (0)

// Another program gives the game window the focus while its box is up, and
// the player clicks the game: the box stays above its game, takes the focus
// back and is the active window, reads back whole, and Escape, which goes
// where the focus is, answers it. The box tells the window manager whose
// it is: transient for the game, a modal dialog, no task of its own. Under
// openbox, which gives a modal box the focus its owner is given, and under
// fluxbox, which leaves the focus where a program put it.
class AppWBoxOnDesktop : public AppWOnDesktop, public testing::WithParamInterface<const char*> {};

TEST_P(AppWBoxOnDesktop, AClickOnTheGameLeavesItsBoxAboveItAndAnswering) {
  START_WINDOW_MANAGER(GetParam());
  dir_.write("scene/scene9010.scm", PictureThen("  (a3:call-user-func 7000 \"Stay above\" \"Above\" 0)\n"));
  const MessageBoxLayout layout = LayOutMessageBox(u"Stay above", u"Above", platform::MB_OK, false, kScreenHeight);
  platform::ProcessResult result;
  std::thread game([&] { result = runOnX(); });
  std::optional<XClient> client(std::in_place, xvfb_.display());
  const unsigned long window = waitForPicture(*client);
  const unsigned long box = window ? client->waitForWindow("Above", 30000, window) : 0;
  const std::string before = ShowsEnginesBox(*client, box, layout, u"Above", platform::MB_OK, SIZE_MAX, true);
  // A corner of the game that the box leaves free.
  const XClient::Place place = client->placeOf(window), over = client->framedPlaceOf(box);
  const XClient::Place hidden = Covered(place, over);
  int x = 4, y = 4;
  const std::pair<int, int> corners[] = {{4, 4}, {place.width - 5, 4}, {4, place.height - 5}};
  for (const auto& [cx, cy] : corners) {
    if (cx < hidden.x || cx >= hidden.x + hidden.width || cy < hidden.y || cy >= hidden.y + hidden.height) {
      x = cx;
      y = cy;
      break;
    }
  }
  const unsigned long owner = box ? client->transientFor(box) : 0;
  const std::vector<std::string> type = client->atomsOf(box, "_NET_WM_WINDOW_TYPE");
  const std::vector<std::string> marks = client->atomsOf(box, "_NET_WM_STATE");
  if (box) {
    client->focus(window);
    client->clickByHand(window, x, y);
  }
  // fluxbox answers no frame-extents request: there the test waits on the
  // focus coming back to the box.
  const bool synced = std::string(GetParam()) == "fluxbox" || client->syncWithWindowManager(20000);
  const std::string after = ShowsEnginesBox(*client, box, layout, u"Above", platform::MB_OK, SIZE_MAX, true);
  const bool focused = box && client->waitForFocus(box, 20000);
  const bool active = box && Eventually([&] { return client->activeWindow() == box; });
  if (after.empty()) Press(*client, "Escape");
  const bool answered = after.empty() && client->waitUntilGone(box, 20000);
  if (!answered) endDesktop(&client);
  game.join();
  ASSERT_NE(box, 0u) << result.output;
  EXPECT_EQ(before, "") << result.output;
  EXPECT_EQ(owner, window);
  EXPECT_EQ(type, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
  for (const char* mark : {"_NET_WM_STATE_MODAL", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    EXPECT_NE(std::find(marks.begin(), marks.end(), mark), marks.end()) << mark;
  }
  EXPECT_TRUE(synced);
  EXPECT_EQ(after, "") << result.output;
  EXPECT_TRUE(focused) << result.output;
  EXPECT_TRUE(active) << result.output;
  EXPECT_TRUE(answered) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, AppWBoxOnDesktop, testing::Values("openbox", "fluxbox"));

// Windowed, the game's picture stays on its window while a box is up: a
// box before the first picture stands over the game's window, black, not
// over an empty desktop; the text-input box before the last box is gone
// from the picture once answered, and another window passed over the game
// leaves no trail on it.
TEST_F(AppWOnDesktop, TheGamesPictureIsShownAgainBehindItsBox) {
  START_WINDOW_MANAGER();
  dir_.write("scene/scene9010.scm",
             PictureThen("  (a3:call-user-func 7001 0 \"\" 10 \"Name\" \"Input\" 0)\n"
                         "  (a3:call-user-func 7000 \"Behind\" \"Behind\" 0)\n",
                         "  (a3:call-user-func 7000 \"Early\" \"Early\" 0)\n"));
  platform::ProcessResult result;
  std::thread game([&] { result = runOnX(); });
  std::optional<XClient> client(std::in_place, xvfb_.display());
  const unsigned long early = client->waitForWindow("Early", 30000);
  const unsigned long earlyGame = early ? client->waitForWindow(kWindowTitle, 20000) : 0;
  const bool blackUnder = earlyGame && Eventually([&] {
    const XClient::Image image = client->captureOnScreen(earlyGame);
    return image.width > 8 && image.at(2, 2) == 0 && image.at(image.width - 3, image.height - 3) == 0;
  });
  if (early && client->waitForFocus(early, 10000)) Press(*client, "Return");
  const unsigned long window = early ? waitForPicture(*client) : 0;
  // The input box's caption bar, drawn over the game's picture.
  const InputBoxLayout input = LayOutInputBox(320, 240);
  const bool inputShown = window && Eventually([&] {
    const XClient::Image image = client->captureOnScreen(window);
    return image.width == 320 && image.height == 240 &&
           Near(image.at(input.titleBar.x1 - 3, input.titleBar.y1 - 3), 0x29529E);
  });
  if (inputShown) Press(*client, "Return");
  const unsigned long box = inputShown ? client->waitForWindow("Behind", 30000, window) : 0;
  const auto picture = [&] {
    return Eventually([&] {
      const XClient::Place hidden = Covered(client->placeOf(window), client->framedPlaceOf(box));
      return ShowsPicture(client->captureOnScreen(window), kPictureBackground, hidden);
    });
  };
  const bool afterInput = box && picture();
  // Another window over the whole game, seen there, then gone.
  const XClient::Place place = client->placeOf(window);
  const unsigned long cover = client->cover(place.x, place.y, place.width, place.height, 0xFF00FF);
  const bool covered = Eventually([&] {
    const XClient::Image image = client->captureOnScreen(window);
    return image.width > 0 && image.at(2, 2) == 0xFF00FF;
  });
  client->uncover(cover);
  const bool afterCover = box && picture();
  if (box) Press(*client, "Return");
  const bool answered = box && client->waitUntilGone(box, 20000);
  if (!answered) endDesktop(&client);
  game.join();
  EXPECT_NE(earlyGame, 0u) << result.output;
  EXPECT_TRUE(blackUnder) << result.output;
  ASSERT_TRUE(inputShown) << result.output;
  ASSERT_NE(box, 0u) << result.output;
  EXPECT_TRUE(afterInput) << result.output;
  EXPECT_TRUE(covered);
  EXPECT_TRUE(afterCover) << result.output;
  EXPECT_TRUE(answered) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Alt+Enter in the text-input box switches to full screen while the box is
// still up, drawn again over the whole screen; the box then answers and the
// script goes on to its next box.
TEST_F(AppWOnDesktop, AltEnterInTheTextInputBoxSwitchesTheScreenWhileItIsUp) {
  START_WINDOW_MANAGER();
  dir_.write("scene/scene9010.scm", PictureThen("  (a3:call-user-func 7001 0 \"\" 10 \"Name\" \"Input\" 0)\n"
                                                "  (a3:call-user-func 7000 \"Next\" \"Next\" 0)\n"));
  platform::ProcessResult result;
  std::thread game([&] { result = runOnX(); });
  std::optional<XClient> client(std::in_place, xvfb_.display());
  const unsigned long window = waitForPicture(*client);
  const InputBoxLayout input = LayOutInputBox(320, 240);
  // The caption bar's corner, in the picture scaled to the window.
  const auto boxShown = [&](int width, int height) {
    const XClient::Image image = client->captureOnScreen(window);
    const int x = (input.titleBar.x1 - 3) * width / 320, y = (input.titleBar.y1 - 3) * height / 240;
    return image.width == width && image.height == height && Near(image.at(x, y), 0x29529E);
  };
  const bool inputShown = window && Eventually([&] { return boxShown(320, 240); });
  if (inputShown) {
    client->holdKey("Alt_L", true);
    Press(*client, "Return");
    client->holdKey("Alt_L", false);
  }
  const bool switched = inputShown && Eventually([&] {
    const XClient::Place full = client->placeOf(window);
    return full.x == 0 && full.y == 0 && boxShown(1024, kScreenHeight);
  });
  if (switched) Press(*client, "Return");
  const unsigned long next = switched ? client->waitForWindow("Next", 30000, window) : 0;
  if (next) Press(*client, "Return");
  const bool answered = next && client->waitUntilGone(window, 20000);
  if (!answered) endDesktop(&client);
  game.join();
  ASSERT_TRUE(inputShown) << result.output;
  EXPECT_TRUE(switched) << result.output;
  EXPECT_TRUE(answered) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Full screen, a script's box: the box shows at the screen's centre above
// the game and is the active window; the game is no deactivated
// application meanwhile (the original mode is not restored, the game not
// minimised), and once the box is answered the game is full screen, shown
// and active again. Under openbox and under fluxbox, which keeps a
// full-screen window above the normal ones. Then the folder dialog, a real
// zenity attached to the game window: the engine makes it its game's
// dialog, above the game, active and whole on the screen (it would be
// taller than the screen), put back there when it is moved off it, and
// Escape cancels it.
class AppWFullScreenOnDesktop : public AppWOnDesktop, public testing::WithParamInterface<const char*> {};

TEST_P(AppWFullScreenOnDesktop, FullScreenStaysWithItsGameThroughItsBox) {
  START_WINDOW_MANAGER(GetParam());
  dir_.write("scene/scene9010.scm",
             PictureThen("  (a3:call-user-func 6006 1)\n"
                         "  (a3:call-user-func 7000 \"Hello\" \"Full\" 0)\n"
                         "  (a3:call-user-func 4000 1 -1)\n"
                         "  (a3:call-user-func 30003 \"Folder\" 0 \"\" 0)\n"));
  if (!platform::ProgramOnPath("zenity")) SERVER_UNAVAILABLE("zenity is not installed (tools/install-deps.sh installs it)");
  // zenity itself, after telling its arguments (exec keeps its process).
  const std::filesystem::path said = dir_.path() / "zenity-arguments";
  std::filesystem::permissions(
      dir_.write("bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + said.string() + "'\nPATH='" +
                                   std::getenv("PATH") + "' HOME='" + dir_.path().string() +
                                   "' NO_AT_BRIDGE=1 exec zenity \"$@\"\n"),
      std::filesystem::perms(0755));
  const MessageBoxLayout layout = LayOutMessageBox(u"Hello", u"Full", platform::MB_OK, false, kScreenHeight);
  platform::ProcessResult result;
  std::thread game([&] {
    result = run("-d game.scm", xvfb_.childEnvironment(dir_.path()) + " PATH=\"" + (dir_.path() / "bin").string() +
                                    ":$PATH\" timeout 60");
  });
  std::optional<XClient> client(std::in_place, xvfb_.display());
  const unsigned long window = waitForPicture(*client);
  const unsigned long box = window ? client->waitForWindow("Full", 30000, window) : 0;
  const std::string shown = ShowsEnginesBox(*client, box, layout, u"Full", platform::MB_OK, SIZE_MAX, true);
  const XClient::Place place = client->placeOf(box);
  const bool active = box && Eventually([&] { return client->activeWindow() == box; });
  if (shown.empty() && active) Press(*client, "Return");
  const bool answered = shown.empty() && active && client->waitUntilGone(box, 20000);
  const bool gameBack = answered && Eventually([&] {
    const XClient::Place full = client->placeOf(window);
    return full.viewable && full.x == 0 && full.y == 0 && full.width == 1024 && full.height == kScreenHeight &&
           client->activeWindow() == window;
  });
  if (gameBack) Press(*client, "Return");
  const unsigned long dialog = gameBack ? client->waitForWindow("Folder", 30000) : 0;
  XClient::Place dialogPlace;
  const bool dialogOnTop = dialog && Eventually([&] {
    dialogPlace = client->framedPlaceOf(dialog);
    return client->transientFor(dialog) == window && client->activeWindow() == dialog &&
           client->stacksAbove(dialog, window) && dialogPlace.x >= 0 && dialogPlace.y >= 0 &&
           dialogPlace.x + dialogPlace.width <= 1024 && dialogPlace.y + dialogPlace.height <= kScreenHeight;
  });
  // Taken off the screen, it is put back; looked at once the window manager
  // has moved it.
  const XClient::Place inner = client->placeOf(dialog);
  const bool moved =
      dialogOnTop && client->moveResizeAndWait(dialog, 700, 500, inner.width + 200, inner.height, 20000);
  const bool putBack = moved && Eventually([&] {
    dialogPlace = client->framedPlaceOf(dialog);
    return dialogPlace.x >= 0 && dialogPlace.y >= 0 && dialogPlace.x + dialogPlace.width <= 1024 &&
           dialogPlace.y + dialogPlace.height <= kScreenHeight;
  });
  if (dialog) Press(*client, "Escape");
  const bool ended = dialog && client->waitUntilGone(window, 20000);
  if (!ended) endDesktop(&client);
  game.join();
  EXPECT_TRUE(dialogOnTop) << "the dialog " << dialogPlace.width << " x " << dialogPlace.height << " at "
                           << dialogPlace.x << ", " << dialogPlace.y << "\n" << result.output;
  EXPECT_TRUE(moved);
  EXPECT_TRUE(putBack) << "the dialog " << dialogPlace.width << " x " << dialogPlace.height << " at "
                       << dialogPlace.x << ", " << dialogPlace.y;
  EXPECT_EQ(shown, "") << result.output;
  EXPECT_NEAR(place.x + place.width / 2, 512, 40) << result.output;
  EXPECT_NEAR(place.y + place.height / 2, kScreenHeight / 2, 40) << result.output;
  EXPECT_TRUE(active) << result.output;
  EXPECT_TRUE(gameBack) << result.output;
  EXPECT_TRUE(ended) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("restore org mode"), std::string::npos) << result.output;
  EXPECT_NE(ReadWholeFile(said).find("\n--attach=" + std::to_string(window) + "\n"), std::string::npos)
      << ReadWholeFile(said);
}

// Full screen, the focus leaving the box for another program is the game's
// deactivation, as it is from the game window: the original mode comes
// back and the game is minimised; activated again, the game is full screen
// with its box above it, which answers. Under openbox the game is
// activated (its box minimised with it); under fluxbox the box, which it
// lets be chosen alone: the game comes back under it. Then the game leaves
// full screen and is no longer kept above the others.
TEST_P(AppWFullScreenOnDesktop, FocusLeavingTheBoxForAnotherProgramDeactivatesTheGame) {
  START_WINDOW_MANAGER(GetParam());
  const bool boxAlone = std::string(GetParam()) == "fluxbox";
  dir_.write("scene/scene9010.scm",
             PictureThen("  (a3:call-user-func 6006 1)\n"
                         "  (a3:call-user-func 7000 \"Hello\" \"Full\" 0)\n"
                         "  (a3:call-user-func 6006 0)\n"
                         "  (a3:call-user-func 4000 1 -1)\n"));
  platform::ProcessResult result;
  std::thread game([&] { result = run("-d game.scm", xvfb_.childEnvironment(dir_.path()) + " timeout 60"); });
  std::optional<XClient> client(std::in_place, xvfb_.display());
  const unsigned long window = waitForPicture(*client);
  const unsigned long box = window ? client->waitForWindow("Full", 30000, window) : 0;
  const bool boxActive = box && Eventually([&] { return client->activeWindow() == box; });
  const unsigned long other = boxActive ? client->openOther("Other") : 0;
  if (other) client->activate(other);
  const bool minimised = other && Eventually([&] { return !client->placeOf(window).viewable; });
  if (minimised) client->activate(boxAlone ? box : window);
  const bool back = minimised && Eventually([&] {
    const XClient::Place full = client->placeOf(window);
    return full.viewable && full.width == 1024 && full.height == kScreenHeight &&
           client->activeWindow() == box;
  });
  if (back) Press(*client, "Return");
  std::vector<std::string> marks;
  const bool windowed = back && Eventually([&] {
    const XClient::Place place = client->placeOf(window);
    marks = client->atomsOf(window, "_NET_WM_STATE");
    const auto marked = [&](const char* mark) { return std::find(marks.begin(), marks.end(), mark) != marks.end(); };
    return place.viewable && place.width == 320 && place.height == 240 && !marked("_NET_WM_STATE_FULLSCREEN") &&
           !marked("_NET_WM_STATE_ABOVE");
  });
  if (windowed) Press(*client, "Return");
  const bool answered = windowed && client->waitUntilGone(window, 20000);
  if (!answered) endDesktop(&client);
  game.join();
  ASSERT_TRUE(boxActive) << result.output;
  EXPECT_TRUE(minimised) << result.output;
  EXPECT_TRUE(back) << result.output;
  std::string marked;
  for (const std::string& mark : marks) marked += " " + mark;
  EXPECT_TRUE(windowed) << "marked" << marked;
  EXPECT_TRUE(answered) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(Count(result.output, "restore org mode\n"), 1u) << result.output;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, AppWFullScreenOnDesktop, testing::Values("openbox", "fluxbox"));

// The folder dialog's program shows no window (a stand-in for zenity): the
// engine looks for it without ever holding the X server, and starts it on
// X11. Meanwhile the game's window, covered and uncovered, shows its
// picture again; the dialog's cancel ends the wait and the run.
TEST_F(AppWOnX, AFolderDialogThatNeverShowsHoldsNoServerAndTheGameIsPaintedBehindIt) {
  dir_.write("scene/scene9010.scm", PictureThen("  (a3:call-user-func 30003 \"Folder\" 0 \"\" 0)\n"));
  const std::filesystem::path said = dir_.path() / "zenity-environment", go = dir_.path() / "zenity-go";
  std::filesystem::permissions(
      dir_.write("bin/zenity", "#!/bin/sh\nenv > '" + said.string() + ".part' && mv '" + said.string() + ".part' '" +
                                   said.string() + "'\nwhile [ ! -e '" + go.string() +
                                   "' ]; do sleep 0.05; done\nexit 1\n"),
      std::filesystem::perms(0755));
  platform::ProcessResult result;
  std::thread game([&] {
    result = run("game.scm", xvfb_.childEnvironment(dir_.path()) + " PATH=\"" + (dir_.path() / "bin").string() +
                                 ":$PATH\" timeout 60");
  });
  std::optional<XClient> client(std::in_place, xvfb_.display());
  const unsigned long window = client->waitForWindow(kWindowTitle, 30000);
  const bool pictured = window && Eventually([&] { return ShowsPicture(client->capture(window), kPictureBackground); });
  if (pictured) client->pressKey(window, "Return");
  const bool started = pictured && Eventually([&] { return std::filesystem::exists(said); });
  // The engine's looks through the window tree while the program runs.
  constexpr int kGrabServer = 36, kQueryTree = 15;
  const bool recording = started && client->recordRequests({kGrabServer, kQueryTree});
  std::vector<XClient::Request> requests;
  const auto count = [&](int opcode, uint32_t argument) {
    return std::count_if(requests.begin(), requests.end(), [&](const XClient::Request& r) {
      return r.opcode == opcode && (argument == 0 || r.argument == argument);
    });
  };
  const uint32_t root = static_cast<uint32_t>(client->rootWindow());
  const bool looked = recording && Eventually([&] {
    requests = client->recordedRequests();
    return count(kQueryTree, root) >= 2;
  });
  const long grabs = count(kGrabServer, 0);
  const XClient::Place place = client->placeOf(window);
  const unsigned long cover = started ? client->cover(place.x, place.y, place.width, place.height, 0xFF00FF) : 0;
  const bool covered = cover && Eventually([&] {
    const XClient::Image image = client->captureOnScreen(window);
    return image.width > 0 && image.at(2, 2) == 0xFF00FF;
  });
  if (cover) client->uncover(cover);
  const bool painted =
      covered && Eventually([&] { return ShowsPicture(client->captureOnScreen(window), kPictureBackground); });
  dir_.write("zenity-go", "");
  const bool ended = started && client->waitUntilGone(window, 20000);
  if (!ended) endServer(&client);
  game.join();
  ASSERT_TRUE(started) << result.output;
  EXPECT_NE(("\n" + ReadWholeFile(said)).find("\nGDK_BACKEND=x11\n"), std::string::npos) << ReadWholeFile(said);
  ASSERT_TRUE(recording);
  EXPECT_TRUE(looked);
  EXPECT_EQ(grabs, 0);
  EXPECT_TRUE(covered);
  EXPECT_TRUE(painted) << result.output;
  EXPECT_TRUE(ended) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
