// The engine's own message box: its layout, its drawing into a pixel image
// and the modal loop over the box's window. Events of the main window that
// only say how it is shown (exposure, focus, size) and the news from other
// threads (a movie's end) go on to it meanwhile; its input is dropped. Main
// thread. What the focus moving to the box or away from it does to the
// game is decided in frame_step.cpp (boxFocusChanged, settleFocus).
#include "window/message_box_window.h"

#include <algorithm>
#include <memory>

#include "core/log.h"
#include "gdev/glyph_renderer.h"
#include "gdev/rgba_image.h"
#include "platform/message_box.h"
#include "platform/pixel_window.h"
#include "platform/utf8.h"
#include "platform/window.h"
#include "platform/x11_display.h"
#include "window/box_keys.h"
#include "window/main_window.h"
#include "window/main_window_state.h"

namespace {

constexpr uint32_t kVkTab = 9, kVkReturn = 13, kVkEscape = 27, kVkLeft = 37, kVkRight = 39;
constexpr int32_t kTextSize = 16;
constexpr int32_t kPadding = 16;
constexpr int32_t kTitleHeight = 24;
constexpr int32_t kMaxTextWidth = 560;
constexpr int32_t kMinWidth = 240;
constexpr int32_t kButtonHeight = 26;
constexpr int32_t kButtonGap = 10;

int32_t cellsOf(std::u16string_view text) {
  int32_t cells = 0;
  for (char16_t c : text) {
    // The second unit of a surrogate pair takes no cell of its own.
    if (c >= 0xDC00 && c <= 0xDFFF) continue;
    cells += CellsOf(c);
  }
  return cells;
}

int32_t widthOf(std::u16string_view text) { return cellsOf(text) * kTextSize / 2; }

// One line of the text (no newline in it) broken where it would pass the
// widest line: at the last space that fits, the space not drawn at either
// side of the break; inside a word only where the word is longer than a
// line (and in text without spaces, Japanese, wherever the line is full).
void breakLine(std::u16string_view text, int32_t maxCells, std::vector<std::u16string>* lines) {
  for (;;) {
    // How much of the text fits: `fit` units, never half a surrogate pair.
    size_t fit = 0;
    int32_t cells = 0;
    while (fit < text.size()) {
      const char16_t c = text[fit];
      const int32_t width = c >= 0xDC00 && c <= 0xDFFF ? 0 : CellsOf(c);
      if (cells + width > maxCells && fit > 0) break;
      cells += width;
      ++fit;
    }
    while (fit < text.size() && fit > 0 && text[fit] >= 0xDC00 && text[fit] <= 0xDFFF) --fit;
    if (fit >= text.size()) {
      lines->emplace_back(text);
      return;
    }
    size_t end = fit;
    size_t next = fit;
    if (text[fit] != u' ') {
      const size_t space = text.substr(0, fit).rfind(u' ');
      if (space != std::u16string_view::npos && space > 0) end = next = space;
    }
    while (end > 0 && text[end - 1] == u' ') --end;
    while (next < text.size() && text[next] == u' ') ++next;
    // A line of spaces alone breaks where it is full.
    if (end == 0) end = next = fit;
    lines->emplace_back(text.substr(0, end));
    text.remove_prefix(next);
    if (text.empty()) return;
  }
}

// The text's lines, each broken where it would pass the widest line.
std::vector<std::u16string> breakLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.remove_suffix(1);
  const int32_t maxCells = kMaxTextWidth * 2 / kTextSize;
  std::u16string line;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\n') {
      if (text[i] != u'\r') line.push_back(text[i]);
      continue;
    }
    breakLine(line, maxCells, &lines);
    line.clear();
  }
  return lines;
}

int32_t buttonWidth(const char* label) {
  return std::max(88, widthOf(platform::FromUtf8(label)) + 24);
}

void fill(RGBAImage& image, const GDevRect& r, uint32_t rgb) {
  const int32_t x0 = std::max(r.x0, 0), y0 = std::max(r.y0, 0);
  const int32_t x1 = std::min(r.x1, image.width), y1 = std::min(r.y1, image.height);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      uint8_t* p = image.pixel(x, y);
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
      p[3] = 0xFF;
    }
  }
}

