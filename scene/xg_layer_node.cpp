// XGLayer: pictures, drawing, placement, the animator and VRAM pictures.
// Transitions and flattening are in xg_layer_transition.cpp, pointer input
// in xg_layer_mouse.cpp. Main thread.
#include "scene/xg_layer_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/screen_flags.h"
#include "app/timer.h"
#include "core/log.h"
#include "core/saturate.h"
#include "gdev/texture_manager.h"
#include "scene/xg_layer.h"

namespace {

// Animator kinds: 201 moves to the target, 101 shakes about the start; any
// other kind holds the start. The shake steps every 40 ms.
constexpr int32_t kMoveKind = kMotionMoveKind;
constexpr int32_t kShakeKind = 101;
constexpr int64_t kShakeStep = 40;

// A plane counts as white only when all four channels are at least 1, values above 1 included.
// drawPicture then draws untinted, and for a group drawnOffscreen can skip the offscreen render.
bool IsWhite(const PlaneState& p) { return p.r >= 1.0f && p.g >= 1.0f && p.b >= 1.0f && p.a >= 1.0f; }

// Composition 1 draws with normal blending, and every other value, 0 included, draws additively.
// setComposition forces 1 on groups.
int32_t BlendOf(int32_t composition) { return composition == 1 ? GDEV_BLEND_NORMAL : GDEV_BLEND_ADD; }

GDevRect RectOf(const PlaneState& p) { return GDevRect{p.x0, p.y0, p.x1, p.y1}; }
GDevUV RegionOf(const PlaneState& p) { return GDevUV{p.s0, p.t0, p.s1, p.t1}; }

}  // namespace

bool LayerPicture::isAnime() const { return type == XG_Layer::kStreamAnime; }

// A still picture gives its image, and an animation gives its first frame's texture. An animation
// with no frames gives null, so width and height read 0 for it.
ZEPTexture* LayerPicture::firstTexture() const {
  if (!isAnime()) return image.get();
  if (!anime || anime->frames.empty()) return nullptr;
  return anime->frames.front().texture.get();
}

int32_t LayerPicture::width() const {
  const ZEPTexture* texture = firstTexture();
  return texture ? texture->width() : 0;
}

int32_t LayerPicture::height() const {
  const ZEPTexture* texture = firstTexture();
  return texture ? texture->height() : 0;
}

// An animation's texture comes from the player, so it changes from frame to frame. A still picture
// gives its image, and an empty slot gives null.
ZEPTexture* XGLayer::PictureSlot::texture() const {
  if (!picture) return nullptr;
  if (!picture->isAnime()) return picture->image.get();
  return player.currentTexture();
}

XGLayer::XGLayer(int32_t handle, int32_t mode, int32_t order, int32_t width, int32_t height)
    : handle_(handle), mode_(mode), order_(order) {
  setBounds(0, 0, width, height);
  // The node is placed from record_ at once, so it has a draw state before any motion starts.
  state_ = placeRecord(record_);
}

XGLayer::~XGLayer() {
  LogWrite(LOG_TRACE, u"XGLayer---------delete---------(%p)\n", static_cast<const void*>(this));
  // releaseCursor resets the pointer file only when this node set one, so deleting a node that
  // never showed an area file leaves the pointer alone.
  releaseCursor();
}

// --- pictures ---

void XGLayer::setComposition(int32_t op) {
  composition_ = isGroup() ? 1 : op;
  markWholeScreen();
}

void XGLayer::setPicture(int32_t which, LayerPictureRef picture) {
  PictureSlot& s = slot(which);
  s.picture = std::move(picture);
  const bool anime = s.picture && s.picture->isAnime();
  s.player.setAnime(anime ? s.picture->anime : StreamAnimeRef());
  // A new animation plays from its start.
  s.pendingCtrl = anime ? 3 : 0;
  s.pendingPosition = 0;
  // The node is re-placed only while no animator runs. A running animator keeps its from and to
  // states until stopAnimator settles on one of them.
  if (animKind_ == 0) state_ = placeRecord(record_);
  markWholeScreen();
}

