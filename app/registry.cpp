/*
 * Maps the engine's Windows-style registry calls onto the registry store. Each call first turns
 * the hive id into a store hive through hiveOf, answering 6 for any other id, and checks or
 * creates the key before it touches a value. On failure the store's code goes into the optional
 * error out-parameter and the path is logged at DEBUG with backslashes. Only the code
 * kRegInvalidParameter adds a WARN that names the depth and name-length limits. Reads turn a DWORD
 * into an integer APValue and a string value into a string one, and writes go the other way.
 */
#include "app/registry.h"

#include <string>

#include "core/log.h"
#include "platform/registry_store.h"

namespace {

// Given in place of a store code when hiveOf rejects the hive, so callers see it through the same
// error out-parameter.
constexpr int32_t kInvalidHandle = 6;

// Only the two hive ids from registry.h are accepted; for any other value out is left untouched
// and false comes back.
bool hiveOf(uint32_t hive, platform::RegistryHive* out) {
  if (hive == HKEY_CURRENT_USER_ID) {
    *out = platform::RegistryHive::kCurrentUser;
  } else if (hive == HKEY_LOCAL_MACHINE_ID) {
    *out = platform::RegistryHive::kLocalMachine;
  } else {
    return false;
  }
  return true;
}

// Used only for log text, since the store still receives the path as given: "Software/Game" is
// logged as "Software\Game".
std::u16string backslashed(std::u16string_view path) {
  std::u16string out(path);
  for (char16_t& c : out) {
    if (c == u'/') c = u'\\';
  }
  return out;
}

// The error pointer is optional; a null pointer skips the write, but the caller still returns
// false.
void setError(int32_t* error, int32_t code) {
  if (error) *error = code;
}

// A key the store refuses for its depth or a name's length is named in one
// WARN by the call that met it.
void warnRefusedKey(int rc, std::u16string_view call, std::u16string_view path) {
  // Only the depth-or-length refusal warns; every other failure stays at DEBUG level in the
  // callers.
  if (rc != platform::kRegInvalidParameter) return;
  LogWrite(LOG_WARN, u"%s:レジストリキーが%d階層より深いか、%d文字より長い名前を含みます(%s)\n", std::u16string(call),
           static_cast<int32_t>(platform::kMaxKeyDepth), static_cast<int32_t>(platform::kMaxKeyNameLength),
           backslashed(path));
}

}  // namespace

bool Win32RegRead(uint32_t hive, std::u16string_view path, std::u16string_view valueName, APValue* value,
                  int32_t* error) {
  platform::RegistryHive which;
  // The key is checked before the value is read, so a missing key and a missing value produce
  // separate DEBUG lines.
  int rc = hiveOf(hive, &which) ? platform::RegistryKeyExists(which, path) : kInvalidHandle;
  if (rc != platform::kRegOk) {
    setError(error, rc);
    warnRefusedKey(rc, u"Win32RegRead", path);
    LogWrite(LOG_DEBUG, u"Win32RegRead:レジストリパスがありません(%s)\n", backslashed(path));
    return false;
  }
  platform::RegistryValue stored;
  rc = platform::RegistryReadValue(which, path, valueName, &stored);
  if (rc != platform::kRegOk) {
    setError(error, rc);
    LogWrite(LOG_DEBUG, u"Win32RegRead:レジストリキーがありません(%s)\n", std::u16string(valueName));
    return false;
  }
  // A DWORD is reinterpreted as signed, so 0xFFFFFFFF reads back as -1.
  if (stored.type == platform::kRegDword) {
    *value = APValue(static_cast<int32_t>(stored.dword));
  } else if (stored.type == platform::kRegSz) {
    // The text up to its terminator.
    const size_t end = stored.text.find(u'\0');
    *value = APValue(end == std::u16string::npos ? stored.text : stored.text.substr(0, end));
  } else {
    // The store's read succeeded here, yet any other stored type fails the call with
    // kRegUnsupportedType.
    LogWrite(LOG_DEBUG, u"Win32RegRead:扱えない値の型です(%d)\n", stored.type);
    setError(error, platform::kRegUnsupportedType);
    return false;
  }
  return true;
}

