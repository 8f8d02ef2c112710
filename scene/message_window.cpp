// MessageWindow3: building from a configuration, text, slides, the
// hidden-by-user mode and the window's buttons.
#include "scene/message_window.h"

#include <algorithm>
#include <cmath>

#include "app/event.h"
#include "app/event_queue.h"
#include "app/game_environment.h"
#include "app/input_target.h"
#include "app/key_names.h"
#include "app/screen_flags.h"
#include "gdev/texture_manager.h"
#include "scene/app_event_table.h"
#include "scene/gui_color_rect.h"
#include "scene/gui_root.h"
#include "scene/markup_layout.h"
#include "scene/text_area.h"
#include "scene/window_common.h"
#include "scene/xg_base.h"

namespace {

// The size built with when the owner's component has no width or height of at least 1, and the
// size the constructor starts with.
constexpr int32_t kDefaultWidth = 800;
constexpr int32_t kDefaultHeight = 600;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Turns negative configuration values into 0, so a bad position or size never reaches setBounds;
// e.g. a windowX of -5 gives 0.
int32_t NotNegative(int32_t v) { return v < 0 ? 0 : v; }

// The window's 21 colour codes: 0..19 from the game's colour table where it
// has them, the rest (and code 20, the default text colour) white.
std::vector<uint32_t> WindowColors() {
  std::vector<uint32_t> colors(kMarkupColorCount, kWhite);
  if (GameEnvironment* env = GetGameEnvironment()) {
    const Config::ColorTable& table = env->colorTable();
    for (size_t i = 0; i + 1 < colors.size() && i < table.size(); ++i) colors[i] = table[i];
  }
  return colors;
}

}  // namespace

// Hands the chip's event code to its owning window, where onChipClicked chooses between the
// hidden-mode toggle, nothing and an application event.
void MessageWindow3_local::MyXGChip::onClicked() { owner_->onChipClicked(event_); }

// Starts with a panel at the default 800 by 600, so build has a parent for the text area and
// chips; the timer calls tickMove during slides.
MessageWindow3::MessageWindow3(XGBase* owner) : owner_(owner), timer_(this, &MessageWindow3::tickMove) {
  panel_ = new Panel;
  panel_->setBounds(0, 0, kDefaultWidth, kDefaultHeight);
  addChild(panel_);
  build(kDefaultWidth, kDefaultHeight);
}

// Stops the timer so no slide step reaches a window being destroyed, and gives keys back only if
// this window still holds them.
MessageWindow3::~MessageWindow3() {
  timer_.stop();
  if (hiddenByUser_ && GetKeyListener() == this) SetKeyListener(previousKeyListener_);
}

// Forgetting a removed panel makes build stop after its clean-up and makes placeAt skip the panel.
void MessageWindow3::onChildRemoved(GUIComponent* child) {
  if (child == panel_) panel_ = nullptr;
}

// A null configuration gives the default one. The size comes from the owner's component only when
// both sides are at least 1; e.g. a 1280 by 0 component builds at 800 by 600.
void MessageWindow3::setConfig(const Config::MessageWindowConfig* config) {
  config_ = config ? *config : Config::MessageWindowConfig{};
  const GUIComponent* component = ComponentOf(owner_);
  const bool sized = component && component->width() >= 1 && component->height() >= 1;
  build(sized ? component->width() : kDefaultWidth, sized ? component->height() : kDefaultHeight);
}

