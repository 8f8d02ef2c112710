// The system settings file: writing in five timed stages (prune, tree,
// print, code page, encode and atomic replace), reading (load and decode,
// code page, parse, tree), and the store that decides by the configuration
// which file is read and written. Main thread.
#include "gamestate/system_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/ee_codec.h"
#include "app/file_helpers.h"
#include "app/game_environment.h"
#include "core/cell_printer.h"
#include "core/fatal.h"
#include "core/log.h"
#include "core/string_util.h"
#include "core/tokenizer.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/utf8.h"

namespace {

// The settings as they are with no file at all.
void clearSettings(SystemSettings& settings) {
  settings.sysflagInt.clear();
  settings.sysflagString.clear();
  settings.viewFlags.clear();
  settings.flowMode.clear();
}

// Checks what is printed against a text as it comes, keeping none of it (a
// second copy of a large file's text would cost as much as the text).
class ComparingStreamBuf final : public tokenizer::MyStreamBuf {
 public:
  explicit ComparingStreamBuf(std::u16string_view text) : text_(text) {}
  void writeString(const std::u16string& text) override { write(text.data(), text.size()); }
  void write(const char16_t* text, size_t count) override {
    if (!same_) return;
    same_ = count <= text_.size() - at_ && text_.substr(at_, count) == std::u16string_view(text, count);
    at_ += count;
  }
  void put(char16_t c) override { write(&c, 1); }
  bool same() const { return same_ && at_ == text_.size(); }

