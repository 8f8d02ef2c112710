// XG_FG and its cells: placement by anchor code, the timed picture changes
// and moves of each cell, and the child order that follows the z-order.
// Sizes and offsets come from scripts, so they are worked out in 64 bits and
// held to the 32-bit range before they are stored. Main thread.
#include "scene/xg_fg.h"

#include <algorithm>
#include <iterator>

#include "app/screen_flags.h"
#include "core/log.h"
#include "core/saturate.h"
#include "gdev/texture_manager.h"

namespace {

// Opacities are held to 0..255.
int32_t ClampOpacity(int32_t v) { return std::clamp<int32_t>(v, 0, 255); }

// This gives a white tint with the given alpha. The fades move between alpha 1 and 0.
PlaneState WithColor(PlaneState plane, float alpha) {
  plane.setColor(1.0f, 1.0f, 1.0f, alpha);
  return plane;
}

// One axis of a placement: the anchor puts the start on the layer (0 at its
// start, 1 at its end, 2 at its middle), the origin takes the size off
// (1 all of it, 2 half of it).
void PlaceAxis(int32_t anchor, int32_t origin, int64_t pos, int64_t layerSize, int64_t size, int32_t* start,
               int32_t* end) {
  // The anchor and origin move one axis. For example, anchor 2 and origin 2 with a position of 10,
  // a layer of 800 and a size of 100 give 10 + 400 - 50 = 360, so the start is 360 and the end is
  // 460. Both ends are saturated to 32 bits.
  int64_t v = pos;
  if (anchor == 1) v += layerSize;
  if (anchor == 2) v += layerSize / 2;
  if (origin == 1) v -= size;
  if (origin == 2) v -= size / 2;
  *start = SaturateToInt32(v);
  *end = SaturateToInt32(v + size);
}

// A size mode: 1 scales by the picture's size, 2 by the layer's, in 1024ths.
int64_t ScaledSize(int32_t mode, int32_t size, int64_t pictureSize, int64_t layerSize) {
  // Sizes are in 1024ths of the reference. Mode 1 with a size of 512 on a 200-wide picture gives
  // 100. Modes 0 and 3 use the size as it stands. A negative size keeps its sign, which mirrors
  // the picture.
  if (mode == 1) return pictureSize * size / 1024;
  if (mode == 2) return layerSize * size / 1024;
  return size;
}

// Only these four kinds run with two pictures, and they are the ones that hand picture B over to A
// when they finish.
bool IsTransition(int32_t kind) {
  return kind == XG_FG::FGCell::kCrossFade || kind == XG_FG::FGCell::kTwoPhaseFade ||
         kind == XG_FG::FGCell::kSlideIn || kind == XG_FG::FGCell::kPush;
}

}  // namespace

// --- XG_FG::FGCell ---

XG_FG::FGCell::FGCell(XG_FG* owner, int32_t number) : owner_(owner), number_(number) {
  // A new cell covers its whole layer.
  if (owner_) setBounds(0, 0, owner_->width(), owner_->height());
}

XG_FG::FGCell::~FGCell() {
  timer_.stop();
  // While the cell still has an owner, deleting it takes it out of the owner's map and order list.
  // removeCell clears owner_ first, so it is not removed twice.
  if (owner_) owner_->forget(this);
}

// Bits 0-1 and 2-3 of the anchor word hold the x and y anchors. Bits 6-7 and 4-5 hold the width
// and height modes, and bits 8-9 and 10-11 hold the x and y origins. Without a picture, the
// picture size counts as 1.
PlaneState XG_FG::FGCell::place(const Placement& placement, const ZEPTexture* picture) const {
  const int64_t layerWidth = owner_ ? owner_->width() : 0;
  const int64_t layerHeight = owner_ ? owner_->height() : 0;
  const int64_t pictureWidth = picture ? picture->width() : 1;
  const int64_t pictureHeight = picture ? picture->height() : 1;
  const int32_t c = placement.anchor;
  const int64_t w = ScaledSize((c >> 6) & 3, placement.width, pictureWidth, layerWidth);
  const int64_t h = ScaledSize((c >> 4) & 3, placement.height, pictureHeight, layerHeight);

  PlaneState plane;
  PlaceAxis(c & 3, (c >> 8) & 3, placement.x, layerWidth, w < 0 ? -w : w, &plane.x0, &plane.x1);
  PlaceAxis((c >> 2) & 3, (c >> 10) & 3, placement.y, layerHeight, h < 0 ? -h : h, &plane.y0, &plane.y1);
  SetRegionFromSource(plane, placement.sourceX, placement.sourceY, placement.sourceWidth, placement.sourceHeight,
                      picture);
  // A negative size is placed by its absolute value, and the texture coordinates are swapped
  // instead. For example, a width of -100 draws the picture 100 wide, mirrored.
  if (w < 0) std::swap(plane.s0, plane.s1);
  if (h < 0) std::swap(plane.t0, plane.t1);
  return plane;
}

