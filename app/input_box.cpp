// The input box's model and ShowInputBox. The drawn box lives with the main
// window and installs itself as the runner. Main thread.
#include "app/input_box.h"

#include <algorithm>

#include "core/log.h"

namespace {

// The runner ShowInputBox hands each box to; while it is null every box is cancelled at once and
// ShowInputBox returns false.
InputBoxRunner g_runner = nullptr;

// A high unit (D800–DBFF) followed by a low unit (DC00–DFFF) is one character, so cuts, steps and
// caret positions must never fall between them.
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The first `count` units of text, one less when that would split a pair.
std::u16string_view cutAt(std::u16string_view text, size_t count) {
  if (count >= text.size()) return text;
  // E.g. "a" plus one pair (3 units) cut at 2: unit 1 is high and unit 2 low, so count drops to 1
  // and only "a" is kept.
  if (count > 0 && isHighSurrogate(text[count - 1]) && isLowSurrogate(text[count])) --count;
  return text.substr(0, count);
}

}  // namespace

InputBoxModel::InputBoxModel(std::u16string_view caption, std::u16string_view prompt, std::u16string_view initial,
                             int32_t maxLength, Filter filter)
    : caption_(caption.empty() ? std::u16string(u"入力ボックス") : std::u16string(caption)),
      prompt_(prompt.empty() ? std::u16string(u"入力してください") : std::u16string(prompt)),
      maxLength_(maxLength < 1 ? kDefaultLimit : maxLength),
      filter_(filter) {
  // With anchor at 0 and caret at the end the whole initial text is selected, so the first typed
  // text replaces it.
  text_ = cutAt(initial, static_cast<size_t>(maxLength_));
  anchor_ = 0;
  caret_ = text_.size();
}

void InputBoxModel::eraseSelection() {
  const size_t start = selectionStart();
  text_.erase(start, selectionEnd() - start);
  anchor_ = caret_ = start;
}

void InputBoxModel::insert(std::u16string_view typed) {
  if (!isOpen()) return;
  if (!echo_.empty()) {
    // Only the first insert after completeComposition is compared; any insert, matching or not,
    // clears the echo.
    const bool echo = typed == echo_;
    echo_.clear();
    if (echo) return;
  }
  composition_.clear();
  compositionCursor_ = 0;
  note_.clear();
  // Declared outside the if so that `typed`, reassigned to view filtered.kept, stays valid until
  // the text is inserted.
  Filtered filtered;  // outlives `typed` pointing into it
  if (filter_) {
    filtered = filter_(typed);
    if (!filtered.refused.empty()) {
      note_ = u"使えない文字: " + filtered.refused;
      LogWrite(LOG_DEBUG, u"入力ボックス : 使えない文字を除きました(%s)\n", filtered.refused);
    }
    if (filtered.kept.empty()) return;
    typed = filtered.kept;
  }
  eraseSelection();
  // The selection is erased first so replaced characters free room. E.g. limit 10 and 7 units
  // left: room 3, and typing "abcd" keeps "abc".
  const size_t room = static_cast<size_t>(maxLength_) - std::min(text_.size(), static_cast<size_t>(maxLength_));
  const std::u16string_view kept = cutAt(typed, room);
  text_.insert(caret_, kept);
  caret_ += kept.size();
  anchor_ = caret_;
}

void InputBoxModel::setComposition(std::u16string_view composing, size_t cursor) {
  if (!isOpen()) return;
  if (!composing.empty()) {
    note_.clear();
    echo_.clear();
  }
  // The selection goes only when a composition starts; later updates of the same composition must
  // not erase more text.
  if (composition_.empty() && !composing.empty()) eraseSelection();
  composition_ = composing;
  compositionCursor_ = std::min(cursor, composition_.size());
}

size_t InputBoxModel::stepBack(size_t index) const {
  if (index == 0) return 0;
  --index;
  // E.g. "a" plus a pair with index 3: index becomes 2, a low unit after a high one, so it steps
  // to 1.
  if (index > 0 && isLowSurrogate(text_[index]) && isHighSurrogate(text_[index - 1])) --index;
  return index;
}

size_t InputBoxModel::stepForward(size_t index) const {
  if (index >= text_.size()) return text_.size();
  ++index;
  if (index < text_.size() && isLowSurrogate(text_[index]) && isHighSurrogate(text_[index - 1])) ++index;
  return index;
}

void InputBoxModel::eraseBackward() {
  if (!isOpen()) return;
  note_.clear();
  // With nothing selected the anchor moves one character back, so eraseSelection removes just that
  // character; at index 0 nothing is erased.
  if (anchor_ == caret_) anchor_ = stepBack(caret_);
  eraseSelection();
}

void InputBoxModel::eraseForward() {
  if (!isOpen()) return;
  note_.clear();
  if (anchor_ == caret_) anchor_ = stepForward(caret_);
  eraseSelection();
}

void InputBoxModel::moveTo(size_t index, bool extend) {
  caret_ = std::min(index, text_.size());
  // An index landing inside a pair moves back to the pair's start.
  if (caret_ > 0 && caret_ < text_.size() && isLowSurrogate(text_[caret_]) && isHighSurrogate(text_[caret_ - 1])) {
    --caret_;
  }
  if (!extend) anchor_ = caret_;
}

void InputBoxModel::moveLeft(bool extend) {
  // Without extend, a selection collapses to its start.
  if (!extend && anchor_ != caret_) return moveTo(selectionStart(), false);
  moveTo(stepBack(caret_), extend);
}

void InputBoxModel::moveRight(bool extend) {
  if (!extend && anchor_ != caret_) return moveTo(selectionEnd(), false);
  moveTo(stepForward(caret_), extend);
}

void InputBoxModel::moveHome(bool extend) { moveTo(0, extend); }
void InputBoxModel::moveEnd(bool extend) { moveTo(text_.size(), extend); }

void InputBoxModel::selectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

void InputBoxModel::commitComposition() {
  // A copy is passed because insert clears composition_, which a view would still point into.
  if (!composition_.empty()) insert(std::u16string(composition_));
}

void InputBoxModel::completeComposition() {
  if (composition_.empty()) return;
  const std::u16string composed = composition_;
  insert(composed);
  // Set after insert, whose first step would otherwise clear it.
  echo_ = composed;
}

void InputBoxModel::confirm() {
  if (!isOpen()) return;
  commitComposition();
  result_ = cutAt(text_, static_cast<size_t>(maxLength_));
  code_ = kConfirmed;
}

void InputBoxModel::cancel() {
  if (!isOpen()) return;
  composition_.clear();
  compositionCursor_ = 0;
  result_.clear();
  code_ = kCancelled;
}

InputBoxRunner SetInputBoxRunner(InputBoxRunner runner) {
  InputBoxRunner previous = g_runner;
  g_runner = runner;
  return previous;
}

bool ShowInputBox(std::u16string_view caption, std::u16string_view prompt, std::u16string_view initial,
                  int32_t maxLength, std::u16string* text, InputBoxModel::Filter filter) {
  InputBoxModel box(caption, prompt, initial, maxLength, filter);
  if (g_runner) g_runner(&box);
  // A runner that returns with the box still open, or no runner at all, counts as a cancel.
  if (box.isOpen()) box.cancel();
  if (box.code() == InputBoxModel::kConfirmed) {
    *text = box.result();
    return true;
  }
  *text = std::u16string(initial);
  return false;
}
