// The system settings file on disk: the usage rules of the store, the
// three backups that keep a user file from being lost, refused files with their
// warnings, the three encode modes, and a writer killed mid-write.
#include "gamestate/system_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "app/game_environment.h"
#include "core/string_util.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "tests/support/large_settings.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::u16string U(const fs::path& path) { return platform::FromUtf8(path.string()); }

// A string longer than the scenario reader's limit, with a line feed, and
// one with carriage returns of its own.
SystemSettings Sample(char16_t fill) {
  SystemSettings settings;
  settings.sysflagInt[5] = 7;
  settings.sysflagString[1] = std::u16string(5000, fill) + u"\n行";
  settings.sysflagString[2] = u"a\rb\r\nc";
  settings.viewFlags[1][3] = 1;
  return settings;
}

class SystemFileTest : public testing::Test {
 protected:
  SystemFileTest() {
    fs::create_directories(dir_.path() / "save");
    env_.productInfo().savedataVersion = 3;
    env_.productInfo().savedataEncmode = 0;
    env_.resource().save.baseDir = U(dir_.path() / "save");
    env_.resource().save.sysSaveName = u"system.dat";
    env_.resource().save.sysSaveDefaultName = u"default.dat";
    state_.setSystemFileStore(SettingsFileStore::instance());
  }
  void usage(int32_t u) { env_.productInfo().savedataUsage = u; }
  std::string text() const { return Bytes(user_); }
  char16_t stringStart() { return state_.getSysflagString(1, u"?")[0]; }
  // A user file read with a loss whose copy cannot be made (".bak.2" is a
  // folder with something in it), loaded from `save`; its text.
  std::string loadUnkeptOriginal(const std::string& save = "save") {
    usage(0);
    const fs::path file = dir_.path() / save / "system.dat";
    EXPECT_TRUE(Sample(u'k').writeFile(U(file), 3, 0, -1, false));
    const std::string lossy = "((bogus . 1)" + Bytes(file).substr(1);
    dir_.write(save + "/system.dat", lossy);
    dir_.write(save + "/system.dat.bak", "older");
    dir_.write(save + "/system.dat.bak.1", "oldest");
    dir_.write(save + "/system.dat.bak.2/kept", "in the way");
    EXPECT_TRUE(state_.loadSystemFile());
    return lossy;
  }
  std::map<std::string, std::string> folder() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_.path() / "save")) {
      files[entry.path().filename().string()] = Bytes(entry.path());
    }
    return files;
  }

  TempDir dir_;
  GameEnvironment env_{U(dir_.path()), {}, {}};
  StateMgr state_{nullptr, &env_};
  const fs::path user_ = dir_.path() / "save" / "system.dat";
  const fs::path default_ = dir_.path() / "save" / "default.dat";
  const fs::path bak_ = dir_.path() / "save" / "system.dat.bak";
  LogCapture log_;
};

TEST_F(SystemFileTest, UsageOneOnlyReadsAndUsageTwoTouchesNoFile) {
  ASSERT_TRUE(Sample(u'd').writeFile(U(default_), 3, 0, -1, false));
  usage(1);
  EXPECT_FALSE(state_.loadSystemFile());
  state_.setRouteID(4);
  EXPECT_TRUE(state_.initSystemFile());
  EXPECT_EQ(stringStart(), u'd');
  EXPECT_EQ(state_.getRouteID(), -1);
  EXPECT_TRUE(state_.writeSystemFile());
  EXPECT_FALSE(fs::exists(user_));

  ASSERT_TRUE(Sample(u'u').writeFile(U(user_), 3, 0, -1, false));
  const std::string before = text();
  EXPECT_TRUE(state_.loadSystemFile());
  EXPECT_EQ(stringStart(), u'u');
  state_.setSysflagInt(5, 9);
  EXPECT_TRUE(state_.saveAndWrite(1, StateMgr::SaveInfo{}));  // a save writes nothing either
  EXPECT_EQ(text(), before);

  usage(2);
  const auto files = folder();
  EXPECT_TRUE(state_.loadSystemFile());
  EXPECT_TRUE(state_.settings().sysflagInt.empty());
  EXPECT_TRUE(state_.initSystemFile());
  state_.setSysflagInt(5, 1);
  EXPECT_TRUE(state_.writeSystemFile());
  EXPECT_EQ(folder(), files);
}