void XG_FG::FGCell::setZOrder(int32_t zOrder) {
  zOrder_ = zOrder;
  // Every change of z-order re-sorts the whole layer.
  if (owner_) owner_->sortCells();
}

void XG_FG::FGCell::changePicture(int32_t kind, std::u16string_view picture, const Placement& placement,
                                  int32_t opacity, int32_t zOrder, int32_t duration, int32_t direction,
                                  int32_t easing, bool fade, int32_t distance) {
  // Any running effect is finished first, so planeA_ and pictureA_ are the settled state the new
  // change starts from.
  markWholeScreen();
  finishEffect();
  ZEPTextureRef incoming;
  GetTextureManager().getTexture(incoming, picture, 1, 3);
  // A duration under 1, or a kind that is not a transition, becomes an immediate swap.
  if (duration < 1 || !IsTransition(kind)) kind = kNone;
  kind_ = kind;
  duration_ = duration;
  easing_ = easing;
  const PlaneState placed = place(placement, incoming.get());

  if (kind == kNone) {
    drawMode_ = 1;
    // An immediate swap puts the new picture in A and clears B, at the given opacity.
    pictureA_ = std::move(incoming);
    pictureB_.reset();
    planeA_ = WithoutColor(placed);
    target_ = planeA_;
    opacity_ = opacityFrom_ = opacityTo_ = ClampOpacity(opacity);
    setZOrder(zOrder);
    return;
  }

  // Mode 2 draws B over A for the length of the transition.
  drawMode_ = 2;
  pictureB_ = std::move(incoming);
  // In both fades the old picture goes from alpha 1 to 0 and the new one from 0 to 1.
  if (kind == kCrossFade || kind == kTwoPhaseFade) {
    aStart_ = WithColor(planeA_, 1.0f);
    aEnd_ = WithColor(planeA_, 0.0f);
    bStart_ = WithColor(placed, 0.0f);
    bEnd_ = WithColor(placed, 1.0f);
  } else {
    int32_t dx = 0;
    int32_t dy = 0;
    KeypadDirection(direction, &dx, &dy);
    aStart_ = aEnd_ = planeA_;
    bEnd_ = placed;
    bStart_ = placed;
    // The new picture starts the distance away along the direction and slides to its place. With
    // dx 1 and a distance of 100, it starts at +100 in x. A push also moves the old picture to
    // -100 in x.
    bStart_.offset(int64_t{dx} * distance, int64_t{dy} * distance);
    if (kind == kPush) aEnd_.offset(-int64_t{dx} * distance, -int64_t{dy} * distance);
    if (fade) {
      aStart_ = WithColor(aStart_, 1.0f);
      aEnd_ = WithColor(aEnd_, 0.0f);
      bStart_ = WithColor(bStart_, 0.0f);
      bEnd_ = WithColor(bEnd_, 1.0f);
    } else {
      aStart_ = WithoutColor(aStart_);
      aEnd_ = WithoutColor(aEnd_);
      bStart_ = WithoutColor(bStart_);
      bEnd_ = WithoutColor(bEnd_);
    }
  }
  // This is the plane finishEffect leaves in A.
  target_ = bEnd_;
  startTimed(opacity);
  setZOrder(zOrder);
}

// From the current opacity to the given one over the stored duration: the
// planes at progress 0, then the timer.
void XG_FG::FGCell::startTimed(int32_t opacity) {
  opacityFrom_ = opacity_;
  opacityTo_ = ClampOpacity(opacity);
  // Ticking at 0 sets the start planes and opacity before the first frame is drawn.
  tick(0.0f);
  timer_.duration = duration_;
  timer_.looping = false;
  timer_.start();
}

