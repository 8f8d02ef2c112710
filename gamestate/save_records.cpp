// The records of a save as S-expression trees and back: presentation state
// (with its cells, parts and music channels), frames, frame stacks, save
// slots and snapshots. One field table per record gives its keys in writing
// order and drives both directions; each list is built by prepending, so a
// record prints in the reverse of its table unless it is reversed. Main
// thread; readers trust nothing in the tree and never log.
#include "gamestate/save_records.h"

#include <span>

#include "core/string_util.h"
#include "gamestate/layer_state.h"
#include "gamestate/save_tree_helpers.h"
#include "gamestate/state_mgr.h"
#include "script/scenario_compiler.h"

using tokenizer::Cell;
using tokenizer::Cons;
using tokenizer::Token;
namespace key = save_key;

namespace {

// One entry of a record: its key and the member it stores (exactly one set).
template <class E>
struct Field {
  // The symbol each entry is written under and matched by when read; every member pointer below
  // stays null except the one the factory functions set.
  std::u16string_view key;
  int32_t E::*integer = nullptr;
  int32_t E::*intFlag = nullptr;   // an integer written as a boolean
  uint8_t E::*byteFlag = nullptr;  // likewise
  APValue E::*value = nullptr;
  std::u16string E::*text = nullptr;
  // Written by SaveTreeWriter::intMap and read by readIntMapEntry, which keeps the pairs up to the
  // first bad one.
  std::map<int32_t, int32_t> E::*intMap = nullptr;
  std::vector<int32_t> E::*sparse = nullptr;  // a variable vector
  std::vector<int32_t> E::*intList = nullptr;
  std::vector<std::u16string> E::*textList = nullptr;
};

// Each factory sets the key and exactly one member pointer through designated initializers.
// writeFields and readFields test the pointers in the same order and act on the first one that is
// set, so a table entry always names one kind of value.
template <class E>
constexpr Field<E> intField(std::u16string_view k, int32_t E::*m) { return {.key = k, .integer = m}; }
template <class E>
constexpr Field<E> boolField(std::u16string_view k, int32_t E::*m) { return {.key = k, .intFlag = m}; }
template <class E>
constexpr Field<E> boolField(std::u16string_view k, uint8_t E::*m) { return {.key = k, .byteFlag = m}; }
template <class E>
constexpr Field<E> valueField(std::u16string_view k, APValue E::*m) { return {.key = k, .value = m}; }
template <class E>
constexpr Field<E> textField(std::u16string_view k, std::u16string E::*m) { return {.key = k, .text = m}; }
template <class E>
constexpr Field<E> intMapField(std::u16string_view k, std::map<int32_t, int32_t> E::*m) {
  return {.key = k, .intMap = m};
}
template <class E>
constexpr Field<E> sparseField(std::u16string_view k, std::vector<int32_t> E::*m) { return {.key = k, .sparse = m}; }
template <class E>
constexpr Field<E> intListField(std::u16string_view k, std::vector<int32_t> E::*m) {
  return {.key = k, .intList = m};
}
template <class E>
constexpr Field<E> textListField(std::u16string_view k, std::vector<std::u16string> E::*m) {
  return {.key = k, .textList = m};
}

using Menu = PresentationState::Menu;
using Msgwin = PresentationState::Msgwin;
using Picture = PresentationState::Picture;
using Fader = PresentationState::Fader;
using Mouse = PresentationState::Mouse;

// Table order is writing order; because writeFields prepends, the menu record prints show,
// autohide, enable, cfgno.
const Field<Menu> kMenuFields[] = {
    intField(key::kCfgno, &Menu::cfgno),
    boolField(key::kEnable, &Menu::enable),
    boolField(key::kAutohide, &Menu::autohide),
    boolField(key::kShow, &Menu::show),
};

// Both the joined text and the separate texts are kept; SavedGameStateOverCap caps the text and
// the summed length of the texts each on its own.
const Field<Msgwin> kMsgwinFields[] = {
    intField(key::kCfgno, &Msgwin::cfgno),       boolField(key::kVisible, &Msgwin::visible),
    textField(key::kText, &Msgwin::text),        intField(key::kKeywait, &Msgwin::keywait),
    intField(key::kPosIndex, &Msgwin::posIndex), intField(key::kPosX, &Msgwin::posX),
    intField(key::kPosY, &Msgwin::posY),         textListField(key::kTexts, &Msgwin::texts),
};

const Field<Picture> kPictureFields[] = {
    valueField(key::kPicno, &Picture::picno), intField(key::kTx, &Picture::tx), intField(key::kTy, &Picture::ty),
    intField(key::kTw, &Picture::tw),         intField(key::kTh, &Picture::th),
};

const Field<Fader> kFaderFields[] = {
    intField(key::kR, &Fader::r),
    intField(key::kG, &Fader::g),
    intField(key::kB, &Fader::b),
    intField(key::kA, &Fader::a),
};

const Field<Mouse> kMouseFields[] = {
    intField(key::kShowflag, &Mouse::showflag),
    valueField(key::kCursor, &Mouse::cursor),
};

// One-entry tables over PresentationState itself, so that the sound volume and the voice map
// travel as their own "sound" and "voice" records through the same writeFields and readFields as
// the others.
const Field<PresentationState> kSoundFields[] = {intField(key::kVolume, &PresentationState::soundVolume)};
const Field<PresentationState> kVoiceFields[] = {intMapField(key::kVoiceVolume, &PresentationState::voiceVolume)};

// A channel record carries no number: its channel index is its position in the music list.
const Field<MusicChannelRecord> kMusicFields[] = {
    valueField(key::kMusic, &MusicChannelRecord::music),
    intField(key::kVolume, &MusicChannelRecord::volume),
    intField(key::kStartposition, &MusicChannelRecord::startposition),
    intField(key::kLoopsetting, &MusicChannelRecord::loopsetting),
    intField(key::kLoopstart, &MusicChannelRecord::loopstart),
    intField(key::kLoopend, &MusicChannelRecord::loopend),
    intField(key::kLoopnum, &MusicChannelRecord::loopnum),
};

const Field<SavedCell> kCellFields[] = {
    valueField(key::kPicno, &SavedCell::picno), intField(key::kSwitch, &SavedCell::switchNo),
    intField(key::kX, &SavedCell::x),           intField(key::kY, &SavedCell::y),
    intField(key::kW, &SavedCell::w),           intField(key::kH, &SavedCell::h),
    intField(key::kTx, &SavedCell::tx),         intField(key::kTy, &SavedCell::ty),
    intField(key::kTw, &SavedCell::tw),         intField(key::kTh, &SavedCell::th),
    intField(key::kOpacity, &SavedCell::opacity), intField(key::kZorder, &SavedCell::zorder),
};

const Field<SavedParts> kPartsFields[] = {
    intField(key::kPartsNo, &SavedParts::partsNo),
    boolField(key::kVisible, &SavedParts::visible),
    intField(key::kX, &SavedParts::x),
    intField(key::kY, &SavedParts::y),
    valueField(key::kW, &SavedParts::w),
    valueField(key::kH, &SavedParts::h),
    intField(key::kOpacity, &SavedParts::opacity),
    intField(key::kZorder, &SavedParts::zorder),
    intField(key::kKeyorder, &SavedParts::keyorder),
    valueField(key::kAnimationCode, &SavedParts::animationCode),
    valueField(key::kText, &SavedParts::text),
    boolField(key::kEnable, &SavedParts::enable),
    intMapField(key::kEventno, &SavedParts::eventno),
    intMapField(key::kColor, &SavedParts::color),
};

// stateID and routeID are read as plain integers here; whether they name a state or route that
// exists is not checked by this reader.
const Field<SaveSlotInfo> kSlotFields[] = {
    intField(key::kSceneno, &SaveSlotInfo::sceneno), intField(key::kSavetime, &SaveSlotInfo::savetime),
    textField(key::kComment, &SaveSlotInfo::comment), intField(key::kStateID, &SaveSlotInfo::stateID),
    intField(key::kRouteID, &SaveSlotInfo::routeID),
};

// userstack and zepstate are not in this table; SavedGameState::toTree adds them after the fields,
// and fromTree reads them through the `other` callback.
const Field<SavedGameState> kGameStateFields[] = {
    intField(key::kLastSPID, &SavedGameState::lastSPID),
    sparseField(key::kBit, &SavedGameState::bit),
    sparseField(key::kFlag, &SavedGameState::flag),
    sparseField(key::kWord, &SavedGameState::word),
};

// writeFrame reverses the prepended list, so a frame prints in this table's order, sce first and
// args last.
const Field<SavedFrame> kFrameFields[] = {
    intField(key::kSce, &SavedFrame::scenario), intField(key::kSet, &SavedFrame::set),
    intField(key::kSub, &SavedFrame::sub),      intField(key::kScriptFunc, &SavedFrame::scriptfunc),
    intField(key::kPc, &SavedFrame::pc),        intListField(key::kLocal, &SavedFrame::locals),
    intListField(key::kArgs, &SavedFrame::args),
};

const Field<FrameStack> kFrameStackFields[] = {
    intField(key::kAcc, &FrameStack::acc),
    intField(key::kReflag, &FrameStack::reflag),
    intField(key::kNextPrg, &FrameStack::nextPrg),
};

// ---- Writing ----

// Prepends the record's entries to the list in table order.
template <class E>
Cell* writeFields(SaveTreeWriter& w, const E& e, std::span<const Field<E>> fields, Cell* list = nullptr) {
  for (const Field<E>& f : fields) {
    Cell* value = nullptr;
    if (f.integer) {
      value = w.integer(e.*f.integer);
    } else if (f.intFlag) {
      value = w.boolean(e.*f.intFlag != 0);
    } else if (f.byteFlag) {
      value = w.boolean(e.*f.byteFlag != 0);
    } else if (f.value) {
      value = w.atom(e.*f.value);
    } else if (f.text) {
      value = w.text(e.*f.text);
    } else if (f.intMap) {
      value = w.intMap(e.*f.intMap);
    } else if (f.sparse) {
      value = w.sparseVector(e.*f.sparse);
    } else if (f.intList) {
      value = w.intList(e.*f.intList);
    } else if (f.textList) {
      value = w.textList(e.*f.textList);
    }
    // Each pair goes in front of the list, so the first field of the table ends up last in the
    // record.
    list = w.pair(list, f.key, value);
  }
  return list;
}

// (number record) per entry, ascending: prepended from the highest.
template <class V>
Cell* writeNumbered(SaveTreeWriter& w, const std::map<int32_t, V>& map, std::span<const Field<V>> fields) {
  Cell* list = nullptr;
  // Walking from the highest key and prepending leaves the list ascending; once w.ok() is false no
  // more entries are built.
  for (auto it = map.rbegin(); it != map.rend() && w.ok(); ++it) {
    // For keys 2 and 5, entry 5 is prepended first and entry 2 after it, giving ((2 fields...) (5
    // fields...)).
    list = w.cons(w.cons(w.integer(it->first), writeFields(w, it->second, fields)), list);
  }
  return list;
}

Cell* writeFrame(SaveTreeWriter& w, const SavedFrame& frame) {
  // Reversing undoes the prepending, so a frame, unlike most records, lists its entries in table
  // order.
  return w.reversed(writeFields<SavedFrame>(w, frame, kFrameFields));
}

// ---- Reading ----

// The entries of a record into e: a known key takes its value when the
// value has the field's form, else it is noted at the place; other keys
// are skipped. `other(entry)` sees the entries whose key is not in the
// table. False under the entry rule of forEachRecordEntry.
template <class E, class Other>
bool readFields(E& e, const Cell* list, std::span<const Field<E>> fields, const SaveReadPlace& place,
                Other&& other) {
  return forEachRecordEntry(list, [&](const Cons* entry) {
    const std::u16string& name = entryKey(entry);
    const Cell* v = entry->cdr;
    // The lambda returns after the first field whose key matches, so `other` sees only the entries
    // no field of the table claims.
    for (const Field<E>& f : fields) {
      if (name != f.key) continue;
      // Stays true for a field kind with no check; any failed form test below turns it false.
      bool read = true;
      if (f.integer) {
        const Token* t = tokenOfType(v, Token::kInt);
        // On a value of the wrong kind the member keeps what it held before, and the key is noted
        // below.
        if ((read = t != nullptr)) e.*f.integer = t->value;
      } else if (f.intFlag) {
        const Token* t = tokenOfType(v, Token::kBool);
        if ((read = t != nullptr)) e.*f.intFlag = t->value != 0;
      } else if (f.byteFlag) {
        const Token* t = tokenOfType(v, Token::kBool);
        if ((read = t != nullptr)) e.*f.byteFlag = t->value != 0;
      } else if (f.text) {
        const Token* t = tokenOfType(v, Token::kString);
        if ((read = t != nullptr)) e.*f.text = t->text;
      } else if (f.value) {
        read = readTaggedCell(v, e.*f.value);
      } else if (f.intMap) {
        // A bad pair ends the map; the pairs before it stay.
        read = readIntMapEntry(entry, f.key, e.*f.intMap);
      } else if (f.sparse) {
        read = readSparseVectorEntry(entry, f.key, e.*f.sparse);
      } else if (f.intList) {
        read = readIntListEntry(entry, f.key, e.*f.intList);
      } else if (f.textList) {
        // A broken list is dropped whole: the joined text stands in for it.
        read = readTextListEntry(entry, f.key, e.*f.textList);
        if (!read) (e.*f.textList).clear();
      }
      // Noted as "<place>/<key>", for example "zepstate/menu/cfgno" for a menu cfgno that is not
      // an integer.
      if (!read) place.skip(f.key);
      return;
    }
    other(entry);
  });
}

template <class E>
bool readFields(E& e, const Cell* list, std::span<const Field<E>> fields, const SaveReadPlace& place) {
  return readFields(e, list, fields, place, [](const Cons*) {});
}

// A sub-record read in place: one whose own list breaks is noted too.
template <class E>
void readRecord(E& e, const Cell* list, std::span<const Field<E>> fields, const SaveReadPlace& place) {
  // Besides the per-field notes, a list that breaks is noted at the record's own place.
  if (!readFields(e, list, fields, place)) place.skip();
}

// Walks a list whose elements are records (the empty list counts as one),
// reading each, with its index from 1, into a new V that `keep` takes;
// stops, false, at an element that is not a list, at a broken record
// (dropped) or when `keep` answers false.
template <class V, class Read, class Keep>
bool readRecordList(const Cell* list, Read&& read, Keep&& keep) {
  // Pre-incremented in the loop, so the first element is read with index 1, matching the "element
  // 1" places in the notes.
  int32_t index = 0;
  for (const Cell* c = list; tokenizer::isCons(c); c = static_cast<const Cons*>(c)->cdr) {
    const Cell* element = static_cast<const Cons*>(c)->car;
    // A null element is the empty list and is read as a record with no entries, so V keeps its
    // defaults; any atom stops the walk with false.
    if (element && !tokenizer::isCons(element)) return false;
    V record;
    // A record is kept only after it reads whole; a failed read drops it and stops the walk, while
    // the records kept before it stay.
    if (!read(record, element, ++index) || !keep(std::move(record))) return false;
  }
  return true;
}

// Replaces the map with the list's (number record...) elements; an element
// without an integer head or with a broken record ends it, noted at the
// place (the record's fields under "<place> <number>").
template <class V>
void readNumbered(std::map<int32_t, V>& map, const Cell* list, std::span<const Field<V>> fields,
                  const SaveReadPlace& place) {
  // Cleared first, so after a break only the entries before the bad element remain.
  map.clear();
  for (const Cell* c = list; tokenizer::isCons(c); c = static_cast<const Cons*>(c)->cdr) {
    const Cell* element = static_cast<const Cons*>(c)->car;
    const Token* no =
        tokenizer::isCons(element) ? tokenOfType(static_cast<const Cons*>(element)->car, Token::kInt) : nullptr;
    V record;
    // An element with no integer head is noted at the list's own place, and the rest of the list
    // is not read.
    if (!no) {
      place.skip();
      return;
    }
    // The numbered place prints as "<place> <number>", for example "zepstate/cell 3"; its fields
    // are noted under that.
    const SaveReadPlace at(place, u"", no->value);
    if (!readFields(record, static_cast<const Cons*>(element)->cdr, fields, at)) {
      at.skip();
      return;
    }
    // A number that repeats in the list replaces the record stored under it before.
    map[no->value] = std::move(record);
  }
}

}  // namespace