TEST_F(SystemFileTest, AUserFileThatWouldBeLostIsKeptAsBak) {
  ASSERT_TRUE(Sample(u'd').writeFile(U(default_), 3, 0, -1, false));
  usage(0);
  // Cut short inside its long string: unreadable, so the default replaces it.
  const std::string cut = Bytes(default_).substr(0, 3000);
  dir_.write("save/system.dat", cut);
  EXPECT_FALSE(state_.loadSystemFile());
  EXPECT_TRUE(log_.contains("システム設定ファイルの解析に失敗:unclosed string(" + user_.string() + ")")) << log_.all();
  EXPECT_TRUE(state_.initSystemFile());
  EXPECT_EQ(Bytes(bak_), cut);
  EXPECT_EQ(text(), Bytes(default_));
  EXPECT_TRUE(log_.contains("退避しました(" + bak_.string() + ")"));

  // A key the reader does not know is dropped: the file is kept before the
  // next write makes that for good.
  const std::string lossy = "((bogus . 1)" + text().substr(1);
  dir_.write("save/system.dat", lossy);
  log_.clear();
  EXPECT_TRUE(state_.loadSystemFile());
  EXPECT_EQ(stringStart(), u'd');
  EXPECT_TRUE(state_.writeSystemFile());
  EXPECT_EQ(Bytes(bak_), lossy);
  EXPECT_EQ(text(), Bytes(default_));
  EXPECT_TRUE(log_.contains("元のファイルを退避しました(" + bak_.string() + ")")) << log_.all();
  EXPECT_EQ(Bytes(bak_.string() + ".1"), cut);
  EXPECT_TRUE(log_.contains("以前の退避ファイルを移しました(" + bak_.string() + " -> " + bak_.string() + ".1)"));

  // Two more unreadable files: three backups are kept, the oldest goes.
  for (const char* broken : {"((version", "((sysflag"}) {
    dir_.write("save/system.dat", broken);
    EXPECT_FALSE(state_.loadSystemFile());
    EXPECT_TRUE(state_.initSystemFile());
  }
  EXPECT_EQ(Bytes(bak_), "((sysflag");
  EXPECT_EQ(Bytes(bak_.string() + ".1"), "((version");
  EXPECT_EQ(Bytes(bak_.string() + ".2"), lossy);

  // Without a default there is nothing to start from.
  fs::remove(default_);
  EXPECT_EXIT(state_.initSystemFile(), testing::ExitedWithCode(1),
              "規定のシステム設定ファイルの読み込みに失敗しました");
}

TEST_F(SystemFileTest, BrokenOrOtherVersionFilesAreRefusedWithTheirWarning) {
  ASSERT_TRUE(Sample(u'x').writeFile(U(user_), 3, 0, -1, false));
  const std::string good = text();
  struct Case {
    std::string bytes;
    int32_t version;
    std::string warning;
  };
  const std::string failed = "システム設定ファイルの解析に失敗";
  for (const Case& c : {Case{good, 4, failed + "(" + user_.string() + ")"},
                        Case{good.substr(0, good.size() - 2), 3,
                             failed + ":unclosed parenthesis(" + user_.string() + ")"},
                        Case{good + ")", 3, failed + ":unbalanced parenthesis(" + user_.string() + ")"},
                        Case{std::string("EENZ\x10\0\0\0garbage", 15), 3, "符号化データの復号に失敗しました"},
                        // The lexer's reason is the refusal's.
                        Case{"((" + std::string(size_t{4} << 20, 'y') + "))", 3,
                             failed + ":識別子が長すぎます(" + std::string(30, 'y') + "...)(" + user_.string() + ") 1:3"}}) {
    dir_.write("save/system.dat", c.bytes);
    log_.clear();
    SystemSettings settings;
    EXPECT_FALSE(settings.readFile(U(user_), c.version, false)) << c.warning;
    EXPECT_TRUE(log_.contains(c.warning)) << log_.all();
  }
}

// The settings file's write failures are errors: a folder that is not there,
// and a folder where the file should be. A sync of the folder that fails
// after the rename leaves the file written: success, with a WARN.
TEST_F(SystemFileTest, WriteFailuresAreLoggedAsErrors) {
  const fs::path missing = dir_.path() / "gone" / "system.dat";
  fs::create_directories(user_);
  EXPECT_FALSE(Sample(u'x').writeFile(U(missing), 3, 0, -1, false));
  EXPECT_FALSE(Sample(u'x').writeFile(U(user_), 3, 2, -1, false));
  for (const std::string& line : log_.lines()) EXPECT_EQ(line.substr(0, 8), "[ERROR] ") << line;
  EXPECT_TRUE(log_.contains("ファイルの書き込みオープンに失敗(" + missing.string() + ") No such file or directory"))
      << log_.all();
  EXPECT_TRUE(log_.contains("ファイルの書き込みに失敗(" + user_.string() + ",errno=21) Is a directory")) << log_.all();

  fs::remove_all(user_);
  ScopedEnv syncFails("ZEP_TEST_FOLDER_SYNC_ERROR", "5");
  log_.clear();
  EXPECT_TRUE(Sample(u'x').writeFile(U(user_), 3, 0, -1, false));
  EXPECT_NE(text().find("(5 . 7)"), std::string::npos);
  EXPECT_TRUE(log_.contains("[WARN ] ")) << log_.all();
  EXPECT_TRUE(log_.contains("フォルダの同期に失敗しました(" + user_.string() + ",errno=5) ")) << log_.all();
}

