// Reading ":color-table", ":select-window", ":message-window" and ":menu",
// and binding the part numbers their control points and key-wait icons
// name once ":parts" has been read.
#include "app/config_windows.h"

#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "app/config_reader.h"
#include "app/game_environment.h"
#include "core/log.h"

using tokenizer::Cell;
using tokenizer::Cons;
using tokenizer::Token;

namespace {

// Returns null for anything that is not a cons, so chains of Cdr calls on malformed input end in
// null instead of failing.
Cell* Cdr(Cell* c) { return tokenizer::cdrOr(c, nullptr); }

// A key of a record and the field it fills; the field's type chooses the
// value reader.
struct FieldRef {
  std::u16string_view key;
  // Each FieldRef holds one of three pointer types, and the std::visit below calls the value
  // reader that matches it.
  std::variant<int32_t*, bool*, std::u16string*> target;
};

// Returns at the first field whose key and value type both match. A known key with a value of the
// wrong type matches no field, so the caller logs it as unknown.
bool ReadKnownField(std::span<const FieldRef> fields, const ConfigEntry& entry) {
  for (const FieldRef& field : fields) {
    const bool read = std::visit(
        [&](auto* target) {
          using T = std::remove_pointer_t<decltype(target)>;
          if constexpr (std::is_same_v<T, int32_t>) {
            return ReadEntryInt(entry.key, entry.value, field.key, target);
          } else if constexpr (std::is_same_v<T, bool>) {
            return ReadEntryBool(entry.key, entry.value, field.key, target);
          } else {
            return ReadEntryString(entry.key, entry.value, field.key, target);
          }
        },
        field.target);
    if (read) return true;
  }
  return false;
}

// "<prefix>N-offset-x", "-offset-y", "-parts", "-event" for N below count:
// the record N of the list (grown first) takes the value. Any token is
// accepted: a non-integer offset or parts number reads 0, an event that is
// neither symbol nor string reads empty.
bool ReadControlPointKey(const ConfigEntry& entry, std::u16string_view prefix, int32_t count,
                         std::vector<Config::ControlPointConfig>* list) {
  // The prefix check skips the formatting below for most keys. "cp-c0-0-parts" passes the "cp-"
  // check but equals none of the "cp-N-..." keys, so it returns false and the next reader gets it.
  if (entry.key.compare(0, prefix.size(), prefix) != 0) return false;
  // With prefix "cp-" and count 6, "cp-2-parts" matches at i=2; "cp-6-parts" matches nothing and
  // is logged as unknown.
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string offsetX = FormatString30(u"%s%d-offset-x", prefix, i);
    const std::u16string offsetY = FormatString30(u"%s%d-offset-y", prefix, i);
    const std::u16string parts = FormatString30(u"%s%d-parts", prefix, i);
    const std::u16string event = FormatString30(u"%s%d-event", prefix, i);
    if (entry.key != offsetX && entry.key != offsetY && entry.key != parts && entry.key != event) continue;
    // Growth adds default-constructed points, so "cp-3-event" alone yields four points, the first
    // three at their defaults.
    if (list->size() < static_cast<size_t>(i) + 1) list->resize(i + 1);
    Config::ControlPointConfig& point = (*list)[i];
    const int32_t number = entry.value->type == Token::kInt ? entry.value->value : 0;
    if (entry.key == offsetX) {
      point.offsetX = number;
    } else if (entry.key == offsetY) {
      point.offsetY = number;
    } else if (entry.key == parts) {
      point.partsNo = number;
    } else {
      point.event = entry.value->getString();
    }
    return true;
  }
  return false;
}

// Walks the pair entries of a body; a shape error fails, an entry that read
// does not consume is logged with the message.
template <class F>
bool ReadPairEntries(Cell* entries, std::u16string_view unknownMessage, F&& read) {
  // entries is already the body past the keyword or block number. Each link is noted first, so the
  // unknown-key warning names the entry's own line.
  for (Cell* c = entries; tokenizer::isCons(c); c = static_cast<Cons*>(c)->cdr) {
    NoteConfigEntry(c);
    ConfigEntry entry;
    if (!ReadPairEntry(static_cast<Cons*>(c)->car, &entry)) return false;
    if (!read(entry)) LogWriteAt(LOG_WARN, ConfigEntryPlace(), unknownMessage, entry.key);
  }
  return true;
}

// The text of a list's head when it is a symbol or string, else empty.
std::u16string HeadText(Cell* element) {
  // Empty when the element is not a list or its head is not a token, so such elements are logged
  // with an empty name.
  const Token* head = tokenizer::carAsToken(element);
  return head ? head->getString() : std::u16string();
}