// The box's own renderer: the default face, made at the first box.
FontRenderer* boxFont() {
  static std::unique_ptr<FontRenderer> renderer = [] {
    std::unique_ptr<FontRenderer> made;
    MakeSystemFontFactory()->create(GDICreateParams(), &made);
    return made;
  }();
  return renderer.get();
}

// Draws the text with its top left at (x, y), blended by its coverage.
void drawText(RGBAImage& image, std::u16string_view text, int32_t x, int32_t y, uint32_t rgb) {
  FontRenderer* font = boxFont();
  if (!font || text.empty()) return;
  RGBAImageRef glyphs;
  TextRenderParams params;
  params.size = kTextSize;
  params.color = static_cast<int32_t>(rgb);
  font->render(glyphs, params, text, 0);
  if (!glyphs) return;
  const RGBAImage& g = *glyphs.get();
  for (int32_t gy = 0; gy < g.height; ++gy) {
    const int32_t ty = y + gy;
    if (ty < 0 || ty >= image.height) continue;
    for (int32_t gx = 0; gx < g.width; ++gx) {
      const int32_t tx = x + gx;
      if (tx < 0 || tx >= image.width) continue;
      const uint8_t* s = g.pixel(gx, gy);
      uint8_t* d = image.pixel(tx, ty);
      const uint32_t a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a)) / 255);
    }
  }
}

// The line with an ellipsis at its end, cut so that both fit the widest
// line.
std::u16string withEllipsis(std::u16string line) {
  const int32_t maxCells = kMaxTextWidth * 2 / kTextSize;
  while (!line.empty() && cellsOf(line) + CellsOf(u'…') > maxCells) {
    line.pop_back();
    if (!line.empty() && line.back() >= 0xD800 && line.back() <= 0xDBFF) line.pop_back();
  }
  return line + u'…';
}

