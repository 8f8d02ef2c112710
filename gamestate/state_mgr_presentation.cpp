// StateMgr: the recording setters. Built-ins call them beside every scene
// change so a save can rebuild the screen. Most record only while the story
// runs (user mode): system screens must not change what a save of the story
// keeps. The menu, the music channels and the saved strings record in both
// modes. Main thread.
#include "gamestate/state_mgr.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/log.h"

// The container is indexed, not searched, so a number not yet recorded gets a default-built cell,
// and the partial setters start from default fields.
SavedCell& StateMgr::cellOf(int32_t n) { return current_.cell[n]; }

// A parts number not yet recorded gets a default-built record in the same way.
SavedParts& StateMgr::partsOf(int32_t n) { return current_.parts[n]; }

// ---- Menu (both modes) ----

void StateMgr::setSavedMenuCfgno(int32_t n) { current_.menu.cfgno = n; }

void StateMgr::setSavedMenuEnable(uint8_t on) { current_.menu.enable = on; }

void StateMgr::setSavedMenuAutohide(uint8_t on) { current_.menu.autohide = on; }

void StateMgr::setSavedMenuShow(uint8_t on) { current_.menu.show = on; }

// ---- Message window ----

void StateMgr::setSavedMsgwinCfgno(int32_t n) {
  if (isUserMode()) current_.msgwin.cfgno = n;
}

void StateMgr::setSavedMsgwinVisible(int32_t on) {
  // Any nonzero value is stored as 1, so the saved flag is only ever 0 or 1; for example, 5 saves
  // 1.
  if (isUserMode()) current_.msgwin.visible = on != 0 ? 1 : 0;
}

void StateMgr::setSavedMsgwinPos(int32_t index, int32_t x, int32_t y) {
  if (!isUserMode()) return;
  // The index and both coordinates are written together by one call, so a save never pairs one
  // call's index with another call's point.
  current_.msgwin.posIndex = index;
  current_.msgwin.posX = x;
  current_.msgwin.posY = y;
}

void StateMgr::setSavedMsgwinKeywait(int32_t kind) {
  if (isUserMode()) current_.msgwin.keywait = kind;
}

void StateMgr::appendSavedMsgwinText(const std::u16string& text) {
  if (!isUserMode()) return;
  // The window's texts together keep the settings file's cap for one
  // string: what is past it is not saved.
  const size_t room = save_limit::kMaxString - std::min(current_.msgwin.text.size(), save_limit::kMaxString);
  // With a cap C and a window already holding C-3 characters, a 10-character text keeps only its
  // first 3. Once the window is at the cap, the min keeps room at 0 and nothing more is added.
  if (text.size() > room) {
    // The logged length is the total the window would have had, not what is kept.
    LogWrite(LOG_WARN, u"メッセージの文字列が長すぎるため保存では切り詰めます(%d)\n",
             static_cast<int64_t>(current_.msgwin.text.size() + text.size()));
  }
  // substr takes the whole text when room is larger than it.
  const std::u16string kept = text.substr(0, room);
  current_.msgwin.text += kept;
  // The same cut piece goes to the joined text and to the list, so after a clear the two stay in
  // step.
  current_.msgwin.texts.push_back(kept);
}

void StateMgr::clearSavedMsgwinText() {
  if (!isUserMode()) return;
  current_.msgwin.text.clear();
  current_.msgwin.texts.clear();
  // Clearing the texts also resets the recorded key wait kind to -1.
  current_.msgwin.keywait = -1;
}

// ---- Background picture ----

void StateMgr::setSavedPicture(const APValue& picno, int32_t tx, int32_t ty, int32_t tw, int32_t th) {
  if (!isUserMode()) return;
  current_.picture.picno = picno;
  // The rectangle goes through setSavedPictureRect, so both paths store the same four fields.
  setSavedPictureRect(tx, ty, tw, th);
}

