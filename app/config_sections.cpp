// ":product-info", ":system", ":resource", the constants, ":key" and
// ":window". Each body is a list of entries; a malformed entry fails the
// load, an unknown key (or a known key with a value of the wrong type) is
// logged with the section's message and ignored.
#include "app/config_sections.h"

#include "app/config_reader.h"
#include "app/key_names.h"
#include "core/log.h"

using tokenizer::Cell;
using tokenizer::Cons;
using tokenizer::Token;

namespace {

// Calls fn for each entry of the section body (after its keyword); false at
// the first malformed entry or when fn says so.
template <class Fn>
bool forEachEntry(Cell* section, bool listShape, Fn fn) {
  // Starts after the section's keyword and stops at the first tail that is not a cons, so an
  // improper tail ends the walk without an error. Each link is noted before its element is read,
  // so a warning or failure names this entry's line.
  for (Cell* c = tokenizer::cdrOr(section, nullptr); tokenizer::isCons(c); c = static_cast<Cons*>(c)->cdr) {
    NoteConfigEntry(c);
    ConfigEntry entry;
    Cell* element = static_cast<Cons*>(c)->car;
    // listShape selects the "(key value ...)" reader used by ":resource" and ":window"; the other
    // sections use "(key . value)". A shape error and a false from fn are treated the same way.
    if (!(listShape ? ReadListEntry(element, &entry) : ReadPairEntry(element, &entry)) || !fn(entry)) {
      // The dispatcher uses the last failed-entry note, and this return ends the walk, so the
      // loader's message names this element.
      NoteFailedConfigEntry(element);
      return false;
    }
  }
  return true;
}

// Builds the four exact keys of one resource kind; kind "image" gives ":image-basedir",
// ":image-basename", ":image-num-digits" and ":image-extension". A known key whose value has the
// wrong type reads false here, so the caller logs it as unused.
bool readRule(const ConfigEntry& e, std::u16string_view kind, Config::NamingRule* rule) {
  const std::u16string prefix = u":" + std::u16string(kind);
  return ReadEntryString(e.key, e.value, prefix + u"-basedir", &rule->baseDir) ||
         ReadEntryString(e.key, e.value, prefix + u"-basename", &rule->baseName) ||
         ReadEntryInt(e.key, e.value, prefix + u"-num-digits", &rule->digits) ||
         ReadEntryString(e.key, e.value, prefix + u"-extension", &rule->extension);
}

// Digits of a generated key part: %d of a small non-negative number.
bool parseNumber(std::u16string_view text, int32_t* out) {
  // Accepts only text that %d would print for 0..999: "0" passes, while "07", "" and "1000" fail.
  if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == u'0')) return false;
  int32_t n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
  }
  *out = n;
  return true;
}

// ":font-N-K-S" (font N 0..7, string K 0..3, even size S 4..126): the text
// that formatting ":font-%d-K-%d" with N and S gives, and nothing else.
bool matchSizeKey(std::u16string_view key, int32_t* font, int32_t* which, int32_t* size) {
  // ":font-3-2-24" leaves "3-2-24" after the prefix is removed, with a=1 and b=3, giving font 3,
  // string 2 and size 24.
  if (!key.starts_with(u":font-")) return false;
  key.remove_prefix(6);
  const size_t a = key.find(u'-');
  if (a == std::u16string_view::npos) return false;
  const size_t b = key.find(u'-', a + 1);
  if (b == std::u16string_view::npos) return false;
  if (!parseNumber(key.substr(0, a), font) || !parseNumber(key.substr(a + 1, b - a - 1), which) ||
      !parseNumber(key.substr(b + 1), size)) {
    return false;
  }
  // Odd sizes and sizes outside 4..126 are rejected, so ":font-0-0-5" falls through and is logged
  // as unused.
  return *font <= 7 && *which <= 3 && *size >= 4 && *size <= 126 && *size % 2 == 0 && b - a == 2;
}

