// The process entry: option parsing, args.txt and the stream redirection
// in-process; the command line end to end on a copy of the real app_w in
// each test's own folder (so an args.txt beside the build's binary never
// changes a run).
#include "invoker/invoker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/process.h"
#include "platform/std_streams.h"
#include "tests/support/app_w_run.h"
#include "tests/support/test_support.h"

namespace {

using Args = std::vector<std::u16string>;

// The exact usage line printed to standard error; tests look for it as a substring, so a prefix or
// other output around it does not matter.
const char kUsage[] =
    "[VELKO app invoker: help] USAGE: app_w.exe [-stdout logfname] [-loadpath <dir1>;<dir2>] srcfile.scm";


TEST(InvokerOptions, ReadsOptionsUpToTheConfigurationFile) {
  InvokerOptions options;
  // A preset entry shows that load paths from the command line are appended after what options
  // already holds, not put in its place.
  options.loadPaths = {u"."};
  const Args args = {u"app_w",     u"-loadpath", u"a;;b/", u"-loadpath", u"c\\d", u"-stdout", u"1.txt",
                     u"-stdout",   u"2.txt",     u"-workdir", u"w",      u"-loglevel", u"3",
                     u"game.scm", u"-d",        u"-stdout"};
  // The result is the index of the configuration file, here game.scm at 13. Parsing stops there,
  // so the -d and the value-less -stdout after it are neither read nor reported as missing a
  // value.
  EXPECT_EQ(ParseInvokerOptions(args, &options), 13u);
  EXPECT_FALSE(options.exitCode.has_value());
  // "a;;b/" splits on ';' and drops the empty piece; a slash is added only where one is missing,
  // and a backslash becomes a slash, so "c\\d" gives "c/d/".
  EXPECT_EQ(options.loadPaths, (Args{u".", u"a/", u"b/", u"c/d/"}));
  EXPECT_EQ(options.stdoutFile, u"2.txt");  // the last one wins
  EXPECT_EQ(options.workDir, u"w");
  EXPECT_EQ(options.logLevel, u"3");
  // The debug flag is process-wide state read through GetDebugFlag, not a field of options.
  EXPECT_FALSE(GetDebugFlag());  // -d after the configuration file is a further argument
}

TEST(InvokerOptions, NearMissesAreIgnored) {
  InvokerOptions options;
  const Args args = {u"app_w", u"-dx", u"-stdoutx", u"game.scm"};
  // Neither near miss is an option or an error. -stdoutx does not take game.scm as its value,
  // which is why game.scm is still found, at index 3.
  EXPECT_EQ(ParseInvokerOptions(args, &options), 3u);
  EXPECT_FALSE(options.exitCode.has_value());
  EXPECT_TRUE(options.stdoutFile.empty());
  EXPECT_FALSE(GetDebugFlag());
  EXPECT_FALSE(GetDebugBreakFlag());
}

TEST(InvokerOptions, HelpAndMissingValuesEndStartUpWithABox) {
  // Help matches by prefix, so "-hx" prints the usage too. By contrast, "-dx" is ignored in the
  // test above. Each help form sets exit code 0.
  for (const char16_t* help : {u"-h", u"-help", u"-hx"}) {
    InvokerOptions options;
    testing::internal::CaptureStderr();
    ParseInvokerOptions({u"app_w", help, u"game.scm"}, &options);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(kUsage), std::string::npos);
    EXPECT_EQ(options.exitCode, 0);
  }
  for (const char* name : {"-loadpath", "-loglevel", "-stdout", "-workdir"}) {
    InvokerOptions options;
    testing::internal::CaptureStderr();
    // Option names are ASCII, so widening each byte gives the right UTF-16 text. A leading -d
    // shows that an earlier flag does not hide the missing value of the last option.
    ParseInvokerOptions({u"app_w", u"-d", std::u16string(name, name + std::strlen(name))}, &options);
    // Captured stderr is compared byte for byte, so the abort text must come out in the same UTF-8
    // as this literal.
    const std::string box = "[VELKO app invoker: abort] " + std::string(name) + "には引数が必要です\n";
    EXPECT_NE(testing::internal::GetCapturedStderr().find(box), std::string::npos) << name;
    EXPECT_EQ(options.exitCode, 1) << name;
  }
}