// A first start that cannot make the settings file tells the caller why
// (start-up shows it): a save folder that is a file (ENOTDIR, for root as
// well), and an unreadable file that cannot be moved aside because older
// backups are in the way.
TEST_F(SystemFileTest, AFirstStartThatCannotMakeItsFileSaysWhy) {
  const fs::path data = dir_.path() / "data";
  ScopedEnv home("XDG_DATA_HOME", data.c_str());
  ScopedCurrentDir cwd(dir_.path());
  env_.productInfo().saveFolderLocation = 1;
  env_.productInfo().authorName = u"maker";
  env_.productInfo().productName = u"game";
  env_.resource().save.baseDir = u"save";
  usage(0);
  ASSERT_TRUE(Sample(u'd').writeFile(U(default_), 3, 0, -1, false));
  const fs::path folder = data / "maker" / "game" / "save";
  const fs::path file = folder / "system.dat";
  fs::create_directories(folder.parent_path());
  std::ofstream(folder) << "a file";
  SystemFileFailure failure;
  EXPECT_FALSE(state_.loadSystemFile());
  EXPECT_FALSE(state_.initSystemFile(&failure));
  EXPECT_EQ(failure.path, U(file));
  EXPECT_EQ(failure.error, ENOTDIR);
  EXPECT_TRUE(log_.contains("ファイルの書き込みオープンに失敗(" + file.string() + ") Not a directory")) << log_.all();

  fs::remove(folder);
  fs::create_directories(folder / "system.dat.bak.2" / "kept");
  fs::create_directory(folder / "system.dat.bak.1");
  std::ofstream(folder / "system.dat.bak") << "older";
  std::ofstream(file) << "((version";
  failure = SystemFileFailure();
  EXPECT_FALSE(state_.loadSystemFile());
  EXPECT_FALSE(state_.initSystemFile(&failure));
  EXPECT_EQ(failure.path, U(file));
  EXPECT_TRUE(failure.error == ENOTEMPTY || failure.error == EEXIST) << failure.error;
  EXPECT_EQ(Bytes(file), "((version");
}

// A file read with a loss whose copy cannot be made (the backups cannot
// move up: ".bak.2" is a folder with something in it) is not written over:
// each write is refused with the reason, the first also saying that the
// file is kept, and tries the copy again, so that the write goes through
// once the way is clear.
TEST_F(SystemFileTest, AFileReadWithALossIsNotWrittenOverUntilItsCopyExists) {
  const std::string lossy = loadUnkeptOriginal();
  EXPECT_EQ(stringStart(), u'k');
  const std::string kept = "元のファイルをそのまま残します(" + user_.string() + ")";
  for (int round = 0; round < 2; ++round) {
    SystemFileFailure failure;
    EXPECT_FALSE(state_.writeSystemFile(&failure));
    EXPECT_EQ(failure.path, U(user_));
    EXPECT_EQ(failure.error, EISDIR);
    EXPECT_EQ(Bytes(user_), lossy);
  }
  size_t keptLines = 0;
  for (const std::string& line : log_.lines()) keptLines += line.find(kept) != std::string::npos;
  EXPECT_EQ(keptLines, 1u) << log_.all();
  EXPECT_TRUE(log_.contains("[ERROR] ")) << log_.all();
  // Each failed move is named once, from where to where; no line gives its
  // errno to another name.
  const std::string move = "退避に失敗しました(" + bak_.string() + ".1 -> " + bak_.string() + ".2) Is a directory";
  size_t moveLines = 0;
  for (const std::string& line : log_.lines()) moveLines += line.find(move) != std::string::npos;
  EXPECT_EQ(moveLines, 3u) << log_.all();  // the load and two saves
  EXPECT_FALSE(log_.contains("退避に失敗しました(" + bak_.string() + ") Is a directory")) << log_.all();

  fs::remove_all(bak_.string() + ".2");
  EXPECT_TRUE(state_.writeSystemFile());
  EXPECT_EQ(Bytes(bak_), lossy);
  EXPECT_EQ(Bytes(bak_.string() + ".1"), "older");
  EXPECT_EQ(Bytes(bak_.string() + ".2"), "oldest");
  EXPECT_EQ(Bytes(user_).find("bogus"), std::string::npos);

  // A copy that fails after the backups moved up (its temporary name too
  // long), tried again, moves nothing, even past a ".bak" that turned up.
  const std::string name(245, 'n');
  env_.resource().save.sysSaveName = platform::FromUtf8(name);
  dir_.write("save/" + name, "((bogus . 1)(version . 3))");
  dir_.write("save/" + name + ".bak", "older");
  dir_.write("save/" + name + ".bak.1", "oldest");
  log_.clear();
  EXPECT_TRUE(state_.loadSystemFile());
  dir_.write("save/" + name + ".bak", "newer");
  EXPECT_FALSE(state_.writeSystemFile());
  const fs::path longBak = dir_.path() / "save" / (name + ".bak");
  EXPECT_EQ(Bytes(longBak), "newer");
  EXPECT_EQ(Bytes(longBak.string() + ".1"), "older");
  EXPECT_EQ(Bytes(longBak.string() + ".2"), "oldest");
  EXPECT_TRUE(log_.contains("File name too long")) << log_.all();
}

