// XG_Layer: the node table, the picture table, sorting and the tick.
// Main thread.
#include "scene/xg_layer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/game_environment.h"
#include "app/screen_flags.h"
#include "app/timer.h"
#include "core/log.h"
#include "gdev/texture_manager.h"

namespace {

// The sort key of a group without children: after every real order.
constexpr int64_t kEmptyGroupKey = 1073741824;

// A plain node's key is its own order. A group's key is the lowest order among its direct layer
// children, so children with orders 5 and 2 give 2. A nested group child counts by its own order,
// not by its key.
int64_t SortKey(const XGLayer* node) {
  if (!node->isGroup()) return node->order();
  int64_t key = kEmptyGroupKey;
  bool any = false;
  for (const GUIComponent* child : node->children()) {
    if (const auto* layer = dynamic_cast<const XGLayer*>(child)) {
      key = any ? std::min<int64_t>(key, layer->order()) : layer->order();
      any = true;
    }
  }
  return key;
}

// Raises the composite's layer children in ascending key, ties by handle.
void SortChildren(GUIComposite* parent, bool byGroupKey) {
  // The key is compared as a pair, (key, handle), so equal keys are ordered by handle. Children
  // that are not layers are left where they are.
  std::vector<std::pair<std::pair<int64_t, int32_t>, XGLayer*>> keyed;
  for (GUIComponent* child : parent->children()) {
    if (auto* layer = dynamic_cast<XGLayer*>(child)) {
      keyed.push_back({{byGroupKey ? SortKey(layer) : layer->order(), layer->handle()}, layer});
    }
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& entry : keyed) parent->raiseChild(entry.second);
}

}  // namespace

// The layer starts with an empty container group, and the tick timer is running.
XG_Layer::XG_Layer(int32_t width, int32_t height) : timer_(this, &XG_Layer::tick) {
  setBounds(0, 0, width, height);
  container_ = makeContainer();
  // Idle, the tick only needs a frame now and then; anything that starts to
  // move asks for every frame until it ends.
  timer_.looping = true;
  timer_.duration = 1000;
  timer_.everyFrame = false;
  timer_.start();
}

XG_Layer::~XG_Layer() {
  // The map is emptied first so it holds no pointers to nodes that are going away.
  nodes_.clear();
  container_ = nullptr;
}

XGLayer* XG_Layer::makeContainer() {
  // The container has handle -1 and order -1 and covers the whole layer. node(-1) returns it.
  auto* container = new XGLayer(-1, XGLayer::kGroup, -1, width(), height());
  addChild(container);
  return container;
}

// The timer asks for every frame until a tick finds nothing running.
void XG_Layer::wake() { timer_.everyFrame = true; }

void XG_Layer::reset() {
  pictures_.clear();
  // The handle map is emptied before the container is deleted, so no handle is left pointing into
  // deleted nodes.
  nodes_.clear();
  delete container_;  // with every node under it
  container_ = makeContainer();
  orderChanged_ = false;
  // This flags that the tree changed and needs redrawing.
  GUIChangedFlag = 1;
}

int32_t XG_Layer::createNode(int32_t mode, int32_t order, int32_t width, int32_t height) {
  (void)width;
  (void)height;
  // The next handle is one past the largest in use, or 0 when there are none. With {0, 3} in use
  // it is 4. Once 3 is removed, it is 1.
  const int32_t handle = nodes_.empty() ? 0 : nodes_.rbegin()->first + 1;
  // The given size is ignored, and every node covers the whole layer.
  auto* node = new XGLayer(handle, mode, order, this->width(), this->height());
  container_->addChild(node);
  nodes_[handle] = node;
  orderChanged_ = true;
  return handle;
}

void XG_Layer::removeNode(int32_t handle) {
  const auto found = nodes_.find(handle);
  if (found == nodes_.end()) return;
  XGLayer* node = found->second;
  nodes_.erase(found);
  // Children still under a removed group go back to the container rather
  // than with it.
  if (node->isGroup()) {
    while (!node->children().empty()) container_->addChild(node->children().back());
  }
  delete node;
  orderChanged_ = true;
}

