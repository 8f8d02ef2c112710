// The settings file's tree: the root record with the version, the system
// variables, the flow-mode state and the view flags. The root reader
// refuses a tree at another version or whose root is no list of entries; a
// bad system variable, view flag, route, snapshot or slot costs only itself
// and is noted for the file's reader to log. Main thread; logs nothing.
#include "gamestate/system_settings.h"

#include "core/string_util.h"
#include "gamestate/save_tree_helpers.h"

using tokenizer::Cell;
using tokenizer::Cons;
using tokenizer::Token;
namespace key = save_key;

namespace {

// (kind id id ...) per kind, ascending, with the ids whose flag is set.
Cell* writeViewFlags(SaveTreeWriter& w, const std::map<int32_t, std::map<int32_t, uint8_t>>& flags) {
  Cell* list = nullptr;
  for (auto kind = flags.rbegin(); kind != flags.rend() && w.ok(); ++kind) {
    Cell* ids = nullptr;
    for (auto id = kind->second.rbegin(); id != kind->second.rend() && w.ok(); ++id) {
      if (id->second != 0) ids = w.cons(w.integer(id->first), ids);
    }
    list = w.cons(w.cons(w.integer(kind->first), ids), list);
  }
  return list;
}

// What a view-flag kind and one id take: a map node each, as allocated.
constexpr size_t kViewFlagKindBytes = 96;
constexpr size_t kViewFlagIdBytes = 48;

std::u16string numbered(std::u16string_view path, size_t n) {
  return std::u16string(path) + u" element " + intToWString(static_cast<int32_t>(n));
}

// (kind id ...) elements of integers: a bad element or id costs only
// itself, kinds and ids past their caps or past the notes' room are
// dropped; each noted.
void readViewFlags(const Cell* list, std::map<int32_t, std::map<int32_t, uint8_t>>& flags, SaveReadNotes& notes) {
  const SaveReadPlace here(&notes, key::kResourceViewFlag);
  size_t n = 0;
  for (const Cell* c = list; tokenizer::isCons(c); c = static_cast<const Cons*>(c)->cdr) {
    ++n;
    const Cell* element = static_cast<const Cons*>(c)->car;
    const Token* kind =
        tokenizer::isCons(element) ? tokenOfType(static_cast<const Cons*>(element)->car, Token::kInt) : nullptr;
    const bool known = kind && flags.count(kind->value) != 0;
    if (!kind || (!known && (flags.size() >= save_limit::kMaxEntries || !here.take(kViewFlagKindBytes)))) {
      notes.skip(numbered(key::kResourceViewFlag, n));
      continue;
    }
    std::map<int32_t, uint8_t>& ids = flags[kind->value];  // a kind without ids stays, as written
    bool dropped = false;
    for (const Cell* i = static_cast<const Cons*>(element)->cdr; tokenizer::isCons(i);
         i = static_cast<const Cons*>(i)->cdr) {
      const Token* id = tokenOfType(static_cast<const Cons*>(i)->car, Token::kInt);
      if (!id || (ids.count(id->value) == 0 &&
                  (ids.size() >= save_limit::kMaxEntries || !here.take(kViewFlagIdBytes)))) {
        dropped = true;
        continue;
      }
      ids[id->value] = 1;
    }
    if (dropped) notes.skip(std::u16string(key::kResourceViewFlag) + u" kind " + intToWString(kind->value));
  }
}

// The sysflag record's two maps, added to what the settings hold: a bad
// pair, a text over the cap and pairs past the count cap (the engine's own
// variables aside) are left out, each noted.
void readSysflags(const Cell* list, SystemSettings& settings, SaveReadNotes& notes) {
  size_t cappedInts = CappedSysflagCount(settings.sysflagInt);
  size_t n = 0;
  for (const Cell* c = list; tokenizer::isCons(c); c = static_cast<const Cons*>(c)->cdr) {
    ++n;
    const Cons* entry = recordEntry(static_cast<const Cons*>(c)->car);
    if (!entry) {
      notes.skip(numbered(key::kSysflag, n));
      continue;
    }
    const std::u16string& name = entryKey(entry);
    const bool isInt = name == key::kSysflagInt;
    if (!isInt && name != key::kSysflagString) continue;
    const std::u16string path = std::u16string(key::kSysflag) + u"/" + name;
    size_t m = 0;
    for (const Cell* p = entry->cdr; tokenizer::isCons(p); p = static_cast<const Cons*>(p)->cdr) {
      ++m;
      const Cell* pair = static_cast<const Cons*>(p)->car;
      const Token* k = tokenizer::isCons(pair) ? tokenOfType(static_cast<const Cons*>(pair)->car, Token::kInt) : nullptr;
      const Token* v = tokenizer::isCons(pair)
                           ? tokenOfType(static_cast<const Cons*>(pair)->cdr, isInt ? Token::kInt : Token::kString)
                           : nullptr;
      const size_t held = isInt ? cappedInts : settings.sysflagString.size();
      const bool known = k && (isInt ? settings.sysflagInt.count(k->value) : settings.sysflagString.count(k->value));
      const bool capped = k && !(isInt && IsEngineSysflag(k->value));
      if (!k || !v || (!isInt && v->text.size() > save_limit::kMaxString) ||
          (held >= save_limit::kMaxEntries && !known && capped)) {
        notes.skip(k ? path + u" " + intToWString(k->value) : numbered(path, m));
        continue;
      }
      if (isInt) {
        if (!known && capped) ++cappedInts;
        settings.sysflagInt[k->value] = v->value;
      } else {
        settings.sysflagString[k->value] = v->text;
      }
    }
  }
}

}  // namespace