 private:
  std::u16string_view text_;
  size_t at_ = 0;
  bool same_ = true;
};

// What a tree may take when it and the settings make at most `most`.
size_t treeRoom(const SystemSettings& settings, size_t most) {
  const size_t model = SettingsModelBytes(settings);
  return model < most ? most - model : 0;
}

// The cells the file's reader builds of the writer's bytes, as it counts
// them (its list of the file's forms and its stack of open lists with
// them); SIZE_MAX past `most`.
size_t cellsToRead(const std::string& bytes, size_t most) {
  const std::u16string text = BytesToWString(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  tokenizer::Tokenizer tk(tokenizer::Tokenizer::kNoStringLimit);
  tk.setBuildLimit(most);
  return tk.parseFile(text) ? tk.buildUsed() : SIZE_MAX;
}

// Whether the settings print as the text; false when the writer's tree
// would pass the reader's bound or the tokenizer ran out of memory.
// *written := the tree's cells with the settings.
bool printsAs(const SystemSettings& settings, int32_t version, std::u16string_view text, size_t* written) {
  tokenizer::Tokenizer tk;
  tk.setBuildLimit(treeRoom(settings, kMaxSettingsReadCells));
  const tokenizer::Cell* root = settings.toTree(tk, version);
  *written = tk.buildUsed() + SettingsModelBytes(settings);
  if (!root) return false;
  ComparingStreamBuf compared(text);
  tokenizer::MyOStream out(&compared);
  tokenizer::printCell(root, out);
  return compared.same();
}

// Each LF of a plain file was written as CR LF (text mode): the CR goes
// again. A CR of the settings' own text is kept, also one before an LF,
// which the writer wrote as CR CR LF.
void dropLineEndCarriageReturns(std::u16string& text) {
  size_t to = 0;
  for (size_t from = 0; from < text.size(); ++from) {
    if (text[from] == u'\r' && from + 1 < text.size() && text[from + 1] == u'\n') continue;
    text[to++] = text[from];
  }
  text.resize(to);
}

// What writing in text mode makes of the bytes: every LF becomes CR LF (in
// the code page, an LF byte is always a character of its own).
std::string withCrLfLineEnds(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  for (const char c : bytes) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// An EENZ block that does not decode to its input would replace a good file
// with a broken one.
bool decodesTo(const std::vector<uint8_t>& block, const std::string& plain) {
  std::vector<uint8_t> back;
  return DecodeEEBuffer(&back, block.data(), block.size()) == EEDecodeResult::kDecoded && back.size() == plain.size() &&
         std::equal(back.begin(), back.end(), plain.begin(),
                    [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

int32_t elapsed(int64_t from, int64_t to) { return static_cast<int32_t>(to - from); }

// A text the code page cannot keep whole is written with blanks for what it
// cannot: a WARN names its key, once a run.
void warnUnkeptText(std::u16string_view text, const std::u16string& key) {
  static std::set<std::u16string> warned;
  if (warned.contains(key) || platform::CP932KeepsWhole(text)) return;
  warned.insert(key);
  LogWrite(LOG_WARN, u"システム設定ファイルの文字コードにない文字を空白で書きます(%s)\n", key);
}

// The player's own texts: the saved strings and the slots' comments (a
// slot's story texts are checked once, when the slot is saved).
void warnUnkeptTexts(const SystemSettings& settings) {
  for (const auto& [key, text] : settings.sysflagString) {
    warnUnkeptText(text, u"sysflag-string " + intToWString(key));
  }
  for (const auto& [n, slot] : settings.flowMode.saveData) {
    warnUnkeptText(slot.comment, u"saveData slot " + intToWString(n) + u" comment");
  }
}

}  // namespace

void WarnUnkeptStoryTexts(int32_t slot, const SavedGameState& state) {
  const PresentationState& p = state.presentation;
  std::u16string joined = p.msgwin.text;
  for (const std::u16string& text : p.msgwin.texts) joined += text;
  for (const auto& [n, text] : p.pls) joined += text;
  warnUnkeptText(joined, u"saveData slot " + intToWString(slot) + u" state");
}

bool SystemSettings::writeFile(std::u16string_view path, int32_t version, int32_t encodeMode, int32_t routeID,
                               bool keepMemorySaves, int* error, bool* tooLarge, size_t mostTotal) {
  int ignored = 0;
  if (!error) error = &ignored;
  bool notTold = false;
  if (!tooLarge) tooLarge = &notTold;
  *tooLarge = false;
  const int64_t start = platform::MonotonicMilliseconds();
  flowMode.prune(routeID, keepMemorySaves);
  const int64_t pruned = platform::MonotonicMilliseconds();

  int64_t built = pruned;
  int64_t printed = pruned;
  std::string bytes;
  // A file the next start cannot build within `most` bytes is not written:
  // it would lose every slot there. The old file stays.
  const auto tooLargeToRead = [&](size_t most) {
    LogWrite(LOG_ERROR, u"システム設定ファイルが大きすぎるため保存しません(%s) reading it would take more than %d bytes of memory\n",
             std::u16string(path), static_cast<int64_t>(most));
    *error = EFBIG;
    *tooLarge = true;
    return false;
  };
  // Past the writer's own bound, only a file read whole past it is written
  // again, and only when reading it back takes no more than that read.
  bool pastBound = false;
  {
    // What the next start may build to read the file back holds the tree.
    tokenizer::Tokenizer tk;
    const size_t most = kMaxSettingsReadCells - kSettingsReadMargin;
    tk.setBuildLimit(treeRoom(*this, mostTotal > 0 ? kMaxSettingsReadCells : most));
    const tokenizer::Cell* root = toTree(tk, version);
    built = platform::MonotonicMilliseconds();
    pastBound = root && tk.buildUsed() + SettingsModelBytes(*this) > most;
    if (!root && tk.buildLimitReached()) return tooLargeToRead(kMaxSettingsReadCells);
    if (!root) {
      LogWrite(LOG_ERROR, u"システム設定ファイルの内容を作れません(%s)\n", std::u16string(path));
      *error = ENOMEM;
      return false;
    }
    warnUnkeptTexts(*this);
    TokenizerSupportUtil::MyOStringStream out;
    tokenizer::printCell(root, out);
    printed = platform::MonotonicMilliseconds();
    bytes = WStringToMultiByte(out.str());
  }
  // The reader refuses a larger text or file: writing it would lose every
  // slot at the next start. The old file stays.
  const auto overCap = [&](size_t size) {
    if (size <= save_limit::kMaxFileText) return false;
    LogWrite(LOG_ERROR, u"システム設定ファイルが大きすぎるため保存しません(%s,%d bytes)\n", std::u16string(path),
             static_cast<int64_t>(size));
    *error = EFBIG;
    *tooLarge = true;
    return true;
  };
  if (overCap(bytes.size())) return false;
  if (pastBound && cellsToRead(bytes, treeRoom(*this, mostTotal)) == SIZE_MAX) return tooLargeToRead(mostTotal);
  const int64_t converted = platform::MonotonicMilliseconds();

  std::vector<uint8_t> block;
  if (encodeMode != 0) {
    const bool compress = encodeMode == 2;
    if (bytes.size() <= kMaxEEPlainSize) {
      EncodeEEBuffer(&block, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), compress);
    }
    if (block.empty() || (compress && !decodesTo(block, bytes))) {
      LogWrite(LOG_ERROR, u"エンコード処理に失敗\n");
      *error = ENOMEM;
      return false;
    }
  }
  if (encodeMode == 0) bytes = withCrLfLineEnds(bytes);
  const void* data = encodeMode != 0 ? static_cast<const void*>(block.data()) : bytes.data();
  const size_t size = encodeMode != 0 ? block.size() : bytes.size();
  // What is written is what the reader measures: plain text with a CR
  // before each LF, or a block with its header.
  if (overCap(size)) return false;
  // The atomic replace logs its own failures and leaves the old file whole.
  *error = WriteFileAtomically(path, data, size, LOG_ERROR);
  if (*error != 0) return false;
  const int64_t written = platform::MonotonicMilliseconds();

  // "fwrite" counts the encoding with the write.
  LogWrite(LOG_TRACE, u"GC          : %5d ms\n", elapsed(start, pruned));
  LogWrite(LOG_TRACE, u"emittoken   : %5d ms\n", elapsed(pruned, built));
  LogWrite(LOG_TRACE, u"root->print : %5d ms\n", elapsed(built, printed));
  LogWrite(LOG_TRACE, u"ToSJIS      : %5d ms\n", elapsed(printed, converted));
  LogWrite(LOG_TRACE, u"fwrite      : %5d ms\n", elapsed(converted, written));
  return true;
}

bool SystemSettings::readFile(std::u16string_view path, int32_t version, bool builtinsFirst) {
  return ReadSettingsFile(*this, path, version, builtinsFirst, false) != SettingsReadResult::kFailed;
}

SettingsReadResult ReadSettingsFile(SystemSettings& settings, std::u16string_view path, int32_t version,
                                    bool builtinsFirst, bool checkLoss, SettingsReadTotals* totals) {
  SettingsReadTotals ignoredTotals;
  if (!totals) totals = &ignoredTotals;
  const std::u16string name(path);
  std::u16string text;
  bool encoded = false;
  // Bytes after a compressed block: nothing the writer makes.
  size_t unread = 0;
  {
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    if (!LoadFileBytes(&bytes, path, builtinsFirst, save_limit::kMaxFileText, &tooLarge, &encoded, &unread) ||
        bytes.empty()) {
      if (tooLarge) {
        LogWrite(LOG_WARN, u"システム設定ファイルの解析に失敗(%s) larger than %d bytes\n", name,
                 static_cast<int64_t>(save_limit::kMaxFileText));
      }
      return SettingsReadResult::kFailed;
    }
    // The default file is the game's author's text.
    if (builtinsFirst) WarnIfUtf8Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
    text = BytesToWString(bytes);
  }
  // An encoded block holds the text as it was printed.
  if (!encoded) dropLineEndCarriageReturns(text);

  SaveReadNotes notes;
  {
    // The parsed tree goes before the settings are printed again below.
    tokenizer::Tokenizer tk(tokenizer::Tokenizer::kNoStringLimit);
    tk.setBuildLimit(kMaxSettingsReadCells);
    // A file that ends inside a list or string was cut short: reading what
    // is there would pass for the whole settings.
    if (!tk.parseFile(text)) {
      if (tk.error() == tokenizer::Tokenizer::kBuildLimitError) {
        LogWrite(LOG_WARN, u"システム設定ファイルの解析に失敗(%s) reading takes more than %d bytes of memory\n", name,
                 static_cast<int64_t>(kMaxSettingsReadCells));
        return SettingsReadResult::kFailed;
      }
      const tokenizer::TextPosition at = tk.errorAt();
      const std::u16string place = at.line == 0 ? std::u16string()
                                                : Format(u" %d:%d", static_cast<int32_t>(at.line),
                                                         static_cast<int32_t>(at.column));
      LogWrite(LOG_WARN, u"システム設定ファイルの解析に失敗:%s(%s)%s\n", tk.reason(), name, place);
      return SettingsReadResult::kFailed;
    }
    if (!tk.root()) {
      LogWrite(LOG_WARN, u"システム設定ファイルの解析に失敗(%s)\n", name);
      return SettingsReadResult::kFailed;
    }
    // The cells and the settings read from them make one total; a state's
    // cells are freed once it is read.
    // (Measured now: the cells freed below stay in the file's total.)
    const size_t cells = tk.buildUsed();
    notes.room = kMaxSettingsReadCells - std::min(cells, kMaxSettingsReadCells);
    notes.release = [&tk](const tokenizer::Cell* first, const tokenizer::Cell* last) {
      return tk.releaseConsesBetween(first, last);
    };
    // The file holds one list; anything after it is not read.
    const bool read = settings.fromTree(tokenizer::carOf(tk.root()), version, &notes);
    notes.release = nullptr;  // the cells go with the tokenizer
    if (!read) {
      if (!notes.refused.empty()) {
        LogWrite(LOG_WARN, u"システム設定ファイルの解析に失敗(%s) %s\n", name, notes.refused);
      } else if (notes.hasVersion) {
        LogWrite(LOG_WARN, u"システム設定ファイルの解析に失敗(%s) version=%d, expected %d\n", name, notes.version,
                 version);
      } else {
        LogWrite(LOG_WARN, u"システム設定ファイルの解析に失敗(%s) version=none, expected %d\n", name, version);
      }
      return SettingsReadResult::kFailed;
    }
    totals->read = cells + SettingsModelBytes(settings);
  }
  totals->slotsLeftOut = notes.slotsLeftOut;
  for (const std::u16string& entry : notes.skipped) {
    LogWrite(LOG_WARN, u"システム設定ファイルの読めない項目を飛ばしました(%s) %s\n", name, entry);
  }
  if (notes.unnamed > 0) {
    LogWrite(LOG_WARN, u"システム設定ファイルの読めない項目を飛ばしました(%s) ほか%d項目\n", name,
             static_cast<int64_t>(notes.unnamed));
  }
  if (!checkLoss) return SettingsReadResult::kComplete;
  if (!notes.skipped.empty()) return SettingsReadResult::kLossy;
  // The writer's text is canonical: settings that print as the file did
  // hold all of it. U+FFFD stands for bytes that were no character.
  const bool lossy =
      unread > 0 || text.find(u'\uFFFD') != std::u16string::npos ||
      !printsAs(settings, version, text, &totals->written);
  return lossy ? SettingsReadResult::kLossy : SettingsReadResult::kComplete;
}

std::u16string SettingsBackupPath(std::u16string_view path) { return std::u16string(path) + u".bak"; }

namespace {

// The folder a file lies in: "." for a bare name.
std::u16string folderOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos) return u".";
  return slash == 0 ? u"/" : path.substr(0, slash);
}

// The identity of that folder (a link to it followed); none when it cannot
// be reached.
std::optional<platform::FileIdentity> folderIdentity(const std::u16string& path) {
  platform::FileIdentity identity;
  if (platform::IdentityOf(platform::ToUtf8(folderOf(path)), &identity) != 0) return std::nullopt;
  return identity;
}

// The file a configuration uses, or none (usage 2, no file name, no
// environment).
struct FileRule {
  GameEnvironment* environment = nullptr;
  int32_t usage = 2;
};

FileRule ruleOf(const StateMgr& state) {
  FileRule rule;
  rule.environment = state.environment();
  if (!rule.environment) return rule;
  if (rule.environment->resource().save.sysSaveName.empty()) {
    LogWrite(LOG_DEBUG, u"システム設定ファイル名の設定がないため、ファイルを使いません\n");
    return rule;
  }
  rule.usage = rule.environment->getSavedataUsage();
  return rule;
}

// Makes room for a new backup: an existing one is never replaced. The
// backups move up by one (".bak" to ".bak.1", ".bak.1" to ".bak.2", the
// oldest of three going), but only as far as ".bak" needs: a copy that
// failed after the move, tried again, costs no second backup. 0, or the
// errno, logged at the level with its reason, of a backup that cannot be
// moved.
int makeRoomForBackup(const std::u16string& path, uint32_t level) {
  const std::u16string backup = SettingsBackupPath(path);
  const std::u16string names[] = {backup, backup + u".1", backup + u".2"};
  auto exists = [](const std::u16string& name) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(platform::ToUtf8(name), error));
  };
  if (!exists(names[0])) return 0;
  for (int i = exists(names[1]) ? 1 : 0; i >= 0; --i) {
    std::error_code error;
    std::filesystem::rename(platform::ToUtf8(names[i]), platform::ToUtf8(names[i + 1]), error);
    if (error) {
      LogWrite(level, u"システム設定ファイルの退避に失敗しました(%s -> %s) %s\n", names[i], names[i + 1],
               SystemErrorText(error.value()));
      return error.value();
    }
    LogWrite(LOG_WARN, u"以前の退避ファイルを移しました(%s -> %s)\n", names[i], names[i + 1]);
  }
  return 0;
}

// Copies the file, as it lies on disk, to its backup. The older backups
// move up once per original: *rotated says they have (a retried copy
// writes the backup again in place). 0, or the errno, after lines at the
// level that give the reason (a failed move names itself).
int copyToBackup(const std::u16string& path, uint32_t level, bool* rotated) {
  const std::u16string backup = SettingsBackupPath(path);
  std::vector<uint8_t> raw;
  std::unique_ptr<FileStream> in = OpenFileByMode(path, 0);
  const int64_t size = GetFileSize(in.get());
  int error = size >= 0 ? 0 : EIO;
  if (error == 0) {
    raw.resize(static_cast<size_t>(size));
    if (!raw.empty() && in->read(raw.data(), 1, raw.size()) != raw.size()) error = EIO;
  }
  in.reset();
  if (error == 0 && !*rotated) {
    const int moved = makeRoomForBackup(path, level);
    if (moved != 0) return moved;
    *rotated = true;
  }
  if (error == 0) error = WriteFileAtomically(backup, raw.data(), raw.size(), level);
  if (error != 0) {
    LogWrite(level, u"システム設定ファイルの退避に失敗しました(%s) %s\n", backup, SystemErrorText(error));
    return error;
  }
  LogWrite(LOG_WARN, u"システム設定ファイルの一部を読み込めないため、元のファイルを退避しました(%s)\n", backup);
  return 0;
}

// What a settings file that is there but is no regular file is, for the
// WARN that moves it aside: " not a regular file: a FIFO", or where a link
// that leads nowhere leads. Empty for a regular file or a link to one.
std::u16string notARegularFile(const std::u16string& path) {
  namespace fs = std::filesystem;
  const std::string name = platform::ToUtf8(path);
  auto kind = [](fs::file_type type) -> std::u16string {
    switch (type) {
      case fs::file_type::regular: return {};
      case fs::file_type::directory: return u"a folder";
      case fs::file_type::fifo: return u"a FIFO";
      case fs::file_type::character: return u"a character device";
      case fs::file_type::block: return u"a block device";
      case fs::file_type::socket: return u"a socket";
      default: return u"a file of an unknown kind";
    }
  };
  std::error_code error;
  std::u16string what = kind(fs::symlink_status(name, error).type());
  if (fs::is_symlink(fs::symlink_status(name, error))) {
    const fs::file_status target = fs::status(name, error);
    if (error.value() == ELOOP) {
      what = u"a symbolic link in a loop";
    } else if (!fs::exists(target)) {
      const fs::path to = fs::read_symlink(name, error);
      what = u"a symbolic link to " + platform::FromUtf8(to.string()) + u", which does not exist";
    } else {
      what = kind(target.type());
      if (!what.empty()) what = u"a symbolic link to " + what;
    }
  }
  return what.empty() ? what : u" not a regular file: " + what;
}

// Moves an unreadable user file out of the way of the default (a symbolic
// link itself, not what it leads to); 0, or the errno when it exists and
// cannot be moved.
int moveToBackup(const std::u16string& path) {
  const std::string from = platform::ToUtf8(path);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(from, error))) return 0;
  const std::u16string why = notARegularFile(path);
  if (const int moved = makeRoomForBackup(path, LOG_WARN)) return moved;
  const std::u16string backup = SettingsBackupPath(path);
  std::filesystem::rename(from, platform::ToUtf8(backup), error);
  if (error) {
    LogWrite(LOG_WARN, u"システム設定ファイルの退避に失敗しました(%s) %s\n", backup, SystemErrorText(error.value()));
    return error.value();
  }
  LogWrite(LOG_WARN, u"読み込めないシステム設定ファイルを退避しました(%s)%s\n", backup, why);
  return 0;
}

