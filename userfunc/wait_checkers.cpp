// The checkers behind the wait makers of UserfuncImpl: each sees every event
// of its wait, ends it (running its finalizer) or turns it into another
// wait, which then takes the finalizer over. Main thread.
#include "userfunc/wait_checkers.h"

#include <algorithm>

#include "app/timer.h"
#include "core/log.h"
#include "gamestate/state_mgr.h"
#include "scene/scene_facade.h"
#include "sound/sound_glue.h"
#include "userfunc/text_format.h"
#include "userfunc/userfunc_impl.h"

// A press is a key event (code 40) whose action is down, or a mouse event (code 41) with the press
// bit set. Any other code, or an event whose payload is not of the expected type, is not a press.
bool isInputDown(const VMEvent& event) {
  if (event.code == 40) {
    const KeyEvent* key = EventAs<KeyEvent>(event.event.get());
    return key && key->action == KeyEvent::kDown;
  }
  if (event.code == 41) {
    const MouseEvent* mouse = EventAs<MouseEvent>(event.event.get());
    return mouse && (mouse->action & MouseEvent::kPress) != 0;
  }
  return false;
}

// The id carried by the attached event object when there is one, else the VMEvent's own param. The
// movie and fader cases below compare it with UserfuncImpl's counters.
int32_t parameterOf(const VMEvent& event) { return event.event ? event.event->parameter() : event.param; }

// A key event counts as up when its action is anything but down, including when it has no KeyEvent
// payload. A mouse event counts as up only with a payload that has the release bit set.
bool isInputUp(const VMEvent& event) {
  if (event.code == 40) {
    const KeyEvent* key = EventAs<KeyEvent>(event.event.get());
    return !key || key->action != KeyEvent::kDown;
  }
  if (event.code == 41) {
    const MouseEvent* mouse = EventAs<MouseEvent>(event.event.get());
    return mouse && (mouse->action & MouseEvent::kRelease) != 0;
  }
  return false;
}

namespace {

// The clock every deadline here is measured on. deadlineAfter adds milliseconds to it.
int64_t now() { return GetTimerManager()->now(); }

// now + ms; a negative ms gives a deadline already in the past.
int64_t deadlineAfter(int32_t ms) { return now() + ms; }

// A wait with a deadline needs the frame that passes it, whether or not
// anything else runs a frame before (the main loop otherwise sleeps until
// input comes): asked for once, when the deadline is set. A negative
// deadline is none.
void wakeAfter(int64_t deadline) {
  // The checkers end only once now() is strictly past the deadline, so the wake is asked for one
  // tick later. For example, deadline 5000 wakes at 5001, where now() > 5000 holds.
  if (deadline >= 0) GetTimerManager()->requestWake(deadline + 1);
}

// How often a wait looks at a sound channel it waits to fall idle: the
// sound output tells the main loop nothing when a sound ends.
constexpr int64_t kSoundLookMs = 50;

// Each request covers one look only. The waits that poll sounds ask again on every check, so
// polling lasts as long as the wait.
void lookAtSoundsSoon() { GetTimerManager()->requestWake(now() + kSoundLookMs); }

// Stores the icon in the state as well as showing it on the scene, keeping the two in step. Icon
// -1 clears both.
void showKeyWait(StateMgr& state, int32_t icon) {
  state.setSavedMsgwinKeywait(icon);
  sceneMsg_setKeyWaitIcon(icon);
}

void clearKeyWait(StateMgr& state) { showKeyWait(state, -1); }

// Stays false when the scene call leaves the flag untouched.
bool textDisplaying() {
  bool displaying = false;
  sceneMsg_isTextDisplaying(&displaying);
  return displaying;
}

// The checkers read 0 as an idle channel. A query that sets nothing also reads as 0.
int32_t sfxState(int32_t channel) {
  int32_t state = 0;
  SoundSfxGetState(channel, state);
  return state;
}

// Every checker keeps a reference to its UserfuncImpl, so the owner must outlive the wait. The
// finalizer leaves this object exactly once: run by endWith, or moved into a replacing wait by
// takeFinalizer.
class WaitChecker : public Checker {
 protected:
  WaitChecker(UserfuncImpl& owner, std::unique_ptr<WaitFinalizer> finalizer)
      : owner_(owner), finalizer_(std::move(finalizer)) {}