// For each font n, the type and name keys are tried first, then the eight file keys; ":font-2-1l"
// fills fonts[2].files[5]. The loop formats ten keys per font, which is why the caller lets only
// ":font-" keys reach it.
bool readFontKeys(const ConfigEntry& e, Config::ResourceRecord* r) {
  static constexpr const char16_t* kFileKeys[8] = {u"0s", u"1s", u"2s", u"3s", u"0l", u"1l", u"2l", u"3l"};
  for (int32_t n = 0; n <= 7; ++n) {
    // Only fonts 0..7 are written here; the ninth record is never touched.
    Config::FontRecord& font = r->fonts[static_cast<size_t>(n)];
    if (ReadEntryInt(e.key, e.value, FormatString30(u":font-%d-type", n), &font.type) ||
        ReadEntryString(e.key, e.value, FormatString30(u":font-%d-name", n), &font.name)) {
      return true;
    }
    for (size_t k = 0; k < 8; ++k) {
      if (ReadEntryString(e.key, e.value, FormatString30(u":font-%d-%s", n, kFileKeys[k]), &font.files[k])) {
        return true;
      }
    }
  }
  // Size keys are tried only after every fixed font key has failed. A value that is not a string
  // stores an empty name, and the entry still counts as read.
  int32_t n = 0, k = 0, size = 0;
  if (matchSizeKey(e.key, &n, &k, &size)) {
    r->fonts[static_cast<size_t>(n)].sizes[size][static_cast<size_t>(k)] = StringTokenOr(e.value, u"");
    return true;
  }
  return false;
}

}  // namespace

// The place is recorded before any check, so unknown keys and keys that fail the load also get a
// place. A repeated key keeps its last place.
bool ParseProductInfo(Config::ProductInfo* p, Cell* section) {
  return forEachEntry(section, false, [p](const ConfigEntry& e) {
    p->places[e.key] = ConfigEntryPlace();
    int32_t v = 0;
    // The value goes into a temporary, so a value outside 0..2 leaves the record unchanged and
    // fails the whole load through forEachEntry.
    if (ReadEntryInt(e.key, e.value, u":savedata-usage", &v)) {
      if (v < 0 || v > 2) return false;
      p->savedataUsage = v;
      return true;
    }
    if (ReadEntryInt(e.key, e.value, u":save-folder-location", &v)) {
      if (v < 0 || v > 1) return false;
      p->saveFolderLocation = v;
      return true;
    }
    // This value is read straight into the record, so a mode outside 0..2 is kept as read and only
    // produces a warning.
    if (ReadEntryInt(e.key, e.value, u":savedata-encmode", &p->savedataEncmode)) {
      // The writer takes any mode but 0 and 2 as 1 ("EENC").
      if (p->savedataEncmode < 0 || p->savedataEncmode > 2) {
        LogWriteAt(LOG_WARN, ConfigEntryPlace(), u"Config.ProductInfo:不明な符号化モード(:savedata-encmode %d) - EENCで保存します\n",
                 p->savedataEncmode);
      }
      return true;
    }
    if (ReadEntryString(e.key, e.value, u":author-key", &p->authorKey) ||
        ReadEntryString(e.key, e.value, u":product-key", &p->productKey) ||
        ReadEntryString(e.key, e.value, u":author-name", &p->authorName) ||
        ReadEntryString(e.key, e.value, u":product-name", &p->productName) ||
        ReadEntryInt(e.key, e.value, u":savedata-version", &p->savedataVersion) ||
        ReadEntryString(e.key, e.value, u":install-regkey", &p->installRegkey) ||
        ReadEntryString(e.key, e.value, u":error-message", &p->errorMessage) ||
        ReadEntryString(e.key, e.value, u":alternative-resource-searchpath-regkey", &p->altSearchPathRegkey)) {
      return true;
    }
    // Reached for unknown keys and for known keys whose value has the wrong type; either way the
    // entry is skipped and the walk goes on.
    LogWriteAt(LOG_WARN, ConfigEntryPlace(), u"Config.ProductInfo:使用されなかったエントリ<%s>\n", e.key);
    return true;
  });
}

