// The flow-mode state's operations and its record in the settings file. Ids
// read from the file are range-checked so that new ids never overflow; data
// that contradicts itself fails the one operation with a WARN, never the
// process.
#include "gamestate/flow_mode_state.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "core/log.h"
#include "core/string_util.h"
#include "gamestate/save_tree_helpers.h"

using tokenizer::Cell;
using tokenizer::Cons;
using tokenizer::Token;
namespace key = save_key;

namespace {

bool validID(int32_t id) { return id >= 0 && id <= FlowModeState::kMaxID; }

template <class M>
int32_t newID(const M& map) {
  if (map.empty() || map.rbegin()->first < 0) return 0;
  const int32_t largest = map.rbegin()->first;
  if (largest < FlowModeState::kMaxID) return largest + 1;
  int32_t next = 0;
  for (const auto& [id, value] : map) {
    if (id < next) continue;
    if (id != next) break;
    ++next;
  }
  return next;
}

void warnOnRoute(int32_t spid) { LogWrite(LOG_WARN, u"内部エラー：SPIDは既に経路上にあります(spid=%d)\n", spid); }

// Hands each element of a list to take(element) while it answers true;
// false when it answered false. An improper tail ends the walk.
template <class Take>
bool forEachElement(const Cell* list, Take&& take) {
  for (const Cell* c = list; tokenizer::isCons(c); c = static_cast<const Cons*>(c)->cdr) {
    if (!take(static_cast<const Cons*>(c)->car)) return false;
  }
  return true;
}

bool intPair(const Cell* element, int32_t& a, int32_t& b) {
  if (!tokenizer::isCons(element)) return false;
  const Cons* pair = static_cast<const Cons*>(element);
  const Token* first = tokenOfType(pair->car, Token::kInt);
  const Token* second = tokenOfType(pair->cdr, Token::kInt);
  if (!first || !second) return false;
  a = first->value;
  b = second->value;
  return true;
}

// The number and record of a (number record...) element, else false.
bool numberedRecord(const Cell* element, int32_t& number, const Cell*& record) {
  if (!tokenizer::isCons(element)) return false;
  const Cons* item = static_cast<const Cons*>(element);
  const Token* no = tokenOfType(item->car, Token::kInt);
  if (!no) return false;
  number = no->value;
  record = item->cdr;
  return true;
}

// The last link of a list.
const Cell* lastLink(const Cell* list) {
  while (tokenizer::isCons(static_cast<const Cons*>(list)->cdr)) list = static_cast<const Cons*>(list)->cdr;
  return list;
}

// (number . record) per entry, ascending; the first refusal ends the walk.
template <class V, class Make>
Cell* writeNumbered(SaveTreeWriter& w, const std::map<int32_t, V>& map, Make&& make) {
  Cell* list = nullptr;
  for (auto it = map.rbegin(); it != map.rend() && w.ok(); ++it) {
    Cell* record = make(it->second);
    if (record) list = w.cons(w.cons(w.integer(it->first), record), list);
  }
  return list;
}

}  // namespace

void FlowModeState::clear() {
  routePerSPMap.clear();
  routeMap.clear();
  stateMap.clear();
  saveData.clear();
  memorySaves.clear();
}

int32_t FlowModeState::newRouteID() const { return newID(routeMap); }
int32_t FlowModeState::newStateID() const { return newID(stateMap); }

bool FlowModeState::onRoute(int32_t route, int32_t spid) const {
  auto it = routeMap.find(route);
  if (it == routeMap.end()) return false;
  for (const auto& step : it->second) {
    if (step.first == spid) return true;
  }
  return false;
}

bool FlowModeState::appendToRoute(int32_t route, int32_t spid, int32_t stateID) {
  if (onRoute(route, spid)) {
    warnOnRoute(spid);
    return false;
  }
  routeMap[route].emplace_back(spid, stateID);
  return true;
}

int32_t FlowModeState::stateIDForSP(int32_t route, int32_t spid) const {
  auto it = routeMap.find(route);
  if (it == routeMap.end()) return -1;
  for (const auto& [point, stateID] : it->second) {
    if (point == spid) return stateID;
  }
  return -1;
}