// The kept original stays protected while its copy cannot be made, also
// after its save folder was away for a while. Only a file known to be gone
// from the very folder it was read from ends the protection.
TEST_F(SystemFileTest, AKeptOriginalStaysKeptWhileItsFolderWasAway) {
  ScopedEnv home("XDG_DATA_HOME", (dir_.path() / "data").c_str());
  env_.productInfo().saveFolderLocation = 1;
  env_.productInfo().authorName = u"maker";
  env_.productInfo().productName = u"game";
  env_.resource().save.baseDir = u"save";
  const fs::path save = dir_.path() / "data" / "maker" / "game" / "save";
  const fs::path real = dir_.path() / "real";
  const fs::path away = dir_.path() / "away";
  const fs::path user = save / "system.dat";
  struct Row {
    const char* name;
    bool linked;  // the save folder is a link to "real"
    std::function<void()> leave, back;
    bool written;  // the saves while it is away and after it is back
  };
  const auto putBack = [&] {  // whatever stands in its place goes
    fs::remove_all(save);
    fs::rename(away, save);
  };
  const Row rows[] = {
      {"folder replaced by a file", false, [&] { fs::rename(save, away); std::ofstream(save) << "a file"; }, putBack,
       false},
      {"folder moved away", false, [&] { fs::rename(save, away); }, putBack, false},
      {"an empty folder in its place", false, [&] { fs::rename(save, away); fs::create_directory(save); }, putBack,
       false},
      {"another folder with a settings file in its place", false,
       [&] {
         fs::rename(save, away);
         fs::create_directory(save);
         std::ofstream(user) << "((version . 3))";
       },
       putBack, false},
      {"link re-pointed to an empty folder", true,
       [&] { fs::remove(save); fs::create_directory(away); fs::create_directory_symlink(away, save); },
       [&] { fs::remove(save); fs::create_directory_symlink(real, save); }, false},
      {"file removed", false, [&] { fs::rename(user, away); }, [&] {}, true},
      {"file removed from a linked folder", true, [&] { fs::remove(real / "system.dat"); }, [&] {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const fs::path& path : {save, real, away}) fs::remove_all(path);
    fs::create_directories(row.linked ? real : save);
    if (row.linked) fs::create_directory_symlink(real, save);
    const std::string lossy = loadUnkeptOriginal(fs::relative(save, dir_.path()).string());
    row.leave();
    EXPECT_EQ(state_.writeSystemFile(), row.written);
    row.back();
    for (int round = 0; round < 2; ++round) EXPECT_EQ(state_.writeSystemFile(), row.written);
    if (!row.written) {
      EXPECT_TRUE(Bytes(user) == lossy);
    } else {
      EXPECT_EQ(Bytes(user).find("bogus"), std::string::npos);
    }
  }
}

// A settings file that is no regular file is moved aside with a WARN that
// says what it is, and where a link that leads nowhere leads (a synced
// folder that is not mounted).
TEST_F(SystemFileTest, ASettingsFileThatIsNoRegularFileSaysWhatItIs) {
  usage(0);
  ASSERT_TRUE(Sample(u'd').writeFile(U(default_), 3, 0, -1, false));
  const fs::path gone = dir_.path() / "unmounted" / "system.dat";
  struct Case {
    std::function<void()> make;
    std::string what;
  };
  const Case cases[] = {
      {[&] { fs::create_directories(user_ / "inside"); }, "a folder"},
      {[&] { platform::RunProcess({"mkfifo", user_.string()}, false); }, "a FIFO"},
      {[&] { fs::create_symlink("/dev/null", user_); }, "a symbolic link to a character device"},
      {[&] { fs::create_symlink(gone, user_); }, "a symbolic link to " + gone.string() + ", which does not exist"},
      {[&] { fs::create_symlink(user_, user_); }, "a symbolic link in a loop"},
  };
  for (const Case& c : cases) {
    fs::remove_all(user_);
    fs::remove_all(bak_);
    c.make();
    log_.clear();
    EXPECT_FALSE(state_.loadSystemFile()) << c.what;
    EXPECT_TRUE(state_.initSystemFile()) << c.what;
    EXPECT_TRUE(log_.contains("読み込めないシステム設定ファイルを退避しました(" + bak_.string() +
                              ") not a regular file: " + c.what + "\n"))
        << log_.all();
    EXPECT_EQ(Bytes(user_), Bytes(default_));
  }
}

// A settings file kept elsewhere through a symbolic link (in a synced
// folder, say) stays there: a save writes where the link leads and the link
// stays. A link that leads nowhere or to a folder is replaced by the file,
// with a WARN. An unreadable file's link itself goes to the backup.
TEST_F(SystemFileTest, ALinkedSettingsFileIsWrittenWhereItLeads) {
  usage(0);
  const fs::path synced = dir_.path() / "synced" / "system.dat";
  fs::create_directories(synced.parent_path());
  ASSERT_TRUE(Sample(u'a').writeFile(U(synced), 3, 0, -1, false));
  fs::create_symlink(synced, user_);
  EXPECT_TRUE(state_.loadSystemFile());
  state_.setSysflagInt(5, 8);
  EXPECT_TRUE(state_.writeSystemFile());
  EXPECT_TRUE(fs::is_symlink(user_));
  EXPECT_NE(Bytes(synced).find("(5 . 8)"), std::string::npos);
  EXPECT_FALSE(log_.contains("リンク")) << log_.all();

  for (const fs::path& target : {dir_.path() / "nowhere", synced.parent_path()}) {
    fs::remove(user_);
    fs::create_symlink(target, user_);
    log_.clear();
    EXPECT_TRUE(state_.writeSystemFile());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(user_))) << target;
    EXPECT_TRUE(log_.contains("リンクを置き換えます(" + user_.string() + ")")) << log_.all();
  }

  fs::remove(user_);
  std::ofstream(synced, std::ios::trunc) << "((sysflag";
  fs::create_symlink(synced, user_);
  ASSERT_TRUE(Sample(u'd').writeFile(U(default_), 3, 0, -1, false));
  EXPECT_FALSE(state_.loadSystemFile());
  EXPECT_TRUE(state_.initSystemFile());
  EXPECT_TRUE(fs::is_symlink(bak_));
  EXPECT_EQ(Bytes(synced), "((sysflag");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(user_)));
}