void XG_FG::FGCell::startMove(int32_t kind, const Placement& placement, int32_t opacity, int32_t zOrder,
                              int32_t duration, int32_t, int32_t easing, int32_t, int32_t) {
  finishEffect();
  markWholeScreen();
  duration_ = duration;
  easing_ = easing;
  // The placement uses the size of the picture already shown.
  const PlaneState placed = WithoutColor(place(placement, pictureA_.get()));
  // Only a move with a duration of at least 1 is animated. Anything else jumps straight to the new
  // place and opacity.
  if (duration >= 1 && kind == kMove) {
    kind_ = kMove;
    setZOrder(zOrder);
    drawMode_ = 1;
    aStart_ = WithoutColor(planeA_);
    aEnd_ = placed;
    target_ = aEnd_;
    startTimed(opacity);
    return;
  }
  kind_ = kNone;
  drawMode_ = 1;
  planeA_ = placed;
  target_ = planeA_;
  opacity_ = opacityFrom_ = opacityTo_ = ClampOpacity(opacity);
  setZOrder(zOrder);
}

void XG_FG::FGCell::cell_effect(int32_t kind, int32_t duration, int32_t, int32_t easing, int32_t, int32_t) {
  finishEffect();
  // A duration under 1 only finishes what was running.
  if (duration < 1) return;
  duration_ = duration;
  easing_ = easing;
  if (kind == kFadeOutIn) LogWrite(LOG_DEBUG, u"未実装(cell_effect, FOFI)\n");
  if (kind == kShake) LogWrite(LOG_DEBUG, u"未実装(cell_effect, SHAKE)\n");
  // Neither runs, so neither may stay the cell's kind: a later finish would
  // apply an end state that was never set.
  kind_ = kNone;
}

void XG_FG::FGCell::finishEffect() {
  timer_.stop();
  // Only a running effect kind has an end state to apply.
  if (!IsTransition(kind_) && kind_ != kMove && kind_ != kFadeOutIn && kind_ != kShake) return;
  // A transition leaves the incoming picture as the cell's only one.
  if (IsTransition(kind_)) pictureA_ = pictureB_;
  planeA_ = target_;
  opacity_ = opacityTo_;
  // The settled planes drop any fade tint.
  planeA_.useColor = false;
  planeB_.useColor = false;
  drawMode_ = 1;
  kind_ = kNone;
  pictureB_.reset();
  markWholeScreen();
}

void XG_FG::FGCell::tick(float t) {
  // Progress of 1 or more applies the end state and stops.
  if (t >= 1.0f) {
    finishEffect();
    return;
  }
  markWholeScreen();
  // At progress 0, kinds 10 to 99 and moves take their start planes and opacity without easing.
  if (((kind_ >= 10 && kind_ <= 99) || kind_ == kMove) && t == 0.0f) {
    planeA_ = aStart_;
    planeB_ = bStart_;
    opacity_ = opacityFrom_;
    return;
  }
  const float e = EaseProgress(easing_, t);
  switch (kind_) {
    case kCrossFade:
      LerpFull(planeA_, aStart_, aEnd_, e);
      LerpFull(planeB_, bStart_, bEnd_, e);
      break;
    case kTwoPhaseFade:
      // The new picture fades in over the old one, then the old one fades out.
      if (t < 0.5f) {
        planeA_ = aStart_;
        LerpFull(planeB_, bStart_, bEnd_, EaseProgress(easing_, 2.0f * t));
      } else {
        LerpFull(planeA_, aStart_, aEnd_, EaseProgress(easing_, 2.0f * (t - 0.5f)));
        planeB_ = bEnd_;
      }
      break;
    case kSlideIn:
    case kPush:
      // A fading slide also moves the colours. A plain slide moves only the rectangles and texture
      // regions.
      if (bStart_.useColor) {
        LerpFull(planeA_, aStart_, aEnd_, e);
        LerpFull(planeB_, bStart_, bEnd_, e);
      } else {
        LerpRectRegion(planeA_, aStart_, aEnd_, e);
        LerpRectRegion(planeB_, bStart_, bEnd_, e);
      }
      break;
    case kMove:
      LerpRectRegion(planeA_, aStart_, aEnd_, e);
      break;
    default:
      return;
  }
  // The opacity is eased and rounded. Going from 0 to 255 at an eased 0.5 gives 128.
  const double v = opacityFrom_ + (static_cast<double>(opacityTo_) - opacityFrom_) * e + 0.5;
  opacity_ = static_cast<int32_t>(std::clamp(v, 0.0, 255.0));
}