void XG_Layer::attachToGroup(int32_t group, int32_t handle) {
  XGLayer* parent = group == -1 ? container_ : this->node(group);
  XGLayer* child = this->node(handle);
  // -1 names the container. Plain nodes cannot take children, and a node cannot go under itself.
  if (!parent || !child || parent == child || !parent->isGroup()) return;
  if (child->parent() == parent) {
    LogWrite(LOG_WARN, u"冗長なaddChild\n");
    return;
  }
  // A group never goes under one of its own descendants.
  for (const GUIComponent* up = parent; up; up = up->parent()) {
    if (up == child) return;
  }
  parent->addChild(child);
  orderChanged_ = true;
}

bool XG_Layer::setOrder(int32_t handle, int32_t order) {
  XGLayer* target = node(handle);
  // Groups have no order of their own, so they are refused. Setting a node to the order it already
  // has succeeds without re-sorting.
  if (!target || target->isGroup()) return false;
  if (target->order() == order) return true;
  // Orders must be unique among plain nodes. A duplicate is logged, and the node keeps its old
  // order.
  for (const auto& [other, node] : nodes_) {
    if (other != handle && !node->isGroup() && node->order() == order) {
      LogWrite(LOG_WARN, u"setOrder:オーダ番号が重複しています(%d)\n", order);
      return false;
    }
  }
  target->setOrder(order);
  orderChanged_ = true;
  return true;
}

void XG_Layer::sort() {
  // Sorting happens only after something changed, at most once per change.
  if (!orderChanged_) return;
  orderChanged_ = false;
  LogWrite(LOG_TRACE, u"XG_Layer::sort()\n");
  // Groups among the container's children sort by their lowest child's order. Then each group's
  // children sort by their own order. Only one level of groups is sorted.
  SortChildren(container_, true);
  for (GUIComponent* child : container_->children()) {
    auto* group = dynamic_cast<XGLayer*>(child);
    if (group && group->isGroup()) SortChildren(group, false);
  }
  GUIChangedFlag = 1;
}

XGLayer* XG_Layer::node(int32_t handle) const {
  if (handle == -1) return container_;
  const auto found = nodes_.find(handle);
  return found == nodes_.end() ? nullptr : found->second;
}

bool XG_Layer::loadPicture(int32_t number, int32_t type, std::u16string_view url, int32_t numsel) {
  (void)numsel;
  // A picture is built fresh and stored only if it loads, so a failed load keeps any picture
  // already under that number.
  auto picture = std::make_shared<LayerPicture>();
  picture->type = type;
  bool loaded = false;
  if (type == kImage) {
    loaded = !url.empty() && GetTextureManager().getTexture(picture->image, url, 1, 3) == 0 && picture->image;
  } else if (type == kStreamAnime) {
    GameEnvironment* environment = GetGameEnvironment();
    loaded = environment && StreamAnimeRegistry::acquire(environment, url, &picture->anime);
  }
  if (!loaded) {
    LogWrite(LOG_WARN, u"url(%s)からのロードに失敗\n", url);
    return false;
  }
  pictures_[number] = std::move(picture);
  return true;
}

void XG_Layer::removePicture(int32_t number) { pictures_.erase(number); }

LayerPictureRef XG_Layer::picture(int32_t number) const {
  const auto found = pictures_.find(number);
  return found == pictures_.end() ? nullptr : found->second;
}

void XG_Layer::setPicture(int32_t handle, int32_t which, int32_t number) {
  XGLayer* target = node(handle);
  // Only the main and mask slots can be set. A negative number empties the slot.
  if (!target || (which != XGLayer::kMain && which != XGLayer::kMask)) return;
  if (number < 0) {
    target->setPicture(which, nullptr);
    return;
  }
  // An unknown number leaves the slot unchanged, though the timer is still woken.
  if (LayerPictureRef found = picture(number)) target->setPicture(which, std::move(found));
  wake();
}