// A text its reader would refuse (over 16 MiB) is never written: the old
// file stays as it was.
TEST_F(SystemFileTest, SettingsPastTheFileCapAreNotWrittenAndTheOldFileStays) {
  ASSERT_TRUE(Sample(u'x').writeFile(U(user_), 3, 2, -1, false));
  const std::string before = text();
  SystemSettings large = Sample(u'x');
  for (int32_t key = 0; key < 300; ++key) large.sysflagString[key] = std::u16string(60000, u'y');
  log_.clear();
  int error = 0;
  EXPECT_FALSE(large.writeFile(U(user_), 3, 2, -1, false, &error));
  EXPECT_EQ(error, EFBIG);  // the end-of-run box gives the reason
  EXPECT_TRUE(log_.contains("[ERROR] ")) << log_.all();
  EXPECT_TRUE(log_.contains("システム設定ファイルが大きすぎるため保存しません(" + user_.string())) << log_.all();
  EXPECT_EQ(text(), before);
}

// Dense slots (a frame of 65,536 locals, all 0: two bytes of text and a
// cell each) are saved until the writer refuses one as too large to read
// back; the last file it wrote reads whole, every slot listed. A file past
// the 16 MiB cap is refused, whatever its text.
TEST_F(SystemFileTest, EverySlotTheWriterAcceptedIsReadBack) {
  if (kSanitized) GTEST_SKIP() << "millions of cells";
  SystemSettings settings;
  const auto add = [&](int32_t n) {
    auto* state = new SavedGameState;
    state->userstack.frames.emplace_back();
    state->userstack.frames.back().locals.assign(65536, 0);
    settings.flowMode.storeSave(SaveKind::kOrdinary, n, -1, SharedRef<SavedGameState>(state), n, u"", n);
  };
  const auto write = [&] {
    int error = 0;
    const bool written = settings.writeFile(U(user_), 3, 2, -1, false, &error);
    EXPECT_TRUE(written || error == EFBIG) << error;
    return written;
  };
  int32_t slots = 0;
  while (write()) {
    for (int32_t k = 0; k < 8; ++k) add(slots++);
  }
  EXPECT_TRUE(log_.contains("システム設定ファイルが大きすぎるため保存しません(" + user_.string() + ") reading it")) << log_.all();
  while (!write()) settings.flowMode.eraseSave(--slots);
  ASSERT_GT(slots, 8);

  SystemSettings read;
  EXPECT_EQ(ReadSettingsFile(read, U(user_), 3, false, true), SettingsReadResult::kComplete) << log_.all();
  EXPECT_EQ(read.flowMode.saveData.size(), static_cast<size_t>(slots));

  // Near the cap the file is larger than its text: a CR before each LF in
  // plain text, an 8-byte header on an unscrambled block.
  SystemSettings lines;
  std::u16string line(60000, u'l');
  for (size_t at = 9; at < line.size(); at += 10) line[at] = u'\n';
  for (int32_t key = 0; key < 270; ++key) lines.sysflagString[key] = line;
  SystemSettings atCap;
  for (int32_t key = 0; key < 258; ++key) atCap.sysflagString[key] = std::u16string(65000, u'c');
  atCap.sysflagString[1000] = u"c";
  ASSERT_TRUE(atCap.writeFile(U(user_), 3, 0, -1, false));
  atCap.sysflagString[1000].append(save_limit::kMaxFileText - 4 - text().size(), u'c');
  struct Row {
    const char* name;
    const SystemSettings& settings;
    int32_t mode;
    bool written;
  };
  for (const Row& row : {Row{"line ends, plain", lines, 0, false}, Row{"4 bytes under the cap, plain", atCap, 0, true},
                         Row{"4 bytes under the cap, unscrambled", atCap, 1, false}}) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(Sample(u'x').writeFile(U(user_), 3, 0, -1, false));
    const std::string before = text();
    int error = 0;
    bool tooLarge = false;
    SystemSettings written = row.settings;
    const bool wrote = written.writeFile(U(user_), 3, row.mode, -1, false, &error, &tooLarge);
    EXPECT_EQ(wrote, row.written);
    if (wrote != row.written) continue;
    if (row.written) {
      SystemSettings back;
      EXPECT_EQ(ReadSettingsFile(back, U(user_), 3, false, true), SettingsReadResult::kComplete) << log_.all();
      EXPECT_EQ(text().size(), save_limit::kMaxFileText - 4);
    } else {
      EXPECT_EQ(error, EFBIG);
      EXPECT_TRUE(tooLarge);
      EXPECT_TRUE(text() == before);
    }
  }
}