// ---- PresentationState ----

Cell* PresentationState::toTree(tokenizer::Tokenizer& tk) const {
  SaveTreeWriter w(tk);
  // Menu is prepended first, so it ends up last: the finished list runs from pls back to menu.
  Cell* list = w.pair(nullptr, key::kMenu, writeFields<Menu>(w, menu, kMenuFields));
  list = w.pair(list, key::kMsgwin, writeFields<Msgwin>(w, msgwin, kMsgwinFields));
  list = w.pair(list, key::kPicture, writeFields<Picture>(w, picture, kPictureFields));
  list = w.pair(list, key::kCell, writeNumbered<SavedCell>(w, cell, kCellFields));
  list = w.pair(list, key::kParts, writeNumbered<SavedParts>(w, parts, kPartsFields));
  list = w.pair(list, key::kFader, writeFields<Fader>(w, fader, kFaderFields));
  // Reversed so the pointer record prints showflag then cursor, in table order, unlike the fader
  // or menu records.
  list = w.pair(list, key::kMouse, w.reversed(writeFields<Mouse>(w, mouse, kMouseFields)));
  Cell* channels = nullptr;
  // Walked from the last channel and prepended, so the list holds channel 0 first; the records
  // have no numbers, only positions.
  for (auto it = music.rbegin(); it != music.rend() && w.ok(); ++it) {
    channels = w.cons(writeFields<MusicChannelRecord>(w, *it, kMusicFields), channels);
  }
  list = w.pair(list, key::kMusic, channels);
  list = w.pair(list, key::kSound, writeFields<PresentationState>(w, *this, kSoundFields));
  list = w.pair(list, key::kVoice, writeFields<PresentationState>(w, *this, kVoiceFields));
  // The layer table's tree is built by LayerStateWriter from the same tokenizer and put under the
  // "layer" key.
  list = w.pair(list, key::kLayer, w.record(LayerStateWriter(layers, tk)));
  list = w.pair(list, key::kPlf, w.intMap(plf));
  list = w.pair(list, key::kPls, w.stringMap(pls));
  return w.result(list);
}

