// The records a save keeps beside the presentation state (one save slot's
// information, one snapshot of the story) and the keys of every record of
// the settings and save file, shared by writers and readers. Trees are
// association lists of (key . value) entries made by the caller's Tokenizer;
// readers skip keys they do not know and never log. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"
#include "core/tokenizer.h"
#include "gamestate/frame_stack.h"
#include "gamestate/presentation_state.h"
#include "script/saved_frame.h"

namespace save_key {

// File.
inline constexpr std::u16string_view kVersion = u"version";
inline constexpr std::u16string_view kSysflag = u"sysflag";
inline constexpr std::u16string_view kSysflagInt = u"sysflag-int";
inline constexpr std::u16string_view kSysflagString = u"sysflag-string";
inline constexpr std::u16string_view kFlowmodestate = u"flowmodestate";
inline constexpr std::u16string_view kResourceViewFlag = u"resource-view-flag";
// Flow mode.
inline constexpr std::u16string_view kRoutePerSPMap = u"routePerSPMap";
inline constexpr std::u16string_view kRouteMap = u"routeMap";
inline constexpr std::u16string_view kStateMap = u"stateMap";
inline constexpr std::u16string_view kSaveData = u"saveData";
inline constexpr std::u16string_view kStateIDPerSPList = u"stateIDPerSPList";
// Save slot.
inline constexpr std::u16string_view kSceneno = u"sceneno";
inline constexpr std::u16string_view kSavetime = u"savetime";
inline constexpr std::u16string_view kComment = u"comment";
inline constexpr std::u16string_view kStateID = u"stateID";
inline constexpr std::u16string_view kRouteID = u"routeID";
// Saved game state.
inline constexpr std::u16string_view kLastSPID = u"lastSPID";
inline constexpr std::u16string_view kBit = u"bit";
inline constexpr std::u16string_view kFlag = u"flag";
inline constexpr std::u16string_view kWord = u"word";
inline constexpr std::u16string_view kUserstack = u"userstack";
inline constexpr std::u16string_view kZepstate = u"zepstate";
// Frame stack and frame.
inline constexpr std::u16string_view kAcc = u"acc";
inline constexpr std::u16string_view kReflag = u"reflag";
inline constexpr std::u16string_view kNextPrg = u"next-prg";
inline constexpr std::u16string_view kStack = u"stack";
inline constexpr std::u16string_view kSce = u"sce";
inline constexpr std::u16string_view kSet = u"set";
inline constexpr std::u16string_view kSub = u"sub";
inline constexpr std::u16string_view kScriptFunc = u"scriptFunc";
inline constexpr std::u16string_view kPc = u"pc";
inline constexpr std::u16string_view kLocal = u"local";
inline constexpr std::u16string_view kArgs = u"args";
// Presentation.
inline constexpr std::u16string_view kMenu = u"menu";
inline constexpr std::u16string_view kMsgwin = u"msgwin";
inline constexpr std::u16string_view kPicture = u"picture";
inline constexpr std::u16string_view kCell = u"cell";
inline constexpr std::u16string_view kParts = u"parts";
inline constexpr std::u16string_view kFader = u"fader";
inline constexpr std::u16string_view kMouse = u"mouse";
inline constexpr std::u16string_view kMusic = u"music";  // also a music record's field
inline constexpr std::u16string_view kSound = u"sound";
inline constexpr std::u16string_view kVoice = u"voice";
inline constexpr std::u16string_view kLayer = u"layer";
inline constexpr std::u16string_view kPlf = u"plf";
inline constexpr std::u16string_view kPls = u"pls";
// Presentation fields.
inline constexpr std::u16string_view kCfgno = u"cfgno";
inline constexpr std::u16string_view kEnable = u"enable";
inline constexpr std::u16string_view kAutohide = u"autohide";
inline constexpr std::u16string_view kShow = u"show";
inline constexpr std::u16string_view kVisible = u"visible";
inline constexpr std::u16string_view kText = u"text";
inline constexpr std::u16string_view kTexts = u"texts";
inline constexpr std::u16string_view kKeywait = u"keywait";
inline constexpr std::u16string_view kPosIndex = u"posIndex";
inline constexpr std::u16string_view kPosX = u"posX";
inline constexpr std::u16string_view kPosY = u"posY";
inline constexpr std::u16string_view kPicno = u"picno";
inline constexpr std::u16string_view kTx = u"tx";
inline constexpr std::u16string_view kTy = u"ty";
inline constexpr std::u16string_view kTw = u"tw";
inline constexpr std::u16string_view kTh = u"th";
inline constexpr std::u16string_view kSwitch = u"switch";
inline constexpr std::u16string_view kX = u"x";
inline constexpr std::u16string_view kY = u"y";
inline constexpr std::u16string_view kW = u"w";
inline constexpr std::u16string_view kH = u"h";
inline constexpr std::u16string_view kOpacity = u"opacity";
inline constexpr std::u16string_view kZorder = u"zorder";
inline constexpr std::u16string_view kVolume = u"volume";
inline constexpr std::u16string_view kStartposition = u"startposition";
inline constexpr std::u16string_view kLoopsetting = u"loopsetting";
inline constexpr std::u16string_view kLoopstart = u"loopstart";
inline constexpr std::u16string_view kLoopend = u"loopend";
inline constexpr std::u16string_view kLoopnum = u"loopnum";
inline constexpr std::u16string_view kVoiceVolume = u"voice-volume";
inline constexpr std::u16string_view kPartsNo = u"parts-no";
inline constexpr std::u16string_view kKeyorder = u"keyorder";
inline constexpr std::u16string_view kAnimationCode = u"animation-code";
inline constexpr std::u16string_view kEventno = u"eventno";
inline constexpr std::u16string_view kColor = u"color";
inline constexpr std::u16string_view kR = u"r";
inline constexpr std::u16string_view kG = u"g";
inline constexpr std::u16string_view kB = u"b";
inline constexpr std::u16string_view kA = u"a";
inline constexpr std::u16string_view kShowflag = u"showflag";
inline constexpr std::u16string_view kCursor = u"cursor";

}  // namespace save_key