void XGLayer::sa_ctrl(int32_t which, int32_t ctrl) {
  if (which == kMain) LogWrite(LOG_TRACE, u"(%p)XGLayer::sa_ctrl(reverve) : ctrl:%d\n", static_cast<const void*>(this), ctrl);
  PictureSlot& s = slot(which);
  // Controls 2 and 3 are kept as they are, with position 0. Any other value becomes 1, which
  // restarts from the position the player has now. advancePictures applies the control: 2 stops
  // the player, and any other non-zero value starts it at pendingPosition.
  if (ctrl == 2 || ctrl == 3) {
    s.pendingCtrl = ctrl;
    s.pendingPosition = 0;
  } else {
    s.pendingCtrl = 1;
    s.pendingPosition = s.player.position(GetTimerManager()->now());
  }
}

void XGLayer::setLoopFlag(int32_t which, bool on) { slot(which).player.setLoop(on); }

bool XGLayer::loopFlag(int32_t which) const { return slot(which).player.loop(); }

int32_t XGLayer::currentFrame(int32_t which) const { return slot(which).player.currentFrame(); }

void XGLayer::advancePictures(int64_t now) {
  // Pending controls are applied with this frame's time and then cleared. Still pictures and empty
  // slots are skipped. A frame change marks the whole screen.
  for (PictureSlot* s : {&main_, &mask_}) {
    if (!s->picture || !s->picture->isAnime()) continue;
    if (s->pendingCtrl == 2) {
      s->player.stop();
    } else if (s->pendingCtrl != 0) {
      s->player.start(now, s->pendingPosition);
    }
    s->pendingCtrl = 0;
    const int32_t before = s->player.currentFrame();
    if (s->player.update(now) != before) markWholeScreen();
  }
}

// --- placement ---

LayerDrawState XGLayer::placeRecord(const MotionParams& record) const {
  const PictureSlot& m = main_;
  int32_t mainWidth = 1;
  int32_t mainHeight = 1;
  // A VRAM node takes its main size from the VRAM texture when one exists, otherwise from its main
  // picture. An empty slot places as 1 by 1.
  if (mode_ == kVram && vram_) {
    mainWidth = vram_->width();
    mainHeight = vram_->height();
  } else if (m.picture) {
    mainWidth = m.picture->width();
    mainHeight = m.picture->height();
  }
  const int32_t maskWidth = mask_.picture ? mask_.picture->width() : 1;
  const int32_t maskHeight = mask_.picture ? mask_.picture->height() : 1;
  if (mode_ == kPicture || mode_ == kVram) {
    return PlaceRecord(record, mainWidth, mainHeight, maskWidth, maskHeight, width(), height());
  }
  // MOUSE nodes and groups cover the node with the whole picture.
  MotionParams covering = record;
  // Because the main size is passed as 1 by 1 and the source is set to the node's own size, the
  // placement does not depend on any picture's size.
  covering.mainSwitch = 0;
  covering.ix = covering.iy = 0;
  covering.iw = width();
  covering.ih = height();
  covering.tx = -1;
  return PlaceRecord(covering, 1, 1, maskWidth, maskHeight, width(), height());
}

GDevRect XGLayer::placementExtent(int32_t pictureWidth, int32_t pictureHeight, const MotionParams& r) const {
  GDevRect rect;
  GDevUV uv;
  // Picture sizes below 1 are raised to 1 before placing. Only the rectangle is returned, and the
  // texture region is dropped.
  PlacePicture(PlacementInput{r.mainSwitch, pictureWidth > 0 ? pictureWidth : 1, pictureHeight > 0 ? pictureHeight : 1,
                              width(), height(), r.ix, r.iy, r.iw, r.ih, r.tx, r.ty, r.tw, r.th},
               &rect, &uv);
  return rect;
}

