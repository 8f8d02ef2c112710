// The real app_w on an X server of the test's own, with no window manager:
// full screen that no one grants, the X server's errors and its loss, and
// the engine's own message box where SDL cannot show one, answered as a
// player would (a second X client sends the keys and clicks).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/message_box_window.h"
#include "platform/message_box.h"
#include "tests/platform/x_client.h"
#include "tests/support/app_w_run.h"
#include "tests/support/xvfb.h"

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

// Whether the window shows that picture over `background`, scaled to fit it
// and centred: checked on a grid of points away from where colours meet,
// which the scaling blurs.
bool ShowsPicture(const XClient::Image& image, uint32_t background) {
  if (image.width < 1 || image.height < 1) return false;
  const double scale = std::min(image.width / 320.0, image.height / 240.0);
  const double left = (image.width - 320 * scale) / 2, top = (image.height - 240 * scale) / 2;
  const auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 6) return false;
    }
    return true;
  };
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
      if (!near(image.at(wx, wy), expected)) return false;
    }
  }
  return true;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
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

// Where SDL cannot show a box, the quit question is the engine's own box:
// Return answers its default (No), a click on Yes answers Yes, and the Yes
// ends the game. Headless, the box stays a line on standard error.
TEST_F(AppWOnX, TheQuitQuestionIsTheEnginesOwnBoxWhereSDLCannotShowOne) {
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
  platform::ProcessResult result;
  std::thread game([&] { result = runOnX("ZEP_TEST_NO_SDL_BOX=1"); });
  XClient client(xvfb_.display());
  const unsigned long first = client.waitForWindow(kBoxCaption, 30000);
  const bool focused = first && client.waitForFocus(first, 10000);
  if (focused) client.pressKey(first, "Return");
  const bool firstGone = first && client.waitUntilGone(first, 10000);
  const unsigned long second = firstGone ? client.waitForWindow(kBoxCaption, 10000, first) : 0;
  if (second) {
    const MessageBoxLayout layout =
        LayOutMessageBox(u"終了しますか？", u"Box Test", platform::MB_YESNO | platform::MB_DEFBUTTON2);
    const GDevRect& yes = layout.buttons.at(0);
    client.click(second, (yes.x0 + yes.x1) / 2, (yes.y0 + yes.y1) / 2);
  }
  game.join();
  ASSERT_TRUE(focused) << result.output;
  ASSERT_TRUE(second) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(Count(result.output, "SDLのメッセージボックスを表示できません"), 1u) << result.output;

  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 2080)\n"
             "  (a3:call-user-func 6000))\n");
  const platform::ProcessResult headless = runOnX("ZEP_NO_DIALOGS=1");
  EXPECT_EQ(headless.exitCode, 0) << headless.output;
  EXPECT_NE(headless.output.find("[Box Test] 終了しますか？\n"), std::string::npos) << headless.output;
  EXPECT_EQ(headless.output.find("SDLのメッセージボックス"), std::string::npos) << headless.output;
}

}  // namespace