void MessageWindow3::build(int32_t width, int32_t height) {
  // A colour table of any length other than kMarkupColorCount is replaced with the game's colours.
  if (config_.colorTable.size() != kMarkupColorCount) config_.colorTable = WindowColors();
  // Ending the slide and leaving hidden mode first lets the key listener go back before
  // previousKeyListener_ is cleared and the chips are deleted.
  endSlide();
  setHiddenByUser(false);
  previousKeyListener_ = nullptr;
  for (auto* list : {&chips_, &hiddenChips_}) {
    for (MessageWindow3_local::MyXGChip* chip : *list) delete chip;
    list->clear();
  }
  if (!panel_) return;

  setBounds(0, 0, width, height);
  x_ = NotNegative(config_.windowX);
  y_ = NotNegative(config_.windowY);
  width_ = NotNegative(config_.windowWidth);
  height_ = NotNegative(config_.windowHeight);
  // Start and target both equal the new place, so a later endSlide does not jump anywhere.
  startX_ = targetX_ = x_;
  startY_ = targetY_ = y_;
  panel_->setBounds(x_, y_, width_, height_);

  // A window without a picture or shading of its own shows none, rather
  // than the previous window's stretched to its size.
  background_.reset();
  if (!config_.bgImageUrl.empty()) {
    ZEPTextureRef image;
    if (GetTextureManager().getTexture(image, config_.bgImageUrl, 1, 3) == 0) background_ = image;
  }
  // An existing shading rect is hidden when the new configuration turns shading off; it is kept
  // rather than deleted.
  if (amikake_) amikake_->setVisible(config_.taBgAmikake);
  if (config_.taBgAmikake) {
    if (!amikake_) {
      amikake_ = new GUIColorRect;
      panel_->addChild(amikake_);
    }
    SetRectColor(amikake_, config_.taBgColor);
    // The rect stays but draws only for an alpha above 1 after clamping to 0..255; alpha 0 or 1
    // draws nothing.
    amikake_->setDrawEnabled(std::clamp(config_.taBgColor.a, 0, 255) > 1);
    amikake_->setBounds(0, 0, width_, height_);
  }
  if (!area_) {
    area_ = new TextArea3;
    panel_->addChild(area_);
  }
  area_->setBounds(NotNegative(config_.taOffsetX), NotNegative(config_.taOffsetY), NotNegative(config_.taWidth),
                   NotNegative(config_.taHeight));
  // Keeps the text above the shading.
  panel_->raiseChild(area_);
  // Slot 0 of the speed list is 0, so speeds 1, 2 and 3 pick low, middle and high in
  // TextArea3::startReveal.
  area_->setup(config_.taLineNum, config_.taLinePitch, config_.taRubyLinePitch,
               {0, config_.displaySpeedLow, config_.displaySpeedMiddle, config_.displaySpeedHigh},
               config_.keywaitIconParts[0].get(), config_.keywaitIconParts[1].get(), config_.keywaitIconPosX,
               config_.keywaitIconPosY);
  // A count outside 4..99 falls back to 46; e.g. 120 gives 46, while 4 stays 4.
  charsPerLine_ = config_.taCharsPerLine >= 4 && config_.taCharsPerLine <= 99 ? config_.taCharsPerLine : 46;
  // Normal chips go in chips_; those for hidden mode go in hiddenChips_ and show only while the
  // window is hidden by the user.
  makeChips(config_.controlPoints, false);
  makeChips(config_.hiddenControlPoints, true);
  GUIChangedFlag = 1;
}

void MessageWindow3::makeChips(const std::vector<Config::ControlPointConfig>& entries, bool hiddenMode) {
  for (const Config::ControlPointConfig& entry : entries) {
    if (entry.partsNo < 0) continue;  // a number the file skipped
    // Hidden-mode chips take their code from systemCommandFromName, others from ChipEventFromName;
    // in onChipClicked a code below 0 toggles hidden mode and 0 does nothing.
    const int32_t event = hiddenMode ? systemCommandFromName(entry.event) : ChipEventFromName(entry.event);
    auto* chip = new MessageWindow3_local::MyXGChip(this, event);
    PlaceControlPointChip(panel_, chip, entry, !hiddenMode);
    (hiddenMode ? hiddenChips_ : chips_).push_back(chip);
  }
}

// Stretches the whole background picture over the window rectangle; nothing is drawn without a
// picture or while hidden.
void MessageWindow3::draw() {
  if (!background_ || hiddenByUser_) return;
  const GDevRectF rect{static_cast<float>(x_), static_cast<float>(y_), static_cast<float>(x_ + width_),
                       static_cast<float>(y_ + height_)};
  DrawTextureRect(rect, GDevUV{0.0f, 0.0f, 1.0f, 1.0f}, background_.get(), GDEV_BLEND_NORMAL, 0, 0);
}

// Reports the window rectangle, or an empty area when not drawable; the answer is always accepted.
bool MessageWindow3::paintExtent(ScreenArea* area) {
  *area = isDrawable() ? ScreenArea{x_, y_, x_ + width_, y_ + height_} : ScreenArea{};
  return true;
}

// Outside hidden mode the click goes on to other handlers. In hidden mode both press and release
// are taken, and only the press shows the window again.
bool MessageWindow3::onMouseButton(const MouseEvent&, bool pressed) {
  if (!hiddenByUser_) return false;
  // The click that brings the window back does nothing else.
  if (pressed) setHiddenByUser(false);
  return true;
}

void MessageWindow3::setText(std::u16string_view text, int32_t speed) {
  if (!area_) return;
  text_ = text;
  // Lays the text out for the area's line count, with a negative count treated as 0.
  area_->setLines(layoutMarkupText(text_, config_, static_cast<size_t>(std::max(area_->lineCount(), 0))));
  // Each shown text is appended with its font sizes clamped to the markup's range and the lines as
  // laid out; clearText empties the list.
  shown_.push_back(LaidOutText{std::clamp(config_.taFontSize, kMarkupMinFontSize, kMarkupMaxFontSize),
                               std::clamp(config_.taRubyFontSize, kMarkupMinFontSize, kMarkupMaxFontSize),
                               area_->getLines()});
  // A speed below 1 shows everything at once.
  if (speed < 1) area_->revealAll();
  else area_->startReveal(speed);
}

