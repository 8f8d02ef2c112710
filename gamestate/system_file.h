// The system settings file on disk: the reader behind
// SystemSettings::readFile (which also tells whether the settings lost
// something of the file), and SettingsFileStore, the store the StateMgr
// loads and saves through by the configuration's usage, version and encode
// mode. The writer is SystemSettings::writeFile. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "gamestate/state_mgr.h"
#include "platform/file.h"

enum class SettingsReadResult {
  kFailed,    // missing, empty, unreadable, unparsable, truncated or at another version
  kComplete,  // the settings hold everything the file held
  // Read, but writing the settings back would not give the file's text: an
  // element was dropped or refused, a key was not known, or a byte was no
  // character of the code page.
  kLossy,
};

// The most that reading one settings file may build: the reader's cells
// (Tokenizer::setBuildLimit) and then the settings read from them
// (SettingsModelBytes, SaveReadNotes::room) make one total, so that a read
// of any file peaks at about 300 MB with its text. The writer holds its tree
// and the settings to the same total less kSettingsReadMargin (what the
// reader makes beyond the writer's tree: the list of the top-level forms,
// which may take a block of cells more, and its stack of open lists): a
// save that would pass it is refused, so every file the writer makes reads
// whole. A forged text that would take more is refused whole once the
// cells reach the bound; settings past the rest of it are left out. A
// snapshot's cells are freed once it is read: one left out gives their
// room to the next, one kept keeps them counted (writing it again takes
// as much), so that a file an older build wrote past the bound loses only
// the slots the bound cannot hold.
inline constexpr size_t kMaxSettingsReadCells = size_t{128} << 20;
inline constexpr size_t kSettingsReadMargin = size_t{192} << 10;

// What a read measured, in the bytes of the one total above: the reader's
// cells with the settings read from them, and (with checkLoss) the
// writer's tree of those settings with them.
struct SettingsReadTotals {
  size_t read = 0;
  size_t written = 0;
  size_t slotsLeftOut = 0;
};

// SystemSettings::readFile; only with checkLoss is kLossy told apart from
// kComplete (it prints the settings once more, under the reader's bound:
// a file an older build or a forger made past the writer's bound is no
// lossy read). totals, when asked for, also counts the save slots of the
// file the settings do not list.
SettingsReadResult ReadSettingsFile(SystemSettings& settings, std::u16string_view path, int32_t version,
                                    bool builtinsFirst, bool checkLoss, SettingsReadTotals* totals = nullptr);

// A snapshot saved into ordinary slot n whose story texts (the message
// window's, the saved strings) hold characters the file's code page has no
// form for is named in a WARN, once a run for the slot: the file keeps
// blanks for them. The texts of a stored snapshot never change, so this is
// asked once, as the slot is saved.
void WarnUnkeptStoryTexts(int32_t slot, const SavedGameState& state);

// Where a user file that must not be lost is kept: "<path>.bak"; the two
// before it are "<path>.bak.1" and "<path>.bak.2".
std::u16string SettingsBackupPath(std::u16string_view path);

// The settings file by `:savedata-usage`: 0 read the user file (the default
// file as fallback, written at once as the user file) and write it; 1 read
// only; 2 no file. A configuration without `:save-syssave-name` has no
// settings file and works as 2, as does a StateMgr without an environment.
// A user file is never lost: one that cannot be read is renamed to its
// backup before the default replaces it, and one read with a loss is copied
// there first; an older backup moves up (three are kept). While that copy
// cannot be made, the file is not written over: every save is refused as an
// unwritable folder refuses it, and tries the copy again. One instance
// serves every StateMgr; what it holds is kept by the file's path.
class SettingsFileStore final : public SystemFileStore {
 public:
  static SettingsFileStore* instance();

  bool load(StateMgr& state) override;
  // A default file that cannot be read (usage 0 and 1) ends the process.
  // With usage 0, false when the user file cannot be moved to its backup
  // or written.
  bool loadDefault(StateMgr& state, SystemFileFailure* failure) override;
  // False, after an ERROR naming the file, when the write fails. A user
  // file that is a symbolic link to a regular file is written where it
  // leads; any other link is replaced, with a WARN.
  bool save(StateMgr& state, SystemFileFailure* failure) override;

  // What the player is told once after a start whose read of the user file
  // left save slots out (where the original is kept); empty otherwise, and
  // once taken.
  std::u16string takeLeftOutNotice();

 private:
  // 0 when the user file may be written over: it was read whole, or the
  // copy of the one read with a loss exists now (made here when it can
  // be), or it is known to be gone (not there in the very folder it was
  // read from). Else the errno of the copy, after ERROR lines with the
  // reason, the first time also one saying that the file is kept.
  int keepUnkeptOriginal(const std::u16string& path);

  // What reading a file read whole past the writer's bound took (cells
  // and settings), by path: a save may write it again as long as reading
  // it back takes no more, so that a save that does not make the file
  // larger is written and still reads whole.
  std::map<std::u16string, size_t> largeFiles_;

  // A user file read with a loss whose copy could not be made yet.
  struct Unkept {
    bool said = false;     // a refused write has said so
    bool rotated = false;  // the older backups moved up for it
    // The folder it was read from, whatever is at its path now (a folder
    // moved away, another put in its place, a mount point left empty);
    // none when it could not be told, and the file is then never taken
    // for gone.
    std::optional<platform::FileIdentity> folder;
  };
  std::map<std::u16string, Unkept> unkept_;
  std::u16string leftOutNotice_;
};
