// A settings file read with a loss (an entry the engine does not know, 60 KB
// of it) whose copy to ".bak" cannot be made, through the real app_w: the
// start script saves a slot and reports 4201's answer, then the run ends and
// writes once more. The copy fails three ways, each a way the new, much
// smaller file would still fit: a file-size limit between the two sizes
// (SIGXFSZ ignored, so the write fails with EFBIG), the backups in the way
// (".bak.2" a folder with something in it) and a full disc (a small tmpfs:
// root only). Every write is refused and told, the file stays byte for byte;
// the next run, the obstacle gone, keeps the copy and writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/app_w_run.h"

namespace {

size_t Lines(const std::string& output, const std::string& start, const std::string& part) {
  size_t n = 0;
  size_t at = 0;
  while (at < output.size()) {
    const size_t end = std::min(output.find('\n', at), output.size());
    const std::string line = output.substr(at, end - at);
    if (line.rfind(start, 0) == 0 && line.find(part) != std::string::npos) ++n;
    at = end + 1;
  }
  return n;
}

class AppWKeptOriginal : public AppWRun {
 protected:
  void SetUp() override {
    dir_.write("game.scm",
               "(:product-info (:product-name . \"Kept Original\") (:savedata-usage . 0) (:savedata-version . 3)\n"
               "  (:savedata-encmode . 0))\n"
               "(:system (:mutex-name . \"" + mutex_ + "\"))\n"
               "(:resource (:script-basedir \"scene\") (:script-basename \"scene\") (:script-num-digits 4)\n"
               "  (:script-extension \"scm\") (:font-0-type 0) (:font-0-name \"IPAGothic\")\n"
               "  (:save-basedir \"save\") (:save-syssave-name \"system.dat\")\n"
               "  (:save-syssave-default-name \"default.dat\"))\n"
               "(:window (:window-title \"Kept Original\") (:window-width 160) (:window-height 120))\n");
    dir_.write("scene/scene9010.scm",
               "(a3:define-set (0 0)\n"
               "  (a3:call-user-func 4111 300 8)\n"
               "  (a3:call-user-func 4201 1 10 100 \"one\")\n"
               "  (a3:call-user-func 4501 901 (a3:idref-reflag))\n"
               "  (a3:call-user-func 6000))\n");
  }

  void writeOriginal() {
    dir_.write("save/default.dat", "((version . 3))");
    dir_.write("save/system.dat", original_);
  }

  // Runs the game; the messages are the C library's own (not translated).
  platform::ProcessResult play(const std::string& prefix = "") {
    return run("-d game.scm",
               "trap '' XFSZ; env -u LC_ALL LC_MESSAGES=C SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
               "ZEP_NO_DIALOGS=1 " + prefix);
  }

  // The run with the copy failing for the reason, then one with the
  // obstacle taken away.
  void check(const std::string& prefix, const std::string& reason, const std::function<void()>& clear) {
    const platform::ProcessResult refused = play(prefix);
    const std::string& log = refused.output;
    EXPECT_EQ(refused.exitCode, 0) << log;
    EXPECT_NE(log.find("CallUserFunc(4501, 901, -1)"), std::string::npos) << log;
    EXPECT_EQ(Lines(log, "[ERROR]", "元のファイルをそのまま残します(save/system.dat)"), 1u) << log;
    EXPECT_GE(Lines(log, "[ERROR]", "システム設定ファイルの退避に失敗しました(save/system.dat.bak"), 2u) << log;
    EXPECT_GE(Lines(log, "[ERROR]", reason), 2u) << log;
    // The save and the end of the run.
    EXPECT_EQ(Lines(log, "[ERROR]", "システム設定ファイルの保存に失敗しました(save/system.dat)"), 2u) << log;
    EXPECT_EQ(Lines(log, "[Kept Original] システム設定ファイルの保存に失敗しました(save/system.dat)", ""), 1u) << log;
    EXPECT_NE(log.find("[Kept Original] システム設定ファイルの保存に失敗しました(save/system.dat)\n" + reason + "\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadWholeFile(file_), original_);

    clear();
    const platform::ProcessResult saved = play();
    EXPECT_EQ(saved.exitCode, 0) << saved.output;
    EXPECT_NE(saved.output.find("CallUserFunc(4501, 901, 0)"), std::string::npos) << saved.output;
    EXPECT_EQ(ReadWholeFile(file_.string() + ".bak"), original_);
    EXPECT_NE(ReadWholeFile(file_).find("(300 . 8)"), std::string::npos);
  }

  const std::string original_ = "((version . 3) (sysflag (sysflag-int (300 . 7)) (sysflag-string)) (notes . \"" +
                                std::string(60000, 'n') + "\"))";
  const std::filesystem::path save_ = dir_.path() / "save";
  const std::filesystem::path file_ = save_ / "system.dat";
};

TEST_F(AppWKeptOriginal, AFileSizeLimitBetweenTheTwoSizes) {
  writeOriginal();
  check("prlimit --fsize=20000 ", "File too large", [] {});
}

TEST_F(AppWKeptOriginal, BackupsThatCannotMoveUp) {
  writeOriginal();
  dir_.write("save/system.dat.bak", "older");
  dir_.write("save/system.dat.bak.1", "oldest");
  dir_.write("save/system.dat.bak.2/kept", "in the way");
  check("", "Is a directory", [&] { std::filesystem::remove_all(save_ / "system.dat.bak.2"); });
  EXPECT_EQ(ReadWholeFile(save_ / "system.dat.bak.2"), "oldest");
}

// A tmpfs of 50 pages: the original takes 15, a filler 30, two older
// backups one each, and what is left holds the new file but not the copy.
// The backups move up once for the copy that fails, not again at each try.
TEST_F(AppWKeptOriginal, AFullDisc) {
  if (!platform::IsEffectiveRoot()) GTEST_SKIP() << "mounting a small disc needs root";
  std::filesystem::create_directories(save_);
  const platform::ProcessResult mounted =
      platform::RunProcess({"mount", "-t", "tmpfs", "-o", "size=200k", "tmpfs", save_.string()}, true);
  if (mounted.exitCode != 0) GTEST_SKIP() << "cannot mount a tmpfs: " << mounted.output;
  struct Unmount {
    std::string path;
    ~Unmount() { platform::RunProcess({"umount", path}, false); }
  } unmount{save_.string()};
  writeOriginal();
  dir_.write("save/system.dat.bak", "older");
  dir_.write("save/system.dat.bak.1", "oldest");
  dir_.write("save/filler", std::string(30 * 4096, 'f'));
  check("", "No space left on device", [&] { std::filesystem::remove(save_ / "filler"); });
  EXPECT_EQ(ReadWholeFile(save_ / "system.dat.bak.1"), "older");
  EXPECT_EQ(ReadWholeFile(save_ / "system.dat.bak.2"), "oldest");
}

}  // namespace