std::pair<int32_t, int32_t> FlowModeState::routeAt(int32_t route, int32_t index) const {
  auto it = routeMap.find(route);
  if (it == routeMap.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return {-1, -1};
  return it->second[static_cast<size_t>(index)];
}

bool FlowModeState::routeHasStep(int32_t routeID, int32_t a, int32_t b) const {
  auto it = routeMap.find(routeID);
  if (it == routeMap.end() || it->second.size() < 2) return false;
  const Route& steps = it->second;
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    if (steps[i].first == a) return steps[i + 1].first == b;
  }
  return false;
}

bool FlowModeState::roomForState(const SavedGameState& state) const {
  size_t bytes = SavedGameStateBytes(state);
  for (const auto& [id, held] : stateMap) bytes += held ? SavedGameStateBytes(*held) : 0;
  if (stateMap.size() < save_limit::kMaxEntries && bytes <= save_limit::kMaxSnapshotBytes) return true;
  LogWrite(LOG_WARN, u"保存した状態が多すぎるため記録しません(%d states, %d bytes)\n",
           static_cast<int32_t>(stateMap.size()), static_cast<int64_t>(bytes));
  return false;
}

bool FlowModeState::recordPass(int32_t& routeID, int32_t spid, SharedRef<SavedGameState> snapshot) {
  if (!snapshot || !roomForState(*snapshot)) return false;
  const int32_t route = routeID < 0 ? newRouteID() : routeID;
  // Checked before anything changes: a cycle in the chart, or a route read
  // from a file that repeats the point, must not leave half a pass behind.
  if (onRoute(route, spid)) {
    warnOnRoute(spid);
    return false;
  }
  const int32_t stateID = newStateID();
  snapshot->lastSPID = spid;
  stateMap[stateID] = std::move(snapshot);
  appendToRoute(route, spid, stateID);
  routePerSPMap[spid] = route;
  routeID = route;
  return true;
}

bool FlowModeState::findPassState(int32_t spid, int32_t& routeID, SharedRef<SavedGameState>& snapshot, bool keep) {
  auto point = routePerSPMap.find(spid);
  if (point == routePerSPMap.end()) return false;
  const int32_t recorded = point->second;
  // The recorded route is checked before it is branched, so a failure
  // leaves no copy behind; the copy holds the same first element for spid.
  if (!routeMap.count(recorded)) {
    LogWrite(LOG_WARN, u"内部エラー：最終ポイントに記録された経路がない(spid=%d)\n", spid);
    return false;
  }
  const int32_t stateID = stateIDForSP(recorded, spid);
  if (stateID < 0) {
    LogWrite(LOG_WARN, u"内部エラー：経路にセーブポイントがない(routeID=%d, spid=%d)\n", recorded, spid);
    return false;
  }
  auto state = stateMap.find(stateID);
  if (state == stateMap.end() || !state->second) {
    LogWrite(LOG_WARN, u"内部エラー：状態マップにデータがない(routeID=%d, stateID)=%d\n", recorded, stateID);
    return false;
  }
  int32_t route = recorded;
  if (!keep) {
    if (!copyRoute(recorded, route, spid)) return false;
    for (const auto& step : routeMap[route]) routePerSPMap[step.first] = route;
  }
  routeID = route;
  snapshot = state->second;
  return true;
}

bool FlowModeState::copyRoute(int32_t source, int32_t& routeID, int32_t lastSPID) {
  if (source < 0) {
    routeID = -1;
    return true;
  }
  auto it = routeMap.find(source);
  if (it == routeMap.end()) {
    LogWrite(LOG_ERROR, u"copyRoute:存在しない経路IDです(%d)\n", source);
    return false;
  }
  // The source holds each point once, so the copy does too.
  Route copy;
  for (const auto& step : it->second) {
    copy.push_back(step);
    if (lastSPID >= 0 && step.first == lastSPID) break;
  }
  const int32_t id = newRouteID();
  routeMap[id] = std::move(copy);
  routeID = id;
  return true;
}

std::map<int32_t, SaveSlotInfo>& FlowModeState::slots(SaveKind kind) {
  return kind == SaveKind::kMemory ? memorySaves : saveData;
}

bool FlowModeState::storeSave(SaveKind kind, int32_t n, int32_t routeID, SharedRef<SavedGameState> snapshot,
                              int32_t sceneno, const std::u16string& comment, int32_t savetime) {
  if (!snapshot || !roomForState(*snapshot)) return false;
  int32_t route = -1;
  if (!copyRoute(routeID, route, -1)) return false;
  const int32_t stateID = newStateID();
  stateMap[stateID] = std::move(snapshot);
  slots(kind)[n] = SaveSlotInfo{sceneno, comment, savetime, stateID, route};
  return true;
}

