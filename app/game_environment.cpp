/*
 * Holds the game environment: the current instance that GetGameEnvironment returns, the configured
 * rules that turn numbers into paths for resources, voices, storage and the settings file, and the
 * lookups that find existing files. init loads the configuration, checks the save location, binds
 * menu and message-window parts, then places the storage folder, in that order. Reads go through
 * findFile and LoadFileBytes: built-in files first, then the path as given (ignoring case on a
 * miss), then each load path, and finally EE decoding when the bytes are encoded.
 */
#include "app/game_environment.h"

#include <filesystem>

#include "app/config_reader.h"
#include "app/ee_codec.h"
#include "app/embedded_files.h"
#include "app/file_helpers.h"
#include "core/fatal.h"
#include "core/log.h"
#include "core/string_util.h"
#include "platform/file.h"
#include "platform/special_folders.h"
#include "platform/utf8.h"

namespace {

// Set by the constructor and cleared by the destructor only while it still points to that
// instance, so the most recently built environment is current.
GameEnvironment* g_environment = nullptr;
std::u16string g_altSearchPath;

// The number that GetSpecialFolderPath maps to the application-data folder.
constexpr int32_t kCsidlAppData = 0x1a;

// A string is the path itself, a non-negative integer goes through the rule's numbering, and
// anything else, including a negative number, gives an empty path.
std::u16string resolve(const Config::NamingRule& rule, const APValue& value) {
  if (value.isString()) return value.svalue;
  if (value.isInt() && value.ivalue >= 0) return rule.pathOf(value.ivalue);
  return {};
}

// Only a leading "/" counts; drive letters are not tested here.
bool isAbsolute(std::u16string_view path) { return !path.empty() && path[0] == u'/'; }

// A name that stays one folder entry: no "/" or "\\" and not "..".
bool isOneComponent(std::u16string_view name) {
  // An empty name and "." both pass, so checkSaveLocation tests "." separately for the settings
  // file name.
  return name.find_first_of(u"/\\") == std::u16string_view::npos && name != u"..";
}

// False, with an ERROR naming the key and its entry's place, when the value
// would take the settings file out of its folder.
bool checkSaveValue(bool safe, const char16_t* section, const Config::EntryPlaces& places, const char16_t* key,
                    const std::u16string& value) {
  if (!safe) {
    // The place is empty when the key has no recorded entry.
    LogWriteAt(LOG_ERROR, Config::PlaceOfEntry(places, key), u"Config.%s:保存先のパスとして不適切<%s>(%s)\n", section,
               key, value);
  }
  return safe;
}

}  // namespace

std::u16string_view Config::PlaceOfEntry(const EntryPlaces& places, std::u16string_view key) {
  const auto it = places.find(key);
  return it != places.end() ? std::u16string_view(it->second) : std::u16string_view();
}

std::u16string Config::NamingRule::pathOf(int32_t n) const {
  // digits is a zero-padded minimum width: baseDir "data", baseName "bg", digits 3, n 7 and
  // extension "png" give "data/bg007.png"; an empty extension leaves no dot.
  if (extension.empty()) return FormatString1024(u"%s/%s%0*d", baseDir, baseName, digits, n);
  return FormatString1024(u"%s/%s%0*d.%s", baseDir, baseName, digits, n, extension);
}

namespace {

// The rule's path up to the number: "folder/name".
std::u16string numberPrefix(const Config::NamingRule& rule) { return rule.baseDir + u"/" + rule.baseName; }

bool equalIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) { return LowerAscii(a) == LowerAscii(b); }

}  // namespace

std::u16string Config::NamingRule::folder() const {
  const std::u16string prefix = numberPrefix(*this);
  // prefix always holds a "/", so any folder part of baseName moves into the folder: baseDir "a"
  // with baseName "b/c" gives "a/b".
  return prefix.substr(0, prefix.rfind(u'/'));
}