bool PresentationState::fromTree(const Cell* list, const SaveReadPlace* place) {
  const SaveReadPlace& at = SaveReadPlace::orNowhere(place);
  // Stays true when the tree has no layer entry, so only a layer entry that fails to read makes
  // this reader answer false.
  bool layersRead = true;
  const bool ok = forEachRecordEntry(list, [&](const Cons* entry) {
    const std::u16string& name = entryKey(entry);
    const Cell* v = entry->cdr;
    const SaveReadPlace here(at, name);
    if (name == key::kMenu) {
      readRecord<Menu>(menu, v, kMenuFields, here);
    } else if (name == key::kMsgwin) {
      readRecord<Msgwin>(msgwin, v, kMsgwinFields, here);
    } else if (name == key::kPicture) {
      readRecord<Picture>(picture, v, kPictureFields, here);
    } else if (name == key::kCell) {
      readNumbered<SavedCell>(cell, v, kCellFields, here);
    } else if (name == key::kParts) {
      readNumbered<SavedParts>(parts, v, kPartsFields, here);
    } else if (name == key::kFader) {
      readRecord<Fader>(fader, v, kFaderFields, here);
    } else if (name == key::kMouse) {
      readRecord<Mouse>(mouse, v, kMouseFields, here);
    } else if (name == key::kMusic) {
      // Cleared before reading; the resize after the loop then trims or pads the result to exactly
      // four channels.
      music.clear();
      const bool whole = readRecordList<MusicChannelRecord>(
          v,
          [&](MusicChannelRecord& r, const Cell* c, int32_t i) {
            // Each channel's bad fields are noted as "zepstate/music element <n>/<key>", with n
            // counted from 1.
            return readFields<MusicChannelRecord>(r, c, kMusicFields, SaveReadPlace(here, u"element", i));
          },
          [&](MusicChannelRecord&& r) {
            music.push_back(std::move(r));
            return true;
          });
      // A broken list keeps the channels read before the break and notes the music entry itself.
      if (!whole) here.skip();
    } else if (name == key::kSound) {
      readRecord<PresentationState>(*this, v, kSoundFields, here);
    } else if (name == key::kVoice) {
      readRecord<PresentationState>(*this, v, kVoiceFields, here);
    } else if (name == key::kLayer) {
      // LayerStateReader fills a cleared table, so the old layers are dropped before it runs.
      layers.clear();
      layersRead = LayerStateReader(layers, v, &here);
      if (!layersRead) here.skip();
    } else if (name == key::kPlf) {
      if (!readIntMapEntry(entry, key::kPlf, plf)) here.skip();
    } else if (name == key::kPls) {
      if (!readStringMapEntry(entry, key::kPls, pls)) here.skip();
    }
  });
  // A broken top-level list is noted at this record's own place; the entries read before it stay.
  if (!ok) at.skip();
  // The music channels are indexed 0..3 everywhere: never fewer or more,
  // also after a broken list.
  music.resize(kMusicChannels);
  return ok && layersRead;
}

