// The engine's registry access over the store: values read into APValues,
// value writes and deletes, key creation and deletion, and the result codes
// and DEBUG messages of each failure.
#include "app/registry.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/registry_store.h"
#include "platform/utf8.h"
#include "tests/support/test_support.h"

namespace {

using platform::RegistryHive;
using platform::RegistryKeyExists;

// The only two hive ids accepted; any other is refused with 6, as UnknownHiveIsRefused shows.
constexpr uint32_t kCU = HKEY_CURRENT_USER_ID;
constexpr uint32_t kLM = HKEY_LOCAL_MACHINE_ID;

// Records the log with DEBUG lines switched on; the old mask comes back.
class DebugLog {
 public:
  // LOG_DEBUG is added to the current mask rather than replacing it, so the levels already on keep
  // being written.
  DebugLog() : oldMask_(GetLogLevelMask()) { SetLogLevelMask(oldMask_ | LOG_DEBUG); }
  ~DebugLog() { SetLogLevelMask(oldMask_); }
  bool contains(const std::string& text) const { return capture_.contains(text); }
  std::string all() const { return capture_.all(); }

 private:
  uint32_t oldMask_;
  LogCapture capture_;
};

// Every test has a store of its own.
class RegistryTest : public testing::Test {
 protected:
  TempDir dir_;
  // dir_ is declared first, so its path exists when the variable is set, and each test's keys go
  // to a store under its own temporary folder.
  ScopedEnv env_{"ZEP_REGISTRY_DIR", (dir_.path() / "registry").c_str()};
};

TEST_F(RegistryTest, IntegersAndStringsRoundTripAsDwordAndString) {
  // Covers both ends of int32, zero, a string with quotes and a backslash, the empty string and a
  // 600-character string.
  const std::vector<APValue> values = {
      APValue(int32_t{-5}),          APValue(int32_t{0}), APValue(INT32_MAX), APValue(INT32_MIN),
      APValue(u"文字列 \"x\" C:\\y"), APValue(u""),         APValue(std::u16string(600, u'長')),
  };
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    const std::u16string name = u"v" + platform::FromUtf8(std::to_string(i));
    int32_t error = -1;
    // Written with '/' separators and read back at 348 with '\\': both name the same key.
    ASSERT_TRUE(Win32RegWrite(kCU, u"Software/Zep/Values", name, values[i], &error));
    platform::RegistryValue stored;
    ASSERT_EQ(platform::RegistryReadValue(RegistryHive::kCurrentUser, u"Software/Zep/Values", name, &stored), 0);
    EXPECT_EQ(stored.type, values[i].isInt() ? uint32_t{platform::kRegDword} : uint32_t{platform::kRegSz});
    // A negative int is stored as its two's-complement bits: -5 becomes 0xFFFFFFFB and INT32_MIN
    // 0x80000000.
    EXPECT_EQ(stored.dword, static_cast<uint32_t>(values[i].ivalue));  // 0 for a string
    // It starts as a boolean, so it can only equal the expected int or string if the read replaced
    // it.
    APValue read(true);
    ASSERT_TRUE(Win32RegRead(kCU, u"Software\\Zep\\Values", name, &read, &error));
    EXPECT_TRUE(read == values[i]) << read.ivalue << " " << platform::ToUtf8(read.svalue);
  }

  // A stored string ends at its terminator.
  const platform::RegistryValue withZero{platform::kRegSz, 0, std::u16string(u"before\0after", 12), {}};
  ASSERT_EQ(platform::RegistryWriteValue(RegistryHive::kCurrentUser, u"Software/Zep/Values", u"z", withZero), 0);
  APValue read;
  ASSERT_TRUE(Win32RegRead(kCU, u"Software/Zep/Values", u"z", &read, nullptr));
  EXPECT_TRUE(read == APValue(u"before"));
}

TEST_F(RegistryTest, ReadOfOtherValueTypesFailsWithUnsupportedType) {
  struct Case {
    uint32_t type;
    const char* message;
  };
  for (const Case& c : {Case{platform::kRegBinary, "Win32RegRead:扱えない値の型です(3)"},
                        Case{7, "Win32RegRead:扱えない値の型です(7)"}}) {
    // Stored straight through the store, bypassing Win32RegWrite, with the two data bytes 1 and 2.
    ASSERT_EQ(platform::RegistryWriteValue(RegistryHive::kLocalMachine, u"Software/Zep", u"raw", {c.type, 0, {}, {1, 2}}), 0);
    DebugLog log;
    APValue value(int32_t{99});
    int32_t error = 0;
    // On failure the value keeps its old 99 and the code is 1630, the same code a refused boolean
    // write gives.
    EXPECT_FALSE(Win32RegRead(kLM, u"Software/Zep", u"raw", &value, &error));
    EXPECT_EQ(error, 1630);
    EXPECT_TRUE(log.contains(c.message)) << log.all();
    EXPECT_TRUE(value == APValue(int32_t{99}));
  }
}