TEST(InvokerArgsFile, OneArgumentPerLineFromCp932) {
  TempDir dir;
  const std::string longLine(2000, 'x');
  // CRLF and LF both end a line, and the blank lines between them are dropped. The fourth line is
  // CP932 bytes with a space that stays inside one argument. A 2000-character line is kept whole,
  // and a last line without a newline still counts.
  const auto path = dir.write("args.txt", "-d\r\n\r\n\n\x83\x51\x81\x5b\x83\x80 1.scm\r\n" + longLine + "\nlast");
  Args args = {u"app_w", u"old"};
  ASSERT_TRUE(ReadArgsFile(path.u16string(), &args));
  // Everything after the program name is replaced by the file's lines; "old" is gone.
  EXPECT_EQ(args, (Args{u"app_w", u"-d", u"ゲーム 1.scm", std::u16string(longLine.begin(), longLine.end()), u"last"}));

  Args kept = {u"app_w"};
  // A missing file yields false and leaves the arguments as they were.
  EXPECT_FALSE(ReadArgsFile((dir.path() / "none.txt").u16string(), &kept));
  EXPECT_EQ(kept, (Args{u"app_w"}));
}

TEST(InvokerStreams, StdoutFileTakesBothStreamsInOrder) {
  // The death-test child runs this body again: a fresh TempDir would differ
  // there, the sandbox it shares with this process does not.
  const std::filesystem::path file = std::filesystem::path(std::getenv("ZEP_TEST_SANDBOX")) / "both.txt";
  // _Exit skips flushing the C streams, so each stdout write is flushed by hand before the next
  // stderr write to keep the file in write order. Exit code 2 marks a failed redirect.
  EXPECT_EXIT(
      {
        if (!platform::RedirectStdStreamsToFile(file.string())) std::_Exit(2);
        std::fputs("out1\n", stdout);
        std::fflush(stdout);
        std::fputs("err1\n", stderr);
        std::fputs("out2\n", stdout);
        std::fflush(stdout);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  // Read in the parent once the child has ended.
  EXPECT_EQ(ReadWholeFile(file), "out1\nerr1\nout2\n");
  std::filesystem::remove(file);
  // A log path in a folder that does not exist makes the redirect report failure.
  EXPECT_FALSE(platform::RedirectStdStreamsToFile((file.parent_path() / "no/such/folder/log.txt").string()));
}

TEST(InvokerMainTest, DebugBreakWithoutADebuggerOnlyWarns) {
  LogCapture log;
  testing::internal::CaptureStderr();
  // With no configuration file, the usage is printed and the run returns 0, yet the -debugbreak
  // flag is still recorded.
  EXPECT_EQ(InvokerMain({u"app_w", u"-debugbreak"}), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(kUsage), std::string::npos);
  EXPECT_TRUE(GetDebugBreakFlag());
  EXPECT_TRUE(log.contains("[WARN ]") && log.contains("-debugbreak")) << log.all();
}

// --- app_w on the command line ---

TEST_F(AppWRun, NoArgumentsShowsTheUsageOnce) {
  // An empty command line for the copied app_w in the test's own folder.
  const platform::ProcessResult result = run("");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const size_t at = result.output.find(kUsage);
  ASSERT_NE(at, std::string::npos) << result.output;
  // Searching again from one past the first hit proves the usage appears once only.
  EXPECT_EQ(result.output.find(kUsage, at + 1), std::string::npos) << result.output;
}

TEST_F(AppWRun, MissingValueOrConfigurationFailsWithCodeOne) {
  platform::ProcessResult result = run("-stdout");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("[VELKO app invoker: abort] -stdoutには引数が必要です"), std::string::npos)
      << result.output;

  // An unknown configuration file also ends the run with code 1.
  result = run("missing.scm");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("コンフィグファイルが見つからない(missing.scm)"), std::string::npos) << result.output;
}