// Where the user file is written: a symbolic link to a regular file (into a
// synced folder, say) is written through, so that the file it leads to
// stays the one in use; the temporary file then lies beside that file. A
// link that leads nowhere or to something else is replaced by the file.
std::u16string writtenPath(const std::u16string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path link(platform::ToUtf8(path));
  if (!fs::is_symlink(fs::symlink_status(link, error))) return path;
  const fs::path target = fs::canonical(link, error);
  if (!error && fs::is_regular_file(fs::status(target, error)) && !error) return platform::FromUtf8(target.string());
  LogWrite(LOG_WARN, u"システム設定ファイルのリンク先が通常のファイルではないため、リンクを置き換えます(%s)\n", path);
  return path;
}

// Reads the default file (built-in files first); a game without one cannot
// start.
void readDefaultOrAbort(StateMgr& state, const GameEnvironment& environment) {
  const std::u16string path = environment.getSysSaveDefaultPath();
  if (state.settings().readFile(path, environment.getSavedataVersion(), true)) return;
  const std::u16string line = Format(u"規定のシステム設定ファイルの読み込みに失敗しました(%s)", path);
  LogWrite(LOG_ERROR, u"%s\n", line);
  zep_abort(u"規定のシステム設定ファイルの読み込みに失敗しました", line);
}

}  // namespace