// A file read whole but past what the writer makes (an older build's):
// no lossy read, one WARN; a save that does not make it larger is written,
// and the next start reads it whole.
TEST_F(SystemFileTest, AFilePastTheWritersBoundThatReadsWholeIsNoLossyRead) {
  if (kSanitized) GTEST_SKIP() << "millions of cells";
  usage(0);
  SystemSettings large;
  const auto written = [&] {  // an older build's file of the settings: what reading it takes
    std::ofstream(user_, std::ios::binary | std::ios::trunc) << PrintedText(large, 3);
    SystemSettings read;
    SettingsReadTotals totals;
    EXPECT_EQ(ReadSettingsFile(read, U(user_), 3, false, true, &totals), SettingsReadResult::kComplete);
    return totals.read;
  };
  // Slots of 65,536 locals up to 2 MiB under the writer's bound, then
  // strings to 64 KiB under the reader's, the last one cut to the byte.
  const int64_t most = kMaxSettingsReadCells - kSettingsReadMargin;
  const int64_t target = kMaxSettingsReadCells - (int64_t{64} << 10);
  const int64_t none = static_cast<int64_t>(written());
  AddDenseSlot(large, 0, 65536);
  const int64_t perSlot = static_cast<int64_t>(written()) - none;
  ASSERT_GT(perSlot, 0);
  for (int32_t n = 1; n < (most - (int64_t{2} << 20) - none) / perSlot; ++n) AddDenseSlot(large, n, 65536);
  const int64_t slots = static_cast<int64_t>(written());
  for (int32_t key = 0; key < (target - slots - 120000) / 40000 + 1; ++key) {
    large.sysflagString[key] = std::u16string(20000, u'f');
  }
  std::u16string& last = large.sysflagString[100000] = std::u16string(60000, u'f');
  for (int round = 0; round < 4; ++round) {
    const int64_t now = static_cast<int64_t>(written());
    if (now >= target - 100 && now <= target + 100) break;
    last.resize(static_cast<size_t>(static_cast<int64_t>(last.size()) + (target - now) / 2), u'f');
  }
  ASSERT_NEAR(static_cast<double>(written()), static_cast<double>(target), 100.0);
  log_.clear();
  ASSERT_TRUE(state_.loadSystemFile()) << log_.all();
  EXPECT_FALSE(fs::exists(bak_));
  EXPECT_FALSE(log_.contains("退避")) << log_.all();
  EXPECT_TRUE(log_.contains("ファイルを大きくするセーブはスロットを消すまで保存しません(" + user_.string() + ")"))
      << log_.all();
  EXPECT_TRUE(state_.writeSystemFile()) << log_.all();  // unchanged, as at the end of a run
  const std::string rewritten = text();
  EXPECT_FALSE(state_.saveAndWrite(1000, StateMgr::SaveInfo{}));
  EXPECT_TRUE(text() == rewritten);
  EXPECT_TRUE(state_.saveAndWrite(0, StateMgr::SaveInfo{0, 0, u"smaller"}));
  EXPECT_FALSE(text() == rewritten);
  StateMgr next(nullptr, &env_);
  next.setSystemFileStore(SettingsFileStore::instance());
  ASSERT_TRUE(next.loadSystemFile());
  StateMgr::SaveInfo info;
  ASSERT_TRUE(next.getSaveInfo(0, &info));
  EXPECT_EQ(info.comment, u"smaller");
  EXPECT_EQ(next.settings().flowMode.saveData.size(), large.flowMode.saveData.size());
}