TEST_F(RegistryTest, ReadOfMissingKeyOrValueFailsWithNotFound) {
  // Creates a key with no values, so the second read finds the key but not the value.
  ASSERT_TRUE(Win32RegMkdir(kCU, u"Software/Zep/Here", nullptr));
  DebugLog log;
  APValue value;
  int32_t error = 0;
  EXPECT_FALSE(Win32RegRead(kCU, u"Software/Zep/Nowhere", u"x", &value, &error));
  EXPECT_EQ(error, 2);
  // The missing path is reported with '\\' separators although it was given with '/'.
  EXPECT_TRUE(log.contains("Win32RegRead:レジストリパスがありません(Software\\Zep\\Nowhere)")) << log.all();

  error = 0;
  EXPECT_FALSE(Win32RegRead(kCU, u"Software/Zep/Here", u"NoSuchValue", &value, &error));
  EXPECT_EQ(error, 2);
  EXPECT_TRUE(log.contains("Win32RegRead:レジストリキーがありません(NoSuchValue)")) << log.all();
}

TEST_F(RegistryTest, BooleanWriteIsRefusedAndCreatesNothing) {
  DebugLog log;
  int32_t error = 0;
  EXPECT_FALSE(Win32RegWrite(kCU, u"Software/Zep/Flags", u"flag", APValue(true), &error));
  EXPECT_EQ(error, 1630);
  EXPECT_TRUE(log.contains("Win32RegWrite:扱えない値の型です")) << log.all();
  // 2 from RegistryKeyExists means absent: the refusal comes before any key is made, and the hive
  // file is never written.
  EXPECT_EQ(RegistryKeyExists(RegistryHive::kCurrentUser, u"Software"), 2);
  EXPECT_FALSE(std::filesystem::exists(platform::RegistryHiveFile(RegistryHive::kCurrentUser)));
}

TEST_F(RegistryTest, WriteAndMkdirCreateMissingKeys) {
  int32_t error = 0;
  // Every missing key on the way is created, down to Deep/Er.
  ASSERT_TRUE(Win32RegWrite(kLM, u"Software/Zep/Deep/Er", u"v", APValue(int32_t{1}), &error));
  ASSERT_TRUE(Win32RegMkdir(kLM, u"Software\\Other\\Key", &error));
  // Making a key that is already there succeeds.
  ASSERT_TRUE(Win32RegMkdir(kLM, u"Software/Other/Key", &error));  // already there
  for (const char16_t* key : {u"Software/Zep", u"Software/Zep/Deep", u"Software/Other", u"Software/Other/Key"}) {
    // 0 means the key exists.
    EXPECT_EQ(RegistryKeyExists(RegistryHive::kLocalMachine, key), 0) << platform::ToUtf8(key);
  }
}

// A key past 512 levels, or with a name over 255 characters, is refused
// with 87 and one WARN naming it; nothing is made.
TEST_F(RegistryTest, KeysPastTheDepthOrNameLimitGetAWarnNamingThem) {
  std::u16string deep = u"Software";
  // 1400 levels below Software, far past 512.
  for (int i = 0; i < 1400; ++i) deep += u"/k";
  ScopedLogMask mask(LOG_WARN);
  // The second key's name has 256 characters, one more than allowed.
  for (const std::u16string& key : {deep, u"Software/" + std::u16string(256, u'n')}) {
    LogCapture log;
    int32_t error = 0;
    EXPECT_FALSE(Win32RegWrite(kCU, key, u"v", APValue(int32_t{1}), &error));
    EXPECT_EQ(error, 87);
    std::u16string shown = key;
    // The message shows the key with '\\' separators.
    for (char16_t& c : shown) c = c == u'/' ? u'\\' : c;
    EXPECT_TRUE(log.contains(platform::ToUtf8(u"Win32RegWrite:レジストリキーが512階層より深いか、255文字より長い名前を含みます(" +
                                              shown + u")\n")))
        << log.all().substr(0, 300);
    // Exactly one line: the over-long key is not warned about level by level.
    EXPECT_EQ(log.lines().size(), 1u);
  }
  // Not 0: neither refused write made even the top key.
  EXPECT_NE(RegistryKeyExists(RegistryHive::kCurrentUser, u"Software"), 0);
}