  StateMgr& state() const { return owner_.stateMgr(); }

  // Runs the finalizer (once) and ends the wait with the value.
  std::unique_ptr<UFResult> endWith(int32_t value) {
    // Moving the finalizer out before finish() means a later endWith or takeFinalizer finds null,
    // so the finalizer never runs twice.
    if (std::unique_ptr<WaitFinalizer> finalizer = std::move(finalizer_)) finalizer->finish();
    return UserfuncImpl::make_value_ufresult(value);
  }
  // Hands the finalizer to the wait that replaces this one.
  std::unique_ptr<WaitFinalizer> takeFinalizer() { return std::move(finalizer_); }

  UserfuncImpl& owner_;
  std::unique_ptr<WaitFinalizer> finalizer_;
};

// Ends with 0 on active skip, on the confirm code 16, or once the clock passes the deadline. Every
// other event keeps waiting, because a null answer means "not yet".
class ToNextOkChecker : public WaitChecker {
 public:
  ToNextOkChecker(UserfuncImpl& owner, int64_t deadline, std::unique_ptr<WaitFinalizer> finalizer)
      : WaitChecker(owner, std::move(finalizer)), deadline_(deadline) {
    wakeAfter(deadline_);
  }

  std::unique_ptr<UFResult> check(const UFResult&, const VMEvent& event, VMEvent&) override {
    if (owner_.isSkipActive() || event.code == 16 || now() > deadline_) return endWith(0);
    return nullptr;
  }

 private:
  int64_t deadline_;
};

// Only force skip or the deadline ends this wait. Message skip and the confirm input do not end
// it. A press followed by a release turns message skip and resume skip off, and the wait goes on.
class ForceWaitChecker : public WaitChecker {
 public:
  ForceWaitChecker(UserfuncImpl& owner, int64_t deadline, std::unique_ptr<WaitFinalizer> finalizer)
      : WaitChecker(owner, std::move(finalizer)), deadline_(deadline) {
    wakeAfter(deadline_);
  }

  std::unique_ptr<UFResult> check(const UFResult&, const VMEvent& event, VMEvent&) override {
    if (state().isForceSkip() || now() > deadline_) return endWith(0);
    // armed_ requires a press seen during this wait. Without it, a release whose press came before
    // the wait began would also stop skipping.
    if (isInputDown(event)) {
      armed_ = true;
    } else if (armed_ && isInputUp(event)) {
      armed_ = false;
      state().setSkipping(0);
      state().setResumeSkip(0);
    }
    return nullptr;
  }

 private:
  int64_t deadline_;
  bool armed_ = false;
};

// The icon is already shown by make_keywait_ufresult. Both ending paths clear it and stop the
// voice channel.
class KeyWaitChecker : public WaitChecker {
 public:
  KeyWaitChecker(UserfuncImpl& owner, int32_t icon, std::unique_ptr<WaitFinalizer> finalizer)
      : WaitChecker(owner, std::move(finalizer)), icon_(icon) {}

  std::unique_ptr<UFResult> check(const UFResult&, const VMEvent& event, VMEvent&) override {
    // Under skip the text reveal is finished at once, so the page does not stay half shown after
    // the wait ends.
    if (owner_.isSkipActive()) {
      sceneMsg_finishText();
      SoundSfxStop(UserfuncImpl::kVoiceChannel);
      clearKeyWait(state());
      return endWith(0);
    }
    // When auto mode is switched on during the wait, the key wait becomes an auto wait with the
    // same base icon. The finalizer moves with it, and the maker switches the shown icon to icon +
    // 2.
    if (owner_.isAutoActive()) return owner_.make_autowait_ufresult(icon_, owner_.autoWaitMs(), takeFinalizer());
    if (event.code == 16) {
      SoundSfxStop(UserfuncImpl::kVoiceChannel);
      clearKeyWait(state());
      return endWith(0);
    }
    return nullptr;
  }