int32_t buttonAt(const MessageBoxLayout& layout, int32_t x, int32_t y) {
  for (size_t i = 0; i < layout.buttons.size(); ++i) {
    const GDevRect& r = layout.buttons[i];
    if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

RGBAImage DrawMessageBox(const MessageBoxLayout& layout, std::u16string_view caption, unsigned type, size_t focus,
                         int32_t pressed) {
  RGBAImage image(0, layout.width, layout.height);
  fill(image, GDevRect{0, 0, layout.width, layout.height}, 0x4D4D4D);
  fill(image, GDevRect{1, 1, layout.width - 1, layout.height - 1}, 0xF0F0F0);
  if (layout.titleBar.y1 > layout.titleBar.y0) {
    fill(image, layout.titleBar, 0x2952A0);
    drawText(image, caption, layout.titleBar.x0 + 6, layout.titleBar.y0 + (kTitleHeight - kTextSize) / 2, 0xFFFFFF);
  }
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    drawText(image, layout.lines[i], layout.textX, layout.textY + static_cast<int32_t>(i) * layout.lineHeight,
             0x000000);
  }
  const std::vector<platform::MessageBoxButton> buttons = platform::MessageBoxButtons(type);
  for (size_t i = 0; i < buttons.size() && i < layout.buttons.size(); ++i) {
    const GDevRect& r = layout.buttons[i];
    // The focused button (Return's) has a dark frame two pixels wide.
    const int32_t frame = i == focus ? 2 : 1;
    fill(image, r, i == focus ? 0x1A1A1A : 0x737373);
    fill(image, GDevRect{r.x0 + frame, r.y0 + frame, r.x1 - frame, r.y1 - frame},
         static_cast<int32_t>(i) == pressed ? 0xB8B8B8 : 0xDCDCDC);
    const std::u16string label = platform::FromUtf8(buttons[i].label);
    drawText(image, label, r.x0 + (r.x1 - r.x0 - widthOf(label)) / 2, r.y0 + (kButtonHeight - kTextSize) / 2,
             0x000000);
  }
  return image;
}

MessageBoxLayout LayOutMessageBox(std::u16string_view text, std::u16string_view caption, unsigned type,
                                  bool captionBar, int32_t maxHeight) {
  MessageBoxLayout l;
  l.textSize = kTextSize;
  l.lineHeight = kTextSize + 4;
  l.lines = breakLines(text);
  const int32_t titleHeight = captionBar ? kTitleHeight : 0;
  if (maxHeight > 0) {
    // Below the text: the space above the buttons, the buttons and the
    // margin under them.
    const int32_t around = titleHeight + kPadding + kPadding + kButtonHeight + kPadding;
    const size_t fits = static_cast<size_t>(std::max(1, (maxHeight - around) / l.lineHeight));
    if (l.lines.size() > fits) {
      l.lines.resize(fits);
      l.lines.back() = withEllipsis(std::move(l.lines.back()));
    }
  }
  const std::vector<platform::MessageBoxButton> buttons = platform::MessageBoxButtons(type);
  int32_t buttonsWidth = 0;
  for (const platform::MessageBoxButton& b : buttons) buttonsWidth += buttonWidth(b.label) + kButtonGap;
  buttonsWidth -= kButtonGap;
  int32_t contentWidth = std::max(buttonsWidth, captionBar ? widthOf(caption) + 12 - 2 * kPadding : 0);
  for (const std::u16string& line : l.lines) contentWidth = std::max(contentWidth, widthOf(line));
  l.width = std::max(kMinWidth, std::min(contentWidth, kMaxTextWidth) + 2 * kPadding);
  l.titleBar = {0, 0, l.width, titleHeight};
  l.textX = kPadding;
  l.textY = titleHeight + kPadding;
  const int32_t buttonsY = l.textY + static_cast<int32_t>(l.lines.size()) * l.lineHeight + kPadding;
  l.height = buttonsY + kButtonHeight + kPadding;
  int32_t x = (l.width - buttonsWidth) / 2;
  for (const platform::MessageBoxButton& b : buttons) {
    const int32_t w = buttonWidth(b.label);
    l.buttons.push_back(GDevRect{x, buttonsY, x + w, buttonsY + kButtonHeight});
    x += w + kButtonGap;
  }
  return l;
}

int32_t MessageBoxKeyAnswer(unsigned type, uint32_t virtualKey, bool shift, size_t* focus) {
  const std::vector<platform::MessageBoxButton> buttons = platform::MessageBoxButtons(type);
  const size_t count = buttons.size();
  switch (virtualKey) {
    case kVkReturn:
      return buttons[std::min(*focus, count - 1)].id;
    case kVkEscape:
      return platform::CloseMessageBoxButton(type);
    case kVkLeft:
      *focus = (*focus + count - 1) % count;
      return 0;
    case kVkRight:
      *focus = (*focus + 1) % count;
      return 0;
    case kVkTab:
      *focus = shift ? (*focus + count - 1) % count : (*focus + 1) % count;
      return 0;
    default:
      return 0;
  }
}

namespace {

// Where the X focus is, seen from the box and its game (none: a box
// without one).
platform::XFocus focusSeenFrom(SDL_Window* box, SDL_Window* owner) {
  SDL_Window* const ours[] = {box, owner};
  return platform::GetXFocusAmong(ours, owner ? 2 : 1);
}

}  // namespace

int ShowOwnMessageBox(std::u16string_view text, std::u16string_view caption, unsigned type,
                      const std::string& reason) {
  // Once the engine is to end, no box opens.
  if (QuitRequested()) return platform::CloseMessageBoxButton(type);
  static bool warned = false;
  if (!warned && !reason.empty()) {
    warned = true;
    LogWrite(LOG_WARN, u"SDLのメッセージボックスを表示できません(%s)。エンジンのボックスで表示します\n",
             platform::FromUtf8(reason));
  }
  // The box is the main window's own, as an owned modal box: a window
  // manager keeps it above its game.
  SDL_Window* owner = MainWindowExists() ? GetMainWindowHandle() : nullptr;
  const platform::PixelDesktop desktop = platform::QueryPixelDesktop(owner);
  const MessageBoxLayout layout = LayOutMessageBox(text, caption, type, !desktop.windowManager, desktop.maxHeight);
  if (owner) main_window_local::showBeforeBox();
  std::string error;
  std::unique_ptr<platform::PixelWindow> window =
      platform::PixelWindow::create(caption, layout.width, layout.height, owner, &error);
  if (!window) {
    LogWrite(LOG_WARN, u"メッセージボックスのウィンドウを作れません(%s)\n", platform::FromUtf8(error));
    return platform::CloseMessageBoxButton(type);
  }
  if (owner) main_window_local::ownBoxOpened(window->handle());
  const std::vector<platform::MessageBoxButton> buttons = platform::MessageBoxButtons(type);
  // Keys already down answer nothing until they have been let go. They come
  // from the display server: SDL forgets them when the focus moves here, and
  // their next repeat would come as a fresh press.
  BoxKeys keys(window->heldKeys());
  size_t focus = platform::DefaultMessageBoxButtonIndex(type);
  int32_t pressed = -1;
  int answer = 0;
  bool redraw = true;
  // The box asks for the focus once it is viewable, unless by then it has
  // it (the window manager gave it) or another program has taken it from
  // the game since the box opened: the player has switched away, and a
  // request that lands after that would pull the player back.
  using XFocus = platform::XFocus;
  const bool gameHadFocus = focusSeenFrom(window->handle(), owner) != XFocus::kElsewhere;
  bool focusAsked = false;
  using K = platform::WindowEvent;
  while (answer == 0) {
    if (!focusAsked && platform::IsXWindowViewable(window->handle())) {
      focusAsked = focusSeenFrom(window->handle(), nullptr) == XFocus::kAmong ||
                   (gameHadFocus && focusSeenFrom(window->handle(), owner) == XFocus::kElsewhere) ||
                   window->raiseAndFocus();
    }
    if (redraw) {
      const RGBAImage image = DrawMessageBox(layout, caption, type, focus, pressed);
      window->show(image.pixels.data(), image.width, image.height);
      redraw = false;
    }
    platform::WindowEvent e;
    if (!platform::WaitWindowEvent(100, &e)) {
      // Quiet: where the focus has gone, if it left.
      if (owner) main_window_local::settleFocus();
      continue;
    }
    if (e.kind == K::kQuitRequest) {
      SetQuitFlag();
      answer = platform::CloseMessageBoxButton(type);
      break;
    }
    if (e.kind == K::kKeyReleased) {
      keys.released(e.virtualKey);
      continue;
    }
    if (e.windowId != window->id()) {
      if (!owner) continue;
      main_window_local::passWindowStateEvent(e);
      // A player who reaches for the game meets the box: it comes back on
      // top with the focus, and the game does nothing. A focus gain read
      // after the focus has gone on to another program (it passed through
      // the game on its way) is let go.
      if (e.windowId == platform::WindowId(owner) &&
          (e.kind == K::kMouseDown || e.kind == K::kKeyDown ||
           (e.kind == K::kFocusGained && focusSeenFrom(window->handle(), owner) != XFocus::kElsewhere))) {
        focusAsked = window->raiseAndFocus();
      }
      continue;
    }
    switch (e.kind) {
      case K::kExposed:
      case K::kResized:
        redraw = true;
        break;
      case K::kFocusGained:
        redraw = true;
        if (owner) main_window_local::boxFocusChanged(true);
        break;
      case K::kFocusLost:
        if (owner) main_window_local::boxFocusChanged(false);
        break;
      case K::kCloseRequest:
        answer = platform::CloseMessageBoxButton(type);
        break;
      case K::kKeyDown: {
        if (!keys.acts(e.virtualKey, e.repeat)) break;
        // Alt+Enter is the screen switch's key, no answer (nor a switch,
        // while the box has the focus).
        if (e.virtualKey == kVkReturn && (e.modifiers & K::kAlt)) break;
        const size_t was = focus;
        answer = MessageBoxKeyAnswer(type, e.virtualKey, (e.modifiers & K::kShift) != 0, &focus);
        redraw = focus != was;
        break;
      }
      // Where the display server's releases do not come (not X11). Not the
      // main window's key-ups: SDL sends those for the keys it forgets as
      // the focus moves here, and they are still down.
      case K::kKeyUp:
        keys.released(e.virtualKey);
        break;
      case K::kMouseDown:
        if (e.button == K::kLeft) {
          pressed = buttonAt(layout, e.x, e.y);
          redraw = true;
        }
        break;
      case K::kMouseUp:
        if (e.button == K::kLeft && pressed >= 0) {
          if (buttonAt(layout, e.x, e.y) == pressed) answer = buttons[static_cast<size_t>(pressed)].id;
          pressed = -1;
          redraw = true;
        }
        break;
      default:
        break;
    }
  }
  if (owner) main_window_local::ownBoxClosed(window->handle());
  return answer;
}