// --- drawing ---

bool XGLayer::drawnOffscreen() const { return isGroup() && (!IsWhite(state_.main) || mask_.picture != nullptr); }

// A running transition replaces all other drawing. After that, a group paints its children or its
// offscreen texture, and a MOUSE node draws nothing.
void XGLayer::paint(int32_t) {
  if (!isVisible()) return;
  if (transitionState_ == kRunning) {
    drawTransition();
    return;
  }
  if (isGroup()) {
    // paintChildrenOnly_ is true while prepareDraw renders the group into offscreen_. That render
    // then paints the children instead of drawing the texture into itself.
    if (paintChildrenOnly_ || !drawnOffscreen()) {
      GUIComposite::paint(0);
    } else if (offscreen_) {
      drawPicture(offscreen_.get(), true);
    }
    return;
  }
  if (mode_ == kMouse) return;
  ZEPTexture* texture = mode_ == kVram ? vram_.get() : main_.texture();
  if (texture) drawPicture(texture, false);
}

void XGLayer::drawPicture(ZEPTexture* texture, bool premultiplied) {
  const GDevRect rect = RectOf(state_.main);
  const GDevUV uv = RegionOf(state_.main);
  const int32_t blend = BlendOf(composition_);
  const PlaneState& c = state_.main;
  // Only alpha is clamped to 0..1. The colour channels pass through as they are.
  const float alpha = std::clamp(c.a, 0.0f, 1.0f);
  if (ZEPTexture* mask = mask_.texture()) {
    // Masked drawing blends straight alpha: an offscreen picture keeps its
    // opaque pixels right this way (its translucent ones come out darker).
    const float straight[4] = {c.r, c.g, c.b, alpha};
    // The mask multiplies the picture; its region is what of it falls on
    // the main rectangle, its edge pixels held beyond its own rectangle.
    const PlaneState& m = state_.mask;
    // The sizes are taken in 64 bits so wide coordinates cannot overflow. A mask plane of zero
    // width or height draws nothing at all.
    const float mw = static_cast<float>(int64_t{m.x1} - m.x0);
    const float mh = static_cast<float>(int64_t{m.y1} - m.y0);
    if (mw == 0.0f || mh == 0.0f) return;
    // These map screen coordinates linearly into the mask's texture range. For example, with mask
    // x0 0, x1 100, s0 0 and s1 1, a main rectangle from 50 to 150 gets u from 0.5 to 1.5.
    auto u = [&](int32_t x) { return m.s0 + (static_cast<float>(int64_t{x} - m.x0) / mw) * (m.s1 - m.s0); };
    auto v = [&](int32_t y) { return m.t0 + (static_cast<float>(int64_t{y} - m.y0) / mh) * (m.t1 - m.t0); };
    const GDevUV maskUV{u(rect.x0), v(rect.y0), u(rect.x1), v(rect.y1)};
    DrawTexture2RectEx(rect, uv, maskUV, texture, mask, straight, blend, 0);
    return;
  }
  // A premultiplied picture (rendered offscreen) takes its tint premultiplied.
  const float k = premultiplied ? alpha : 1.0f;
  const float color[4] = {c.r * k, c.g * k, c.b * k, alpha};
  // A white tint draws without colour. Any other tint draws coloured, with the same premultiplied
  // flag.
  if (IsWhite(c)) {
    DrawTextureRectI(rect, uv, texture, blend, 0, premultiplied ? 1 : 0);
  } else {
    DrawTextureRectColored(rect, uv, color, texture, blend, 0, premultiplied ? 1 : 0);
  }
}

