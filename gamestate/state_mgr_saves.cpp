// StateMgr: snapshots of the story, and the ordinary and memory save slots
// that keep them. Ordinary slots live in the flow-mode state and go into the
// settings file; memory slots last one run. Loading restores the state; the
// scheduler re-enters the restored user stack when it next goes back to the
// story. Main thread.
#include "gamestate/state_mgr.h"

#include <map>
#include <optional>

#include "core/format.h"
#include "core/log.h"
#include "gamestate/system_file.h"
#include "script/script_vm.h"
#include "sound/movie_player.h"

bool StateMgr::captureGameState(int32_t spid, SavedGameState& out) {
  out.lastSPID = spid;
  if (machine_) {
    out.bit = machine_->bits();
    out.flag = machine_->flags();
    out.word = machine_->words();
  }
  out.userstack = userStack_;
  out.presentation = current_;
  return true;
}

void StateMgr::restoreGameState(const SavedGameState& state) {
  if (machine_) {
    machine_->bits() = state.bit;
    machine_->flags() = state.flag;
    machine_->words() = state.word;
  }
  userStack_ = state.userstack;
  current_ = state.presentation;
  backup_ = state.presentation;
}

namespace {

// A slot's comment, cut with a WARN to what the file's reader keeps.
std::u16string CappedComment(int32_t n, const std::u16string& text) {
  if (text.size() <= save_limit::kMaxString) return text;
  LogWrite(LOG_WARN, u"セーブのコメントが長すぎるため切り詰めます(slot=%d, %d)\n", n, static_cast<int32_t>(text.size()));
  return text.substr(0, save_limit::kMaxString);
}

bool Store(StateMgr& self, SaveKind kind, int32_t n, const StateMgr::SaveInfo& info) {
  std::u16string comment = info.comment;
  if (kind == SaveKind::kOrdinary) {
    // The file's reader drops slots beyond this: refused here, so that a
    // save the game made is never lost at the next start.
    const std::map<int32_t, SaveSlotInfo>& slots = self.settings().flowMode.saveData;
    if (slots.size() >= save_limit::kMaxSlots && slots.count(n) == 0) {
      LogWrite(LOG_WARN, u"セーブスロットが多すぎます(slot=%d, %d slots)\n", n, static_cast<int32_t>(slots.size()));
      return false;
    }
    comment = CappedComment(n, comment);
  }
  SharedRef<SavedGameState> snapshot(new SavedGameState());
  self.captureGameState(self.getLastSPID(), *snapshot);
  if (const char16_t* over = SavedGameStateOverCap(*snapshot)) {
    LogWrite(LOG_WARN, u"セーブデータが大きすぎるため保存しません(slot=%d): %s\n", n, over);
    return false;
  }
  if (!self.settings().flowMode.storeSave(kind, n, self.getRouteID(), snapshot, info.sceneno, comment,
                                          info.savetime)) {
    return false;
  }
  if (kind == SaveKind::kOrdinary) WarnUnkeptStoryTexts(n, *snapshot);  // memory saves are never written
  return true;
}

// What ordinary slot n holds, kept to be put back: the write prunes what
// no slot or route reaches, so the slot's state, its route and the states
// of the points on that route go with it once the slot is replaced.
class HeldSlot {
 public:
  HeldSlot(const FlowModeState& flow, int32_t n) : n_(n) {
    const auto slot = flow.saveData.find(n);
    if (slot == flow.saveData.end()) return;
    info_ = slot->second;
    hold(flow, info_->stateID);
    if (const auto route = flow.routeMap.find(info_->routeID); route != flow.routeMap.end()) {
      route_ = route->second;
      for (const auto& [spid, stateID] : *route_) hold(flow, stateID);
    }
  }

  // The slot as it was; the state and route stored with it since go.
  void putBack(FlowModeState& flow) const {
    if (const auto now = flow.saveData.find(n_); now != flow.saveData.end()) {
      flow.stateMap.erase(now->second.stateID);
      flow.routeMap.erase(now->second.routeID);
      flow.saveData.erase(now);
    }
    if (!info_) return;
    flow.saveData[n_] = *info_;
    for (const auto& [id, state] : states_) flow.stateMap[id] = state;
    if (route_) flow.routeMap[info_->routeID] = *route_;
  }

 private:
  void hold(const FlowModeState& flow, int32_t stateID) {
    if (const auto state = flow.stateMap.find(stateID); state != flow.stateMap.end()) states_[stateID] = state->second;
  }

  int32_t n_;
  std::optional<SaveSlotInfo> info_;
  std::map<int32_t, SharedRef<SavedGameState>> states_;  // the slot's own and its route's
  std::optional<FlowModeState::Route> route_;
};

}  // namespace

bool StateMgr::saveToSlot(int32_t n, const SaveInfo& info) { return Store(*this, SaveKind::kOrdinary, n, info); }