void XG_FG::FGCell::draw() {
  // Mode 2 draws A and then B over it. Mode 3 draws B and then A over it. Any other mode draws A
  // alone.
  switch (drawMode_) {
    case 2:
      drawPlane(planeA_, pictureA_);
      drawPlane(planeB_, pictureB_);
      break;
    case 3:
      drawPlane(planeB_, pictureB_);
      drawPlane(planeA_, pictureA_);
      break;
    default:
      drawPlane(planeA_, pictureA_);
      break;
  }
}

void XG_FG::FGCell::drawPlane(const PlaneState& plane, const ZEPTextureRef& picture) {
  // A plane with no picture is skipped.
  if (!picture) return;
  const GDevRect rect{plane.x0, plane.y0, plane.x1, plane.y1};
  const GDevUV uv{plane.s0, plane.t0, plane.s1, plane.t1};
  const float share = static_cast<float>(ClampOpacity(opacity_)) / 255.0f;
  // A plane with no tint at full opacity draws plainly.
  if (!plane.useColor && opacity_ >= 255) {
    DrawTextureRectI(rect, uv, picture.get(), GDEV_BLEND_NORMAL, 0, 0);
    return;
  }
  float color[4] = {1.0f, 1.0f, 1.0f, share};
  if (plane.useColor) {
    color[0] = plane.r;
    color[1] = plane.g;
    color[2] = plane.b;
    // The tint's alpha is multiplied by the cell's opacity. An alpha of 0.5 at opacity 128 gives
    // about 0.25.
    color[3] = plane.a * share;
  }
  DrawTextureRectColored(rect, uv, color, picture.get(), GDEV_BLEND_NORMAL, 0, 0);
}

// --- XG_FG ---

XG_FG::XG_FG(int32_t width, int32_t height) {
  setBounds(0, 0, width, height);
  removeAllCells();
}

XG_FG::~XG_FG() { removeAllCells(); }

XG_FG::FGCell* XG_FG::getCell(int32_t number, bool create) {
  // An existing cell is returned even when create is set.
  if (auto found = cellMap_.find(number); found != cellMap_.end()) return found->second;
  if (!create) return nullptr;
  // A new cell joins the child list, the map and the order list, which keeps creation order, and
  // is then sorted into place.
  auto* cell = new FGCell(this, number);
  addChild(cell);
  cellMap_.emplace(number, cell);
  order_.push_back(cell);
  sortCells();
  return cell;
}

void XG_FG::removeCell(int32_t number) {
  auto found = cellMap_.find(number);
  if (found == cellMap_.end()) return;
  FGCell* cell = found->second;
  // The cell is forgotten before removeChild, so onChildRemoved finds nothing left to detach.
  forget(cell);
  removeChild(cell);
  // With owner_ cleared, the destructor does not touch the layer again.
  cell->owner_ = nullptr;
  delete cell;
}

void XG_FG::removeAllCells() {
  while (!cellMap_.empty()) removeCell(cellMap_.begin()->first);
}

void XG_FG::finishCellEffect(int32_t number) {
  if (FGCell* cell = getCell(number, false)) cell->finishEffect();
}

void XG_FG::sortCells() {
  // The sort is stable over the creation-order list, so cells with equal z keep the order they
  // were made in. Each is then raised in ascending z, so the last one raised has the highest z.
  std::vector<FGCell*> sorted = order_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const FGCell* a, const FGCell* b) { return a->zOrder() < b->zOrder(); });
  for (FGCell* cell : sorted) raiseChild(cell);
}

void XG_FG::forget(const FGCell* cell) {
  // Every map entry that points to the cell is erased, under whatever number.
  std::erase(order_, cell);
  for (auto it = cellMap_.begin(); it != cellMap_.end();) {
    it = it->second == cell ? cellMap_.erase(it) : std::next(it);
  }
}

void XG_FG::onChildRemoved(GUIComponent* child) {
  // A cell that a caller took out of the tree is the caller's now: it leaves
  // the map and the order list and no longer refers to the layer. (A cell
  // being deleted has already left them in its destructor.)
  for (FGCell* cell : order_) {
    // Only a child that is one of this layer's cells is detached.
    if (static_cast<GUIComponent*>(cell) != child) continue;
    forget(cell);
    cell->owner_ = nullptr;
    return;
  }
}
