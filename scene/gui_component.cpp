// The component tree: painting through the device's matrix stack, hit
// testing from the topmost child down, input dispatch and the child list.
// Main thread.
#include "scene/gui_component.h"

#include <algorithm>

#include "app/event.h"
#include "app/input_target.h"
#include "app/screen_flags.h"
#include "core/saturate.h"
#include "gdev/gdev_factory.h"

namespace {

GUIComponent* g_screenRoot = nullptr;

enum class Place { kUnseen, kUntold, kShown };

// Where the component's (0, 0) lies on the screen: the positions of it and
// its ancestors below the root (the frame step paints the root untranslated).
Place ScreenOrigin(const GUIComponent* c, int64_t* x, int64_t* y) {
  *x = 0;
  *y = 0;
  if (!g_screenRoot) return Place::kUnseen;
  bool told = true;
  for (const GUIComponent* p = c; p; p = p->parent()) {
    if (!p->isVisible()) return Place::kUnseen;
    if (p == g_screenRoot) return told ? Place::kShown : Place::kUntold;
    *x += p->x();
    *y += p->y();
    if (p->parent() && !p->parent()->placesChildrenPlainly()) told = false;
  }
  return Place::kUnseen;
}

int32_t Clamp32(int64_t v) { return SaturateToInt32(v); }

ScreenArea Offset(const ScreenArea& a, int64_t x, int64_t y) {
  if (a.empty()) return a;
  return ScreenArea{Clamp32(a.x0 + x), Clamp32(a.y0 + y), Clamp32(a.x1 + x), Clamp32(a.y1 + y)};
}

// Adds where c and its visible descendants paint, c's (0, 0) at (x, y) on
// the screen; false when some of it cannot be told.
bool AddPainted(GUIComponent* c, int64_t x, int64_t y, ScreenArea* out) {
  ScreenArea own;
  if (!c->paintExtent(&own)) return false;
  *out = UnionOf(*out, Offset(own, x, y));
  const auto* composite = dynamic_cast<const GUIComposite*>(c);
  if (!composite) return true;
  for (GUIComponent* child : composite->children()) {
    if (!child->isVisible()) continue;
    if (!composite->placesChildrenPlainly()) return false;
    if (!AddPainted(child, x + child->x(), y + child->y(), out)) return false;
  }
  return true;
}

// Whether c's own painting could change a pixel the screen clip keeps:
// false only where its extent is known and lies wholly outside the clip (a
// frame drawn in parts walks the whole tree; what lies elsewhere is left
// out before any of its drawing reaches the device).
bool PaintsInsideClip(GUIComponent* c, const GDev* device) {
  ScreenArea area;
  if (!device || !c->paintExtent(&area) || area.empty()) return true;
  return !device->outsideScreenClip(GDevRectF{static_cast<float>(area.x0), static_cast<float>(area.y0),
                                              static_cast<float>(area.x1), static_cast<float>(area.y1)});
}

}  // namespace

void SetScreenRoot(GUIComponent* root) { g_screenRoot = root; }

GUIComponent* GetScreenRoot() { return g_screenRoot; }

// --- GUIComponent ---

GUIComponent::~GUIComponent() {
  // Marking has to happen while parent_ is still set, because once the child is detached
  // ScreenOrigin can no longer reach the root and isShownOnScreen would report false.
  if (parent_) {
    // What it painted can no longer be asked of it.
    if (isShownOnScreen()) MarkScreenChanged();
    parent_->detachChild(this);
  }
  // Clears the root pointer so ScreenOrigin never walks up to a deleted component.
  if (g_screenRoot == this) g_screenRoot = nullptr;
  ForgetInputTarget(this);
}

// An empty area with true means nothing is painted. A drawable component that does not override
// this reports its extent as unknown, so every mark on it falls back to MarkScreenChanged.
bool GUIComponent::paintExtent(ScreenArea* area) {
  *area = ScreenArea{};
  return !isDrawable();
}