bool IsEngineSysflag(int32_t key) {
  auto character = [key](int32_t base) { return key >= base && key - base < kEngineVoiceCharacters; };
  return key == 4 || (key >= 256 && key <= 258) || (key >= 260 && key <= 262) || (key >= 266 && key <= 271) ||
         (key >= 306 && key <= 309) || character(kVoiceLevelBase) || character(kVoiceFactorBase);
}

size_t CappedSysflagCount(const std::map<int32_t, int32_t>& sysflagInt) {
  size_t own = sysflagInt.count(4);
  const auto end = sysflagInt.upper_bound(kVoiceFactorBase + kEngineVoiceCharacters - 1);
  for (auto it = sysflagInt.lower_bound(256); it != end; ++it) own += IsEngineSysflag(it->first) ? 1 : 0;
  return sysflagInt.size() - own;
}

size_t SettingsModelBytes(const SystemSettings& settings) {
  size_t bytes = 0;
  for (const auto& [id, state] : settings.flowMode.stateMap) bytes += state ? SavedGameStateBytes(*state) : 0;
  for (const auto& [kind, ids] : settings.viewFlags) bytes += kViewFlagKindBytes + ids.size() * kViewFlagIdBytes;
  return bytes;
}

Cell* SystemSettings::toTree(tokenizer::Tokenizer& tk, int32_t version) const {
  SaveTreeWriter w(tk);
  Cell* sysflag = w.pair(nullptr, key::kSysflagString, w.stringMap(sysflagString));
  sysflag = w.pair(sysflag, key::kSysflagInt, w.intMap(sysflagInt));

  Cell* list = w.pair(nullptr, key::kVersion, w.integer(version));
  list = w.pair(list, key::kSysflag, sysflag);
  list = w.pair(list, key::kFlowmodestate, w.record(flowMode.toTree(tk)));
  list = w.pair(list, key::kResourceViewFlag, writeViewFlags(w, viewFlags));
  return w.result(w.reversed(list));
}

bool SystemSettings::fromTree(const Cell* root, int32_t expectedVersion, SaveReadNotes* notes) {
  sysflagInt.clear();
  sysflagString.clear();
  viewFlags.clear();
  flowMode.clear();

  SaveReadNotes own;
  SaveReadNotes& out = notes ? *notes : own;
  int32_t version = -1;  // a file without a version reads only where none is expected
  size_t n = 0;
  for (const Cell* c = root; c; c = static_cast<const Cons*>(c)->cdr) {
    ++n;
    // An atom, an empty list or a list as head is no entry: the file is
    // malformed. A head of another token type is someone else's entry.
    const Cell* element = tokenizer::isCons(c) ? static_cast<const Cons*>(c)->car : nullptr;
    if (!tokenizer::isCons(element) || !tokenizer::isToken(static_cast<const Cons*>(element)->car)) {
      out.refused = u"element " + intToWString(static_cast<int32_t>(n));
      return false;
    }
    const Cons* entry = static_cast<const Cons*>(element);
    const Token* head = tokenOfType(entry->car, Token::kSymbol);
    if (!head) continue;

    const std::u16string& name = head->text;
    if (name == key::kFlowmodestate) {
      flowMode.fromTree(entry->cdr, &out);
    } else if (name == key::kVersion) {
      const Token* value = tokenOfType(entry->cdr, Token::kInt);
      version = value ? value->value : 0;
      out.hasVersion = true;
      out.version = version;
      if (version != expectedVersion) return false;
    } else if (name == key::kSysflag) {
      readSysflags(entry->cdr, *this, out);
    } else if (name == key::kResourceViewFlag) {
      readViewFlags(entry->cdr, viewFlags, out);
    }
  }
  return version == expectedVersion;
}