// ---- Frames ----

Cell* savedFrameToTree(const SavedFrame& frame, tokenizer::Tokenizer& tk) {
  SaveTreeWriter w(tk);
  return w.result(writeFrame(w, frame));
}

bool savedFrameFromTree(SavedFrame& frame, const Cell* list, const SaveReadPlace* place) {
  return readFields<SavedFrame>(frame, list, kFrameFields, SaveReadPlace::orNowhere(place));
}

Cell* FrameStack::toTree(tokenizer::Tokenizer& tk) const {
  SaveTreeWriter w(tk);
  // The registers are written first and the stack pair after them; reversing the whole list gives
  // acc, reflag, next-prg, stack.
  Cell* list = writeFields<FrameStack>(w, *this, kFrameStackFields);
  Cell* stack = nullptr;
  // Prepended from the newest frame, so the stack list holds the bottom frame first.
  for (auto it = frames.rbegin(); it != frames.rend() && w.ok(); ++it) stack = w.cons(writeFrame(w, *it), stack);
  list = w.pair(list, key::kStack, stack);
  return w.result(w.reversed(list));
}

bool FrameStack::fromTree(const Cell* list, const SaveReadPlace* place) {
  const SaveReadPlace& at = SaveReadPlace::orNowhere(place);
  // The stack entry is not in the field table; it is handled in the `other` callback.
  const bool ok = readFields<FrameStack>(*this, list, kFrameStackFields, at, [&](const Cons* entry) {
    if (entryKey(entry) != key::kStack) return;
    // The frames are replaced only when a stack entry appears; a tree without one leaves the
    // current frames as they were.
    frames.clear();
    const SaveReadPlace stack(at, key::kStack);
    // A frame that does not read is noted at its own element place and stops the list, dropping
    // that frame and every frame after it.
    const auto read = [&](SavedFrame& frame, const Cell* record, int32_t i) {
      const SaveReadPlace here(stack, u"element", i);
      if (savedFrameFromTree(frame, record, &here)) return true;
      here.skip();
      return false;
    };
    const bool whole = readRecordList<SavedFrame>(entry->cdr, read, [&](SavedFrame&& frame) {
      // No stack deeper than the machine can push: one frame more is read,
      // so that the snapshot's cap check sees the stack was too deep.
      if (frames.size() > StateMgr::kMaxSavedFrames) return false;
      frames.push_back(std::move(frame));
      return true;
    });
    // A list that did not read whole is also noted at the stack's place, after any element note.
    if (!whole) stack.skip();
  });
  if (!ok) at.skip();
  return ok;
}