 private:
  int32_t icon_;
};

// This wait covers the text reveal and never ends on confirm. Confirm finishes the reveal and
// turns it into a key wait. Only skip ends it outright.
class KeyOrTextDoneChecker : public WaitChecker {
 public:
  KeyOrTextDoneChecker(UserfuncImpl& owner, int32_t icon, std::unique_ptr<WaitFinalizer> finalizer)
      : WaitChecker(owner, std::move(finalizer)), icon_(icon) {}

  std::unique_ptr<UFResult> check(const UFResult&, const VMEvent& event, VMEvent&) override {
    if (owner_.isSkipActive()) {
      sceneMsg_finishText();
      SoundSfxStop(UserfuncImpl::kVoiceChannel);
      return endWith(0);
    }
    if (owner_.isAutoActive()) return owner_.make_autowait_ufresult(icon_, owner_.autoWaitMs(), takeFinalizer());
    if (event.code == 16) {
      sceneMsg_finishText();
      SoundSfxStop(UserfuncImpl::kVoiceChannel);
      return owner_.make_keywait_ufresult(icon_, takeFinalizer());
    }
    // When the scene no longer reports text displaying, or event 23 arrives, the reveal is over
    // and the player is asked to confirm.
    if (!textDisplaying() || event.code == 23) return owner_.make_keywait_ufresult(icon_, takeFinalizer());
    return nullptr;
  }

 private:
  int32_t icon_;
};

// The auto-mode waits: a press then a release leaves auto mode and turns the
// wait into a key wait.
class AutoChecker : public WaitChecker {
 protected:
  AutoChecker(UserfuncImpl& owner, int32_t icon, int32_t ms, std::unique_ptr<WaitFinalizer> finalizer)
      : WaitChecker(owner, std::move(finalizer)), icon_(icon), ms_(ms) {}

  // True when the player's press and release ended auto mode.
  bool leftAutoByInput(const VMEvent& event) {
    // The release ends auto mode and clears the icon. Each caller then makes a key wait, which
    // shows the plain icon again.
    if (isInputDown(event)) {
      armed_ = true;
    } else if (armed_ && isInputUp(event)) {
      state().setAutoMode(0);
      clearKeyWait(state());
      return true;
    }
    return false;
  }

  int32_t icon_;
  int32_t ms_;
  bool armed_ = false;
};

// First phase of auto mode: waits for the reveal to end, then becomes AutoWaitAfterChecker, which
// times the pause. Skip also switches auto mode off.
class AutoWaitChecker : public AutoChecker {
 public:
  AutoWaitChecker(UserfuncImpl& owner, int32_t icon, int32_t ms, std::unique_ptr<WaitFinalizer> finalizer)
      : AutoChecker(owner, icon, ms, std::move(finalizer)) {}

  std::unique_ptr<UFResult> check(const UFResult&, const VMEvent& event, VMEvent&) override {
    if (owner_.isSkipActive()) {
      state().setAutoMode(0);
      sceneMsg_finishText();
      clearKeyWait(state());
      return endWith(0);
    }
    // The reveal-done test runs before the input test. On an event that satisfies both, the wait
    // moves on to the timed phase rather than leaving auto mode.
    if (!textDisplaying() || event.code == 23) {
      return owner_.make_autowait_after_ufresult(icon_, ms_, takeFinalizer());
    }
    if (leftAutoByInput(event)) return owner_.make_keywait_ufresult(icon_, takeFinalizer());
    return nullptr;
  }
};

// Second phase. A negative deadline means the voice was still playing when the wait was made. The
// voice channel is then polled every 50 ms, and a pause is timed only after the voice goes idle.
class AutoWaitAfterChecker : public AutoChecker {
 public:
  AutoWaitAfterChecker(UserfuncImpl& owner, int32_t icon, int32_t ms, int64_t deadline,
                       std::unique_ptr<WaitFinalizer> finalizer)
      : AutoChecker(owner, icon, ms, std::move(finalizer)), deadline_(deadline) {
    // While the voice plays there is no deadline to wake for, so the sound polling stands in for
    // it.
    if (deadline_ < 0) {
      lookAtSoundsSoon();
    } else {
      wakeAfter(deadline_);
    }
  }

