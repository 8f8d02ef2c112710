// XG_Select: laying out a choice list from its configuration, following the
// keyboard and the pointer, and reporting the decision. Main thread.
#include "scene/xg_select.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>

#include "app/event.h"
#include "app/event_queue.h"
#include "app/input_target.h"
#include "core/saturate.h"
#include "gdev/gdev_factory.h"
#include "scene/app_event_table.h"
#include "scene/gui_text_line.h"

namespace {

using Field = Config::SelectWindow::Field;

// Process-wide hook set through setPointerWarp. When it is set, each keyboard-driven selection
// moves the pointer onto the newly highlighted item; when it is null, the pointer is left alone.
XG_Select::PointerWarp g_pointerWarp = nullptr;

// Clamps a configured component into 0..255 so that shifting it into a packed colour cannot spill
// into the neighbouring byte; e.g. -5 gives 0 and 300 gives 255.
uint32_t Channel(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

// Four 0..255 fields from `first` on as colour components 0..1.
void ColorFrom(const Config::SelectWindow& config, size_t first, float out[4]) {
  // Out-of-range fields are clamped first, so 300 gives 1.0 and -1 gives 0.0.
  for (size_t i = 0; i < 4; ++i) out[i] = static_cast<float>(Channel(config[first + i])) / 255.0f;
}

// Copies the four raw fields unclamped; clamping happens later, in renderText, when they are
// packed.
std::array<int32_t, 4> QuadFrom(const Config::SelectWindow& config, size_t first) {
  return {config[first], config[first + 1], config[first + 2], config[first + 3]};
}

}  // namespace

// --- XG_Select::Item ---

XG_Select::Item::Item(XG_Select* owner, std::u16string identifier)
    : owner_(owner), identifier_(std::move(identifier)), line_(new GUITextLine) {
  // Making the text line a child is what lets onChildRemoved learn of its removal. After that,
  // line_ is null and renderText does nothing.
  addChild(line_);
}

void XG_Select::Item::onChildRemoved(GUIComponent* child) {
  if (child == line_) line_ = nullptr;
}

void XG_Select::Item::draw() {
  GDev* device = GDevFactory::device;
  if (!device) return;
  // The cursor band is filled first, and any picture is drawn over it. Without a device, nothing
  // is drawn.
  if (highlighted_) device->fillRect(GDevRect{0, 0, width(), height()}, owner_->cursorColor(), GDEV_BLEND_NORMAL, 0);
  if (picture_) {
    DrawTextureRectI(GDevRect{0, 0, width(), height()}, GDevUV{0.0f, 0.0f, 1.0f, 1.0f}, picture_.get(),
                     GDEV_BLEND_NORMAL, 0, 0);
  }
}

// Hovering only ever selects, and it passes byPointer so the pointer is not warped onto the item
// it is already over. Leaving changes nothing, so the last item entered stays highlighted.
void XG_Select::Item::onHover(const MouseEvent&, bool entered) {
  if (entered) owner_->selectById(identifier_, true);
}

bool XG_Select::Item::onMouseButton(const MouseEvent& event, bool pressed) {
  // Other buttons return false and are left to other handlers. A press highlights the item and
  // captures the pointer; the release decides on this item even when the pointer has moved
  // elsewhere.
  if (event.button != MouseEvent::kLeft) return false;
  if (pressed) {
    owner_->selectById(identifier_, true);
    SetMouseCapture(this);
    return true;
  }
  // The holder of the capture sees the release wherever the pointer is, so
  // the item pressed is the item taken.
  if (GetMouseCapture() == this) SetMouseCapture(nullptr);
  // Selecting again before deciding puts this item back as current_ in case the selection moved
  // while the button was held.
  owner_->selectById(identifier_, true);
  owner_->decide(false);
  return true;
}

void XG_Select::Item::setText(std::u16string_view text, int32_t size) {
  text_ = text;
  size_ = size;
  // Each setter re-renders at once, using whatever text and colours are stored at that moment.
  renderText();
}

void XG_Select::Item::setColors(const std::array<int32_t, 4>& text, const std::array<int32_t, 4>& edge) {
  textColor_ = text;
  edgeColor_ = edge;
  renderText();
}

void XG_Select::Item::setHighlighted(bool on) {
  // Repaints only on a real change, so selecting the already highlighted item costs nothing.
  if (highlighted_ == on) return;
  highlighted_ = on;
  markOwnPaint();
}

void XG_Select::Item::renderText() {
  if (!line_) return;
  TextRenderParams& params = line_->textParams();
  params.size = size_;
  // The text colour's own alpha is ignored and full opacity is forced; e.g. (255, 128, 0, any)
  // packs to 0xFFFF8000.
  params.color = static_cast<int32_t>(0xFF000000u | Channel(textColor_[0]) << 16 | Channel(textColor_[1]) << 8 |
                                      Channel(textColor_[2]));
  // The edge keeps its configured alpha. An alpha of 0 means no margin, and false is what
  // setString receives.
  const uint32_t edgeAlpha = Channel(edgeColor_[3]);
  params.edge = static_cast<int32_t>(edgeAlpha << 24 | Channel(edgeColor_[0]) << 16 | Channel(edgeColor_[1]) << 8 |
                                     Channel(edgeColor_[2]));
  // An outline needs a border of one pixel around the glyphs to lie in.
  params.margin = edgeAlpha != 0 ? 1 : 0;
  line_->setString(text_, edgeAlpha != 0);
}

// --- XG_Select ---

XG_Select::PointerWarp XG_Select::setPointerWarp(PointerWarp warp) {
  // Returns the hook being replaced so that a caller can put it back afterwards.
  const PointerWarp previous = g_pointerWarp;
  g_pointerWarp = warp;
  return previous;
}

XG_Select::XG_Select(int32_t which, int32_t width, int32_t height) : which_(which) {
  // These bounds only size the component at the origin. The window that is drawn and hit comes
  // from box_, which buildItems sets.
  setBounds(0, 0, width, height);
  setVisible(false);
}

XG_Select::~XG_Select() { clearItems(); }

bool XG_Select::paintExtent(ScreenArea* area) {
  *area = ScreenArea{box_.x, box_.y, SaturateToInt32(int64_t{box_.x} + box_.width),
                     SaturateToInt32(int64_t{box_.y} + box_.height)};
  return true;
}

void XG_Select::draw() {
  GDev* device = GDevFactory::device;
  if (!device) return;
  const GDevRect rect{box_.x, box_.y, SaturateToInt32(int64_t{box_.x} + box_.width), SaturateToInt32(int64_t{box_.y} + box_.height)};
  device->fillRect(rect, windowColor_, GDEV_BLEND_NORMAL, 0);
}

void XG_Select::onKey(const KeyEvent& event, bool pressed) {
  const uint32_t key = event.virtualKey;
  // Moving acts on the press and deciding acts on the release. Left, up and numpad 4/8 step back;
  // right, down and numpad 2/6 step forward; Return or numpad 5 confirms and Escape cancels.
  if (pressed) {
    if (key == VirtualKey::kLeft || key == VirtualKey::kUp || key == VirtualKey::kNumpad4 || key == VirtualKey::kNumpad8) {
      moveSelection(false);
    } else if (key == VirtualKey::kRight || key == VirtualKey::kDown || key == VirtualKey::kNumpad2 || key == VirtualKey::kNumpad6) {
      moveSelection(true);
    }
    return;
  }
  if (key == VirtualKey::kReturn || key == VirtualKey::kNumpad5) {
    decide(false);
  } else if (key == VirtualKey::kEscape) {
    decide(true);
  }
}

void XG_Select::buildItems(const Config::SelectWindow& config, const std::vector<Choice>& choices,
                           bool cancelAllowed) {
  // Rebuilding starts from nothing: old items are deleted and the selection cleared before the new
  // box and items are laid out.
  clearItems();
  cancelAllowed_ = cancelAllowed;
  markOwnPaint();

  const int64_t n = static_cast<int64_t>(choices.size());
  const int32_t itemHeight = config[Field::kItemHeight];
  const int32_t gap = config[Field::kItemHeightGap];
  box_.x = config[Field::kWindowX];
  box_.y = config[Field::kWindowY];
  box_.width = config[Field::kWindowWidth];
  // Height is one item height plus gap per choice, plus the base, less one; e.g. 3 choices, height
  // 20, gap 4, base 10: 60 + 12 + 10 - 1 = 81.
  box_.height = SaturateToInt32(n * itemHeight + n * gap + config[Field::kWindowHeightBase] - 1);
  ColorFrom(config, Field::kWindowColorR, windowColor_);
  ColorFrom(config, Field::kCursorColorR, cursorColor_);

  // An item width below 1 (the configuration's default) would give items
  // no pointer can hit: such items span the window less the left offset on
  // both sides.
  int32_t itemWidth = config[Field::kItemWidth];
  // E.g. window width 200 with offset 10 gives 180; width 10 with offset 10 gives -10, which is
  // raised to 1.
  if (itemWidth < 1) {
    itemWidth = std::max(1, SaturateToInt32(int64_t{box_.width} - 2 * int64_t{config[Field::kItemOffsetX]}));
  }
  const int32_t itemX = SaturateToInt32(int64_t{box_.x} + config[Field::kItemOffsetX]);
  const int64_t top = int64_t{box_.y} + config[Field::kItemOffsetY];
  const std::array<int32_t, 4> textColor = QuadFrom(config, Field::kItemTextColorR);
  const std::array<int32_t, 4> edgeColor = QuadFrom(config, Field::kItemTextEdgeColorR);

  items_.reserve(choices.size());
  for (size_t i = 0; i < choices.size(); ++i) {
    auto* item = new Item(this, choices[i].identifier);
    // The text size is one less than the item height.
    item->setText(choices[i].text, itemHeight - 1);
    // Items stack from the top offset in steps of height plus gap; e.g. y 100, offset 5, height
    // 20, gap 4: item 2 sits at 105 + 48 = 153.
    item->setBounds(itemX, SaturateToInt32(top + static_cast<int64_t>(i) * (int64_t{itemHeight} + gap)), itemWidth,
                    itemHeight);
    item->setColors(textColor, edgeColor);
    items_.push_back(item);
    addChild(item);
  }
  markOwnPaint();
}

void XG_Select::clearItems() {
  // Each deletion reports back through onChildRemoved; the list is let go
  // of first so that walk stays out of it.
  std::vector<Item*> items;
  items.swap(items_);
  // current_ is cleared before any deletion so it never points at a deleted item.
  current_ = nullptr;
  for (Item* item : items) delete item;
}

void XG_Select::selectIndex(int32_t index, bool byPointer) {
  // last is -1 for an empty list, so any index then clears the selection.
  const int32_t last = static_cast<int32_t>(std::min<size_t>(items_.size(), std::numeric_limits<int32_t>::max())) - 1;
  // Out-of-range indices are clamped, not rejected. A negative index clears the selection, and one
  // past the end takes the last item; e.g. with 3 items, 7 selects index 2.
  index = std::clamp(index, -1, last);
  if (current_) current_->setHighlighted(false);
  // Nothing highlighted is nothing to decide on.
  current_ = nullptr;
  if (index < 0) return;
  current_ = items_[static_cast<size_t>(index)];
  current_->setHighlighted(true);
  // Only keyboard moves warp the pointer, to the item's top-left corner converted to global
  // coordinates.
  if (!byPointer && g_pointerWarp) {
    int32_t x = current_->x();
    int32_t y = current_->y();
    toGlobal(&x, &y);
    g_pointerWarp(x, y);
  }
}

void XG_Select::moveSelection(bool forward) {
  if (items_.empty()) return;
  // With nothing highlighted, either direction starts at the first item.
  if (!current_) {
    selectIndex(0, false);
    return;
  }
  const auto it = std::find(items_.begin(), items_.end(), current_);
  // A current_ that is not in the list counts as -1, so forward gives 0 and backward gives -2,
  // which clamps to 0.
  const int64_t i = it == items_.end() ? -1 : it - items_.begin();
  // No wrap-around: forward from the last item stays there, and back from 0 stays at 0.
  const int64_t j = std::clamp<int64_t>(forward ? i + 1 : i - 1, 0, static_cast<int64_t>(items_.size()) - 1);
  selectIndex(static_cast<int32_t>(j), false);
}

void XG_Select::selectById(std::u16string_view identifier, bool byPointer) {
  // The first item with a matching identifier wins; an unknown identifier leaves the selection as
  // it was.
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->identifier() == identifier) {
      selectIndex(static_cast<int32_t>(i), byPointer);
      return;
    }
  }
}

void XG_Select::decide(bool cancel) {
  if (cancel) {
    // A refused cancel, or a confirm with nothing highlighted, returns early and the list stays
    // open and focused.
    if (!cancelAllowed_) return;
    PostEvent(std::make_unique<AppEvent>(AppEventCode::kDismissed, 0));
  } else {
    if (!current_) return;
    PostEvent(std::make_unique<SelectedEvent>(current_->identifier()));
  }
  // Each decision posts one event, hides the window and hands keyboard input back to the parent.
  setVisible(false);
  SetKeyListener(parent());
}

void XG_Select::onChildRemoved(GUIComponent* child) {
  // During clearItems, items_ is already empty, so this finds nothing; it matters when an item is
  // removed by other means.
  std::erase_if(items_, [child](Item* item) { return static_cast<GUIComponent*>(item) == child; });
  if (static_cast<GUIComponent*>(current_) == child) current_ = nullptr;
}