void XG_Layer::setNodeVisible(int32_t handle, bool on) {
  if (XGLayer* target = node(handle)) target->setVisible(on);
}

int32_t XG_Layer::vramCopy(int32_t target, int32_t source) {
  // Sorting first means the copied look follows the current order.
  sort();
  XGLayer* to = target == -1 ? nullptr : node(target);
  XGLayer* from = source == -1 ? nullptr : node(source);
  // -1, meaning the container, is refused as either end, as is copying a node onto itself.
  if (!to || !from || to == from) return -1;
  if (to->mode() != XGLayer::kVram) {
    LogWrite(LOG_ERROR, u"ターゲットがVRAMでない\n");
    return -1;
  }
  // The source's look, children and all, goes into the target at (0, 0).
  RGBAImageRef look;
  // 1 is returned once the target checks out, even if folding the source yields nothing.
  if (from->fold_all(-4, &look)) to->vramPut(look);
  return 1;
}

bool XG_Layer::capture(int32_t handle, int32_t target, RGBAImageRef* out) {
  XGLayer* which = node(handle);
  if (!which) return false;
  // Sorting first means the capture follows the current order.
  sort();
  return which->fold_all(target, out);
}

int32_t XG_Layer::startTransition(int32_t handle, int32_t kind, int32_t duration, int32_t parameter, int32_t rule,
                                  const int32_t values[8]) {
  XGLayer* which = node(handle);
  if (!which) return -1;
  LayerPictureRef rulePicture;
  // A rule number above 0 must name a loaded picture. A rule number of 0 or less means no rule
  // picture.
  if (rule > 0) {
    rulePicture = picture(rule);
    if (!rulePicture) return -1;
  }
  wake();
  return which->startTransition(kind, duration, parameter, std::move(rulePicture), values);
}

void XG_Layer::finishTransition(int32_t handle) {
  if (XGLayer* which = node(handle)) which->finishTransition();
}

bool XG_Layer::placementExtent(int32_t number, const MotionParams& record, GDevRect* extent) const {
  const LayerPictureRef found = picture(number);
  if (!found) return false;
  *extent = container_->placementExtent(found->width(), found->height(), record);
  return true;
}

bool XG_Layer::placementInverse(int32_t number, int32_t switchWord, const GDevRect& rect,
                                MotionParams* record) const {
  const LayerPictureRef found = picture(number);
  if (!found) return false;
  const int32_t pw = found->width();
  const int32_t ph = found->height();
  // A size that would be divided by 0 leaves the record as it is.
  auto divides = [](int32_t unit, int32_t picture, int32_t reference) {
    // Unit 1 divides by the picture's size and unit 2 by the layer's. A zero in the one used would
    // be a division by zero.
    return !((unit == 1 && picture == 0) || (unit == 2 && reference == 0));
  };
  // Bits 6-7 of the switch word give the width unit and bits 4-5 the height unit. Skipping the
  // inverse still returns true. Only a missing picture gives false.
  if (!divides((switchWord >> 6) & 3, pw, width()) || !divides((switchWord >> 4) & 3, ph, height())) return true;
  PlacementInput in{switchWord, pw, ph, width(), height(), record->ix, record->iy, record->iw, record->ih};
  PlacementInverse(in, rect, &record->ix, &record->iy, &record->iw, &record->ih);
  return true;
}

bool XG_Layer::autoMoveCount(int32_t handle, int32_t area, int32_t* count) const {
  const XGLayer* which = handle == -1 ? nullptr : node(handle);
  // Only a mouse-mode node has auto-move counts, and the container is refused.
  if (!which || which->mode() != XGLayer::kMouse) return false;
  return which->getAutoMoveCount(area, count);
}

void XG_Layer::tick(float) {
  sort();
  const bool running = container_->advance(GetTimerManager()->now());
  // The timer stays on every frame while anything under the container still moves, and drops back
  // to its slow tick once nothing does.
  timer_.everyFrame = running;
}