bool FlowModeState::fetchSave(SaveKind kind, int32_t n, int32_t& routeID, SharedRef<SavedGameState>& snapshot,
                              int32_t& sceneno, std::u16string& comment, int32_t& savetime, bool keep) {
  const std::map<int32_t, SaveSlotInfo>& map = slots(kind);
  auto it = map.find(n);
  if (it == map.end()) return false;
  const SaveSlotInfo& slot = it->second;
  // A file may name a state it does not hold: such a slot can be neither
  // loaded nor shown.
  auto state = stateMap.find(slot.stateID);
  if (state == stateMap.end() || !state->second) {
    LogWrite(LOG_WARN, u"セーブデータの状態がありません(slot=%d, stateID=%d)\n", n, slot.stateID);
    return false;
  }
  int32_t route = -1;
  if (!copyRoute(slot.routeID, route, -1)) return false;
  if (!keep && route >= 0) {
    for (const auto& step : routeMap[route]) routePerSPMap[step.first] = route;
  }
  routeID = route;
  snapshot = state->second;
  sceneno = slot.sceneno;
  comment = slot.comment;
  savetime = slot.savetime;
  return true;
}

bool FlowModeState::setSaveComment(SaveKind kind, int32_t n, const std::u16string& text) {
  std::map<int32_t, SaveSlotInfo>& map = slots(kind);
  auto it = map.find(n);
  if (it == map.end()) return false;
  it->second.comment = text;
  return true;
}

void FlowModeState::eraseSave(int32_t n) {
  if (n < 0) {
    saveData.clear();
  } else {
    saveData.erase(n);
  }
}

void FlowModeState::eraseMemorySave(int32_t n) {
  if (n < 0) {
    memorySaves.clear();
  } else {
    memorySaves.erase(n);
  }
}

void FlowModeState::prune(int32_t currentRouteID, bool keepMemorySaves) {
  std::set<int32_t> liveRoutes;
  std::set<int32_t> liveStates;
  auto mark = [&](int32_t route) {
    if (route < 0 || !liveRoutes.insert(route).second) return;
    for (const auto& [spid, stateID] : routeMap[route]) {
      if (stateID >= 0) liveStates.insert(stateID);
    }
  };
  auto markSlots = [&](const std::map<int32_t, SaveSlotInfo>& map) {
    for (const auto& [n, slot] : map) {
      mark(slot.routeID);
      liveStates.insert(slot.stateID);
    }
  };
  mark(currentRouteID);
  for (const auto& [spid, route] : routePerSPMap) mark(route);
  markSlots(saveData);
  if (keepMemorySaves) {
    markSlots(memorySaves);
  } else {
    memorySaves.clear();
  }

  std::map<int32_t, Route> routes;
  for (int32_t id : liveRoutes) routes[id] = std::move(routeMap[id]);
  std::map<int32_t, SharedRef<SavedGameState>> states;
  for (int32_t id : liveStates) {
    auto it = stateMap.find(id);
    if (it != stateMap.end()) states.emplace(id, it->second);
  }
  routeMap.swap(routes);
  stateMap.swap(states);
}

// ---- Tree ----

Cell* FlowModeState::toTree(tokenizer::Tokenizer& tk) const {
  SaveTreeWriter w(tk);
  Cell* perSP = nullptr;
  for (auto it = routePerSPMap.rbegin(); it != routePerSPMap.rend() && w.ok(); ++it) {
    perSP = w.cons(w.cons(w.integer(it->first), w.integer(it->second)), perSP);
  }
  Cell* routes = writeNumbered(w, routeMap, [&](const Route& route) {
    Cell* steps = nullptr;
    for (auto it = route.rbegin(); it != route.rend() && w.ok(); ++it) {
      steps = w.cons(w.cons(w.integer(it->first), w.integer(it->second)), steps);
    }
    return w.pair(nullptr, key::kStateIDPerSPList, steps);
  });
  Cell* states = writeNumbered(w, stateMap, [&](const SharedRef<SavedGameState>& state) -> Cell* {
    return state ? w.record(state->toTree(tk)) : nullptr;
  });
  Cell* slotList = writeNumbered(w, saveData, [&](const SaveSlotInfo& slot) { return w.record(slot.toTree(tk)); });

  Cell* list = w.pair(nullptr, key::kRoutePerSPMap, perSP);
  list = w.pair(list, key::kRouteMap, routes);
  list = w.pair(list, key::kStateMap, states);
  list = w.pair(list, key::kSaveData, slotList);
  return w.result(w.reversed(list));
}