// Helper for overrides: a drawable component reports its own rectangle from (0, 0) to (width,
// height), for example 0,0,40,20 for a 40 by 20 box.
bool GUIComponent::extentIsOwnRect(ScreenArea* area) {
  *area = isDrawable() ? ScreenArea{0, 0, width_, height_} : ScreenArea{};
  return true;
}

bool GUIComponent::isShownOnScreen() const {
  int64_t x = 0, y = 0;
  return ScreenOrigin(this, &x, &y) != Place::kUnseen;
}

// Marks the screen area covered by this component and its visible descendants. An untold origin or
// an unknown extent anywhere in the subtree marks the whole screen instead.
void GUIComponent::markPainted() {
  int64_t x = 0, y = 0;
  const Place place = ScreenOrigin(this, &x, &y);
  if (place == Place::kUnseen) return;
  ScreenArea area;
  if (place == Place::kUntold || !AddPainted(this, x, y, &area)) {
    MarkScreenChanged();
    return;
  }
  MarkScreenArea(area);
}

void GUIComponent::markOwnPaint() {
  int64_t x = 0, y = 0;
  const Place place = ScreenOrigin(this, &x, &y);
  if (place == Place::kUnseen) return;
  ScreenArea own;
  if (place == Place::kUntold || !paintExtent(&own)) {
    MarkScreenChanged();
    return;
  }
  MarkScreenArea(Offset(own, x, y));
}

void GUIComponent::markWholeScreen() {
  if (isShownOnScreen()) MarkScreenChanged();
}

// The local area is in this component's coordinates. For a component at (10, 5) inside a parent at
// (100, 50) below the root, the local area 0,0,8,8 becomes 110,55,118,63.
void GUIComponent::markLocal(const ScreenArea& local) {
  int64_t x = 0, y = 0;
  const Place place = ScreenOrigin(this, &x, &y);
  if (place == Place::kUnseen) return;
  if (place == Place::kUntold) {
    MarkScreenChanged();
    return;
  }
  MarkScreenArea(Offset(local, x, y));
}

void GUIComponent::paint(int32_t) {
  // Draw and drawAfter run back to back and only for a visible, drawable component whose extent is
  // unknown or may reach the clip.
  if (visible_ && isDrawable() && PaintsInsideClip(this, GDevFactory::device)) {
    draw();
    drawAfter();
  }
}

// Hit testing works in local coordinates and uses a half-open box, so a hit is found only when 0
// <= x < width and 0 <= y < height.
GUIComponent* GUIComponent::componentAt(int32_t x, int32_t y) { return contains(x, y) ? this : nullptr; }

GUIComponent* GUIComponent::componentAtPrecise(int32_t x, int32_t y) {
  return contains(x, y) && hitTestPrecise(x, y) ? this : nullptr;
}

bool GUIComponent::prepareDraw(int32_t) { return true; }

bool GUIComponent::hitTestPrecise(int32_t, int32_t) { return false; }

void GUIComponent::dispatchKey(const KeyEvent& event) {
  if (event.action == KeyEvent::kUp) {
    onKey(event, false);
  } else if (event.action == KeyEvent::kDown) {
    onKey(event, true);
  }
}

bool GUIComponent::dispatchMouse(const MouseEvent& event) {
  switch (event.action) {
    case MouseEvent::kRelease:
      return onMouseButton(event, false);
    case MouseEvent::kPress:
      return onMouseButton(event, true);
    case MouseEvent::kMove:
      onMouseMove(event);
      return true;
    case MouseEvent::kWheel:
      return onMouseWheel(event);
    // This action is reported as handled without calling any handler.
    case 0x8000:
      return true;
    default:
      return false;
  }
}

void GUIComponent::onHover(const MouseEvent&, bool) {}
void GUIComponent::onKey(const KeyEvent&, bool) {}
bool GUIComponent::onMouseButton(const MouseEvent&, bool) { return false; }
bool GUIComponent::onMouseWheel(const MouseEvent&) { return false; }
void GUIComponent::onMouseMove(const MouseEvent&) {}