SettingsFileStore* SettingsFileStore::instance() {
  static SettingsFileStore store;
  return &store;
}

bool SettingsFileStore::load(StateMgr& state) {
  const FileRule rule = ruleOf(state);
  if (!rule.environment) return true;
  if (rule.usage == 2) {
    clearSettings(state.settings());
    return true;
  }
  const std::u16string path = rule.environment->getSysSavePath();
  // Only a file that is written again can lose what was not read.
  const bool writable = rule.usage == 0;
  SettingsReadTotals totals;
  const SettingsReadResult result =
      ReadSettingsFile(state.settings(), path, rule.environment->getSavedataVersion(), false, writable, &totals);
  unkept_.erase(path);
  largeFiles_.erase(path);
  leftOutNotice_.clear();
  // Read whole, but past what the writer makes (an older build's file, or
  // a forged one): nothing is lost, but a save may not make it larger.
  if (result == SettingsReadResult::kComplete && writable &&
      totals.written > kMaxSettingsReadCells - kSettingsReadMargin) {
    largeFiles_[path] = totals.read;
    LogWrite(LOG_WARN,
             u"システム設定ファイルが大きいため、ファイルを大きくするセーブはスロットを消すまで保存しません(%s) "
             u"reading it took %d bytes of memory, more than this build writes\n",
             path, static_cast<int64_t>(totals.read));
  }
  // Without its copy, the file is not written over (save tries again).
  if (result == SettingsReadResult::kLossy && writable) {
    Unkept unkept;
    unkept.folder = folderIdentity(path);
    const bool copied = copyToBackup(path, LOG_WARN, &unkept.rotated) == 0;
    if (!copied) unkept_[path] = unkept;
    if (totals.slotsLeftOut > 0) {
      leftOutNotice_ = Format(u"セーブデータを%d件読み込めませんでした。元のファイルを残してあります(%s)",
                              static_cast<int64_t>(totals.slotsLeftOut), copied ? SettingsBackupPath(path) : path);
    }
  }
  return result != SettingsReadResult::kFailed;
}