bool Config::NamingRule::numberOf(std::u16string_view fileName, int32_t* n) const {
  const std::u16string prefix = numberPrefix(*this);
  const std::u16string_view head = std::u16string_view(prefix).substr(prefix.rfind(u'/') + 1);
  const std::u16string tail = extension.empty() ? std::u16string() : u"." + extension;
  // The name must be longer than head plus tail so that at least one digit remains; both ends
  // compare ignoring ASCII case.
  if (fileName.size() <= head.size() + tail.size() || !equalIgnoringAsciiCase(fileName.substr(0, head.size()), head) ||
      !equalIgnoringAsciiCase(fileName.substr(fileName.size() - tail.size()), tail)) {
    return false;
  }
  const std::u16string_view number = fileName.substr(head.size(), fileName.size() - head.size() - tail.size());
  const size_t least = static_cast<size_t>(std::max(digits, 1));
  // At least digits characters (one when digits is 0 or less), with a leading zero only at exactly
  // that width: with digits 3, "007" and "1234" match but "0007" and "07" do not, the forms pathOf
  // writes.
  if (number.size() < least || (number.size() > least && number[0] == u'0')) return false;
  int64_t value = 0;
  for (const char16_t c : number) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
    // Checked after each digit, so a long run of digits cannot overflow the 64-bit value.
    if (value > INT32_MAX) return false;
  }
  *n = static_cast<int32_t>(value);
  return true;
}

GameEnvironment::GameEnvironment(std::u16string baseFolder, std::vector<std::u16string> loadPaths,
                                 std::vector<std::u16string> furtherArgs)
    : baseFolder_(ToSlashPath(baseFolder)),
      storageFolder_(baseFolder_),
      loadPaths_(std::move(loadPaths)),
      furtherArgs_(std::move(furtherArgs)) {
  g_environment = this;
}

GameEnvironment::~GameEnvironment() {
  if (g_environment == this) g_environment = nullptr;
}

GameEnvironment* GetGameEnvironment() { return g_environment; }

bool GameEnvironment::init(std::u16string_view configFile) {
  // A failed load or save check stops before parts are bound and storage is placed.
  if (!LoadSystemConfig(this, configFile) || !checkSaveLocation()) return false;
  ResolveMenuParts(this);
  ResolveMessageWindowParts(this);
  placeStorage();
  return true;
}

void GameEnvironment::placeStorage() {
  storageFolder_ = baseFolder_;
  // An empty base folder means the work folder; when it is writable the storage stays there,
  // otherwise it moves to the settings file's folder.
  if (platform::IsWritableFolder(platform::ToUtf8(baseFolder_.empty() ? u"." : baseFolder_))) return;
  const std::u16string settings = getSysSavePath();
  const std::u16string folder = settings.substr(0, settings.rfind(u'/'));
  // Without a "/" in the settings path, rfind gives npos and folder equals the whole path, so the
  // storage folder stays.
  if (folder.empty() || folder == settings) return;
  storageFolder_ = folder;
  LogWrite(LOG_DEBUG, u"ゲームフォルダに書き込めないため、ストレージファイルはセーブフォルダに書き込みます(%s)\n", folder);
}

SharedRef<XGChipConfig::ConfigBase> GameEnvironment::findPartsConfig(int32_t number) const {
  const auto it = parts_.find(number);
  // A number absent from the parts table gives an empty reference.
  return it != parts_.end() ? it->second : SharedRef<XGChipConfig::ConfigBase>();
}

int32_t GameEnvironment::getScriptNo(int32_t type) const {
  static constexpr int32_t kBuiltin[13] = {9010, 9000, 9001, 9008, 9005, 9007, 9006,
                                           9002, 9004, 9003, 9014, 9015, 9017};
  // A type outside 0..12 is logged and aborts the program.
  if (type < 0 || type > 12) {
    const std::u16string line = Format(u"getScriptNo : 未知のスクリプトtype(%d)", type);
    LogWrite(LOG_ERROR, u"%s\n", line);
    zep_abort(u"getScriptNo : 未知のスクリプトtype", line);
  }
  // A constant configured at key type + 40 overrides the built-in number unless it is negative.
  const int32_t configured = LookupIntMap(constants_, type + 40, -1);
  return configured >= 0 ? configured : kBuiltin[type];
}

int32_t LookupIntMap(const std::map<int32_t, int32_t>& table, int32_t key, int32_t fallback) {
  const auto it = table.find(key);
  return it != table.end() ? it->second : fallback;
}

