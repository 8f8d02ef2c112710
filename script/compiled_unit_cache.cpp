/*
 * Looks up compiled units by (scenario, number) in one table per kind, keeping recency as a list
 * of keys with the oldest first. A hit moves the key to the back and trims the oldest entries that
 * are over capacity, stepping over the running unit. A miss first takes a unit offered ahead of
 * time, replaying the log held with it. Otherwise it loads the unit through the environment, then
 * inserts it without trimming. Trimming waits for the next hit.
 */
#include "script/compiled_unit_cache.h"

#include <algorithm>

#include "app/game_environment.h"
#include "core/log.h"
#include "script/scenario_compiler.h"

CompiledUnit* CompiledUnitCache::get(Kind kind, int32_t scenario, int32_t number, const CompiledUnit* running,
                                     std::u16string_view caller) {
  Table& table = tables_[kind];
  const Key key{scenario, number};
  const auto found = table.units.find(key);
  if (found != table.units.end()) {
    table.order.remove(key);
    table.order.push_back(key);
    CompiledUnit* unit = found->second.get();
    // Evict the oldest down to the capacity, skipping the running unit.
    auto it = table.order.begin();
    // Trimming walks from the front. Because the running unit is stepped over, the table stays
    // above capacity when that unit is among the entries that would otherwise go.
    while (table.order.size() > capacity_ && it != table.order.end()) {
      auto victim = table.units.find(*it);
      if (victim != table.units.end() && victim->second.get() == running) {
        ++it;
        continue;
      }
      if (victim != table.units.end()) table.units.erase(victim);
      it = table.order.erase(it);
    }
    return unit;
  }
  std::unique_ptr<CompiledUnit> unit;
  // An offer is used once: it is erased even when its unit is null, and that null is returned
  // after the log is replayed.
  if (auto ahead = offered_[kind].find(key); ahead != offered_[kind].end()) {
    ahead->second.log.replay();
    unit = std::move(ahead->second.unit);
    offered_[kind].erase(ahead);
  } else {
    // Script functions are never loaded here; they enter only through insert or offer.
    if (kind == kScriptFunc || !environment_) return nullptr;
    unit = LoadCompiledUnit(*environment_, scenario, kind == kSet ? number : -1, kind == kSub ? number : -1, caller);
  }
  if (!unit) return nullptr;
  LogWrite(LOG_TRACE, kind == kSet ? u"loadSet(%d, %d) numLocals(%d)\n" : u"loadSub(%d, %d) numLocals(%d)\n",
           scenario, number, unit->numLocals);
  CompiledUnit* raw = unit.get();
  // insert moves the key to the back, so a fresh load counts as the most recently used.
  insert(kind, scenario, number, std::move(unit));
  return raw;
}

void CompiledUnitCache::offer(Kind kind, int32_t scenario, int32_t number, std::unique_ptr<CompiledUnit> unit,
                              HeldLog log) {
  offered_[kind][{scenario, number}] = Offered{std::move(unit), std::move(log)};
}

void CompiledUnitCache::insert(Kind kind, int32_t scenario, int32_t number, std::unique_ptr<CompiledUnit> unit) {
  Table& table = tables_[kind];
  const Key key{scenario, number};
  table.order.remove(key);
  table.order.push_back(key);
  table.units[key] = std::move(unit);
}