namespace {

// The index of the first step whose point an earlier step already has, or
// the route's size: found through a sorted copy of (point, index) pairs, 8
// bytes a step, counted at the place while it lives. SIZE_MAX when the
// room cannot hold the copy.
size_t firstRepeatedPoint(const FlowModeState::Route& route, const SaveReadPlace& place) {
  const size_t room = place.room();
  if (!place.take(route.size() * sizeof(std::pair<int32_t, uint32_t>))) return SIZE_MAX;
  std::vector<std::pair<int32_t, uint32_t>> points;
  points.reserve(route.size());
  for (size_t i = 0; i < route.size(); ++i) points.emplace_back(route[i].first, static_cast<uint32_t>(i));
  std::sort(points.begin(), points.end());
  size_t first = route.size();
  for (size_t k = 1; k < points.size(); ++k) {
    if (points[k].first == points[k - 1].first) first = std::min<size_t>(first, points[k].second);
  }
  place.giveBackTo(room);
  return first;
}

}  // namespace

bool FlowModeState::readRoute(int32_t id, const Cell* record, const SaveReadPlace& place) {
  Route& route = routeMap[id];
  route.clear();
  bool fits = true;
  const bool ok = forEachRecordEntry(record, [&](const Cons* entry) {
    if (entryKey(entry) != key::kStateIDPerSPList) return;
    route.clear();
    bool whole = forEachElement(entry->cdr, [&](const Cell* element) {
      int32_t spid = 0, stateID = 0;
      if (!intPair(element, spid, stateID) || !validID(stateID)) return false;
      route.emplace_back(spid, stateID);
      return true;
    });
    // A route that repeats a point would break every walk along it: like
    // any bad element, the repetition ends the route, and the WARN tells.
    const size_t repeated = firstRepeatedPoint(route, place);
    if (repeated == SIZE_MAX) {
      fits = false;
    } else if (repeated < route.size()) {
      warnOnRoute(route[repeated].first);
      route.resize(repeated);
      whole = false;
    }
    if (!whole) place.skip(key::kStateIDPerSPList);
  });
  if (!ok || !fits) routeMap.erase(id);
  return ok && fits;
}

namespace {

// "<list> <what> <n>" for an element with an integer head, else
// "<list> element <i>" (from 1): how a note names what it left out.
std::u16string elementName(std::u16string_view list, const char16_t* what, const Cell* element, size_t index) {
  std::u16string name = u"flowmodestate/" + std::u16string(list);
  const Token* no = tokenizer::isCons(element) ? tokenOfType(static_cast<const Cons*>(element)->car, Token::kInt)
                                               : nullptr;
  if (no) return name + u" " + what + u" " + intToWString(no->value);
  return name + u" element " + intToWString(static_cast<int32_t>(index));
}

// Walks every element of a list, an improper tail ending it; index from 1.
template <class Take>
void forEachIndexed(const Cell* list, Take&& take) {
  size_t index = 0;
  for (const Cell* c = list; tokenizer::isCons(c); c = static_cast<const Cons*>(c)->cdr) {
    take(static_cast<const Cons*>(c)->car, ++index);
  }
}

}  // namespace