// What one settings file may hold. Each cap holds where the value is made
// (a setter cuts or refuses with a WARN) and again where the file is read
// (the slot is dropped or the setting reset), so the engine never writes a
// file that its next start reads with a loss; and what a forged file costs
// stays bounded by its plain text, not by what its counts claim.
namespace save_limit {

// The printed file, in bytes of plain text: a game with every cap below
// filled writes a few MiB at most.
inline constexpr size_t kMaxFileText = size_t{16} << 20;
// Any one string (a comment, a message text and the sum of a window's
// texts, a saved or system string, a part's text), in UTF-16 units: a page
// is at most 256 lines, one string literal 2,970 units and one join 14,850.
inline constexpr size_t kMaxString = 65536;
// Entries of sysflag-int and of sysflag-string, saved play strings and play
// flags of one snapshot, view-flag kinds and the ids of one kind, routes
// and states.
inline constexpr size_t kMaxEntries = 65536;
// At most kMaxSlots save slots, of any number: a file that holds more
// keeps slots 0 and up in ascending order first, then the negative ones
// from -1 down.
inline constexpr size_t kMaxSlots = 4096;
// What the snapshots of one file may take in memory together
// (SavedGameStateBytes): a variable read from a few bytes of text can take
// 256 KiB (word 65535), a frame 3 bytes. A game whose variables reach index
// 10,000 keeps about 120 KiB a snapshot, so over 1,000 of them fit.
inline constexpr size_t kMaxSnapshotBytes = size_t{128} << 20;

}  // namespace save_limit

// The entries a settings read left out, each named by its key path
// ("sysflag/sysflag-int", "flowmodestate/saveData slot 2"); the reader of
// the file logs them.
struct SaveReadNotes {
  // A forged file can hold millions of bad entries: the first ones are
  // named, the rest only counted.
  static constexpr size_t kNamed = 32;
  std::vector<std::u16string> skipped;  // at most kNamed
  size_t unnamed = 0;
  // Why a tree was refused whole, by key path; empty when it was the
  // version (or nothing).
  std::u16string refused;
  bool hasVersion = false;  // the version the file gives, when it gives one
  int32_t version = 0;
  // Save slots of the file the settings do not list: a bad one, one past
  // the count cap, one whose snapshot or route was left out (of two with
  // one number, the earlier counts not).
  size_t slotsLeftOut = 0;
  // What the settings read may still take, in the bytes the writer counts
  // (SettingsModelBytes): the file's reader sets it to its bound less what
  // the parse took, so that the two make one total.
  size_t room = SIZE_MAX;
  // Frees the conses a reader is done with, made from `first` to `last`
  // (Tokenizer::releaseConsesBetween), answering the bytes freed; none
  // without it. The file's reader sets it.
  std::function<size_t(const tokenizer::Cell* first, const tokenizer::Cell* last)> release;

  void skip(std::u16string path) {
    if (skipped.size() < kNamed) {
      skipped.push_back(std::move(path));
    } else {
      ++unnamed;
    }
  }
};

