// StateMgr: the system variables and what the engine reads from them (run
// settings, auto wait, the two event masks, volumes), the play counters,
// the view flags and the configuration's constants. The event masks go to
// the scene through its flat commands. Main thread.
#include "gamestate/state_mgr.h"

#include "app/game_environment.h"
#include "core/log.h"
#include "gamestate/volume_rules.h"
#include "scene/scene_facade.h"
#include "script/script_vm.h"

namespace {

// Read-line marks are view flags whose kind is OffsetKey of this base and the current scenario.
constexpr int32_t kReadLineKindBase = 10000;
// Play counters are kept in plf under OffsetKey of this base and the counter number; both counter
// methods build the same key.
constexpr int32_t kPlayCounterBase = 256;

// True when the map may take the key: it holds it already, or fewer
// entries (of those that count) than the settings file's cap; else false
// after a WARN.
template <class M>
bool RoomFor(const M& map, int32_t key, const char16_t* what, size_t counted) {
  // A key already held always passes, so an overwrite is never refused at the cap. With the map
  // full, only a new key gets the WARN and false.
  if (counted < save_limit::kMaxEntries || map.count(key) != 0) return true;
  LogWrite(LOG_WARN, u"%sの数が上限(%d)に達したため設定しません(%d)\n", what,
           static_cast<int32_t>(save_limit::kMaxEntries), key);
  return false;
}

// This overload counts every entry; the four-argument form lets a caller count only some.
template <class M>
bool RoomFor(const M& map, int32_t key, const char16_t* what) {
  return RoomFor(map, key, what, map.size());
}

// The text, cut to the settings file's cap with a WARN.
std::u16string Capped(const std::u16string& text, const char16_t* what, int32_t key) {
  if (text.size() <= save_limit::kMaxString) return text;
  LogWrite(LOG_WARN, u"%s(%d)の文字列が長すぎるため切り詰めます(%d)\n", what, key, static_cast<int64_t>(text.size()));
  return text.substr(0, save_limit::kMaxString);
}

}  // namespace

void StateMgr::setSysflagInt(int32_t key, int32_t value) {
  // Engine sysflags skip the cap test entirely. Others are counted through CappedSysflagCount.
  if (IsEngineSysflag(key) ||
      RoomFor(settings_.sysflagInt, key, u"sysflag-int", CappedSysflagCount(settings_.sysflagInt))) {
    settings_.sysflagInt[key] = value;
  }
}

void StateMgr::setSysflagString(int32_t key, const std::u16string& text) {
  if (RoomFor(settings_.sysflagString, key, u"sysflag-string")) {
    settings_.sysflagString[key] = Capped(text, u"sysflag-string", key);
  }
}

void StateMgr::setPlayString(int32_t n, const std::u16string& text) {
  // pls lives in current_, so it goes into snapshots. Sysflag strings in settings_ do not.
  if (RoomFor(current_.pls, n, u"pls")) current_.pls[n] = Capped(text, u"pls", n);
}

int32_t StateMgr::getSysflagInt(int32_t key) const {
  auto it = settings_.sysflagInt.find(key);
  // A key never set reads as 0.
  return it != settings_.sysflagInt.end() ? it->second : 0;
}

std::u16string StateMgr::getSysflagString(int32_t key, const std::u16string& fallback) const {
  auto it = settings_.sysflagString.find(key);
  return it != settings_.sysflagString.end() ? it->second : fallback;
}

// Outside user mode these three report 0, whatever the flags hold.
int32_t StateMgr::getTextOutputSetting() const { return isUserMode() ? sysflagOf(256) : 0; }

int32_t StateMgr::getSkipSetting() const { return isUserMode() ? sysflagOf(257) : 0; }

int32_t StateMgr::getResumeSkipSetting() const { return isUserMode() ? sysflagOf(261) : 0; }

int32_t StateMgr::getAutoWaitMs() const {
  if (!isUserMode()) return -1;
  // Flag values 1 to 3 pick configuration constants 10 to 12. For example, flag 2 with no constant
  // 11 gives 3000 ms. Any other value gives -1.
  switch (sysflagOf(260)) {
    case 1: return getFlagConstant(10, 5000);
    case 2: return getFlagConstant(11, 3000);
    case 3: return getFlagConstant(12, 1000);
    default: return -1;
  }
}

void StateMgr::applySkipAutoEventMask() {
  sceneSetAppEventEnabled(1, getSkipSetting() != 0);
  // In system mode getAutoWaitMs is -1, so event 29 is disabled there, and getSkipSetting's 0
  // disables event 1.
  sceneSetAppEventEnabled(29, getAutoWaitMs() > 0);
}

void StateMgr::applySystemEventMask() {
  // Quick save, quick load, save, load, configuration, backlog, restart,
  // quit, erase window, flow mode.
  static constexpr int32_t kSystemEvents[] = {14, 15, 2, 3, 4, 10, 7, 6, 5, 9};
  // Appreciation mode keeps the player away from saving and loading.
  static constexpr int32_t kSaveLoadEvents[] = {14, 15, 2, 3, 4, 9};
  for (int32_t code : kSystemEvents) sceneSetAppEventEnabled(code, true);
  // The ten are enabled first so that the disabling after them wins; the other order would enable
  // the six again.
  if (sysflagOf(4) == 1) {
    for (int32_t code : kSaveLoadEvents) sceneSetAppEventEnabled(code, false);
  }
}