std::u16string SettingsFileStore::takeLeftOutNotice() { return std::exchange(leftOutNotice_, std::u16string()); }

bool SettingsFileStore::loadDefault(StateMgr& state, SystemFileFailure* failure) {
  const FileRule rule = ruleOf(state);
  bool result = true;
  if (!rule.environment || rule.usage == 2) {
    clearSettings(state.settings());
  } else if (rule.usage == 0) {
    readDefaultOrAbort(state, *rule.environment);
    const std::u16string path = rule.environment->getSysSavePath();
    unkept_.erase(path);
    largeFiles_.erase(path);
    int error = moveToBackup(path);
    if (error == 0) {
      state.settings().writeFile(path, rule.environment->getSavedataVersion(),
                                 rule.environment->productInfo().savedataEncmode, -1, false, &error);
    }
    result = error == 0;
    if (!result && failure) *failure = SystemFileFailure{path, error};
  } else if (rule.usage == 1) {
    readDefaultOrAbort(state, *rule.environment);
  } else {
    return false;
  }
  state.setRouteID(-1);
  state.setLastSPID(-1);
  return result;
}

bool SettingsFileStore::save(StateMgr& state, SystemFileFailure* failure) {
  const FileRule rule = ruleOf(state);
  if (!rule.environment || rule.usage != 0) return true;
  // The save folder is made only once nothing in it is kept from being
  // written over: one made again where the folder was would pass for it.
  const std::u16string userPath = rule.environment->getSysSavePath(false);
  int error = keepUnkeptOriginal(userPath);
  if (error == 0) rule.environment->getSysSavePath(true);
  const std::u16string path = writtenPath(userPath);
  bool tooLarge = false;
  const auto large = largeFiles_.find(userPath);
  const size_t mostTotal = large != largeFiles_.end() ? large->second : 0;
  if (error == 0 && state.settings().writeFile(path, rule.environment->getSavedataVersion(),
                                               rule.environment->productInfo().savedataEncmode, state.getRouteID(),
                                               true, &error, &tooLarge, mostTotal)) {
    return true;
  }
  LogWrite(LOG_ERROR, u"システム設定ファイルの保存に失敗しました(%s)\n", path);
  if (failure) *failure = SystemFileFailure{path, error, tooLarge};
  return false;
}