// A save refused because the file would be too large to read back costs
// only itself: the slot is as it was, in memory and in the file, and later
// saves that fit and the next start go on.
TEST_F(SystemFileTest, ASaveRefusedForSizeCostsOnlyItself) {
  if (kSanitized) GTEST_SKIP() << "millions of cells";
  usage(0);
  const auto frames = [&](size_t count) {
    state_.userStack().frames.assign(count, SavedFrame{});
    for (SavedFrame& frame : state_.userStack().frames) frame.locals.assign(65535, 0);
  };
  frames(8);
  int32_t slots = 0;
  while (slots < 100 && state_.saveAndWrite(slots, StateMgr::SaveInfo{slots, 0, u"first"})) ++slots;
  ASSERT_TRUE(log_.contains("システム設定ファイルが大きすぎるため保存しません(" + user_.string() + ") reading it"))
      << log_.all();
  ASSERT_GT(slots, 1);
  EXPECT_FALSE(state_.getSaveInfo(slots, nullptr));
  frames(64);
  EXPECT_FALSE(state_.saveAndWrite(1, StateMgr::SaveInfo{1, 0, u"larger"}));
  frames(1);
  EXPECT_TRUE(state_.saveAndWrite(0, StateMgr::SaveInfo{0, 0, u"again"}));
  EXPECT_TRUE(state_.writeSystemFile());

  StateMgr next(nullptr, &env_);
  next.setSystemFileStore(SettingsFileStore::instance());
  ASSERT_TRUE(next.loadSystemFile());
  EXPECT_EQ(next.settings().flowMode.saveData.size(), static_cast<size_t>(slots));
  StateMgr::SaveInfo info;
  ASSERT_TRUE(next.getSaveInfo(0, &info));
  EXPECT_EQ(info.comment, u"again");
  ASSERT_TRUE(next.getSaveInfo(1, &info));
  EXPECT_EQ(info.comment, u"first");
  ASSERT_TRUE(next.loadSave(1));
  EXPECT_EQ(next.userStack().frames.size(), 8u);
}

// A save refused for its text over a slot whose route alone holds the
// states of the points it passed puts those back with the slot.
TEST_F(SystemFileTest, ASaveRefusedForItsTextKeepsTheOldSlotsRoute) {
  usage(0);
  FlowModeState& flow = state_.settings().flowMode;
  int32_t route = -1;
  ASSERT_TRUE(flow.recordPass(route, 1, SharedRef<SavedGameState>(new SavedGameState)));
  ASSERT_TRUE(flow.storeSave(SaveKind::kOrdinary, 1, route, SharedRef<SavedGameState>(new SavedGameState), 1, u"old",
                             1));
  flow.routePerSPMap.clear();  // the story went on along another route
  flow.routeMap.erase(route);
  for (int32_t n = 0; n < 300; ++n) state_.current().pls[n] = std::u16string(60000, u'p');
  EXPECT_FALSE(state_.saveAndWrite(1, StateMgr::SaveInfo{1, 0, u"new"}));
  state_.current().pls.clear();
  EXPECT_TRUE(state_.writeSystemFile());

  StateMgr next(nullptr, &env_);
  next.setSystemFileStore(SettingsFileStore::instance());
  ASSERT_TRUE(next.loadSystemFile());
  ASSERT_TRUE(next.loadSave(1));
  EXPECT_TRUE(next.flowmodeLoad(1)) << log_.all();
}

// Files an older build wrote past the reader's bound: a slot left out
// frees its cells for the next, so every file keeps as many slots as the
// bound holds, and what was read is written back.
TEST_F(SystemFileTest, AnOlderBuildsLargeFileLosesOnlyWhatTheBoundCannotHold) {
  if (kSanitized) GTEST_SKIP() << "millions of cells";
  size_t kept = 0;
  for (const int32_t slots : {85, 90}) {
    std::ofstream(user_, std::ios::binary | std::ios::trunc) << PrintedText(DenseSettings(slots), 3);
    SystemSettings read;
    EXPECT_EQ(ReadSettingsFile(read, U(user_), 3, false, true), SettingsReadResult::kLossy);
    EXPECT_GE(read.flowMode.saveData.size(), 78u) << slots;
    if (kept != 0) {
      EXPECT_EQ(read.flowMode.saveData.size(), kept);
    }
    kept = read.flowMode.saveData.size();
    ASSERT_TRUE(read.writeFile(U(user_), 3, 2, -1, false)) << log_.all();
    SystemSettings again;
    EXPECT_EQ(ReadSettingsFile(again, U(user_), 3, false, true), SettingsReadResult::kComplete);
    EXPECT_EQ(again.flowMode.saveData.size(), kept);
  }
}