bool ParseSystemSection(Config::SystemRecord* s, Cell* section) {
  return forEachEntry(section, false, [s](const ConfigEntry& e) {
    if (!ReadEntryString(e.key, e.value, u":mutex-name", &s->mutexName) &&
        !ReadEntryInt(e.key, e.value, u":texture-cache-num", &s->textureCacheNum) &&
        !ReadEntryInt(e.key, e.value, u":texture-cache-purge-timelimit", &s->textureCachePurgeTimelimit)) {
      LogWriteAt(LOG_WARN, ConfigEntryPlace(), u"Config.System:使用されなかったエントリ<%s>\n", e.key);
    }
    return true;
  });
}

// Restores the constructor's system-font type for font 0, so font 0 stays type 0 unless
// ":font-0-type" is given. No other field is reset.
bool ParseResourceSection(Config::ResourceRecord* r, Cell* section) {
  r->fonts[0].type = 0;
  return forEachEntry(section, true, [r](const ConfigEntry& e) {
    r->places[e.key] = ConfigEntryPlace();
    Config::VoiceRule& v = r->voice;
    Config::SaveRule& s = r->save;
    // Keys are compared exactly, so the first reader that matches is the only one that could have
    // matched. ":save-syssave-name" misses readRule's four save keys and reaches its own reader.
    const bool matched =
        readRule(e, u"script", &r->script) || readRule(e, u"image", &r->image) ||
        readRule(e, u"streamanime", &r->streamAnime) || readRule(e, u"cellimage", &r->cellImage) ||
        readRule(e, u"music", &r->music) || readRule(e, u"sound", &r->sound) ||
        ReadEntryString(e.key, e.value, u":voice-basedir", &v.baseDir) ||
        ReadEntryInt(e.key, e.value, u":voice-scene-num-digits", &v.sceneDigits) ||
        ReadEntryInt(e.key, e.value, u":voice-voice-num-digits", &v.voiceDigits) ||
        ReadEntryString(e.key, e.value, u":voice-voice-prefix", &v.prefix) ||
        ReadEntryString(e.key, e.value, u":voice-extension", &v.extension) ||
        readRule(e, u"parts", &r->parts) || readRule(e, u"movie", &r->movie) ||
        ReadEntryString(e.key, e.value, u":font-basedir", &r->fontBaseDir) ||
        (e.key.starts_with(u":font-") && readFontKeys(e, r)) || readRule(e, u"save", &s) ||
        ReadEntryString(e.key, e.value, u":save-syssave-name", &s.sysSaveName) ||
        ReadEntryString(e.key, e.value, u":save-syssave-default-name", &s.sysSaveDefaultName) ||
        readRule(e, u"storage", &r->storage) || readRule(e, u"cursor", &r->cursor);
    if (!matched) LogWriteAt(LOG_WARN, ConfigEntryPlace(), u"Config.Resource:使用されなかったエントリ<%s>\n", e.key);
    return true;
  });
}

// Each entry is "(index . value)". A non-integer index or a missing token value fails the load.
// The negative-index skip comes before the value type check, so "(-1 . "x")" in integer mode is
// skipped, not failed. A repeated index keeps its last value.
bool ParseConstants(std::map<int32_t, int32_t>* ints, std::map<int32_t, std::u16string>* strings, Cell* section,
                    bool stringMode) {
  for (Cell* c = tokenizer::cdrOr(section, nullptr); tokenizer::isCons(c); c = static_cast<Cons*>(c)->cdr) {
    NoteConfigEntry(c);
    Cell* entry = static_cast<Cons*>(c)->car;
    const Token* index = tokenizer::carAsToken(entry);
    const Token* value = PairValue(entry);
    if (!index || index->type != Token::kInt || !value) return false;
    if (index->value < 0) continue;
    if (stringMode) {
      if (value->type != Token::kString) return false;
      (*strings)[index->value] = value->text;
    } else {
      if (value->type != Token::kInt) return false;
      (*ints)[index->value] = value->value;
    }
  }
  return true;
}