std::u16string GameEnvironment::getScriptPath(int32_t number) const { return resource_.script.pathOf(number); }
std::u16string GameEnvironment::getImagePath(const APValue& v) const { return resolve(resource_.image, v); }
std::u16string GameEnvironment::getStreamAnimePath(const APValue& v) const { return resolve(resource_.streamAnime, v); }
std::u16string GameEnvironment::getCellImagePath(const APValue& v) const { return resolve(resource_.cellImage, v); }
std::u16string GameEnvironment::getMusicPath(const APValue& v) const { return resolve(resource_.music, v); }
std::u16string GameEnvironment::getSoundPath(const APValue& v) const { return resolve(resource_.sound, v); }
std::u16string GameEnvironment::getPartsPath(const APValue& v) const { return resolve(resource_.parts, v); }
std::u16string GameEnvironment::getMoviePath(const APValue& v) const { return resolve(resource_.movie, v); }
std::u16string GameEnvironment::getStoragePath(const APValue& v) const { return resolve(resource_.storage, v); }
std::u16string GameEnvironment::getCursorPath(const APValue& v) const { return resolve(resource_.cursor, v); }

std::u16string GameEnvironment::findStoragePath(const APValue& value) const {
  const std::u16string name = getStoragePath(value);
  // The storage folder is searched only when storage has moved; there a relative name that exists
  // wins, otherwise the name stays as the rule gave it.
  if (storageFolder_ == baseFolder_ || name.empty() || isAbsolute(name)) return name;
  const std::u16string saved = ExistingPath(JoinPath(storageFolder_, ToSlashPath(name)));
  return saved.empty() ? name : saved;
}

std::vector<std::u16string> GameEnvironment::storageFilesInRange(int32_t first, int32_t last) const {
  namespace fs = std::filesystem;
  const Config::NamingRule& rule = resource_.storage;
  const std::u16string folder = rule.folder();
  // A multimap sorts by number and keeps every file sharing a number, such as names differing only
  // in case.
  std::multimap<int32_t, std::u16string> found;
  std::error_code error;
  // A folder that cannot be opened, or an error while walking, ends the scan with what was found;
  // paths are returned as folder/name, relative to the storage folder.
  for (fs::directory_iterator it(platform::ToUtf8(JoinPath(storageFolder_, folder)), error);
       !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::u16string name = platform::FromUtf8(it->path().filename().string());
    int32_t n = 0;
    if (rule.numberOf(name, &n) && n >= first && n <= last) found.emplace(n, folder + u"/" + name);
  }
  std::vector<std::u16string> paths;
  for (auto& [n, path] : found) paths.push_back(std::move(path));
  return paths;
}

std::u16string GameEnvironment::getVoicePath(int32_t scene, int32_t voice) const {
  const Config::VoiceRule& r = resource_.voice;
  // The scene number appears as a folder and in the name: baseDir "voice", sceneDigits 2, prefix
  // "v", voiceDigits 3, extension "ogg", scene 5 and voice 12 give "voice/05/v05012.ogg".
  return FormatString1024(u"%s/%0*d/%s%0*d%0*d.%s", r.baseDir, r.sceneDigits, scene, r.prefix, r.sceneDigits,
                          scene, r.voiceDigits, voice, r.extension);
}

bool GameEnvironment::checkSaveLocation() const {
  const Config::SaveRule& save = resource_.save;
  if (save.sysSaveName.empty()) return true;  // no settings file
  // Under the application-data folder every part is relative to it; a
  // folder of its own may be absolute.
  const bool underAppData = product_.saveFolderLocation == 1;
  // A folder of its own may be absolute; otherwise the folder's ".." parts must not climb above
  // where it starts.
  const bool folderSafe = (!underAppData && isAbsolute(save.baseDir)) || RelativePathStaysBelow(save.baseDir);
  const bool nameSafe = isOneComponent(save.sysSaveName) && save.sysSaveName != u".";
  const Config::EntryPlaces& resource = resource_.places;
  const Config::EntryPlaces& product = product_.places;
  // Checks run in order and stop at the first failure, so at most one ERROR is logged; author and
  // product names are checked only under the application-data folder, where they become folder
  // names.
  return checkSaveValue(nameSafe, u"Resource", resource, u":save-syssave-name", save.sysSaveName) &&
         checkSaveValue(folderSafe, u"Resource", resource, u":save-basedir", save.baseDir) &&
         (!underAppData ||
          (checkSaveValue(isOneComponent(product_.authorName), u"ProductInfo", product, u":author-name",
                          product_.authorName) &&
           checkSaveValue(isOneComponent(product_.productName), u"ProductInfo", product, u":product-name",
                          product_.productName)));
}