namespace {

// Whether the folder at the file's path is the one it was read from (a
// link to it followed); false when it cannot be reached or was not told.
bool inFolderReadFrom(const std::u16string& path, const std::optional<platform::FileIdentity>& folder) {
  return folder && folderIdentity(path) == *folder;
}

// Whether the file is known to be gone: not there (ENOENT) in the folder
// it was read from, which is still at its path. A folder that cannot be
// reached, or another one in its place, says nothing of the file; nor does
// a folder that could not be told at the read.
bool knownGone(const std::u16string& path, const std::optional<platform::FileIdentity>& folder) {
  if (!inFolderReadFrom(path, folder)) return false;
  std::error_code error;
  (void)std::filesystem::symlink_status(platform::ToUtf8(path), error);
  // Asked again: the folder may have been swapped while the file was looked for.
  return error.value() == ENOENT && inFolderReadFrom(path, folder);
}

}  // namespace

int SettingsFileStore::keepUnkeptOriginal(const std::u16string& path) {
  const auto unkept = unkept_.find(path);
  if (unkept == unkept_.end()) return 0;
  if (knownGone(path, unkept->second.folder)) {
    unkept_.erase(unkept);  // nothing left to lose
    return 0;
  }
  // A file in another folder put in its place is not the original: its
  // copy would end the protection while the original is away (asked again
  // after the copy, as for a file known to be gone).
  const std::optional<platform::FileIdentity>& folder = unkept->second.folder;
  const auto standIn = [&] {
    const std::optional<platform::FileIdentity> now = folderIdentity(path);
    return folder && now && *now != *folder;
  };
  int error = standIn() ? ENOENT : copyToBackup(path, LOG_ERROR, &unkept->second.rotated);
  if (error == 0 && standIn()) error = ENOENT;
  if (error == ENOENT && standIn()) {
    LogWrite(LOG_ERROR, u"システム設定ファイルの退避に失敗しました(%s) its folder is not the one it was read from\n",
             SettingsBackupPath(path));
  }
  if (error == 0) {
    unkept_.erase(unkept);
  } else if (!unkept->second.said) {
    LogWrite(LOG_ERROR,
             u"一部を読み込めなかったシステム設定ファイルを退避できないため、元のファイルをそのまま残します(%s)\n",
             path);
    unkept->second.said = true;
  }
  return error;
}