bool XGLayer::prepareDraw(int32_t arg) {
  if (isGroup()) {
    if (!GUIComposite::prepareDraw(arg)) return false;
    // The children are rendered into offscreen_ before painting. This is skipped while a
    // transition runs, because the transition draws its own flattened images.
    if (drawnOffscreen() && transitionState_ != kRunning) {
      paintChildrenOnly_ = true;
      renderInto(&offscreen_, nullptr);
      paintChildrenOnly_ = false;
    }
  }
  // A rule transition rebuilds its alpha texture on every frame from the current progress.
  if (transitionState_ == kRunning && transitionKind_ == 12) refreshRule();
  return true;
}

// --- animator ---

void XGLayer::startMotion(int32_t kind, int32_t duration, int32_t parameter, const MotionParams& record) {
  // stopAnimator settles a running animator first, so the new motion starts from the settled
  // state.
  if (animKind_ != 0) stopAnimator();
  // A motion that holds the layer leaves the record it is placed by.
  if (!MotionHoldsItsPlace(kind, duration)) record_ = record;
  const LayerDrawState target = placeRecord(record);
  markWholeScreen();
  // Kind 0, or a duration below 1, jumps straight to the target. For example, a duration of 0 sets
  // state_ to target with no animation.
  if (kind == 0 || duration < 1) {
    state_ = target;
    return;
  }
  beginAnimation(kind, duration, parameter, target);
}

void XGLayer::beginAnimation(int32_t kind, int32_t duration, int32_t parameter, const LayerDrawState& target) {
  animKind_ = kind;
  animDuration_ = duration;
  animParameter_ = parameter;
  animFrom_ = state_;
  animTo_ = target;
  // The start time is taken at the first advance after this call, so a motion begun between frames
  // counts from the next frame.
  animStartPending_ = true;
  // Only an effect gives a shake its amplitude.
  shakeX_ = shakeY_ = 0;
  nextShakeTime_ = 0;
  shakeNegative_ = true;
}

void XGLayer::startEffect(int32_t kind, int32_t duration, int32_t parameter, const int32_t values[8]) {
  if (animKind_ != 0) stopAnimator();
  if (kind == 0 || duration < 1) return;
  // An effect animates from the current state back to that same state. Only the shake uses values:
  // values[0] gives the direction and values[1] the amplitude, multiplied in 64 bits and
  // saturated. For example, dx 1, dy 0 with amplitude 8 gives shakeX_ 8 and shakeY_ 0.
  beginAnimation(kind, duration, parameter, state_);
  if (kind == kShakeKind) {
    // Directions other than the eight keypad ones do not move.
    int32_t dx = 0;
    int32_t dy = 0;
    KeypadDirection(values[0], &dx, &dy);
    shakeX_ = SaturateToInt32(int64_t{dx} * values[1]);
    shakeY_ = SaturateToInt32(int64_t{dy} * values[1]);
  }
}

void XGLayer::stopAnimator() {
  if (animKind_ == 0) return;
  // Stopping ends at once: a move lands on its target, and every other kind returns to its start,
  // so a stopped shake rests unshaken.
  state_ = animKind_ == kMoveKind ? animTo_ : animFrom_;
  animKind_ = 0;
  animDuration_ = 0;
  markWholeScreen();
}

namespace {

// One shake amplitude at progress t: shrinking as (1 - t)^3, at least one
// pixel while it runs.
int64_t ShakeOffset(int32_t amplitude, float t) {
  const double f = 1.0 - static_cast<double>(t);
  // Truncation is toward zero. Amplitude 8 at t 0.5 gives 8 × 0.125 = 1. At t 0.75 it gives 0.125,
  // which truncates to 0 and is then raised to 1.
  int64_t offset = static_cast<int64_t>(static_cast<double>(amplitude) * f * f * f);
  if (offset == 0 && amplitude != 0 && t > 0.0f) offset = amplitude > 0 ? 1 : -1;
  return offset;
}

}  // namespace