void MessageWindow3::clearText() {
  if (area_) area_->clear();
  text_.clear();
  shown_.clear();
}

// The outputs start as the given x and y before Config::GetRange is applied with the preset.
void MessageWindow3::presetPosition(int32_t preset, int32_t x, int32_t y, int32_t* outX, int32_t* outY) const {
  *outX = x;
  *outY = y;
  Config::GetRange(config_, preset, outX, outY);
}

// Marks the old and the new area for repaint around the move. The panel is placed even when the
// position is unchanged.
void MessageWindow3::placeAt(int32_t x, int32_t y) {
  if (x != x_ || y != y_) {
    // The background picture is drawn at the window's place.
    markOwnPaint();
    x_ = x;
    y_ = y;
    markOwnPaint();
  }
  if (panel_) panel_->setPosition(x_, y_);
}

// Finishes a running slide at its target; with no slide running it changes nothing.
void MessageWindow3::endSlide() {
  if (!timer_.isRunning()) return;
  startX_ = targetX_;
  startY_ = targetY_;
  timer_.stop();
  placeAt(targetX_, targetY_);
}

void MessageWindow3::setPosition(int32_t preset, int32_t x, int32_t y) {
  endSlide();
  int32_t px = 0, py = 0;
  presetPosition(preset, x, y, &px, &py);
  startX_ = targetX_ = px;
  startY_ = targetY_ = py;
  placeAt(px, py);
}

// Any earlier slide is finished first, so the new one starts from the previous target. The first
// tickMove(0) places the window at the eased start at once.
void MessageWindow3::moveTo(int32_t preset, int32_t x, int32_t y, int32_t, int32_t duration, int32_t easing) {
  endSlide();
  startX_ = x_;
  startY_ = y_;
  presetPosition(preset, x, y, &targetX_, &targetY_);
  easing_ = easing;
  timer_.duration = duration;
  timer_.looping = false;
  timer_.start();
  tickMove(0.0f);
}

void MessageWindow3::tickMove(float t) {
  // The end lands on the exact target rather than on an eased, rounded value.
  if (t >= 1.0f) {
    timer_.stop();
    placeAt(targetX_, targetY_);
    return;
  }
  const float e = SlideEasing(t, easing_);
  placeAt(SlideCoordinate(startX_, targetX_, e), SlideCoordinate(startY_, targetY_, e));
}

void MessageWindow3::setHiddenByUser(bool hidden) {
  // Repeating the same state returns here, so the previous key listener is saved only once.
  if (hidden == hiddenByUser_) return;
  markOwnPaint();
  hiddenByUser_ = hidden;
  markOwnPaint();
  for (MessageWindow3_local::MyXGChip* chip : hiddenChips_) chip->setVisible(hidden);
  // What the player reads goes out of the way; the panel and the window
  // stay, so a click anywhere brings everything back.
  for (MessageWindow3_local::MyXGChip* chip : chips_) chip->setVisible(!hidden);
  if (area_) area_->setVisible(!hidden);
  if (amikake_) amikake_->setVisible(!hidden);
  if (hidden) {
    // Keys go to this window while hidden; the one that had them is kept to be restored.
    if (GetKeyListener() != this) {
      previousKeyListener_ = GetKeyListener();
      SetKeyListener(this);
    }
    MyGUIRoot::setModalLayer(owner_, true);
  } else {
    // Keys go back only if nothing else took them meanwhile.
    if (GetKeyListener() == this) SetKeyListener(previousKeyListener_);
    previousKeyListener_ = nullptr;
    MyGUIRoot::setModalLayer(owner_, false);
  }
}

// A positive code shows the window again before posting, and the event is posted only if it is
// enabled.
void MessageWindow3::onChipClicked(int32_t event) {
  if (event < 0) {
    setHiddenByUser(!hiddenByUser_);
    return;
  }
  if (event == 0) return;
  setHiddenByUser(false);
  if (isAppEventEnabled(event)) PostEvent(std::make_unique<AppEvent>(event, 0));
}

// Every chip with the code is switched, whether normal or hidden-mode.
void MessageWindow3::setChipEventEnabled(int32_t code, bool enabled) {
  for (auto* list : {&chips_, &hiddenChips_}) {
    for (MessageWindow3_local::MyXGChip* chip : *list) {
      if (chip->event() == code) chip->setEnabled(enabled);
    }
  }
}