// Where a reader is in the file, to name in the notes what it leaves out:
// "flowmodestate/saveData slot 2/comment". Each place lives on its
// reader's stack below its parent's; the text is made only when something
// is noted. A place without notes notes nothing.
class SaveReadPlace {
 public:
  SaveReadPlace(SaveReadNotes* notes, std::u16string_view key) : notes_(notes), key_(key) {}
  // "<parent>/<key>"
  SaveReadPlace(const SaveReadPlace& parent, std::u16string_view key)
      : parent_(&parent), notes_(parent.notes_), key_(key) {}
  // "<parent> <what> <number>", "<parent> <number>" when what is empty: an
  // element of the parent's list.
  SaveReadPlace(const SaveReadPlace& parent, std::u16string_view what, int32_t number)
      : parent_(&parent), notes_(parent.notes_), key_(what), numbered_(true), number_(number) {}

  // The place given, or one that notes nothing where a reader was given none.
  static const SaveReadPlace& orNowhere(const SaveReadPlace* place);

  // Notes this place, or the entry under key here, as left out.
  void skip() const;
  void skip(std::u16string_view key) const;
  // Counts bytes about to be kept against the notes' room; false, taking
  // nothing, when they do not fit. A place without notes has room for all.
  bool take(size_t bytes) const {
    if (!notes_) return true;
    if (bytes > notes_->room) return false;
    notes_->room -= bytes;
    return true;
  }
  // What is left of the notes' room; SIZE_MAX without notes.
  size_t room() const { return notes_ ? notes_->room : SIZE_MAX; }
  // Sets the room back to what room() answered before: a reader that
  // leaves out what it had counted gives back what it took.
  void giveBackTo(size_t room) const {
    if (notes_) notes_->room = room;
  }

 private:
  std::u16string path() const;

  const SaveReadPlace* parent_ = nullptr;
  SaveReadNotes* notes_ = nullptr;
  std::u16string_view key_;
  bool numbered_ = false;
  int32_t number_ = 0;
};


// One save slot. A new one holds what a slot record's reader assumes for
// the entries the record lacks.
struct SaveSlotInfo {
  int32_t sceneno = -1;  // scenario number shown for the slot
  std::u16string comment;
  int32_t savetime = -1;
  int32_t stateID = -1;  // -1: none
  int32_t routeID = -1;  // -1: none

  // ((routeID . n) (stateID . n) (comment . "text") (savetime . n)
  // (sceneno . n)); null when the tokenizer runs out of memory.
  tokenizer::Cell* toTree(tokenizer::Tokenizer& tk) const;
  // Fills the fields the record's entries name; a value of the wrong form
  // is noted at the place. False only when an element is not an entry with
  // a symbol key; the fields read before it stay.
  bool fromTree(const tokenizer::Cell* list, const SaveReadPlace* place = nullptr);
};

// One snapshot of the story. Shared read-only through SharedRef by save
// slots and the flow-mode state map; changed only as a fresh copy.
struct SavedGameState {
  int32_t lastSPID = -1;
  std::vector<int32_t> bit;  // the script machine's variables
  std::vector<int32_t> flag;
  std::vector<int32_t> word;
  FrameStack userstack;
  PresentationState presentation;

  // ((zepstate ...) (userstack ...) (word ...) (flag ...) (bit ...)
  // (lastSPID . n)); the variable vectors list their non-zero elements.
  // Null when the tokenizer runs out of memory.
  tokenizer::Cell* toTree(tokenizer::Tokenizer& tk) const;
  // As SaveSlotInfo::fromTree; meant for a new snapshot. A broken part
  // (a vector element, the frame stack, the presentation) keeps what was
  // read of it, is noted at the place, and reading goes on.
  bool fromTree(const tokenizer::Cell* list, const SaveReadPlace* place = nullptr);
};

// Null when the snapshot keeps every cap, else the key path of what breaks
// one ("userstack", "zepstate/msgwin", "zepstate/pls"). The frame stack's
// depth counts too.
const char16_t* SavedGameStateOverCap(const SavedGameState& state);
// About what the snapshot takes in memory, in bytes, its layer table
// included.
size_t SavedGameStateBytes(const SavedGameState& state);

// A saved frame as ((sce . n) (set . n) (sub . n) (scriptFunc . n) (pc . n)
// (local i ...) (args i ...)); null when the tokenizer runs out of memory.
// Free functions because the frame belongs to the script machine.
tokenizer::Cell* savedFrameToTree(const SavedFrame& frame, tokenizer::Tokenizer& tk);
// As SaveSlotInfo::fromTree. Entries left out keep the frame's values (for
// a new frame: sce 0, set, sub and scriptFunc -1, pc 0, no locals or args).
bool savedFrameFromTree(SavedFrame& frame, const tokenizer::Cell* list, const SaveReadPlace* place = nullptr);
