// XGChip: configuration of the five kinds, animation, drawing and the
// pointer events.
#include "scene/xg_chip.h"

#include <algorithm>
#include <limits>

#include "app/event.h"
#include "app/event_queue.h"
#include "app/input_target.h"
#include "app/screen_flags.h"
#include "core/log.h"
#include "core/string_util.h"
#include "gdev/gdev_factory.h"
#include "gdev/image_ops.h"
#include "gdev/texture_manager.h"
#include "scene/app_event_table.h"
#include "scene/gui_text_line3.h"

// The two vectors run in parallel: tops[i] is the vertical offset of lines[i] inside the chip.
// setLabel fills both in the same loop, and paintExtent and draw index tops by the line's index.
struct XGChip::Label {
  std::vector<std::unique_ptr<GUITextLine3>> lines;
  std::vector<int32_t> tops;
};

namespace {

// The duration given to a listed first frame that has no wait time of its own, and to a cursor
// that loads only one frame.
constexpr int32_t kFirstFrameDuration = 1000;
// The lower bound on a cursor frame's duration. A rate of 0, or a negative one, would otherwise
// give a frame of 0 ms or less.
constexpr int32_t kShortestCursorFrame = 16;

// Loads a picture and maps a part of it in picture pixels (x < 0: all of
// it) to texture coordinates. A picture that fails leaves the texture empty.
void LoadPicture(std::u16string_view path, int32_t x, int32_t y, int32_t w, int32_t h, ZEPTextureRef* texture,
                 XGChip::TexRect* rect) {
  // Both outputs are emptied first, so every early return leaves an empty texture and a default
  // rectangle.
  texture->reset();
  *rect = XGChip::TexRect{};
  // A nonzero result from getTexture is treated as failure. The reference is reset again so the
  // caller gets an empty texture whatever the failed call left in it.
  if (path.empty() || GetTextureManager().getTexture(*texture, path, 1, 3) != 0) {
    texture->reset();
    return;
  }
  const ZEPTexture* t = texture->get();
  // A zero-sized picture would make the divisions below divide by zero, so it keeps the default
  // rectangle. For example, a 256 x 128 picture with a part at (64, 32) of size 64 x 32 maps to
  // (0.25, 0.25, 0.5, 0.5).
  if (x < 0 || t->width() <= 0 || t->height() <= 0) return;
  const float tw = static_cast<float>(t->width());
  const float th = static_cast<float>(t->height());
  *rect = XGChip::TexRect{static_cast<float>(x) / tw, static_cast<float>(y) / th, static_cast<float>(x + w) / tw,
                          static_cast<float>(y + h) / th};
}

// The size of a chip shown as a picture: the configured size, else the
// picture's, else the part's own rectangle, else 1 x 1.
void PictureSize(int32_t w, int32_t h, const ZEPTextureRef& texture, int32_t partW, int32_t partH,
                 int32_t* outW, int32_t* outH) {
  // Both configured sides must be at least 1 to count. With a configured 0 x 0 and a 200 x 100
  // picture, the result is 200 x 100. Only partW is tested for the part, so a partW of -1 with no
  // picture falls through to 1 x 1.
  if (w >= 1 && h >= 1) {
    *outW = w;
    *outH = h;
  } else if (texture) {
    *outW = texture->width();
    *outH = texture->height();
  } else if (partW >= 0) {
    *outW = partW;
    *outH = partH;
  } else {
    *outW = 1;
    *outH = 1;
  }
}

// Only the last four characters are compared, and only ASCII capitals are folded, so "walk.ANI"
// matches.
bool IsCursorFile(std::u16string_view path) {
  if (path.size() < 4) return false;
  std::u16string ext(path.substr(path.size() - 4));
  for (char16_t& c : ext) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return ext == u".ani" || ext == u".ico" || ext == u".cur";
}

// Milliseconds of one cursor frame from its rate in 1/60 s.
int32_t CursorFrameDuration(int32_t rate) {
  // rate * 1000 / 60, truncated. A rate of 6 gives 100 ms, and a rate of 1 gives 16. It is done in
  // 64 bits so a large rate cannot overflow before the clamp.
  const int64_t ms = int64_t{rate} * 100 / 6;
  return static_cast<int32_t>(
      std::clamp<int64_t>(ms, kShortestCursorFrame, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// The timer calls onAnimationStep on this chip whenever a started duration runs out.
XGChip::XGChip() : timer_(this, &XGChip::onAnimationStep) {
  // Frames change only when a duration ends: no frame is needed between,
  // and none at all while the chip is not seen.
  timer_.everyFrame = false;
  timer_.wantedWhen(&GUIComponent::isShownOnScreen);
  // The default text size and colour, white in 0xRRGGBB form. They hold until a text configuration
  // replaces them.
  textParams_.size = 32;
  textParams_.color = 0xFFFFFF;
}

// The timer holds this chip as its callback target, so it is stopped before the chip goes away.
XGChip::~XGChip() { timer_.stop(); }

// The area is marked before anything is cleared so that what the chip covered is repainted. Event
// numbers, the enabled state, alpha, loop_ and the text settings are not touched here.
void XGChip::reset() {
  markOwnPaint();
  label_.reset();
  hovered_ = false;
  timer_.stop();
  kind_ = kNone;
  image_.reset();
  rect_ = TexRect{};
  images_.clear();
  rects_.clear();
  durations_.clear();
  map_.reset();
  areaHit_ = -1;
  areaHovered_ = -1;
  offsetX_ = 0;
  offsetY_ = 0;
  frame_ = 0;
}

// A null configuration is logged and leaves the chip exactly as it was. Otherwise the chip is
// reset and rebuilt for the configured kind, and each known kind sets its own size.
void XGChip::config(bool visible, int32_t x, int32_t y, int32_t alpha, const XGChipConfig::ConfigBase* parts) {
  if (!parts) {
    LogWrite(LOG_WARN, u"XGChip::config, params==0, ignored\n");
    return;
  }
  reset();
  setVisible(visible);
  // Alpha is held to 0..255, as in setAlpha.
  alpha_ = std::clamp(alpha, 0, 255);
  setPosition(x, y);
  const int32_t w = parts->width;
  const int32_t h = parts->height;
  // These are the fallback size when a branch does not work one out.
  int32_t sw = 1;
  int32_t sh = 1;

  switch (parts->kind) {
    case XGChipConfig::kImage: {
      // Each cast relies on parts->kind matching the configuration's real type.
      const auto& c = static_cast<const XGChipConfig::ImageConfig&>(*parts);
      kind_ = kImage;
      images_.resize(1);
      rects_.resize(1);
      LoadPicture(c.path, c.x, c.y, c.w, c.h, &images_[0], &rects_[0]);
      PictureSize(w, h, images_[0], c.w, c.h, &sw, &sh);
      setSize(sw, sh);
      show(0);
      break;
    }
    case XGChipConfig::kButton: {
      const auto& c = static_cast<const XGChipConfig::ButtonConfig&>(*parts);
      kind_ = kButton;
      // One slot per button state. show picks a slot by the current state, and an index past the
      // end is ignored.
      images_.resize(4);
      rects_.resize(4);
      for (size_t i = 0; i < 4; ++i) {
        // A state without a picture of its own looks like the normal state.
        if (i >= c.pictures.size() || c.pictures[i].path.empty()) {
          // Slot 0 copying itself leaves it empty, so a button with no normal picture shows
          // nothing in any state that also has no picture.
          images_[i] = images_[0];
          rects_[i] = rects_[0];
          continue;
        }
        const XGChipConfig::ButtonPicture& p = c.pictures[i];
        LoadPicture(p.path, p.x, p.y, p.w, p.h, &images_[i], &rects_[i]);
      }
      // A copy of the first picture description, or a default one, so that sizing by the part
      // works even with an empty list.
      const XGChipConfig::ButtonPicture first = c.pictures.empty() ? XGChipConfig::ButtonPicture{} : c.pictures[0];
      PictureSize(w, h, images_[0], first.w, first.h, &sw, &sh);
      setSize(sw, sh);
      // A button configured while disabled starts on its disabled picture.
      show(enabled_ ? kNormal : kDisabled);
      break;
    }
    case XGChipConfig::kAnimation: {
      const auto& c = static_cast<const XGChipConfig::AnimationConfig&>(*parts);
      kind_ = kAnimation;
      // Read by onAnimationStep when the last frame ends.
      loop_ = c.loop;
      // A single-frame list whose file ends in .ani, .ico or .cur is loaded as a cursor, with all
      // its frames.
      const bool cursor = c.frames.size() == 1 && IsCursorFile(c.frames[0].path);
      if (cursor) {
        CursorHeader header;
        std::vector<ZEPTextureRef> frames;
        // If the cursor fails to load, nothing is added, and the chip falls to the empty-animation
        // size below.
        if (LoadCursorTextures(&frames, c.frames[0].path, &header, 1, 3) == 0 && !frames.empty()) {
          // Every cursor frame shares one duration taken from the header's rate. A lone frame uses
          // the first-frame default instead.
          const int32_t duration = frames.size() < 2 ? kFirstFrameDuration : CursorFrameDuration(header.rate);
          for (ZEPTextureRef& f : frames) {
            images_.push_back(std::move(f));
            rects_.emplace_back();
            durations_.push_back(duration);
          }
          // The negative hotspot shifts the drawing so that the hotspot lands on the chip's
          // position. draw and paintExtent both apply these offsets.
          offsetX_ = -header.hotspotX;
          offsetY_ = -header.hotspotY;
        }
      } else {
        for (const XGChipConfig::AnimationFrame& f : c.frames) {
          // The list ends at the first empty path, and later entries are ignored.
          if (f.path.empty()) break;
          images_.emplace_back();
          rects_.emplace_back();
          LoadPicture(f.path, f.x, f.y, f.w, f.h, &images_.back(), &rects_.back());
          // A frame without a wait time of at least 1 repeats the previous frame's duration. For
          // example, waits of 100, 0 and 50 give 100, 100 and 50. A frame whose picture fails
          // still takes a slot, so the frame count follows the list.
          const int32_t previous = durations_.empty() ? kFirstFrameDuration : durations_.back();
          durations_.push_back(std::max(1, f.waitTime >= 1 ? f.waitTime : previous));
        }
      }
      if (!images_.empty()) {
        // A cursor's frames are whole pictures; listed frames have their part.
        const XGChipConfig::AnimationFrame& first = c.frames[0];
        // -1 makes PictureSize skip the part size for a cursor.
        PictureSize(w, h, images_[0], cursor ? -1 : first.w, first.h, &sw, &sh);
        setSize(sw, sh);
        frame_ = 0;
        show(0);
        // The timer runs one frame at a time and does not loop. onAnimationStep restarts it with
        // each next frame's duration.
        timer_.duration = durations_[0];
        timer_.looping = false;
        timer_.start();
      } else {
        // With no frames, the configured size is used, at least 1 x 1.
        setSize(std::max(w, 1), std::max(h, 1));
      }
      break;
    }
    case XGChipConfig::kText: {
      const auto& c = static_cast<const XGChipConfig::TextConfig&>(*parts);
      kind_ = kText;
      textParams_.size = c.fontSize;
      // This is the size renderText scales the rendered texture to.
      textSize_ = c.fontSize;
      // Only the low 24 bits are kept, so any alpha byte in the configured colour is dropped.
      textParams_.color = static_cast<int32_t>(c.color & 0xFFFFFFu);
      textParams_.font = c.font;
      // A zero top byte means no outline until setTextColor(1, ...) sets one.
      edgeColor_ = 0;
      // renderText uses these as the box size when both are at least 1.
      configWidth_ = w;
      configHeight_ = h;
      // kind_ is already kText here, so setString renders at once.
      setString(c.text);
      break;
    }
    case XGChipConfig::kTouchmap: {
      const auto& c = static_cast<const XGChipConfig::TouchmapConfig&>(*parts);
      kind_ = kTouchmap;
      map_ = std::make_unique<HitTestMap>(c);
      // Zero is allowed here, unlike PictureSize. A negative side takes the whole size from the
      // map's extent instead.
      if (w >= 0 && h >= 0) {
        setSize(w, h);
      } else {
        map_->getExtent(&sw, &sh);
        setSize(sw, sh);
      }
      break;
    }
    default:
      break;
  }
  // This marks the area again so the chip is painted at its new size and look.
  markOwnPaint();
}

void XGChip::show(size_t index) {
  // An out-of-range index, including any index when there are no frames, changes nothing.
  if (index >= images_.size()) return;
  // The area is marked on both sides of the change so the old and the new look are both repainted.
  markOwnPaint();
  image_ = images_[index];
  rect_ = index < rects_.size() ? rects_[index] : TexRect{};
  markOwnPaint();
}

void XGChip::setEventNumber(int32_t type, int32_t number) {
  // Types 1 to 5 go to slots 0 to 4, so type 3 is stored in events_[2]. Any other type is logged
  // and dropped.
  if (type < 1 || type > 5) {
    LogWrite(LOG_WARN, u"XGChip::setEventNumber :不正なイベントタイプ(%d)\n", type);
    return;
  }
  events_[static_cast<size_t>(type - 1)] = number;
}

void XGChip::clearEventNumbers() {
  events_.fill(0);
  // The touch map's hit and hovered areas are forgotten along with the numbers.
  areaHit_ = -1;
  areaHovered_ = -1;
}

void XGChip::setAlpha(int32_t alpha) {
  alpha = std::clamp(alpha, 0, 255);
  // An unchanged value, after clamping, causes no repaint.
  if (alpha == alpha_) return;
  markOwnPaint();
  alpha_ = alpha;
  markOwnPaint();
}

void XGChip::setEnabled(bool enabled) {
  enabled_ = enabled;
  // A button re-enabled while hovered still shows its normal picture until the pointer moves over
  // it again.
  if (kind_ == kButton) show(enabled ? kNormal : kDisabled);
}

// Only codes 0 to 3 are accepted. The value 2 rewinds to the first frame and the value 1 runs the
// timer. So 0 stops on the current frame, 1 resumes from it with that frame's full duration, 2
// stops on frame 0, and 3 plays from frame 0.
void XGChip::setAnimationCode(int32_t code) {
  if (kind_ != kAnimation || code < 0 || code > 3 || images_.empty()) return;
  timer_.stop();
  if (code & 2) frame_ = 0;
  // This keeps frame_ a valid index even if the frames changed since it was last set.
  frame_ = std::clamp<int32_t>(frame_, 0, static_cast<int32_t>(images_.size()) - 1);
  if (code & 1) {
    timer_.duration = durations_[static_cast<size_t>(frame_)];
    timer_.looping = false;
    timer_.start();
  }
  show(static_cast<size_t>(frame_));
}

void XGChip::onAnimationStep(float progress) {
  // A timer that fires when the chip is no longer an animation, or has no frames, is stopped.
  if (kind_ != kAnimation || images_.empty()) {
    timer_.stop();
    return;
  }
  // Only the end of a duration moves to the next frame.
  if (progress < 1.0f) return;
  bool ended = false;
  // With three frames and looping off, the frames go 0, 1, 2. The next step gives 3, which is held
  // at 2 and ends the animation. With looping on, the same step wraps to 0.
  if (++frame_ >= static_cast<int32_t>(images_.size())) {
    if (loop_) {
      frame_ = 0;
    } else {
      frame_ = static_cast<int32_t>(images_.size()) - 1;
      ended = true;
    }
  }
  show(static_cast<size_t>(frame_));
  if (ended) {
    timer_.stop();
  } else {
    // Each frame runs for its own duration, so the timer is restarted rather than left looping.
    timer_.duration = durations_[static_cast<size_t>(frame_)];
    timer_.looping = false;
    timer_.start();
  }
}

void XGChip::setImage(std::u16string_view path, int32_t sizeMode, const GDevArea& area) {
  // Only image chips take a new picture here. The whole picture is used, since x is -1.
  if (kind_ != kImage) return;
  markOwnPaint();
  images_.assign(1, ZEPTextureRef{});
  rects_.assign(1, TexRect{});
  LoadPicture(path, -1, 0, 0, 0, &images_[0], &rects_[0]);
  image_ = images_[0];
  rect_ = rects_[0];
  // In size mode 2 the chip takes the picture's size, and a failed load leaves the size unchanged.
  // Any other mode takes the area's size.
  if (sizeMode == 2) {
    if (image_) setSize(image_->width(), image_->height());
  } else {
    setSize(area.width, area.height);
  }
  markOwnPaint();
}

void XGChip::setString(std::u16string_view text) {
  // The text is kept in every kind, but only a text chip renders it.
  text_ = text;
  if (kind_ == kText) renderText();
}

void XGChip::setTextColor(int32_t which, uint32_t color) {
  // 0 sets the fill colour, with its top byte dropped. 1 sets the edge colour, whose top byte
  // turns the outline on. Any other value returns without re-rendering.
  if (which == 0) textParams_.color = static_cast<int32_t>(color & 0xFFFFFFu);
  else if (which == 1) edgeColor_ = color;
  else return;
  if (kind_ == kText) renderText();
}

void XGChip::renderText() {
  images_.assign(1, ZEPTextureRef{});
  rects_.assign(1, TexRect{});
  // A zero top byte in the edge colour, or an empty text, renders plain text straight to a
  // texture.
  if ((edgeColor_ >> 24) == 0 || text_.empty()) {
    RenderTextTexture(images_[0], textParams_, text_, 0);
  } else {
    RGBAImageRef glyphs;
    RenderTextImage(glyphs, textParams_, text_, 0);
    // If no glyph image comes back, or it has zero size, slot 0 stays empty and the chip shows
    // nothing.
    if (glyphs && glyphs->width > 0 && glyphs->height > 0) {
      RGBAImageRef outlined(RGBAImage(0, glyphs->width, glyphs->height));
      // The outline takes its red, green and blue from bits 16 to 23, 8 to 15 and 0 to 7 of the
      // edge colour. The glyphs are then blended over it, so the outline sits behind the text.
      MakeEdgeImage(outlined, glyphs, (edgeColor_ >> 16) & 0xFF, (edgeColor_ >> 8) & 0xFF, edgeColor_ & 0xFF);
      BlendImageOver(outlined, glyphs);
      GetTextureManager().createFromImage(images_[0], outlined, 1, 3);
    }
  }
  const ZEPTextureRef& t = images_[0];
  // This is the divisor for scaling. It is never 0: without a texture it is 32.
  int32_t th = t && t->height() > 0 ? t->height() : 32;
  int32_t w = 1;
  int32_t h = 1;
  if (configWidth_ >= 1 && configHeight_ >= 1) {
    w = configWidth_;
    h = configHeight_;
  } else if (t) {
    w = t->width();
    h = t->height();
  }
  // In 64 bits: sizes come from the configuration.
  auto scaled = [&](int64_t v) {
    // Each side is scaled by textSize_ / th. For example, a 200 x 48 texture with no configured
    // box and a size of 24 gives 100 x 24. A configured 300 x 60 box gives 150 x 30.
    return static_cast<int32_t>(std::clamp<int64_t>(v * textSize_ / th, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  };
  // The whole text fills the box, stretched to a configured size.
  setSize(scaled(w), scaled(h));
  show(0);
}

void XGChip::setLabel(const std::vector<LineLayout>& lines, int32_t rubyPitch) {
  markOwnPaint();
  // The label object is reused, so a second call replaces the lines rather than adding to them.
  if (!label_) label_ = std::make_unique<Label>();
  label_->lines.clear();
  label_->tops.clear();
  int32_t y = 0;
  int32_t width = 0;
  for (const LineLayout& layout : lines) {
    auto line = std::make_unique<GUITextLine3>();
    line->setRubyPitch(rubyPitch);
    line->setLine(layout);
    int32_t gap = 0;
    const int32_t h = measureTextLines(layout, rubyPitch, &gap);
    label_->tops.push_back(y + gap);
    width = std::max(width, line->width());
    y += h;
    label_->lines.push_back(std::move(line));
  }
  setSize(width, y);
  markOwnPaint();
}

bool XGChip::isDrawable() {
  // A label is drawable if any of its lines is, and the chip's alpha plays no part. A picture
  // needs a texture and an alpha of at least 1.
  if (label_) {
    return std::any_of(label_->lines.begin(), label_->lines.end(),
                       [](const std::unique_ptr<GUITextLine3>& l) { return l->isDrawable(); });
  }
  return image_ && alpha_ >= 1;
}

bool XGChip::paintExtent(ScreenArea* area) {
  *area = ScreenArea{};
  // With nothing to draw, the result is an empty area, and the call still succeeds.
  if (!isDrawable()) return true;
  if (!label_) {
    *area = ScreenArea{offsetX_, offsetY_, offsetX_ + width(), offsetY_ + height()};
    return true;
  }
  for (size_t i = 0; i < label_->lines.size(); ++i) {
    ScreenArea line;
    // The first line that cannot report its extent makes the whole call return false.
    if (!label_->lines[i]->paintExtent(&line)) return false;
    if (line.empty()) continue;
    // Line extents are local to the line, so each is moved down by that line's top before the
    // union.
    line.y0 += label_->tops[i];
    line.y1 += label_->tops[i];
    *area = UnionOf(*area, line);
  }
  return true;
}

void XGChip::draw() {
  GDev* device = GDevFactory::device;
  if (label_) {
    for (size_t i = 0; i < label_->lines.size(); ++i) {
      // Each line is drawn inside its own translate. With no device, the lines are drawn without
      // being moved.
      if (device) {
        device->pushMatrix();
        device->translate(0.0f, static_cast<float>(label_->tops[i]), 0.0f);
      }
      label_->lines[i]->draw();
      if (device) device->popMatrix();
    }
    return;
  }
  ZEPTexture* texture = image_.get();
  if (!texture) return;
  GDevUV uv{0.0f, 0.0f, 1.0f, 1.0f};
  // The whole texture is used unless the rectangle's left edge is at least 0.
  if (rect_.left >= 0.0f) uv = GDevUV{rect_.left, rect_.top, rect_.right, rect_.bottom};
  const GDevRect rect{offsetX_, offsetY_, offsetX_ + width(), offsetY_ + height()};
  // A fully opaque chip draws plainly. Otherwise a white tint carries the alpha, so 128 draws at
  // about 0.5.
  if (alpha_ >= 255) {
    DrawTextureRectI(rect, uv, texture, GDEV_BLEND_NORMAL, 0, 0);
  } else {
    const float color[4] = {1.0f, 1.0f, 1.0f, static_cast<float>(alpha_) / 255.0f};
    DrawTextureRectColored(rect, uv, color, texture, GDEV_BLEND_NORMAL, 0, 0);
  }
}

bool XGChip::hitTestPrecise(int32_t x, int32_t y) {
  // A disabled chip is never hit. A button is always hit. Any other kind except a touch map is hit
  // only when it has a hover event number.
  if (!enabled_) return false;
  if (kind_ == kButton) return true;
  if (kind_ != kTouchmap) return eventNumber(kHover) > 0;
  // A touch map needs its map, at least one event number, and an area under the point.
  if (!map_ || std::all_of(events_.begin(), events_.end(), [](int32_t n) { return n == 0; })) return false;
  int32_t id = -1;
  if (!map_->hitTest(x, y, &id)) return false;
  // The hit area is remembered so that onHover can report it when the pointer enters.
  areaHit_ = id;
  // Moving from one area into another keeps the chip hovered: the new area
  // is the one its events report.
  if (hovered_) areaHovered_ = id;
  return true;
}

int32_t XGChip::numberFor(int32_t type) const {
  const int32_t number = eventNumber(type);
  if (number <= 0) return 0;
  // For a touch map, the area's id is added to the number. Number 100 over area 3 gives 103.
  if (kind_ != kTouchmap) return number;
  // A touch map reports which area: nothing while none is hovered.
  return areaHovered_ >= 0 ? number + areaHovered_ : 0;
}

void XGChip::post(int32_t number) const {
  // Events from a disabled chip, and numbers of 0 or less, are dropped. The number travels as its
  // decimal text.
  if (!enabled_ || number <= 0) return;
  PostEvent(std::make_unique<AppEvent>(AppEventCode::kChip, intToWString(number), 0));
}

void XGChip::onHover(const MouseEvent&, bool entered) {
  hovered_ = entered;
  // On entry, a touch map reports the area found by the last hit test.
  if (entered && kind_ == kTouchmap) areaHovered_ = areaHit_;
  if (eventNumber(kHover) > 0) {
    onHoverChanged(entered);
    const int32_t number = numberFor(kHover);
    // Leaving posts the hover number plus 1. With a number of 50, entering posts 50 and leaving
    // posts 51. Over touch map area 2, they are 52 and 53.
    if (number > 0) post(number + (entered ? 0 : 1));
  }
  // The area is cleared only after the leave event, so that event still carries the area.
  if (!entered && kind_ == kTouchmap) areaHovered_ = -1;
  if (kind_ == kButton && enabled_) {
    // A button entered while it holds the mouse capture, that is, dragged back in during a press,
    // shows its pressed picture.
    show(entered ? (GetMouseCapture() == this ? kPressed : kHovered) : kNormal);
  }
}

bool XGChip::onMouseButton(const MouseEvent& event, bool pressed) {
  // Only buttons and touch maps handle buttons, and only the left one. For every other press or
  // release the method returns false.
  if (kind_ != kButton && kind_ != kTouchmap) return false;
  if (event.button != MouseEvent::kLeft) return false;
  if (!enabled_) {
    // A chip disabled while it held the capture gives it up, so the release is not waited for.
    if (GetMouseCapture() == this) SetMouseCapture(nullptr);
    return false;
  }
  if (pressed) {
    if (kind_ == kButton) show(kPressed);
    SetMouseCapture(this);
    // Capturing the mouse makes the release come back to this chip even if it happens outside.
    post(numberFor(kPress));
  } else if (GetMouseCapture() == this) {
    SetMouseCapture(nullptr);
    int32_t x = event.x;
    int32_t y = event.y;
    toLocal(&x, &y);
    // The release posts its events only if it happens over the chip: first release, then the click
    // callback, then click. A release outside posts nothing.
    if (contains(x, y)) {
      post(numberFor(kRelease));
      onClicked();
      post(numberFor(kClick));
    }
    // Whether or not it counted as a click, a button returns to its hovered or normal picture.
    if (kind_ == kButton) show(hovered_ ? kHovered : kNormal);
  }
  return true;
}

void XGChip::onMouseMove(const MouseEvent&) {
  // A move event needs the chip enabled and a move number of at least 1.
  if (!enabled_ || eventNumber(kMove) < 1) return;
  post(numberFor(kMove));
}
