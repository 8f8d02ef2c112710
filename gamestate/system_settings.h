// SystemSettings: what outlives one game and is written with the settings
// file: the system variables (integer and string), the view flags (which
// pictures were seen, which text lines were read) and the flow-mode state
// with the save slots. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "gamestate/flow_mode_state.h"

namespace tokenizer {
class Cell;
class Tokenizer;
}  // namespace tokenizer

// base + offset with 32-bit wrap-around: keys built from numbers a script
// passes (a character, a counter, a scenario) only have to be some key.
inline int32_t OffsetKey(int32_t base, int32_t offset) {
  return static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(offset));
}

// The system variables the engine itself sets or reads: 4 (appreciation
// mode), 256..258, 260..262 (text, skip, full-screen, auto, resume-skip,
// pointer), 266..271 (mutes and levels), 306..309 (factors) and, for the
// characters 0 to kEngineVoiceCharacters - 1, the voice level
// kVoiceLevelBase + c and factor kVoiceFactorBase + c. The keys between
// them are the scripts'. The count cap of sysflag-int (save_limit) never
// refuses these, and they do not count against it.
inline constexpr int32_t kVoiceLevelBase = 276;
inline constexpr int32_t kVoiceFactorBase = 316;
inline constexpr int32_t kEngineVoiceCharacters = 30;
bool IsEngineSysflag(int32_t key);
// The entries of sysflag-int that count against its cap.
size_t CappedSysflagCount(const std::map<int32_t, int32_t>& sysflagInt);

struct SystemSettings {
  std::map<int32_t, int32_t> sysflagInt;           // absent reads 0
  std::map<int32_t, std::u16string> sysflagString;  // absent reads the caller's default
  // kind -> (id -> byte); kind 1 pictures seen, kind 10000 + s lines read
  // in scenario s.
  std::map<int32_t, std::map<int32_t, uint8_t>> viewFlags;
  FlowModeState flowMode;

  // The file's tree: version, system variables, flow-mode state, view flags
  // (system_settings.cpp).
  tokenizer::Cell* toTree(tokenizer::Tokenizer& tk, int32_t version) const;
  // Empties the settings, then reads the tree; false for another version
  // (or none, unless expectedVersion is -1) and a root that is no list of
  // entries. What was left out, or why the tree was refused, goes to notes.
  // The snapshots, their layer tables and the view flags count against
  // the notes' room as they are read (SaveReadNotes::room); what does not
  // fit is left out, noted.
  bool fromTree(const tokenizer::Cell* root, int32_t expectedVersion, SaveReadNotes* notes = nullptr);

  // The settings file (system_file.cpp): prunes the flow-mode state for the
  // route, prints the tree and writes it through the atomic replace, plain
  // (mode 0) or as an "EENC" (1) or "EENZ" (2) block. False, logged, when
  // anything fails; the previous file is then as it was, and *error (when
  // given) holds why: the write's errno, ENOMEM or EFBIG when the text
  // could not be made or encoded. *tooLarge (when given) tells a refusal
  // because the file would be too large to read back (EFBIG, nothing
  // written) from one of the disc. The tree and the settings may take
  // together the reader's bound less its margin (system_file.h); with
  // mostTotal (what reading a file read whole past that bound took), more,
  // as long as reading the text back takes at most mostTotal.
  bool writeFile(std::u16string_view path, int32_t version, int32_t encodeMode, int32_t routeID,
                 bool keepMemorySaves, int* error = nullptr, bool* tooLarge = nullptr, size_t mostTotal = 0);
  // Reads a plain or encoded file (from the built-in files first when
  // asked); false when it is missing, empty, unparsable or at another
  // version (the last two logged).
  bool readFile(std::u16string_view path, int32_t version, bool builtinsFirst);
};

// What the reader of the settings counts against its room for them
// (SaveReadNotes::room): the snapshots with their layer tables, and the
// view flags.
size_t SettingsModelBytes(const SystemSettings& settings);