// A text the code page has no form for is written with blanks, as the file
// has always kept it, and a WARN names its key (a saved state's by its
// slot) once a run.
TEST_F(SystemFileTest, ATextTheFileCannotKeepWholeIsNamedOnce) {
  state_.current().msgwin.texts = {u"Noël"};
  for (int round = 0; round < 2; ++round) ASSERT_TRUE(state_.saveToSlot(5, StateMgr::SaveInfo{}));
  state_.current().msgwin.texts = {u"kept"};
  state_.current().pls[1] = u"Jürgen";
  ASSERT_TRUE(state_.saveToSlot(6, StateMgr::SaveInfo{}));
  ASSERT_TRUE(state_.memorySave(7));
  SystemSettings settings = state_.settings();
  settings.sysflagString = Sample(u'x').sysflagString;
  settings.sysflagString[400] = u"Jürgen Noël";
  settings.flowMode.storeSave(SaveKind::kOrdinary, 3, -1, SharedRef<SavedGameState>(new SavedGameState), 0, u"Noël",
                              0);
  for (int round = 0; round < 2; ++round) ASSERT_TRUE(settings.writeFile(U(user_), 3, 0, -1, false));
  for (const char* key : {"(sysflag-string 400)", "(saveData slot 3 comment)", "(saveData slot 5 state)",
                          "(saveData slot 6 state)"}) {
    size_t lines = 0;
    for (const std::string& line : log_.lines()) lines += line.find(key) != std::string::npos;
    EXPECT_EQ(lines, 1u) << key << log_.all();
  }
  EXPECT_FALSE(log_.contains("(sysflag-string 1)")) << log_.all();  // kept whole
  EXPECT_FALSE(log_.contains("slot 7")) << log_.all();               // never written
  SystemSettings read;
  ASSERT_TRUE(read.readFile(U(user_), 3, false));
  EXPECT_EQ(read.sysflagString[400], u"J rgen No l");
}

TEST_F(SystemFileTest, EncodeModesRoundTripAndAPlainFileIsEncodedOnTheNextWrite) {
  for (int32_t mode : {0, 1, 2}) {
    ASSERT_TRUE(Sample(u'x').writeFile(U(user_), 3, mode, -1, false));
    const std::string bytes = text();
    EXPECT_EQ(bytes.substr(0, 4), mode == 0 ? "((ve" : mode == 1 ? "EENC" : "EENZ");
    if (mode == 0) {  // each LF written as CR LF, the strings' own CRs kept
      EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);
      EXPECT_NE(bytes.find(std::string(5000, 'x') + "\r\n"), std::string::npos);
      EXPECT_NE(bytes.find("\"a\rb\r\r\nc\""), std::string::npos);
    }
    SystemSettings back;
    ASSERT_TRUE(back.readFile(U(user_), 3, false)) << mode;
    const SystemSettings x = Sample(u'x');
    EXPECT_TRUE(back.sysflagString == x.sysflagString && back.sysflagInt == x.sysflagInt &&
                back.viewFlags == x.viewFlags);
  }
  // Plain text, although encoding is asked for: read, the CRs of its line
  // ends dropped, and written encoded next time.
  ASSERT_TRUE(Sample(u'p').writeFile(U(user_), 3, 0, -1, false));
  env_.productInfo().savedataEncmode = 2;
  EXPECT_TRUE(state_.loadSystemFile());
  EXPECT_EQ(state_.settings().sysflagString, Sample(u'p').sysflagString);
  EXPECT_TRUE(state_.writeSystemFile());
  EXPECT_EQ(text().substr(0, 4), "EENZ");
  EXPECT_FALSE(log_.contains("退避"));
}

// Bytes after the compressed block of an "EENZ" file are kept as .bak
// before the next write drops them, as junk after a plain file's list is
// (and an "EENC" block with junk does not decode at all).
TEST_F(SystemFileTest, JunkAfterTheCompressedBlockIsKeptAsBak) {
  usage(0);
  env_.productInfo().savedataEncmode = 2;
  ASSERT_TRUE(Sample(u'z').writeFile(U(user_), 3, 2, -1, false));
  const std::string junk = text() + "junk";
  dir_.write("save/system.dat", junk);
  EXPECT_TRUE(state_.loadSystemFile());
  EXPECT_EQ(stringStart(), u'z');
  EXPECT_EQ(Bytes(bak_), junk);
  EXPECT_TRUE(log_.contains("元のファイルを退避しました(" + bak_.string() + ")")) << log_.all();
}

// The writer is killed at random moments: the file is always A or B whole,
// and the next write takes any temporary file away.
TEST_F(SystemFileTest, AWriterKilledMidWriteLeavesTheOldOrTheNewFile) {
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> delayMs(0, 40);
  const std::string folderText = dir_.path().string();
  for (int round = 0; round < 20; ++round) {
    fs::remove(dir_.path() / "ready");
    const std::string script = "exec 2>/dev/null; '" ZEP_SETTINGS_WRITER "' '" + folderText +
                               "' & pid=$!; while [ ! -e '" + folderText + "/ready' ]; do sleep 0.001; done; sleep " +
                               std::to_string(delayMs(random) / 1000.0) + "; kill -KILL $pid; wait $pid";
    const platform::ProcessResult result = platform::RunProcess({"sh", "-c", script}, false);
    ASSERT_EQ(result.exitCode, 128 + 9) << "round " << round;  // killed while it ran
    const std::string now = text();
    EXPECT_TRUE(now == Bytes(dir_.path() / "a.ref") || now == Bytes(dir_.path() / "b.ref"))
        << "round " << round << ": " << now.size() << " bytes";
  }
  ASSERT_TRUE(Sample(u'x').writeFile(U(user_), 3, 0, -1, false));
  EXPECT_EQ(folder().size(), 1u);
}

}  // namespace