void XGLayer::advanceAnimator(int64_t now) {
  if (animKind_ == 0) return;
  if (animStartPending_) {
    animStart_ = now;
    animStartPending_ = false;
  }
  // A clock that goes backwards counts as zero elapsed, so t stays in 0..1 until the duration
  // settles the animator.
  const int64_t elapsed = std::max<int64_t>(now - animStart_, 0);
  if (elapsed >= animDuration_) {
    stopAnimator();
    return;
  }
  const float t = static_cast<float>(static_cast<double>(elapsed) / animDuration_);
  markWholeScreen();
  if (animKind_ == kMoveKind) {
    // A move eases the whole main plane, but only the mask's rectangle and region.
    const float e = t <= 0.0f ? 0.0f : EaseProgress(animParameter_, t);
    LerpFull(state_.main, animFrom_.main, animTo_.main, e);
    LerpRectRegion(state_.mask, animFrom_.mask, animTo_.mask, e);
    return;
  }
  if (animKind_ != kShakeKind) {
    state_ = animFrom_;
    return;
  }
  // Each step takes the other side, however many frames were dropped.
  if (elapsed < nextShakeTime_) return;
  // Steps come every 40 ms of elapsed time, with the first one on the first frame. The sign
  // alternates and starts negative, so amplitude 8 goes −8, then about +6, and so on.
  nextShakeTime_ = SaturateToInt32(elapsed + kShakeStep);
  const int64_t sign = shakeNegative_ ? -1 : 1;
  shakeNegative_ = !shakeNegative_;
  state_ = animFrom_;
  state_.main.offset(sign * ShakeOffset(shakeX_, t), sign * ShakeOffset(shakeY_, t));
}

// Returns whether anything still needs frames: any child, the animator, a transition, a playing
// picture or a pending control. MOUSE nodes skip pictures and the animator but still advance
// transitions.
bool XGLayer::advance(int64_t now) {
  bool running = false;
  if (isGroup()) {
    for (size_t i = 0; i < children().size(); ++i) {
      if (auto* child = dynamic_cast<XGLayer*>(children()[i])) running |= child->advance(now);
    }
  }
  if (mode_ != kMouse) {
    advancePictures(now);
    advanceAnimator(now);
  }
  advanceTransition(now);
  return running || animKind_ != 0 || transitionState_ == kRunning || main_.player.isPlaying() ||
         mask_.player.isPlaying() || main_.pendingCtrl != 0 || mask_.pendingCtrl != 0;
}

// --- VRAM ---

void XGLayer::vramRecordOp(RGBAImageRef* image) {
  // Given an image, the node draws from that image. Otherwise, a blank node-sized texture is made
  // if none exists, and its image is handed back through image.
  if (image && *image) {
    // Take the image itself, so that who holds it draws into this node.
    GetTextureManager().createFromImage(vram_, *image, 1, 3);
  } else {
    if (!vram_) GetTextureManager().createBlank(vram_, width(), height(), 1, 3);
    if (image && vram_) *image = vram_->image();
  }
  if (animKind_ == 0) state_ = placeRecord(record_);
  markWholeScreen();
}

void XGLayer::vramNodeOp() {
  // Marks the VRAM texture as changed after its pixels were written. If no texture exists yet, a
  // blank one is created first.
  if (!vram_) vramRecordOp(nullptr);
  if (vram_) vram_->bumpRevision();
  markWholeScreen();
}

void XGLayer::vramPut(const RGBAImageRef& image) {
  if (!vram_) vramRecordOp(nullptr);
  if (!vram_ || !image) return;
  RGBAImage* target = vram_->image().getWA();
  const RGBAImage* source = image.get();
  if (!target || !source) return;
  // Only the top-left overlap is copied, row by row at 4 bytes per pixel. For example, a 100×50
  // source into an 80×80 target copies 80×50, and the target's other pixels are kept.
  const int32_t w = std::min(target->width, source->width);
  const int32_t h = std::min(target->height, source->height);
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(target->pixel(0, y), source->pixel(0, y), static_cast<size_t>(w) * 4);
  }
  vramNodeOp();
}