// "(entryMap (N entry...) ...)": clears the table and stores each block
// under its number. False at the first block that is malformed; the blocks
// before it stay.
template <class Table, class ParseEntry>
bool ReadEntryMap(Table* table, Cell* element, ParseEntry&& parseEntry) {
  // Clearing here means a second entryMap element replaces the blocks of the first instead of
  // merging with them.
  table->clear();
  for (Cell* c = Cdr(element); tokenizer::isCons(c); c = static_cast<Cons*>(c)->cdr) {
    NoteConfigEntry(c);
    Cell* block = static_cast<Cons*>(c)->car;
    const Token* number = tokenizer::carAsToken(block);
    if (!number || number->type != Token::kInt) return false;
    // Each block starts from default values. A repeated number overwrites the earlier block, so
    // the last one wins.
    typename Table::mapped_type record;
    if (!parseEntry(&record, Cdr(block))) return false;
    (*table)[number->value] = std::move(record);
  }
  return true;
}

// Looks up each point's partsNo in the parts records, so ":parts" must already be read.
void BindControlPoints(GameEnvironment* env, std::vector<Config::ControlPointConfig>* points) {
  for (Config::ControlPointConfig& point : *points) point.parts = env->findPartsConfig(point.partsNo);
}

// Indexed in step with SelectWindow::fields. The two null slots, 4 and 21, have no key, so those
// fields keep their constructor values.
constexpr const char16_t* kSelectWindowKeys[Config::SelectWindow::kFieldCount] = {
    u"window-x",
    u"window-y",
    u"window-width",
    u"window-height-base",
    nullptr,
    u"window-color-r",
    u"window-color-g",
    u"window-color-b",
    u"window-color-a",
    u"cursor-color-r",
    u"cursor-color-g",
    u"cursor-color-b",
    u"cursor-color-a",
    u"item-width",
    u"item-height",
    u"item-height-gap",
    u"item-offset-x",
    u"item-offset-y",
    u"item-text-color.r",
    u"item-text-color.g",
    u"item-text-color.b",
    nullptr,
    u"item-text-edge-color.r",
    u"item-text-edge-color.g",
    u"item-text-edge-color.b",
    u"item-text-edge-color.a",
};

}  // namespace

// Values follow kSelectWindowKeys: width 400, height-base 300, window and cursor alpha 128, item
// width -1, item height 32, and text color 255 255 255 with 255 in slot 21.
Config::SelectWindow::SelectWindow()
    : fields{0, 0, 400, 300, 0, 0, 0, 0, 128, 0, 0, 0, 128, -1, 32, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0} {}

// A negative n leaves x and y untouched. With three presets, n=2 gives presets[2], while n=0 or
// n=5 gives the window position.
void Config::GetRange(const MessageWindowConfig& config, int32_t n, int32_t* x, int32_t* y) {
  if (n < 0) return;
  if (n == 0 || static_cast<size_t>(n) >= config.presets.size()) {
    *x = config.windowX;
    *y = config.windowY;
    return;
  }
  *x = config.presets[n].first;
  *y = config.presets[n].second;
}

// Each element is "(index r g b [a])" with index 0..65535. For "(5 255 0 0)", ParseColorList gets
// "(255 0 0)" and yields 0xFFFF0000.
bool ParseColorTable(Config::ColorTable* table, Cell* section) {
  for (Cell* c = Cdr(section); tokenizer::isCons(c); c = static_cast<Cons*>(c)->cdr) {
    NoteConfigEntry(c);
    Cell* element = static_cast<Cons*>(c)->car;
    const Token* index = tokenizer::carAsToken(element);
    if (!index || index->type != Token::kInt) return false;
    if (index->value < 0 || index->value > 65535) {
      LogWriteAt(LOG_WARN, ConfigEntryPlace(), u"カラーテーブルのテーブルインデックス値がおかしいです(%d)\n", index->value);
      return false;
    }
    uint32_t color;
    if (!ParseColorList(Cdr(element), &color)) return false;
    // Grows the table, filling gaps with 0. A repeated index overwrites the earlier color.
    if (table->size() < static_cast<size_t>(index->value) + 1) table->resize(index->value + 1, 0);
    (*table)[index->value] = color;
  }
  return true;
}