// ---- Save slots and snapshots ----

Cell* SaveSlotInfo::toTree(tokenizer::Tokenizer& tk) const {
  SaveTreeWriter w(tk);
  return w.result(writeFields<SaveSlotInfo>(w, *this, kSlotFields));
}

bool SaveSlotInfo::fromTree(const Cell* list, const SaveReadPlace* place) {
  return readFields<SaveSlotInfo>(*this, list, kSlotFields, SaveReadPlace::orNowhere(place));
}

Cell* SavedGameState::toTree(tokenizer::Tokenizer& tk) const {
  SaveTreeWriter w(tk);
  Cell* list = writeFields<SavedGameState>(w, *this, kGameStateFields);
  // Prepended after the fields, so the record prints zepstate, userstack, then the fields in
  // reverse order of the table.
  list = w.pair(list, key::kUserstack, w.record(userstack.toTree(tk)));
  list = w.pair(list, key::kZepstate, w.record(presentation.toTree(tk)));
  return w.result(list);
}

bool SavedGameState::fromTree(const Cell* list, const SaveReadPlace* place) {
  const SaveReadPlace& at = SaveReadPlace::orNowhere(place);
  // The results of the userstack and zepstate readers are not passed on; their problems show only
  // as notes at their places.
  return readFields<SavedGameState>(*this, list, kGameStateFields, at, [&](const Cons* entry) {
    const std::u16string& name = entryKey(entry);
    const SaveReadPlace here(at, name);
    if (name == key::kUserstack) {
      userstack.fromTree(entry->cdr, &here);
    } else if (name == key::kZepstate) {
      presentation.fromTree(entry->cdr, &here);
    }
  });
}

