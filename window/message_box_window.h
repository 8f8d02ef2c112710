// The engine's own message box, for X11 and for a display where SDL cannot
// show one: a window of its own, drawn in software with the engine's glyph
// renderer (caption, text, the buttons of the box's type), answered with the
// pointer or keys. Installed in the platform at start-up. Main thread (the
// box thread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gdev/gdev.h"

// Where the box's parts lie in its window.
struct MessageBoxLayout {
  int32_t width = 0;
  int32_t height = 0;
  GDevRect titleBar;  // empty where a window manager shows the caption
  int32_t textX = 0;
  int32_t textY = 0;
  int32_t lineHeight = 0;
  // The text, broken to the box's width; cut with an ellipsis where more
  // lines would push the buttons off the screen.
  std::vector<std::u16string> lines;
  std::vector<GDevRect> buttons;      // left to right, as the type lists them
  int32_t textSize = 0;               // pixel size of every text in the box
};
// captionBar: the box draws its caption itself (no window manager frames
// it); maxHeight: the height the box may take at most (0: any).
MessageBoxLayout LayOutMessageBox(std::u16string_view text, std::u16string_view caption, unsigned type,
                                  bool captionBar = true, int32_t maxHeight = 0);
// The box as it shows: focus is the button Return takes, pressed the one
// the pointer holds down (-1: none).
RGBAImage DrawMessageBox(const MessageBoxLayout& layout, std::u16string_view caption, unsigned type, size_t focus,
                         int32_t pressed);

// What a key answers in a box of this type, given the focused button
// (Return takes it; it starts as the default button; Escape answers as the
// box closed, CloseMessageBoxButton): the button's result, or 0 when the key
// answers nothing. Left, Right and Tab move *focus.
int32_t MessageBoxKeyAnswer(unsigned type, uint32_t virtualKey, bool shift, size_t* focus);

// Shows the box and returns the button pressed. Keys follow BoxKeys (a key
// held down when the box opens answers nothing until it has been let go);
// closed without a choice it answers CloseMessageBoxButton. A reason (why SDL's box
// was not shown) is logged once, as a WARN, the first time one is given.
// Once the engine is to end (QuitRequested) it answers as closed at once.
int ShowOwnMessageBox(std::u16string_view text, std::u16string_view caption, unsigned type,
                      const std::string& reason);