  std::unique_ptr<UFResult> check(const UFResult&, const VMEvent& event, VMEvent&) override {
    if (owner_.isSkipActive()) {
      state().setAutoMode(0);
      clearKeyWait(state());
      return endWith(0);
    }
    if (leftAutoByInput(event)) return owner_.make_keywait_ufresult(icon_, takeFinalizer());
    // After this sets a deadline, the deadline is never negative again, so the step runs at most
    // once per wait.
    if (deadline_ < 0 && (event.code == 26 || sfxState(UserfuncImpl::kVoiceChannel) == 0)) {
      // The voice has ended: a short pause before the next line.
      showKeyWait(state(), icon_ + 2);
      // The pause after a voice is a fixed 100 ms. For example, a voice found idle at 12000 gives
      // deadline 12100, a wake at 12101, and the end then. The ms argument sets the deadline only
      // when the voice was already idle when the wait was made.
      deadline_ = now() + 100;
      wakeAfter(deadline_);
    }
    if (deadline_ < 0) {
      lookAtSoundsSoon();
    } else if (now() > deadline_) {
      clearKeyWait(state());
      return endWith(0);
    }
    return nullptr;
  }

 private:
  int64_t deadline_;  // negative while the voice plays
};

// Maps an event code to its bit in the script's wait mask. An unlisted code gives 0 and never ends
// a wait on its own. For example, code 28 maps to 0x100, which check() also tests through the
// fader-1 status.
int32_t maskBitOf(int32_t code) {
  switch (code) {
    case 16: return 0x1;
    case 18: return 0x2;
    case 17: return 0x4;
    case 30: return 0x8;
    case 20: return 0x10;
    case 21: return 0x20;
    case 22: return 0x40;
    case 23: return 0x80;
    case 28: return 0x100;
    case 24: return 0x200;
    case 25: return 0x400;
    case 26: return 0x800;
    case 27: return 0x1000;
    case 40: return 0x2000;
    case 41: return 0x4000;
    case 42: return 0x8000;
    case 44: return 0x10000;
    default: return 0;
  }
}

// (key code x 4) + 0x10000, plus 1 for a press.
int32_t keyValue(const VMEvent& event) {
  const KeyEvent* key = EventAs<KeyEvent>(event.event.get());
  const uint32_t code = key ? key->virtualKey : 0;
  return static_cast<int32_t>(code * 4u + 0x10000u + (isInputDown(event) ? 1u : 0u));
}

// (((wheel step + 612) x 16 + button) x 16 + action; the step is the wheel
// distance / 10, at least 1 in magnitude, within -100..100; 0 without wheel.
int32_t mouseValue(const VMEvent& event) {
  // Example: wheel -25 gives step -2, since division truncates toward zero. With button 1 and
  // action 2: ((-2 + 612) × 16 + 1) × 16 + 2 = 156178. Wheel 5 gives step 1. Button and action
  // keep only their low 4 bits.
  const MouseEvent* mouse = EventAs<MouseEvent>(event.event.get());
  if (!mouse) return 0;
  int32_t step = 0;
  if (mouse->wheel != 0) {
    step = mouse->wheel / 10;
    if (step == 0) step = mouse->wheel > 0 ? 1 : -1;
    step = std::clamp(step, -100, 100);
  }
  return ((step + 612) * 16 + (mouse->button & 0xF)) * 16 + (mouse->action & 0xF);
}

// Before looking at the event itself, check() tests standing conditions that may already hold.
// These are: skip, force skip with an empty mask, idle faders and idle sound channels. Because of
// this, a condition met before the wait began still ends it on the next event.
class WaitForEventChecker : public WaitChecker {
  static constexpr int32_t kSoundBits = 0x400 | 0x800;  // the effect and voice channels fall idle

