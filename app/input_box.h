// The text-input box: its model (caption, prompt, the edited text with its
// selection, an input method's composition, the limit, which characters it
// takes and how it closed), and ShowInputBox, which runs a
// model through the box the window installed. The model needs no window, so
// it is what the tests drive. Main thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

class InputBoxModel {
 public:
  // How the box closed: still open, cancelled, confirmed.
  enum Code : int32_t { kOpen = 0, kCancelled = 1, kConfirmed = 2 };
  // The longest text the box takes when the caller gives no usable limit.
  static constexpr int32_t kDefaultLimit = 32767;
  // What the box takes of a typed or committed text (kept, possibly changed)
  // and the characters it refused, each named once.
  struct Filtered {
    std::u16string kept;
    std::u16string refused;
  };
  // The box's filter; null takes anything as it is.
  using Filter = Filtered (*)(std::u16string_view typed);

  // The text starts as the first maxLength characters of initial, selected
  // whole. maxLength < 1 stands for kDefaultLimit. An empty caption or
  // prompt keeps the box's own ("入力ボックス", "入力してください").
  InputBoxModel(std::u16string_view caption, std::u16string_view prompt, std::u16string_view initial,
                int32_t maxLength, Filter filter = nullptr);

  const std::u16string& caption() const { return caption_; }
  const std::u16string& prompt() const { return prompt_; }
  const std::u16string& text() const { return text_; }
  int32_t maxLength() const { return maxLength_; }
  // The selection is [selectionStart, selectionEnd) in UTF-16 units; the
  // caret sits at one of its ends (both equal when nothing is selected).
  size_t selectionStart() const { return std::min(anchor_, caret_); }
  size_t selectionEnd() const { return std::max(anchor_, caret_); }
  size_t caret() const { return caret_; }

  // Typed text replaces the selection; what would pass the limit is dropped
  // (never half a surrogate pair). Only what the filter keeps goes in; the
  // characters it refuses are named in the note (and a DEBUG line), and
  // where it keeps nothing the field stays as it was.
  void insert(std::u16string_view typed);
  // The line shown under the field after a refusal, naming the refused
  // characters; empty otherwise. The next edit (text typed or committed, a
  // composition, an erase) takes it away.
  const std::u16string& note() const { return note_; }
  // An input method's composition, shown at the caret and not yet part of
  // the text (the limit counts the text only); cursor: its own caret inside
  // it. A composition that starts replaces the selection; an empty one ends
  // it. Committed text (insert) ends it too.
  void setComposition(std::u16string_view composing, size_t cursor);
  const std::u16string& composition() const { return composition_; }
  // An open composition goes into the text at the caret, as if committed.
  void commitComposition();
  // The same for a click in the field, before the caret moves; the input
  // method is then reset, and one that commits what it held on a reset
  // sends the text again: the next insert of exactly that text, before any
  // other text or composition, is dropped.
  void completeComposition();
  size_t compositionCursor() const { return compositionCursor_; }
  // Backspace and Delete: the selection, else one character before or after
  // the caret.
  void eraseBackward();
  void eraseForward();
  // Caret moves; extend keeps the other end of the selection.
  void moveLeft(bool extend);
  void moveRight(bool extend);
  void moveHome(bool extend);
  void moveEnd(bool extend);
  void selectAll();
  // Places the caret at a character index (clamped), e.g. from a click.
  void moveTo(size_t index, bool extend);

  // OK: a composition still open is inserted first (as committed), then the
  // result is the text, at most maxLength characters. Cancel: the
  // composition is dropped and the result cleared. Either closes the box;
  // later calls change nothing.
  void confirm();
  void cancel();
  Code code() const { return code_; }
  bool isOpen() const { return code_ == kOpen; }
  const std::u16string& result() const { return result_; }

 private:
  void eraseSelection();
  // One character step from index, keeping surrogate pairs whole.
  size_t stepBack(size_t index) const;
  size_t stepForward(size_t index) const;

  std::u16string caption_;
  std::u16string prompt_;
  std::u16string text_;
  std::u16string result_;
  std::u16string composition_;
  size_t compositionCursor_ = 0;
  int32_t maxLength_;
  Filter filter_;
  std::u16string note_;
  std::u16string echo_;  // a completed composition the input method may send again
  size_t anchor_ = 0;
  size_t caret_ = 0;
  Code code_ = kOpen;
};

// Runs a box until it closes (drawn in the game window, modal). A runner
// that cannot show the box cancels it.
using InputBoxRunner = void (*)(InputBoxModel* box);
// Installs the runner (null removes it); returns the previous one.
InputBoxRunner SetInputBoxRunner(InputBoxRunner runner);

// Shows the box, taking only what filter keeps (null: anything). Confirmed:
// true and *text the entered text. Otherwise (also without a runner): false
// and *text the initial text as given, not cut.
bool ShowInputBox(std::u16string_view caption, std::u16string_view prompt, std::u16string_view initial,
                  int32_t maxLength, std::u16string* text, InputBoxModel::Filter filter = nullptr);