TEST_F(RegistryTest, WritesToAStoreThatCannotBeWrittenFail) {
  // A regular file stands where the store's folder would go, so the store cannot be created and
  // both write and mkdir fail with 5.
  const std::filesystem::path blocker = dir_.write("blocker", "a file, not a folder");
  ScopedEnv unwritable("ZEP_REGISTRY_DIR", (blocker / "registry").c_str());
  DebugLog log;
  int32_t error = 0;
  EXPECT_FALSE(Win32RegWrite(kCU, u"Software/Zep", u"v", APValue(int32_t{1}), &error));
  EXPECT_EQ(error, 5);
  EXPECT_TRUE(log.contains("Win32RegWrite:レジストリパスがありません(Software\\Zep)")) << log.all();
  error = 0;
  EXPECT_FALSE(Win32RegMkdir(kCU, u"Software/Zep", &error));
  EXPECT_EQ(error, 5);
  EXPECT_TRUE(log.contains("Win32RegMkdir:レジストリサブキーの作成に失敗しました(Software\\Zep)")) << log.all();
}

TEST_F(RegistryTest, DeletesRemoveValuesAndLeafKeysOnly) {
  ASSERT_TRUE(Win32RegWrite(kCU, u"Software/Zep/Game", u"v", APValue(int32_t{1}), nullptr));
  ASSERT_TRUE(Win32RegMkdir(kCU, u"Software/Zep/Game/Sub", nullptr));
  DebugLog log;
  int32_t error = 0;
  // The value was written as "v": deleting "V" removes it, so value names match regardless of
  // case, and the second delete finds nothing.
  EXPECT_TRUE(Win32RegDelete(kCU, u"Software/Zep/Game", u"V", &error));
  EXPECT_FALSE(Win32RegDelete(kCU, u"Software/Zep/Game", u"v", &error));
  EXPECT_EQ(error, 2);
  EXPECT_TRUE(log.contains("Win32RegDelete:削除に失敗(v)")) << log.all();
  error = 0;
  EXPECT_FALSE(Win32RegDelete(kCU, u"Software/Zep/Gone", u"v", &error));
  EXPECT_EQ(error, 2);
  EXPECT_TRUE(log.contains("Win32RegDelete:レジストリサブキーがありません(Software\\Zep\\Gone)")) << log.all();

  error = 0;
  // A key that still has a subkey is refused with 5 and the subkey stays; once the leaf is gone,
  // deleting it again gives 2.
  EXPECT_FALSE(Win32RegDeleteKey(kCU, u"Software/Zep/Game", &error));
  EXPECT_EQ(error, 5);
  EXPECT_EQ(RegistryKeyExists(RegistryHive::kCurrentUser, u"Software/Zep/Game/Sub"), 0);
  EXPECT_TRUE(Win32RegDeleteKey(kCU, u"Software/Zep/Game/Sub", &error));
  EXPECT_FALSE(Win32RegDeleteKey(kCU, u"Software/Zep/Game/Sub", &error));
  EXPECT_EQ(error, 2);
}

TEST_F(RegistryTest, UnknownHiveIsRefused) {
  ASSERT_TRUE(Win32RegWrite(kCU, u"Software/Zep", u"v", APValue(int32_t{1}), nullptr));
  APValue value;
  // One error slot per call, all checked against 6 after each hive.
  int32_t errors[5] = {};
  // Two ids that are neither kCU nor kLM.
  for (uint32_t hive : {0u, 0x80000003u}) {
    EXPECT_FALSE(Win32RegRead(hive, u"Software/Zep", u"v", &value, &errors[0]));
    EXPECT_FALSE(Win32RegWrite(hive, u"Software/Zep", u"v", APValue(int32_t{2}), &errors[1]));
    EXPECT_FALSE(Win32RegDelete(hive, u"Software/Zep", u"v", &errors[2]));
    EXPECT_FALSE(Win32RegMkdir(hive, u"Software/Zep", &errors[3]));
    EXPECT_FALSE(Win32RegDeleteKey(hive, u"Software/Zep", &errors[4]));
    for (int32_t error : errors) EXPECT_EQ(error, 6) << "hive " << hive;
  }
  APValue stillThere;
  // The refused write of 2 left the earlier value 1 in place.
  ASSERT_TRUE(Win32RegRead(kCU, u"Software/Zep", u"v", &stillThere, nullptr));
  EXPECT_TRUE(stillThere == APValue(int32_t{1}));
}

}  // namespace