 public:
  WaitForEventChecker(UserfuncImpl& owner, int32_t mask, int64_t deadline, std::unique_ptr<WaitFinalizer> finalizer)
      : WaitChecker(owner, std::move(finalizer)), mask_(mask), deadline_(deadline) {
    wakeAfter(deadline_);
    if (mask_ & kSoundBits) lookAtSoundsSoon();
  }

  std::unique_ptr<UFResult> check(const UFResult&, const VMEvent& event, VMEvent&) override {
    StateMgr& s = state();
    // With bit 0x2 clear, any press stops message skip and resume skip, even when the press itself
    // does not end the wait.
    if (!(mask_ & 0x2) && isInputDown(event)) {
      s.setSkipping(0);
      s.setResumeSkip(0);
    }
    // With bit 0x1 or 0x2 set, skipping in user mode answers 16, the confirm code, whatever the
    // event.
    if ((mask_ & 0x3) && s.isUserMode() && (s.isSkipping() || s.isForceSkip())) return endWith(16);
    if (mask_ == 0 && s.isForceSkip()) return endWith(18);
    // A false fader status ends the wait with that fader's code on any event, so a fade already
    // finished is not waited for.
    if ((mask_ & 0x100) && !faderWaitStatus1(nullptr)) return endWith(28);
    if ((mask_ & 0x8000) && !faderWaitStatus2(nullptr)) return endWith(42);
    if ((mask_ & 0x800) && sfxState(UserfuncImpl::kVoiceChannel) == 0) return UserfuncImpl::make_value_ufresult(26);
    if ((mask_ & 0x400) && sfxState(UserfuncImpl::kEffectChannel) == 0) return UserfuncImpl::make_value_ufresult(25);

    // An event outside the mask can only end the wait by the deadline passing.
    const int32_t bit = maskBitOf(event.code);
    if (!(bit & mask_)) {
      // A negative deadline means none, so such a wait runs until a masked event or a standing
      // condition ends it.
      if (deadline_ >= 0 && now() > deadline_) return endWith(0);
      if (mask_ & kSoundBits) lookAtSoundsSoon();
      return nullptr;
    }
    LogWrite(LOG_TRACE, u"Event occured!!(e:%d mask:%d)\n", bit, mask_);
    int32_t value = 0;
    switch (event.code) {
      case 16: case 18: case 20: case 21: case 22: case 23: case 24: case 25: case 26:
        value = event.code;
        break;
      case 17:
      case 44:
        // A payload that is not an AppEvent leaves the answer 0.
        if (const AppEvent* app = EventAs<AppEvent>(event.event.get())) value = ScanDecimal(app->text).value;
        break;
      case 30:
        if (const SelectedEvent* selected = EventAs<SelectedEvent>(event.event.get())) {
          value = ScanDecimal(selected->text).value;
        }
        break;
      case 40:
        value = keyValue(event);
        break;
      case 41:
        value = mouseValue(event);
        break;
      case 27:
        // A movie-done event for a movie other than the last one started is ignored, and the wait
        // goes on.
        if (parameterOf(event) != owner_.movieId()) {
          LogWrite(LOG_DEBUG, u"MOVIEDONE : ignored(%d,%d)\n", parameterOf(event), owner_.movieId());
          return nullptr;
        }
        value = 27;
        break;
      case 28:
        // Both faders report code 28 and their fade ids count apart: only
        // fader 1 itself having finished ends a fader-1 wait.
        if (parameterOf(event) != owner_.lastFade1Id() || faderWaitStatus1(nullptr)) {
          LogWrite(LOG_DEBUG, u"ignored(%d,%d)\n", parameterOf(event), owner_.lastFade1Id());
          return nullptr;
        }
        value = 28;
        break;
      case 42:
        // Unlike fader 1, fader 2 is matched by its fade id alone.
        if (parameterOf(event) != owner_.lastFade2Id()) {
          LogWrite(LOG_DEBUG, u"ignored(%d,%d)\n", parameterOf(event), owner_.lastFade2Id());
          return nullptr;
        }
        value = 42;
        break;
      default:
        break;
    }
    return endWith(value);
  }

 private:
  int32_t mask_;
  int64_t deadline_;  // negative: none
};

}  // namespace