bool FlowModeState::fromTree(const Cell* list, SaveReadNotes* notes) {
  auto skip = [&](std::u16string path) {
    if (notes) notes->skip(std::move(path));
  };
  // A slot the player will not find listed.
  auto leaveOutSlot = [&](std::u16string path) {
    if (notes) ++notes->slotsLeftOut;
    skip(std::move(path));
  };
  const SaveReadPlace top(notes, u"flowmodestate");
  size_t index = 0;
  for (const Cell* c = list; tokenizer::isCons(c); c = static_cast<const Cons*>(c)->cdr) {
    ++index;
    const Cons* entry = recordEntry(static_cast<const Cons*>(c)->car);
    // Something that is no entry costs only itself.
    if (!entry) {
      skip(u"flowmodestate element " + intToWString(static_cast<int32_t>(index)));
      continue;
    }
    const std::u16string& name = entryKey(entry);
    const Cell* v = entry->cdr;
    const SaveReadPlace records(top, name);
    if (name == key::kRoutePerSPMap) {
      routePerSPMap.clear();
      forEachIndexed(v, [&](const Cell* element, size_t i) {
        int32_t spid = 0, route = 0;
        if (!intPair(element, spid, route) || !validID(route)) {
          skip(elementName(name, u"spid", element, i));
          return;
        }
        routePerSPMap[spid] = route;
      });
    } else if (name == key::kRouteMap) {
      routeMap.clear();
      forEachIndexed(v, [&](const Cell* element, size_t i) {
        int32_t id = 0;
        const Cell* record = nullptr;
        if (routeMap.size() >= save_limit::kMaxEntries || !numberedRecord(element, id, record) || !validID(id) ||
            !readRoute(id, record, SaveReadPlace(records, u"route", id))) {
          skip(elementName(name, u"route", element, i));
        }
      });
    } else if (name == key::kStateMap) {
      stateMap.clear();
      size_t bytes = 0;
      forEachIndexed(v, [&](const Cell* element, size_t i) {
        int32_t id = 0;
        const Cell* record = nullptr;
        bool ok = stateMap.size() < save_limit::kMaxEntries && numberedRecord(element, id, record) && validID(id);
        SharedRef<SavedGameState> state = MakeSharedRef<SavedGameState>();
        const SaveReadPlace at(records, u"state", id);
        // The layer table's reader counts its entries as it keeps them, so
        // that a forged table stops at the room; the state then gives that
        // back and takes its whole size once, kept, or nothing, left out.
        const size_t room = records.room();
        ok = ok && state->fromTree(record, &at) && !SavedGameStateOverCap(*state);
        records.giveBackTo(room);
        const size_t size = ok ? SavedGameStateBytes(*state) : 0;
        ok = ok && bytes + size <= save_limit::kMaxSnapshotBytes && records.take(size);
        // Its cells are read and freed. A state left out gives their room
        // back; a state kept keeps it taken, as writing its tree again will
        // take as much, so that what is read can be written back.
        const bool listed = notes && notes->release && tokenizer::isCons(element);
        const size_t freed = listed ? notes->release(element, lastLink(element)) : 0;
        if (!ok) {
          if (notes) notes->room += freed;
          skip(elementName(name, u"state", element, i));
          return;
        }
        bytes += size;
        stateMap[id] = std::move(state);
      });
    } else if (name == key::kSaveData) {
      saveData.clear();
      std::map<int32_t, size_t> elementOf;  // of each slot kept
      forEachIndexed(v, [&](const Cell* element, size_t i) {
        int32_t n = 0;
        const Cell* record = nullptr;
        SaveSlotInfo slot;
        const bool numbered = numberedRecord(element, n, record);
        const SaveReadPlace at(records, u"slot", n);
        // -1 is "none"; a slot saved before any pass has no route.
        const bool ok = numbered && slot.fromTree(record, &at) && slot.routeID >= -1 && slot.routeID <= kMaxID &&
                        slot.stateID >= -1 && slot.stateID <= kMaxID && slot.comment.size() <= save_limit::kMaxString;
        if (!ok) {
          leaveOutSlot(elementName(name, u"slot", element, i));
          return;
        }
        // Of two slots with one number the later is kept.
        auto [earlier, first] = elementOf.try_emplace(n, i);
        if (!first) {
          skip(u"flowmodestate/saveData element " + intToWString(static_cast<int32_t>(earlier->second)) + u" slot " +
               intToWString(n));
          earlier->second = i;
        }
        saveData[n] = std::move(slot);
        // Past the count cap the slot that ranks last goes: the player's
        // own slots, 0 and up, rank before the negative ones a script may
        // use (from -1 down), so a file cannot push them out.
        if (saveData.size() > save_limit::kMaxSlots) {
          const auto last = saveData.begin()->first < 0 ? saveData.begin() : std::prev(saveData.end());
          leaveOutSlot(u"flowmodestate/saveData slot " + intToWString(last->first));
          saveData.erase(last);
        }
      });
    }
  }
  // A slot whose snapshot or route was dropped cannot be loaded: it goes
  // too, so that the slot list shows what can be loaded.
  for (auto it = saveData.begin(); it != saveData.end();) {
    const SaveSlotInfo& slot = it->second;
    if ((slot.stateID >= 0 && stateMap.count(slot.stateID) == 0) ||
        (slot.routeID >= 0 && routeMap.count(slot.routeID) == 0)) {
      leaveOutSlot(u"flowmodestate/saveData slot " + intToWString(it->first));
      it = saveData.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}