// ---- Notes ----

std::u16string SaveReadPlace::path() const {
  // A place with no parent prints its own key; a plain child adds "/key", and a numbered child
  // adds " key number", or " number" when its key is empty, as in "zepstate/music element 2".
  if (!parent_) return std::u16string(key_);
  std::u16string text = parent_->path();
  if (!numbered_) return text + u"/" + std::u16string(key_);
  if (!key_.empty()) text += u" " + std::u16string(key_);
  return text + u" " + intToWString(number_);
}

const SaveReadPlace& SaveReadPlace::orNowhere(const SaveReadPlace* place) {
  // The shared place used whenever a caller passes none, so every reader can note at a place
  // without testing for null.
  static const SaveReadPlace nowhere(nullptr, u"");
  return place ? *place : nowhere;
}

void SaveReadPlace::skip() const {
  if (!notes_) return;
  // The first kNamed skips are kept by path; any after that only raise the unnamed count.
  if (notes_->skipped.size() < SaveReadNotes::kNamed) {
    notes_->skip(path());
  } else {
    ++notes_->unnamed;
  }
}

// Notes the child place "<place>/<key>" without the caller having to build it.
void SaveReadPlace::skip(std::u16string_view key) const { SaveReadPlace(*this, key).skip(); }

// ---- Caps ----