bool Win32RegWrite(uint32_t hive, std::u16string_view path, std::u16string_view valueName,
                   const APValue& value, int32_t* error) {
  platform::RegistryHive which;
  // A boolean skips key creation and falls through to the final unsupported-type branch, so
  // writing one never creates keys.
  int rc = hiveOf(hive, &which) ? platform::kRegOk : kInvalidHandle;
  if (rc == platform::kRegOk && !value.isBool()) {
    rc = platform::RegistryCreateKey(which, path);
  }
  if (rc != platform::kRegOk) {
    setError(error, rc);
    warnRefusedKey(rc, u"Win32RegWrite", path);
    LogWrite(LOG_DEBUG, u"Win32RegWrite:レジストリパスがありません(%s)\n", backslashed(path));
    return false;
  }
  const std::u16string name(valueName);
  platform::RegistryValue stored;
  if (value.isInt()) {
    stored.type = platform::kRegDword;
    // A negative integer is stored as its 32-bit pattern, which matches the signed cast in
    // Win32RegRead, so -1 round-trips.
    stored.dword = static_cast<uint32_t>(value.ivalue);
    rc = platform::RegistryWriteValue(which, path, valueName, stored);
    if (rc != platform::kRegOk) {
      setError(error, rc);
      LogWrite(LOG_DEBUG, u"Win32RegWrite:値の書き込みに失敗(REG_DWORD:%s,%d)\n", name, value.ivalue);
      return false;
    }
    return true;
  }
  if (value.isString()) {
    stored.type = platform::kRegSz;
    // The string is stored whole, but Win32RegRead cuts it at the first NUL, so text after an
    // embedded NUL does not read back.
    stored.text = value.svalue;
    rc = platform::RegistryWriteValue(which, path, valueName, stored);
    if (rc != platform::kRegOk) {
      setError(error, rc);
      LogWrite(LOG_DEBUG, u"Win32RegWrite:値の書き込みに失敗(REG_SZ:%s,%s)\n", name, value.svalue);
      return false;
    }
    return true;
  }
  LogWrite(LOG_DEBUG, u"Win32RegWrite:扱えない値の型です\n");
  setError(error, platform::kRegUnsupportedType);
  return false;
}

bool Win32RegDelete(uint32_t hive, std::u16string_view path, std::u16string_view valueName, int32_t* error) {
  platform::RegistryHive which;
  // As in Win32RegRead, a missing key is reported before any value delete is tried.
  int rc = hiveOf(hive, &which) ? platform::RegistryKeyExists(which, path) : kInvalidHandle;
  if (rc != platform::kRegOk) {
    setError(error, rc);
    warnRefusedKey(rc, u"Win32RegDelete", path);
    LogWrite(LOG_DEBUG, u"Win32RegDelete:レジストリサブキーがありません(%s)\n", backslashed(path));
    return false;
  }
  rc = platform::RegistryDeleteValue(which, path, valueName);
  if (rc != platform::kRegOk) {
    setError(error, rc);
    LogWrite(LOG_DEBUG, u"Win32RegDelete:削除に失敗(%s)\n", std::u16string(valueName));
    return false;
  }
  return true;
}

bool Win32RegMkdir(uint32_t hive, std::u16string_view path, int32_t* error) {
  platform::RegistryHive which;
  const int rc = hiveOf(hive, &which) ? platform::RegistryCreateKey(which, path) : kInvalidHandle;
  if (rc != platform::kRegOk) {
    setError(error, rc);
    warnRefusedKey(rc, u"Win32RegMkdir", path);
    LogWrite(LOG_DEBUG, u"Win32RegMkdir:レジストリサブキーの作成に失敗しました(%s)\n", backslashed(path));
    return false;
  }
  return true;
}

bool Win32RegDeleteKey(uint32_t hive, std::u16string_view path, int32_t* error, bool onlyWhenEmpty) {
  platform::RegistryHive which;
  // Unlike the other calls, a failure here writes no DEBUG line; only the depth-or-length WARN can
  // appear.
  const int rc = hiveOf(hive, &which) ? platform::RegistryDeleteKey(which, path, onlyWhenEmpty) : kInvalidHandle;
  if (rc != platform::kRegOk) {
    setError(error, rc);
    warnRefusedKey(rc, u"Win32RegDeleteKey", path);
    return false;
  }
  return true;
}

bool Win32RegKeyExists(uint32_t hive, std::u16string_view path) {
  platform::RegistryHive which;
  // An unknown hive and any store error both read as false, with no error code and no log line.
  return hiveOf(hive, &which) && platform::RegistryKeyExists(which, path) == platform::kRegOk;
}
