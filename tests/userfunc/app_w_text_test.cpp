// Story text through the real app_w: a game the test writes shows its
// message window, two texts and a page turn, and hands the log's size to
// another built-in, which the debug log shows; markup that is none and an
// undefined window number are refused with their warnings, each with the
// statement's place, and the run ends normally.
#include <gtest/gtest.h>

#include "tests/support/app_w_run.h"

namespace {

TEST_F(AppWRun, TextsGoIntoTheLogAndAnUndefinedWindowIsRefused) {
  writeGame(mutex_, "(:message-window (entryMap (0 (window-width . 160) (window-height . 60) (ta-linenum . 2))))\n");
  dir_.write("scene/scene9010.scm", "(a3:define-set (0 0) (a3:call-user-func 6002 1 0))\n");
  dir_.write("scene/scene0001.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 2020 0)\n"
             "  (a3:call-user-func 2021 1)\n"
             "  (a3:call-user-func 4300)\n"
             "  (a3:send-string \"first line\" 1)\n"
             "  (a3:send-string \"second #Qline$X\" 2)\n"
             "  (a3:send-string clear)\n"
             "  (a3:call-user-func 4310)\n"
             "  (a3:call-user-func 4111 900 (a3:idref-reflag))\n"
             "  (a3:call-user-func 2020 7)\n"
             "  (a3:call-user-func 6000))\n");
  const platform::ProcessResult result = run("-d game.scm", "SDL_VIDEODRIVER=offscreen");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("CallUserFunc(4111, 900, 3)"), std::string::npos) << result.output;
  for (const char* line : {"未知の制御コードです(#Q) (scene/scene0001.scm:6)\n",
                           "未知のフォント制御コードです($X) (scene/scene0001.scm:6)\n",
                           "メッセージウィンドウ設定がありません(7) (scene/scene0001.scm:10)\n"}) {
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
  }
}

}  // namespace