namespace {

// The test is strictly greater, so a string exactly kMaxString long passes.
bool overString(const std::u16string& text) { return text.size() > save_limit::kMaxString; }
bool overString(const APValue& value) { return value.isString() && overString(value.svalue); }

}  // namespace

// Names the first part found over a cap, checked in the order below, or null when nothing is. A
// stack with one frame more than kMaxSavedFrames, as FrameStack::fromTree can read, is caught by
// the first test.
const char16_t* SavedGameStateOverCap(const SavedGameState& state) {
  if (state.userstack.frames.size() > StateMgr::kMaxSavedFrames) return u"userstack";
  for (const SavedFrame& frame : state.userstack.frames) {
    if (frame.locals.size() > static_cast<size_t>(kMaxScriptIndex) ||
        frame.args.size() > static_cast<size_t>(kMaxScriptIndex)) {
      return u"userstack";
    }
  }
  const PresentationState& p = state.presentation;
  size_t joined = 0;
  // The texts are summed and held to the same cap as one string, so that joining them cannot give
  // a text longer than the cap.
  for (const std::u16string& text : p.msgwin.texts) joined += text.size();
  if (overString(p.msgwin.text) || joined > save_limit::kMaxString) return u"zepstate/msgwin";
  if (p.pls.size() > save_limit::kMaxEntries) return u"zepstate/pls";
  for (const auto& [n, text] : p.pls) {
    if (overString(text)) return u"zepstate/pls";
  }
  if (p.plf.size() > save_limit::kMaxEntries) return u"zepstate/plf";
  for (const auto& [n, parts] : p.parts) {
    if (overString(parts.text) || overString(parts.animationCode) || overString(parts.w) || overString(parts.h)) {
      return u"zepstate/parts";
    }
  }
  for (const auto& [n, cell] : p.cell) {
    if (overString(cell.picno)) return u"zepstate/cell";
  }
  for (const MusicChannelRecord& music : p.music) {
    if (overString(music.music)) return u"zepstate/music";
  }
  if (overString(p.picture.picno)) return u"zepstate/picture";
  if (overString(p.mouse.cursor)) return u"zepstate/mouse";
  return nullptr;
}