TEST_F(AppWRun, StdoutFileInTheWorkFolderTakesTheLog) {
  std::filesystem::create_directory(dir_.path() / "work");
  // The working folder is changed before -stdout is opened, so log.txt lands in work/. Once
  // redirected, even the abort text stays off the captured output.
  const platform::ProcessResult result = run("-workdir work -stdout log.txt missing.scm");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_NE(ReadWholeFile(dir_.path() / "work/log.txt").find("コンフィグファイルが見つからない(missing.scm)"),
            std::string::npos);
}

TEST_F(AppWRun, ArgsFileWithDebugRunsTheGameWithEveryLevel) {
  writeGame();
  // An args.txt beside the copied binary supplies the options when none are given on the command
  // line.
  dir_.write("args.txt", "-d\r\ngame.scm\r\n");
  const platform::ProcessResult result = run("");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // With -d on, trace-level lines reach the log.
  EXPECT_NE(result.output.find("[TRACE]"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("CallUserFunc(6000)"), std::string::npos) << result.output;
}

TEST_F(AppWRun, StdoutOptionKeepsTheRunOffTheTerminal) {
  writeGame();
  const platform::ProcessResult result = run("-d -stdout log.txt game.scm");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_NE(ReadWholeFile(dir_.path() / "log.txt").find("CallUserFunc(6000)"), std::string::npos);
}

TEST_F(AppWRun, SecondInstanceStops) {
  writeGame();
  // The test process holds the instance lock itself, with 0 meaning it was taken, so the app_w it
  // starts is the second instance.
  ASSERT_EQ(platform::AcquireInstanceLock(mutex_), 0);
  const platform::ProcessResult result = run("game.scm");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("すでに起動しています"), std::string::npos) << result.output;
}

// The window is shown with its first picture, never before: a game that
// ends at once shows none.
TEST_F(AppWRun, TheWindowIsShownWithItsFirstPicture) {
  writeGame();
  platform::ProcessResult result = run("-d game.scm");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The game as written ends before any picture, so no "window shown" line may appear.
  EXPECT_EQ(result.output.find("window shown"), std::string::npos) << result.output;

  // Rewriting this scene adds a call before the one that ends the game, which must make the window
  // appear.
  dir_.write("scene/scene9010.scm", "(a3:define-set (0 0) (a3:call-user-func 4001) (a3:call-user-func 6000))\n");
  result = run("-d game.scm");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const size_t shown = result.output.find("window shown: ");
  const size_t first = result.output.find("first frame presented: ");
  ASSERT_NE(shown, std::string::npos) << result.output;
  ASSERT_NE(first, std::string::npos) << result.output;
  // The window must be reported shown before the first frame is reported presented.
  EXPECT_LT(shown, first);
}

// A texture that the graphics device cannot make for want of memory ends
// the run as running out of memory does anywhere (the engine's line, the
// abort box, exit code 1), before the settings file is written; the
// texture's own line gives the driver's error.
TEST_F(AppWRun, ATextureTheDeviceHasNoMemoryForEndsTheRun) {
  writeSoundGame();
  dir_.write("scene/scene9010.scm",
             "(a3:define-set (0 0)\n"
             "  (a3:call-user-func 2010 1 \"#200,60,70\" 0 10 20 64 64 -1 0 0 0 255 0 0 0 0)\n"
             "  (a3:call-user-func 4000 0 100 0)\n"
             "  (a3:call-user-func 6000))\n");
  // A settings file from an earlier run, which the end of a run replaces.
  const std::filesystem::path settings = dir_.path() / "save" / "system.dat";
  // A first, normal run writes the settings file, so that its time can be compared.
  ASSERT_EQ(run("game.scm").exitCode, 0);
  const auto written = std::filesystem::last_write_time(settings);
  // The extra environment setting is passed to this run only.
  const platform::ProcessResult result = run("game.scm", "ZEP_TEST_GL_OUT_OF_MEMORY=1");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("GDevGL::createTextureObject() : failed to glTexImage2D("), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find(")(0505)\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("] メモリが不足したため終了します\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("[異常終了] メモリが不足したため終了します"), std::string::npos) << result.output;
  // An unchanged write time shows the failing run did not write the settings file.
  EXPECT_EQ(std::filesystem::last_write_time(settings), written);
}

}  // namespace