std::u16string GameEnvironment::getSysSavePath(bool makeFolder) const {
  const Config::SaveRule& save = resource_.save;
  // Any location other than 1 joins baseDir and the name directly.
  if (product_.saveFolderLocation != 1) return save.baseDir + u"/" + save.sysSaveName;
  std::u16string appData;
  int32_t error = 0;
  if (!GetSpecialFolderPath(kCsidlAppData, &appData, &error)) {
    const std::u16string line = Format(u"内部エラー：特殊フォルダ(CSIDL_APPDATA)を取得できません(%d)", error);
    LogWrite(LOG_ERROR, u"%s\n", line);
    // Without the application-data folder the settings path cannot be formed, so the engine logs
    // and aborts.
    zep_abort(u"内部エラー：特殊フォルダ(CSIDL_APPDATA)を取得できません", line);
  }
  const std::u16string folder =
      appData + u"/" + product_.authorName + u"/" + product_.productName + u"/" + save.baseDir;
  if (makeFolder) {
    std::error_code ignored;
    // Errors creating the folder are ignored here.
    std::filesystem::create_directories(platform::ToUtf8(folder), ignored);
  }
  return folder + u"/" + save.sysSaveName;
}

std::u16string GameEnvironment::getSysSaveDefaultPath() const {
  return resource_.save.baseDir + u"/" + resource_.save.sysSaveDefaultName;
}

bool GameEnvironment::findFile(std::u16string_view name, std::u16string* found, bool searchBuiltins,
                               bool* isBuiltin) const {
  // A built-in file is found by its name as given, and that name is returned as the path.
  if (searchBuiltins && FindEmbeddedFile(name)) {
    *found = std::u16string(name);
    if (isBuiltin) *isBuiltin = true;
    return true;
  }
  if (isBuiltin) *isBuiltin = false;
  // The path as given comes next, then, for a relative name only, each load path in order;
  // ExistingPath also matches ignoring case.
  std::u16string path = ExistingPath(name);
  if (!path.empty()) {
    *found = std::move(path);
    return true;
  }
  if (isAbsolute(name)) return false;
  for (const std::u16string& folder : loadPaths_) {
    path = ExistingPath(JoinPath(folder, name));
    if (!path.empty()) {
      *found = std::move(path);
      return true;
    }
  }
  return false;
}

bool GameEnvironment::loadResource(std::vector<uint8_t>* bytes, std::u16string_view name, bool search,
                                   bool searchBuiltins, size_t maxSize, bool* tooLarge) const {
  std::u16string path(name);
  if (search) {
    bool builtin = false;
    if (!findFile(name, &path, searchBuiltins, &builtin)) {
      LogWrite(LOG_TRACE, u"ファイルが見つからない(%s)\n", std::u16string(name));
      return false;
    }
  }
  // Without search the name is read as given, and LoadFileBytes may still take it from the
  // built-in files when searchBuiltins is set.
  return LoadFileBytes(bytes, path, searchBuiltins, maxSize, tooLarge);
}