size_t SavedGameStateBytes(const SavedGameState& state) {
  // An estimate, not a measured size: the struct plus four bytes per element of the three variable
  // vectors.
  size_t bytes = sizeof(SavedGameState) + (state.bit.size() + state.flag.size() + state.word.size()) * sizeof(int32_t);
  for (const SavedFrame& frame : state.userstack.frames) {
    bytes += sizeof(SavedFrame) + (frame.locals.size() + frame.args.size()) * sizeof(int32_t);
  }
  const PresentationState& p = state.presentation;
  bytes += p.msgwin.text.size() * sizeof(char16_t);
  for (const std::u16string& text : p.msgwin.texts) bytes += sizeof(text) + text.size() * sizeof(char16_t);
  // A map node holds its pair and about 32 bytes of links.
  for (const auto& [n, text] : p.pls) bytes += 32 + sizeof(text) + text.size() * sizeof(char16_t);
  // Counted at 40 bytes per node: the 32 bytes of links plus the two 32-bit integers of the pair.
  bytes += (p.plf.size() + p.voiceVolume.size()) * 40;
  for (const auto& [n, parts] : p.parts) {
    bytes += 32 + sizeof(parts) + (parts.eventno.size() + parts.color.size()) * 40 + parts.text.svalue.size() * 2;
  }
  bytes += p.cell.size() * (32 + sizeof(SavedCell));
  // The layer table is counted by the same estimate its reader charges at the place, so the cap
  // for a loaded snapshot and for a recorded one agree.
  return bytes + LayerTableBytes(p.layers);
}