bool ParseSelectWindowSection(Config::SelectWindowTable* table, Cell* section) {
  for (Cell* c = Cdr(section); tokenizer::isCons(c); c = static_cast<Cons*>(c)->cdr) {
    NoteConfigEntry(c);
    Cell* block = static_cast<Cons*>(c)->car;
    const Token* number = tokenizer::carAsToken(block);
    if (!number || number->type != Token::kInt) return false;

    // A fresh window per block starts from the constructor defaults. fields points into this
    // local, so the list is rebuilt for each block.
    Config::SelectWindow window;
    std::vector<FieldRef> fields;
    for (size_t i = 0; i < Config::SelectWindow::kFieldCount; ++i) {
      if (kSelectWindowKeys[i]) fields.push_back({kSelectWindowKeys[i], &window.fields[i]});
    }
    const bool ok = ReadPairEntries(Cdr(block), u"Config.SelectWindow:未知のエントリ<%s> - 無視されました\n",
                                    [&](const ConfigEntry& entry) { return ReadKnownField(fields, entry); });
    if (!ok) return false;

    // The first block for a number is kept; a later duplicate is warned about at its own line and
    // dropped.
    if (!table->try_emplace(number->value, window).second) {
      LogWriteAt(LOG_WARN, ConfigPlaceOf(c), u"ウィンドウ設定番号が重複しています(%d)\n", number->value);
    }
  }
  return true;
}

bool ParseMessageWindowEntry(Config::MessageWindowConfig* config, Cell* entries) {
  Config::MessageWindowConfig& w = *config;
  const FieldRef fields[] = {
      {u"window-position-x", &w.windowX},
      {u"window-position-y", &w.windowY},
      {u"window-width", &w.windowWidth},
      {u"window-height", &w.windowHeight},
      {u"window-bg-imageUrl", &w.bgImageUrl},
      {u"ta-offset-x", &w.taOffsetX},
      {u"ta-offset-y", &w.taOffsetY},
      {u"ta-width", &w.taWidth},
      {u"ta-height", &w.taHeight},
      {u"ta-bg-amikake", &w.taBgAmikake},
      {u"ta-bg-color.r", &w.taBgColor.r},
      {u"ta-bg-color.g", &w.taBgColor.g},
      {u"ta-bg-color.b", &w.taBgColor.b},
      {u"ta-bg-color.a", &w.taBgColor.a},
      {u"ta-font", &w.taFont},
      {u"ta-font-size", &w.taFontSize},
      {u"ta-font-color", &w.taFontColor},
      {u"ta-line-pitch", &w.taLinePitch},
      {u"ta-char-gap", &w.taCharGap},
      {u"ta-linenum", &w.taLineNum},
      {u"ta-chars-per-line", &w.taCharsPerLine},
      {u"ta-font-edge-color.r", &w.taFontEdgeColor.r},
      {u"ta-font-edge-color.g", &w.taFontEdgeColor.g},
      {u"ta-font-edge-color.b", &w.taFontEdgeColor.b},
      {u"ta-font-edge-color.a", &w.taFontEdgeColor.a},
      {u"ta-ruby-font", &w.taRubyFont},
      {u"ta-ruby-font-size", &w.taRubyFontSize},
      {u"ta-ruby-text-color.r", &w.taRubyTextColor.r},
      {u"ta-ruby-text-color.g", &w.taRubyTextColor.g},
      {u"ta-ruby-text-color.b", &w.taRubyTextColor.b},
      {u"ta-ruby-text-color.a", &w.taRubyTextColor.a},
      {u"ta-ruby-edge-color.r", &w.taRubyEdgeColor.r},
      {u"ta-ruby-edge-color.g", &w.taRubyEdgeColor.g},
      {u"ta-ruby-edge-color.b", &w.taRubyEdgeColor.b},
      {u"ta-ruby-edge-color.a", &w.taRubyEdgeColor.a},
      {u"ta-ruby-line-pitch", &w.taRubyLinePitch},
      {u"ta-keywait-icon", &w.keywaitIcon[0]},
      {u"ta-keywait-icon-1", &w.keywaitIcon[1]},
      {u"ta-display-speed-low", &w.displaySpeedLow},
      {u"ta-display-speed-middle", &w.displaySpeedMiddle},
      {u"ta-display-speed-high", &w.displaySpeedHigh},
      {u"ta-keywait-icon-posx", &w.keywaitIconPosX},
      {u"ta-keywait-icon-posy", &w.keywaitIconPosY},
  };
  return ReadPairEntries(
      entries, u"Config.MessaegWindow:未知のエントリ<%s> - 無視されました\n", [&](const ConfigEntry& entry) {
        // "cp-" is tried before "cp-c0-", which works because the "cp-" reader never matches a
        // "cp-c0-" key exactly. Visible points go up to 6 and hidden points up to 7.
        return ReadKnownField(fields, entry) || ReadControlPointKey(entry, u"cp-", 6, &w.controlPoints) ||
               ReadControlPointKey(entry, u"cp-c0-", 7, &w.hiddenControlPoints);
      });
}