void StateMgr::setSavedPictureRect(int32_t tx, int32_t ty, int32_t tw, int32_t th) {
  if (!isUserMode()) return;
  PresentationState::Picture& picture = current_.picture;
  picture.tx = tx;
  picture.ty = ty;
  picture.tw = tw;
  picture.th = th;
}

// ---- Foreground cells ----

void StateMgr::setSavedCell(int32_t n, const APValue& picno, int32_t switchNo, int32_t x, int32_t y,
                            int32_t w, int32_t h, int32_t tx, int32_t ty, int32_t tw, int32_t th,
                            int32_t opacity, int32_t zorder) {
  if (!isUserMode()) return;
  // The whole record is replaced in one assignment, and it is created when n is new.
  cellOf(n) = SavedCell{picno, switchNo, x, y, w, h, tx, ty, tw, th, opacity, zorder};
}

void StateMgr::exchangeSavedCellFields(int32_t n, int32_t mask, int32_t& switchNo, int32_t& x, int32_t& y,
                                       int32_t& w, int32_t& h, int32_t& tx, int32_t& ty, int32_t& tw,
                                       int32_t& th, int32_t& opacity, int32_t& zorder) {
  // In system mode the caller's references are left as they came, not filled from the cell.
  if (!isUserMode()) return;
  // A clear bit on a new cell hands back the default values of the freshly created cell.
  SavedCell& cell = cellOf(n);
  // A set bit stores the caller's value, a clear bit hands the cell's back.
  auto exchange = [mask](int32_t bit, int32_t& stored, int32_t& caller) {
    if (mask & bit) {
      stored = caller;
    } else {
      caller = stored;
    }
  };
  // Bits: 1 switch, 2 position, 4 size, 8 source origin, 16 source size, 32 opacity, 64 z-order.
  // For example, mask 3 stores the switch, x and y, and returns w, h and the rest.
  exchange(1, cell.switchNo, switchNo);
  exchange(2, cell.x, x);
  exchange(2, cell.y, y);
  exchange(4, cell.w, w);
  exchange(4, cell.h, h);
  exchange(8, cell.tx, tx);
  exchange(8, cell.ty, ty);
  exchange(16, cell.tw, tw);
  exchange(16, cell.th, th);
  exchange(32, cell.opacity, opacity);
  exchange(64, cell.zorder, zorder);
}

void StateMgr::eraseSavedCell(int32_t n) {
  if (isUserMode()) current_.cell.erase(n);
}

void StateMgr::clearSavedCells() {
  if (isUserMode()) current_.cell.clear();
}

// ---- Parts ----

void StateMgr::setSavedParts(int32_t n, int32_t partsNo, int32_t visible, int32_t x, int32_t y,
                             int32_t zorder, int32_t opacity, int32_t keyorder) {
  if (!isUserMode()) return;
  SavedParts parts;
  parts.partsNo = partsNo;
  parts.visible = visible;
  parts.x = x;
  parts.y = y;
  parts.zorder = zorder;
  parts.opacity = opacity;
  parts.keyorder = keyorder;
  // Fields not passed here, such as w, h, enable, text, colours, event numbers and animation code,
  // go back to their defaults when the record is replaced.
  partsOf(n) = std::move(parts);
}

void StateMgr::setSavedPartsVisible(int32_t n, int32_t visible) {
  if (isUserMode()) partsOf(n).visible = visible;
}

void StateMgr::setSavedPartsPos(int32_t n, int32_t x, int32_t y) {
  if (!isUserMode()) return;
  SavedParts& parts = partsOf(n);
  parts.x = x;
  parts.y = y;
}

void StateMgr::setSavedPartsWH(int32_t n, int32_t w, int32_t h) {
  if (!isUserMode()) return;
  SavedParts& parts = partsOf(n);
  // Width and height are kept as APValue wrapping the ints.
  parts.w = APValue(w);
  parts.h = APValue(h);
}

void StateMgr::setSavedPartsZorder(int32_t n, int32_t z) {
  if (isUserMode()) partsOf(n).zorder = z;
}