bool LoadFileBytes(std::vector<uint8_t>* bytes, std::u16string_view path, bool searchBuiltins, size_t maxSize,
                   bool* tooLarge, bool* encoded, size_t* unread) {
  const std::u16string given(path);
  LogWrite(LOG_TRACE, u"loading from %s\n", given);
  bytes->clear();
  if (tooLarge) *tooLarge = false;
  if (encoded) *encoded = false;
  if (unread) *unread = 0;
  // Swapping with an empty vector also frees the buffer's memory.
  auto refuseLarge = [&] {
    if (tooLarge) *tooLarge = true;
    std::vector<uint8_t>().swap(*bytes);
    return false;
  };
  bool loaded = false;
  if (searchBuiltins) {
    std::u16string name = ToSlashPath(path);
    if (const GameEnvironment* env = GetGameEnvironment()) {
      // An absolute path inside the base folder names a built-in file by its
      // relative name.
      const std::u16string& base = env->baseFolder();
      // Example: base "/game" turns "/game/img/a.png" into "img/a.png", but "/gamex/a" is left
      // alone because the next character must be "/" (or base must end in "/").
      if (isAbsolute(name) && !base.empty() && name.size() > base.size() &&
          name.compare(0, base.size(), base) == 0 &&
          (name[base.size()] == u'/' || base.back() == u'/')) {
        name.erase(0, base.size());
        while (!name.empty() && name[0] == u'/') name.erase(0, 1);
      }
    }
    if (const EmbeddedFileRecord* file = FindEmbeddedFile(name)) {
      LogWrite(LOG_TRACE, u"embed_objからロードします %s\n", name);
      if (file->size > maxSize) return refuseLarge();
      bytes->assign(file->data, file->data + file->size);
      loaded = true;
    }
  }
  if (!loaded) {
    const std::u16string existing = ExistingPath(path);
    std::unique_ptr<FileStream> file = OpenFileByMode(existing.empty() ? given : existing, 0);
    if (!file) {
      LogWrite(LOG_TRACE, u"ファイルのオープンに失敗(%s)\n", given);
      return false;
    }
    const int64_t size = GetFileSize(file.get());
    // A size that cannot be read fails the load without a message.
    if (size < 0) return false;
    if (static_cast<uint64_t>(size) > maxSize) return refuseLarge();
    bytes->resize(static_cast<size_t>(size));
    // Element size 1 makes the count bytes; a short read empties the buffer and fails.
    if (size > 0 && file->read(bytes->data(), 1, bytes->size()) != bytes->size()) {
      bytes->clear();
      return false;
    }
  }
  // An empty file counts as loaded and is not decoded.
  if (bytes->empty()) return true;
  // A block's header gives its plain size: one above the limit is refused
  // before anything is inflated.
  uint32_t plain = 0;
  bool zip = false;
  if (ParseEEHeader(bytes->data(), bytes->size(), &plain, &zip, nullptr) && plain > maxSize) return refuseLarge();
  std::vector<uint8_t> decoded;
  // Only kDecoded replaces the bytes, after its decoded size is checked against the limit as well;
  // kNotEncoded keeps the bytes as read.
  switch (DecodeEEBuffer(&decoded, bytes->data(), bytes->size(), unread)) {
    case EEDecodeResult::kDecoded:
      if (decoded.size() > maxSize) return refuseLarge();
      bytes->swap(decoded);
      if (encoded) *encoded = true;
      return true;
    case EEDecodeResult::kNotEncoded:
      LogWrite(LOG_TRACE, u"may not be encoded\n");
      return true;
    case EEDecodeResult::kFailed:
      LogWrite(LOG_WARN, u"符号化データの復号に失敗しました(%s)\n", given);
      bytes->clear();
      return false;
  }
  return false;
}

std::u16string ExistingPath(std::u16string_view path) {
  if (path.empty()) return {};
  const std::string utf8 = platform::ToUtf8(path);
  // An exact match is returned as given; otherwise the platform's case-ignoring search may return
  // another spelling, and empty means nothing exists.
  if (platform::StatPath(utf8) == 0) return std::u16string(path);
  const std::string found = platform::FindPathIgnoringCase(utf8);
  return found.empty() ? std::u16string() : platform::FromUtf8(found);
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
  if (folder.empty()) return std::u16string(name);
  std::u16string out(folder);
  // Leading slashes of name are dropped, so JoinPath("a", "/b") gives "a/b"; an empty folder
  // returns name unchanged.
  if (out.back() != u'/') out.push_back(u'/');
  size_t skip = 0;
  while (skip < name.size() && name[skip] == u'/') ++skip;
  out.append(name.substr(skip));
  return out;
}

bool GetSpecialFolderPath(int32_t csidl, std::u16string* path, int32_t* error) {
  platform::SpecialFolder which;
  // Only these folder numbers are known; 0x00 and 0x10 both select the desktop.
  switch (csidl) {
    case 0x1a: which = platform::SpecialFolder::kAppData; break;
    case 0x00:
    case 0x10: which = platform::SpecialFolder::kDesktop; break;
    case 0x19: which = platform::SpecialFolder::kCommonDesktop; break;
    case 0x02: which = platform::SpecialFolder::kStartMenu; break;
    case 0x17: which = platform::SpecialFolder::kCommonStartMenu; break;
    case 0x26: which = platform::SpecialFolder::kProgramFiles; break;
    default:
      // An unknown number, or a folder the platform cannot give, sets error to 2 and fails with
      // path untouched.
      if (error) *error = 2;
      return false;
  }
  const std::string folder = platform::SpecialFolderPath(which);
  if (folder.empty()) {
    if (error) *error = 2;
    return false;
  }
  *path = platform::FromUtf8(folder);
  return true;
}

void SetAltResourceSearchPath(std::u16string folder) { g_altSearchPath = ToSlashPath(folder); }

std::u16string ResolveWithAltSearchPath(std::u16string_view path) {
  // The alternative folder is tried only when the path as given does not exist; an empty result
  // means neither place holds the file.
  std::u16string found = ExistingPath(path);
  if (!found.empty()) return found;
  if (g_altSearchPath.empty()) return {};
  return ExistingPath(JoinPath(g_altSearchPath, path));
}