bool ParseMessageWindowSection(Config::MessageWindowTable* table, Cell* section) {
  Cell* body = Cdr(section);
  bool triedSingleWindow = false;
  for (Cell* c = body; tokenizer::isCons(c); c = static_cast<Cons*>(c)->cdr) {
    NoteConfigEntry(c);
    Cell* element = static_cast<Cons*>(c)->car;
    const std::u16string head = HeadText(element);
    // A failed entryMap falls through, and blocks it stored before the failure stay in the table.
    if (head == u"entryMap" && ReadEntryMap(table, element, ParseMessageWindowEntry)) continue;
    // Tried once, at the first element that is not a successful entryMap, by reading the whole
    // body from its start as pair entries. Any entryMap element in the body makes this fail,
    // because its cdr is a list and not a token.
    if (!triedSingleWindow) {
      // "(:message-window (key . value) ...)": the whole body is window 0.
      triedSingleWindow = true;
      Config::MessageWindowConfig window;
      if (ParseMessageWindowEntry(&window, body)) {
        (*table)[0] = std::move(window);
        break;
      }
    }
    // Both a malformed entryMap and a failed single-window read only produce this warning; the
    // walk continues.
    LogWriteAt(LOG_WARN, ConfigPlaceOf(c), u"Config.MessageWindow:未知のエントリ<%s> - 無視されました\n", head);
  }
  // The only way this section fails is a missing window 0.
  if (table->find(0) == table->end()) {
    NoteConfigEntry(section);  // the section's own line: no entry is at fault
    LogWriteAt(LOG_ERROR, ConfigEntryPlace(), u"Config.MessageWindow:0番が定義されていません");
    return false;
  }
  return true;
}

// position is read as text and converted after the walk. A word other than the four below leaves
// entry->position unchanged.
bool ParseMenuEntry(Config::MenuConfigEntry* entry, Cell* entries) {
  std::u16string position;
  const FieldRef fields[] = {
      {u"position", &position},
      {u"menu-width", &entry->menuWidth},
      {u"sensor-width", &entry->sensorWidth},
      {u"bg-imageUrl", &entry->bgImageUrl},
  };
  const bool ok = ReadPairEntries(
      entries, u"Config.MenuConfigEntry:未知のエントリ<%s> - 無視されました\n", [&](const ConfigEntry& e) {
        return ReadKnownField(fields, e) || ReadControlPointKey(e, u"cp-", 16, &entry->controlPoints);
      });
  if (!ok) return false;
  static constexpr std::pair<std::u16string_view, int32_t> kPositions[] = {
      {u"left", Config::MenuConfigEntry::kLeft},
      {u"right", Config::MenuConfigEntry::kRight},
      {u"top", Config::MenuConfigEntry::kTop},
      {u"bottom", Config::MenuConfigEntry::kBottom},
  };
  for (const auto& [word, code] : kPositions) {
    if (position == word) entry->position = code;
  }
  return true;
}

// Elements other than a successful entryMap are logged and skipped, so this section never fails.
bool ParseMenuSection(Config::MenuTable* table, Cell* section) {
  for (Cell* c = Cdr(section); tokenizer::isCons(c); c = static_cast<Cons*>(c)->cdr) {
    NoteConfigEntry(c);
    Cell* element = static_cast<Cons*>(c)->car;
    const std::u16string head = HeadText(element);
    if (head == u"entryMap" && ReadEntryMap(table, element, ParseMenuEntry)) continue;
    LogWriteAt(LOG_WARN, ConfigPlaceOf(c), u"Config.MenuConfig:未知のエントリ<%s> - 無視されました\n", head);
  }
  return true;
}

void ResolveMenuEntryParts(GameEnvironment* environment, Config::MenuConfigEntry* entry) {
  BindControlPoints(environment, &entry->controlPoints);
}

// Binds every menu's control points to parts records; only meaningful after ":parts" has been
// read.
void ResolveMenuParts(GameEnvironment* environment) {
  for (auto& [number, entry] : environment->menuTable()) ResolveMenuEntryParts(environment, &entry);
}

void ResolveMessageWindowParts(GameEnvironment* environment) {
  for (auto& [number, window] : environment->messageWindowTable()) {
    // Ensures preset 0 exists and equals the window position.
    if (window.presets.empty()) window.presets.emplace_back(window.windowX, window.windowY);
    for (size_t i = 0; i < window.keywaitIcon.size(); ++i) {
      // Each key-wait icon number is looked up separately, index by index, in the parts records.
      window.keywaitIconParts[i] = environment->findPartsConfig(window.keywaitIcon[i]);
    }
    BindControlPoints(environment, &window.controlPoints);
    BindControlPoints(environment, &window.hiddenControlPoints);
  }
}