std::unique_ptr<UFResult> UserfuncImpl::makeresult_tonext_ok(int32_t ms, std::unique_ptr<WaitFinalizer> finalizer) {
  // The deadline is fixed when the wait is made. A negative ms gives a past deadline, so the wait
  // ends on the first event it sees.
  return make_wait_ufresult(std::make_unique<ToNextOkChecker>(*this, deadlineAfter(ms), std::move(finalizer)));
}

std::unique_ptr<UFResult> UserfuncImpl::makeresult_forcewait(int32_t ms, std::unique_ptr<WaitFinalizer> finalizer) {
  return make_wait_ufresult(std::make_unique<ForceWaitChecker>(*this, deadlineAfter(ms), std::move(finalizer)));
}

std::unique_ptr<UFResult> UserfuncImpl::make_keywait_ufresult(int32_t icon, std::unique_ptr<WaitFinalizer> finalizer) {
  // The icon is shown when the wait is made, not when it is first checked, so it appears even
  // before any event arrives.
  showKeyWait(stateMgr(), icon);
  return make_wait_ufresult(std::make_unique<KeyWaitChecker>(*this, icon, std::move(finalizer)));
}

std::unique_ptr<UFResult> UserfuncImpl::make_autowait_ufresult(int32_t icon, int32_t ms,
                                                               std::unique_ptr<WaitFinalizer> finalizer) {
  // The offset of 2 marks auto waits. AutoWaitAfterChecker shows the same icon + 2 during its
  // pause.
  showKeyWait(stateMgr(), icon + 2);
  return make_wait_ufresult(std::make_unique<AutoWaitChecker>(*this, icon, ms, std::move(finalizer)));
}

std::unique_ptr<UFResult> UserfuncImpl::make_autowait_after_ufresult(int32_t icon, int32_t ms,
                                                                     std::unique_ptr<WaitFinalizer> finalizer) {
  showKeyWait(stateMgr(), icon + 2);
  // If the voice is busy when the wait is made, the deadline is -1. The wait then lasts until the
  // voice ends, plus the fixed 100 ms.
  const int64_t deadline = sfxState(UserfuncImpl::kVoiceChannel) == 0 ? deadlineAfter(ms) : -1;
  return make_wait_ufresult(
      std::make_unique<AutoWaitAfterChecker>(*this, icon, ms, deadline, std::move(finalizer)));
}

std::unique_ptr<UFResult> UserfuncImpl::make_key_or_textdone_wait_ufresult(int32_t icon,
                                                                           std::unique_ptr<WaitFinalizer> finalizer) {
  // No icon is shown here. One appears only when the checker turns into a key or auto wait.
  return make_wait_ufresult(std::make_unique<KeyOrTextDoneChecker>(*this, icon, std::move(finalizer)));
}

std::unique_ptr<UFResult> UserfuncImpl::make_waitforevent_ufresult(int32_t mask, int32_t deadlineLow,
                                                                   int32_t deadlineHigh,
                                                                   std::unique_ptr<WaitFinalizer> finalizer) {
  // The low half is taken unsigned, so only the high half decides the sign. Low -1 with high 0
  // gives 4294967295, while high -1 gives a negative deadline, which means none.
  const int64_t deadline = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(deadlineHigh)) << 32) |
                                                static_cast<uint32_t>(deadlineLow));
  return make_wait_ufresult(std::make_unique<WaitForEventChecker>(*this, mask, deadline, std::move(finalizer)));
}

std::unique_ptr<UFResult> UserfuncImpl::make_waitforevent_in_ufresult(int32_t mask, int32_t ms,
                                                                      std::unique_ptr<WaitFinalizer> finalizer) {
  // Split into halves so that it takes the same path as the two-argument form. The split and the
  // rejoin at the lines above give back the same 64-bit value.
  const uint64_t deadline = static_cast<uint64_t>(deadlineAfter(ms));
  return make_waitforevent_ufresult(mask, static_cast<int32_t>(deadline & 0xFFFFFFFFu),
                                    static_cast<int32_t>(deadline >> 32), std::move(finalizer));
}