bool StateMgr::saveAndWrite(int32_t n, const SaveInfo& info) {
  const HeldSlot before(settings().flowMode, n);
  const bool saved = saveToSlot(n, info);
  // The file is written either way: it holds every other slot too.
  SystemFileFailure failure;
  const bool written = writeSystemFile(&failure);
  // A file too large to read back stays so: kept, the slot would cost
  // every later save and the end-of-run write. The old file holds it as
  // it was.
  if (saved && !written && failure.tooLarge) before.putBack(settings().flowMode);
  return saved && written;
}

bool StateMgr::memorySave(int32_t n) { return Store(*this, SaveKind::kMemory, n, SaveInfo{}); }

namespace {

// Why the machine could not resume the frame, or null when it can: its set
// or sub exists (compiled when not cached) and pc lies in its code.
const char16_t* UnresumableFrame(ScriptVM& machine, const SavedFrame& frame, int32_t& size) {
  size = -1;
  CompiledUnitCache::Kind kind = CompiledUnitCache::kSet;
  int32_t number = frame.set;
  if (frame.set < 0) {
    if (frame.sub < 0) return u"no set or sub";
    kind = CompiledUnitCache::kSub;
    number = frame.sub;
  }
  const CompiledUnit* unit = machine.cache().get(kind, frame.scenario, number, machine.unit());
  if (!unit) return kind == CompiledUnitCache::kSet ? u"no such scenario or set" : u"no such scenario or sub";
  size = static_cast<int32_t>(unit->statements.size());
  if (frame.pc < 0 || frame.pc > size) return u"pc outside the code";
  return nullptr;
}

// Every frame of the snapshot's user stack can be resumed; else false after
// a WARN naming the slot, the frame and what is missing. A frame holds its
// place as numbers, not the code: only a scenario, set or sub that is gone,
// or a pc past its end, is seen. A save made before a patch that added or
// removed statements ahead of its place resumes at whatever statement now
// has that number.
bool Resumable(StateMgr& self, SaveKind kind, int32_t n) {
  ScriptVM* machine = self.machine();
  if (!machine) return true;
  const FlowModeState& flow = self.settings().flowMode;
  const auto& slots = kind == SaveKind::kOrdinary ? flow.saveData : flow.memorySaves;
  const auto slot = slots.find(n);
  if (slot == slots.end()) return true;  // fetchSave answers for an empty slot
  const auto state = flow.stateMap.find(slot->second.stateID);
  if (state == flow.stateMap.end() || !state->second) return true;
  const std::vector<SavedFrame>& frames = state->second->userstack.frames;
  for (size_t i = 0; i < frames.size(); ++i) {
    const SavedFrame& f = frames[i];
    int32_t size = -1;
    if (const char16_t* why = UnresumableFrame(*machine, f, size)) {
      LogWrite(LOG_WARN, u"セーブデータを読み込めません(slot=%d, frame=%d, sce=%d, set=%d, sub=%d, pc=%d): %s%s\n", n,
               static_cast<int32_t>(i), f.scenario, f.set, f.sub, f.pc, why,
               size >= 0 ? Format(u" (0..%d)", size) : std::u16string());
      return false;
    }
  }
  return true;
}

bool Load(StateMgr& self, SaveKind kind, int32_t n) {
  if (!Resumable(self, kind, n)) return false;
  int32_t routeID = -1;
  SharedRef<SavedGameState> snapshot;
  int32_t sceneno = 0;
  int32_t savetime = 0;
  std::u16string comment;
  if (!self.settings().flowMode.fetchSave(kind, n, routeID, snapshot, sceneno, comment, savetime, false)) {
    return false;
  }
  self.resetModes(false);
  int32_t ignored = 0;
  movie_stop(ignored);
  self.setRouteID(routeID);
  self.setLastSPID(snapshot->lastSPID);
  self.restoreGameState(*snapshot);
  return true;
}

}  // namespace

bool StateMgr::loadSave(int32_t n) { return Load(*this, SaveKind::kOrdinary, n); }

bool StateMgr::memoryLoad(int32_t n) { return Load(*this, SaveKind::kMemory, n); }

bool StateMgr::getSaveInfo(int32_t n, SaveInfo* out) {
  int32_t routeID = -1;
  SharedRef<SavedGameState> snapshot;
  SaveInfo info;
  if (!settings_.flowMode.fetchSave(SaveKind::kOrdinary, n, routeID, snapshot, info.sceneno, info.comment,
                                    info.savetime, true)) {
    return false;
  }
  if (out) *out = info;
  return true;
}

bool StateMgr::setSaveComment(int32_t n, const std::u16string& text) {
  return settings_.flowMode.setSaveComment(SaveKind::kOrdinary, n, CappedComment(n, text));
}

bool StateMgr::eraseSave(int32_t n) {
  settings_.flowMode.eraseSave(n);
  return true;
}

bool StateMgr::eraseMemorySave(int32_t n) {
  settings_.flowMode.eraseMemorySave(n);
  return true;
}