// Hiding marks before visible_ changes and showing marks after it, because ScreenOrigin treats an
// invisible component as unseen and would mark nothing.
void GUIComponent::setVisible(bool visible) {
  if (visible_ == visible) return;
  if (!visible) markPainted();
  visible_ = visible;
  if (visible) markPainted();
}

// The first mark covers the old place and the second covers the new place, so both get repainted.
void GUIComponent::setPosition(int32_t x, int32_t y) {
  if (x_ == x && y_ == y) return;
  markPainted();
  x_ = x;
  y_ = y;
  markPainted();
}

void GUIComponent::setSize(int32_t width, int32_t height) {
  if (width_ == width && height_ == height) return;
  markPainted();
  width_ = width;
  height_ = height;
  markPainted();
}

// Each of the two setters marks before and after its own change, so a call that changes everything
// marks four times.
void GUIComponent::setBounds(int32_t x, int32_t y, int32_t width, int32_t height) {
  setPosition(x, y);
  setSize(width, height);
}

bool GUIComponent::contains(int32_t x, int32_t y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }

// Subtracts the offset of this component and of every ancestor. The sum is built in 64 bits and
// then saturated, so large offsets clamp instead of wrapping.
void GUIComponent::toLocal(int32_t* x, int32_t* y) const {
  int64_t lx = *x;
  int64_t ly = *y;
  for (const GUIComponent* c = this; c; c = c->parent_) {
    lx -= c->x_;
    ly -= c->y_;
  }
  *x = SaturateToInt32(lx);
  *y = SaturateToInt32(ly);
}

void GUIComponent::toGlobal(int32_t* x, int32_t* y) const {
  int64_t gx = *x;
  int64_t gy = *y;
  for (const GUIComponent* c = this; c; c = c->parent_) {
    gx += c->x_;
    gy += c->y_;
  }
  *x = SaturateToInt32(gx);
  *y = SaturateToInt32(gy);
}

// --- GUIComposite ---

GUIComposite::~GUIComposite() {
  // Marked once for the whole subtree, because the children below are deleted with their parent_
  // already cleared and skip their own marking.
  if (!children_.empty() && isShownOnScreen()) MarkScreenChanged();
  // A child's destructor must not find itself in the list being walked.
  std::vector<GUIComponent*> children;
  children.swap(children_);
  for (GUIComponent* child : children) {
    // With parent_ cleared, the child's destructor neither marks nor calls detachChild on this
    // composite.
    child->parent_ = nullptr;
    delete child;
  }
}

// Only children whose box touches this composite's 0..width by 0..height area are painted or hit
// tested.
bool GUIComposite::overlaps(const GUIComponent& child) const {
  const int64_t cx = child.x_;
  const int64_t cy = child.y_;
  return cx < width() && cx + child.width_ >= 0 && cy < height() && cy + child.height_ >= 0;
}

// The composite paints itself first. It then paints its children in list order, so later children
// paint over earlier ones.
void GUIComposite::paint(int32_t) {
  GDev* device = GDevFactory::device;
  if (isVisible() && isDrawable() && PaintsInsideClip(this, device)) {
    draw();
    drawAfter();
  }
  // Indexed: a child's paint may not add or remove siblings, but if one does
  // the walk stays inside the list.
  for (size_t i = 0; i < children_.size(); ++i) {
    GUIComponent* child = children_[i];
    if (!child->visible_ || !overlaps(*child)) continue;
    if (device) {
      // Each child draws in its own coordinates. The translation is pushed and popped around each
      // child so offsets do not add up across siblings.
      device->pushMatrix();
      device->translate(static_cast<float>(child->x_), static_cast<float>(child->y_), 0.0f);
    }
    child->paint(0);
    if (device) device->popMatrix();
  }
}