void StateMgr::setSavedPartsOpacity(int32_t n, int32_t opacity) {
  if (isUserMode()) partsOf(n).opacity = opacity;
}

void StateMgr::setSavedPartsEnable(int32_t n, int32_t enable) {
  if (isUserMode()) partsOf(n).enable = enable;
}

void StateMgr::setSavedPartsEventNo(int32_t n, int32_t kind, int32_t number) {
  if (!isUserMode()) return;
  std::map<int32_t, int32_t>& eventno = partsOf(n).eventno;
  // A number below 1, such as 0 or -1, removes the kind's entry instead of storing it.
  if (number >= 1) {
    eventno[kind] = number;
  } else {
    eventno.erase(kind);
  }
}

void StateMgr::setSavedPartsAnimationCode(int32_t n, int32_t code) {
  if (isUserMode()) partsOf(n).animationCode = APValue(code);
}

void StateMgr::setSavedPartsText(int32_t n, const APValue& text) {
  if (!isUserMode()) return;
  APValue& saved = partsOf(n).text;
  saved = text;
  // Only string values are cut; other APValue kinds are stored as they come. The WARN reports the
  // length before the cut.
  if (saved.isString() && saved.svalue.size() > save_limit::kMaxString) {
    LogWrite(LOG_WARN, u"パーツ(%d)の文字列が長すぎるため保存では切り詰めます(%d)\n", n,
             static_cast<int64_t>(saved.svalue.size()));
    saved.svalue.resize(save_limit::kMaxString);
  }
}

void StateMgr::setSavedPartsColor(int32_t n, int32_t kind, int32_t colour) {
  if (!isUserMode()) return;
  SavedParts& parts = partsOf(n);
  // A negative kind stores nothing, but partsOf has already run, so the record for n now exists.
  if (kind >= 0) parts.color[kind] = colour;
}

void StateMgr::eraseSavedParts(int32_t n) {
  if (isUserMode()) current_.parts.erase(n);
}

void StateMgr::removeSavedParts(int32_t n) {
  if (!isUserMode()) return;
  // A negative n drops every parts record; eraseSavedParts only ever drops the one given.
  if (n < 0) {
    current_.parts.clear();
  } else {
    current_.parts.erase(n);
  }
}

void StateMgr::clearSavedParts() {
  if (isUserMode()) current_.parts.clear();
}

// ---- Fader and mouse pointer ----

void StateMgr::clearSavedFader() { setSavedFader(-1, -1, -1, -1); }

void StateMgr::setSavedFader(int32_t r, int32_t g, int32_t b, int32_t a) {
  // clearSavedFader stores all four components as -1 through here, so it too records only in user
  // mode.
  if (isUserMode()) current_.fader = PresentationState::Fader{r, g, b, a};
}

void StateMgr::setSavedMouseShow(int32_t flag) {
  if (isUserMode()) current_.mouse.showflag = flag;
}

void StateMgr::setSavedMouseCursor(const APValue& cursor) {
  if (isUserMode()) current_.mouse.cursor = cursor;
}

// ---- Music (both modes) ----

void StateMgr::setSavedMusic(int32_t channel, const APValue& music, int32_t startposition,
                             int32_t loopsetting, int32_t loopstart, int32_t loopend, int32_t loopnum) {
  // The cast makes a negative channel huge (-1 becomes 4294967295), so the index > 3 test rejects
  // it. The index must also fit both arrays.
  uint32_t index = static_cast<uint32_t>(channel);
  if (index > 3 || index >= current_.music.size() || index >= liveMusic_.size()) return;
  MusicChannelRecord& record = current_.music[index];
  record.music = music;
  record.startposition = startposition;
  record.loopsetting = loopsetting;
  record.loopstart = loopstart;
  record.loopend = loopend;
  record.loopnum = loopnum;
  // The whole record, including fields this call does not set, is copied to liveMusic_.
  liveMusic_[index] = record;
}