// Each entry maps an event name to a key, given either as a key name or as a number. A zero from
// either name lookup is treated as unknown and fails the section.
bool ParseKeySection(std::map<int32_t, int32_t>* keyMap, Cell* section) {
  for (Cell* c = tokenizer::cdrOr(section, nullptr); tokenizer::isCons(c); c = static_cast<Cons*>(c)->cdr) {
    NoteConfigEntry(c);
    Cell* entry = static_cast<Cons*>(c)->car;
    const Token* name = tokenizer::carAsToken(entry);
    if (!name || name->type != Token::kString) return false;
    const int32_t event = systemCommandFromName(name->text);
    if (event == 0) {
      LogWriteAt(LOG_WARN, ConfigEntryPlace(), u"Config.Key:未知のイベント名(%s)\n", name->text);
      return false;
    }
    const Token* value = PairValue(entry);
    int32_t code = 0;
    if (value && value->type == Token::kString) {
      code = keyCodeFromName(value->text);
      if (code == 0) {
        LogWriteAt(LOG_WARN, ConfigEntryPlace(), u"Config.Key:未知のキーコード名(%s)\n", value->text);
        return false;
      }
    } else if (value && value->type == Token::kInt) {
      code = value->value;
      // A numeric code of 0 drops the entry silently instead of failing the load.
      if (code == 0) continue;
    } else {
      LogWriteAt(LOG_WARN, ConfigEntryPlace(), u"Config.Key:キーコードは文字列または数値\n");
      return false;
    }
    keyMap->emplace(code, event);  // the first entry for a key code wins
  }
  return true;
}

// Clears all ten sizes so that any N not given in this body stays zero.
bool ParseWindowSection(Config::WindowRecord* w, Cell* section) {
  w->sizes.fill(Config::Rect{});
  const bool ok = forEachEntry(section, true, [w](const ConfigEntry& e) {
    if (ReadEntryString(e.key, e.value, u":window-title", &w->title) ||
        ReadEntryInt(e.key, e.value, u":window-width", &w->width) ||
        ReadEntryInt(e.key, e.value, u":window-height", &w->height) ||
        ReadEntryBool(e.key, e.value, u":enable-switch-fullscreen", &w->enableSwitchFullscreen) ||
        ReadEntryString(e.key, e.value, u":flip-method", &w->flipMethod) ||
        ReadEntryInt(e.key, e.value, u":flip-method-rate", &w->flipMethodRate) ||
        ReadEntryInt(e.key, e.value, u":default-cursor", &w->defaultCursor) ||
        ReadEntryBool(e.key, e.value, u":enable-exit-by-user", &w->enableExitByUser)) {
      return true;
    }
    // ":window-width-3" sets sizes[3].right; left and top stay 0. N above 9 is logged as unused.
    for (int32_t n = 1; n <= 9; ++n) {
      Config::Rect& r = w->sizes[static_cast<size_t>(n)];
      if (ReadEntryInt(e.key, e.value, FormatString30(u":window-width-%d", n), &r.right) ||
          ReadEntryInt(e.key, e.value, FormatString30(u":window-height-%d", n), &r.bottom)) {
        return true;
      }
    }
    LogWriteAt(LOG_WARN, ConfigEntryPlace(), u"Config.Window:使用されなかったエントリ<%s>\n", e.key);
    return true;
  });
  // Set after the walk from the final width and height, even when the walk failed. With the
  // defaults it is {0, 0, 800, 600}.
  w->sizes[0] = Config::Rect{0, 0, w->width, w->height};
  return ok;
}