// ---- Volumes ----

int32_t StateMgr::movieVolume(int32_t v) const {
  return volume::movie([this](int32_t key) { return sysflagOf(key); }, v);
}

int32_t StateMgr::getMusicVolume(int32_t channel) const {
  uint32_t index = static_cast<uint32_t>(channel);
  // The unsigned cast rejects negative channels as setSavedMusic does. An invalid channel reads
  // volume 0.
  if (index > 3 || index >= current_.music.size()) return 0;
  return volume::music([this](int32_t key) { return sysflagOf(key); }, current_.music[index].volume);
}

int32_t StateMgr::setMusicVolume(int32_t channel, int32_t v) {
  uint32_t index = static_cast<uint32_t>(channel);
  if (index > 3 || index >= current_.music.size()) return 0;
  // The raw setting is stored; the caller gets the volume worked out from it and the sysflags.
  current_.music[index].volume = v;
  return volume::music([this](int32_t key) { return sysflagOf(key); }, v);
}

int32_t StateMgr::getSoundVolume() const {
  return volume::sound([this](int32_t key) { return sysflagOf(key); }, current_.soundVolume);
}

int32_t StateMgr::setSoundVolume(int32_t v) {
  current_.soundVolume = v;
  return volume::sound([this](int32_t key) { return sysflagOf(key); }, v);
}

int32_t StateMgr::getVoiceVolumeSetting(int32_t character) const {
  auto it = current_.voiceVolume.find(character);
  // A character without its own setting reads as 100.
  return it != current_.voiceVolume.end() ? it->second : 100;
}

int32_t StateMgr::getVoiceVolume(int32_t character) const {
  return volume::voice([this](int32_t key) { return sysflagOf(key); }, character,
                       getVoiceVolumeSetting(character));
}

int32_t StateMgr::setVoiceVolumeSetting(int32_t character, int32_t v) {
  current_.voiceVolume[character] = v;
  return volume::voice([this](int32_t key) { return sysflagOf(key); }, character, v);
}

// ---- Play counters ----

int32_t StateMgr::nextPlayCounter(int32_t n) {
  const int32_t key = OffsetKey(kPlayCounterBase, n);
  // A refused new key returns 0 and creates no entry.
  if (!RoomFor(current_.plf, key, u"plf")) return 0;
  int32_t& counter = current_.plf[key];
  int32_t value = counter;
  // The add is done unsigned, so INT32_MAX wraps to INT32_MIN without signed overflow. The value
  // from before the add is returned: for a new key, 0 is returned and 1 is stored.
  counter = static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
  return value;
}

void StateMgr::setPlayCounter(int32_t n, int32_t v) {
  const int32_t key = OffsetKey(kPlayCounterBase, n);
  if (RoomFor(current_.plf, key, u"plf")) current_.plf[key] = v;
}

// ---- View flags ----

uint8_t StateMgr::isViewFlagSet(int32_t kind, int32_t id) const {
  auto k = settings_.viewFlags.find(kind);
  if (k == settings_.viewFlags.end()) return 0;
  auto it = k->second.find(id);
  return it != k->second.end() ? it->second : 0;
}

uint8_t StateMgr::setViewFlag(int32_t kind, int32_t id, int32_t value) {
  // The cap is checked on the kinds and then on the ids of the kind. The kind's map is created
  // first, so a refused id can leave an empty kind behind.
  if (!RoomFor(settings_.viewFlags, kind, u"resource-view-flag")) return 0;
  std::map<int32_t, uint8_t>& ids = settings_.viewFlags[kind];
  if (!RoomFor(ids, id, u"resource-view-flag")) return 0;
  uint8_t& flag = ids[id];
  uint8_t previous = flag;
  // The value is cut to 8 bits; for example, 257 stores 1. The previous value is returned, which
  // is 0 for a new id.
  flag = static_cast<uint8_t>(value);
  return previous;
}

uint8_t StateMgr::isTextRead(int32_t line) const {
  // Without a machine the marks go under scenario 0.
  int32_t scenario = machine_ != nullptr ? machine_->scenario() : 0;
  return isViewFlagSet(OffsetKey(kReadLineKindBase, scenario), line);
}

uint8_t StateMgr::markTextRead(int32_t line) {
  int32_t scenario = machine_ != nullptr ? machine_->scenario() : 0;
  return setViewFlag(OffsetKey(kReadLineKindBase, scenario), line, 1);
}

void StateMgr::clearViewFlagKinds(int32_t first, int32_t last) {
  // The range includes both ends: first 3 and last 5 erase kinds 3, 4 and 5. A last below first
  // erases only the first.
  if (last < first) last = first;
  auto& kinds = settings_.viewFlags;
  kinds.erase(kinds.lower_bound(first), kinds.upper_bound(last));
}

// ---- Configuration constants ----

int32_t StateMgr::getFlagConstant(int32_t key, int32_t fallback) const {
  // Without an environment every constant reads as its fallback.
  if (environment_ == nullptr) return fallback;
  return LookupIntMap(environment_->constants(), key, fallback);
}

std::u16string StateMgr::getStringConstant(int32_t key, const std::u16string& fallback) const {
  if (environment_ == nullptr) return fallback;
  const auto& constants = environment_->stringConstants();
  auto it = constants.find(key);
  return it != constants.end() ? it->second : fallback;
}