// The walk goes from the last child back to the first, so the child painted on top wins. The
// composite itself is returned only when no child is hit and its own precise test passes, even in
// the non-precise mode. With the default hitTestPrecise, a composite is never a hit itself.
GUIComponent* GUIComposite::findAt(int32_t x, int32_t y, bool precise) {
  for (size_t i = children_.size(); i-- > 0;) {
    // A child's hit test may shrink the list, so an index past the end is skipped.
    if (i >= children_.size()) continue;
    GUIComponent* child = children_[i];
    if (!child->visible_ || !overlaps(*child)) continue;
    // Coordinates are shifted into the child's space. For example, x = 50 with a child at x_ = 30
    // gives 20.
    const int32_t cx = SaturateToInt32(static_cast<int64_t>(x) - child->x_);
    const int32_t cy = SaturateToInt32(static_cast<int64_t>(y) - child->y_);
    GUIComponent* hit = precise ? child->componentAtPrecise(cx, cy) : child->componentAt(cx, cy);
    if (hit) return hit;
  }
  if (!contains(x, y)) return nullptr;
  return hitTestPrecise(x, y) ? this : nullptr;
}

GUIComponent* GUIComposite::componentAt(int32_t x, int32_t y) { return findAt(x, y, false); }

GUIComponent* GUIComposite::componentAtPrecise(int32_t x, int32_t y) { return findAt(x, y, true); }

// Children are prepared from the topmost down, and preparation stops at the first visible child
// that refuses.
bool GUIComposite::prepareDraw(int32_t arg) {
  for (size_t i = children_.size(); i-- > 0;) {
    if (i >= children_.size()) continue;
    GUIComponent* child = children_[i];
    if (child->visible_ && !child->prepareDraw(arg)) return false;
  }
  return true;
}

// A child that is already in the list, or refused, changes nothing.
void GUIComposite::addChild(GUIComponent* child) {
  if (!child || child == this) return;
  if (std::find(children_.begin(), children_.end(), child) != children_.end()) return;
  // A child in two lists would be deleted twice.
  if (child->parent_) child->parent_->removeChild(child);
  children_.push_back(child);
  child->parent_ = this;
  // Marking after parent_ is set covers the area at the new place.
  child->markPainted();
}

void GUIComposite::insertChild(size_t index, GUIComponent* child) {
  if (!child || child == this) return;
  if (std::find(children_.begin(), children_.end(), child) != children_.end()) return;
  if (child->parent_) child->parent_->removeChild(child);
  // The index is clamped. An index of 7 with three children appends at position 3.
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(std::min(index, children_.size())), child);
  child->parent_ = this;
  child->markPainted();
}

// Only the raised child's pixels can change.
void GUIComposite::raiseChild(GUIComponent* child) {
  if (!child || child->parent_ != this) return;
  // Moving the child to the end makes it the last painted and the first hit.
  std::erase(children_, child);
  children_.push_back(child);
  child->markPainted();
}

// The child is not deleted, so the caller owns it afterwards. onChildRemoved runs only when the
// child was actually in the list.
void GUIComposite::removeChild(GUIComponent* child) {
  if (!child) return;
  if (child->parent_ == this) child->markPainted();
  const bool wasChild = std::erase(children_, child) > 0;
  if (child->parent_ == this) child->parent_ = nullptr;
  if (wasChild) onChildRemoved(child);
}

bool GUIComposite::replaceChild(GUIComponent* old, GUIComponent* replacement) {
  if (!old || !replacement || replacement == this) return false;
  auto it = std::find(children_.begin(), children_.end(), old);
  if (it == children_.end()) return false;
  // Removing the replacement from its old parent can alter this list when that parent is this
  // composite, which is why old is looked up again below.
  if (replacement->parent_) replacement->parent_->removeChild(replacement);
  old->markPainted();
  it = std::find(children_.begin(), children_.end(), old);
  *it = replacement;
  replacement->parent_ = this;
  old->parent_ = nullptr;
  replacement->markPainted();
  onChildRemoved(old);
  // The replaced child is deleted here. The replacement now belongs to this composite.
  delete old;
  return true;
}

void GUIComposite::onChildRemoved(GUIComponent*) {}

// Called from a child's destructor, which has already marked its area, so no marking happens here.
void GUIComposite::detachChild(GUIComponent* child) {
  std::erase(children_, child);
  child->parent_ = nullptr;
  onChildRemoved(child);
}
