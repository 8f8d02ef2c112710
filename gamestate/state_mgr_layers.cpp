// StateMgr: the gl operations of the layer-graphics built-ins on the
// current presentation's layer table. Each checks its arguments, logs a
// refusal at WARN and answers false, or changes the table and either acts on
// the screen at once or queues a render command for the next commit. In
// system mode the operations that change the story's layers do nothing, so
// system screens cannot disturb them. Main thread.
#include <filesystem>
#include <string>

#include "app/file_helpers.h"
#include "app/game_environment.h"
#include "core/log.h"
#include "gamestate/state_mgr.h"
#include "gdev/image_file.h"
#include "gdev/image_ops.h"
#include "gdev/texture_manager.h"
#include "platform/utf8.h"
#include "scene/render_commands.h"
#include "scene/scene_facade.h"

namespace {

// Stands in for a node or layer number when an operation targets the whole screen; the scene calls
// below receive it in place of a node, and gl_motion_finish and gl_effect compare a layer argument
// against it directly.
constexpr int32_t kWholeScreen = -1;
// Values compared with LayerEntry::mode: the VRAM operations pass kVramMode to FindLayer and the
// hit-map operations pass kMouseMode, so a layer configured with another mode is refused with the
// wrongMode text.
constexpr int32_t kVramMode = 2;
constexpr int32_t kMouseMode = 3;

// The layer, or null after `missing` is logged at WARN with its number. With
// a mode, a layer of another mode is refused the same way with `wrongMode`.
LayerEntry* FindLayer(LayerTable& table, int32_t layer, const char16_t* missing, int32_t mode = 0,
                      const char16_t* wrongMode = nullptr) {
  LayerEntry* entry = table.findLayer(layer);
  if (!entry) {
    LogWrite(LOG_WARN, missing, layer);
    return nullptr;
  }
  // A mode of 0 skips the check, so callers that leave out the mode accept a layer of any mode,
  // and wrongMode is only read when a mode is given.
  if (mode != 0 && entry->mode != mode) {
    LogWrite(LOG_WARN, wrongMode, layer);
    return nullptr;
  }
  return entry;
}

// Wraps a newly built command in an RCommandRef for queueOnLayer or queueOnGroup, forwarding the
// arguments to the command's constructor unchanged.
template <class Command, class... Args>
RCommandRef Make(Args&&... args) {
  return RCommandRef(new Command(std::forward<Args>(args)...));
}

// Where a selector sends a command: the layer, or (non-null) its group.
// False for selector 2 on an ungrouped layer.
bool Select(LayerTable& table, int32_t selector, LayerEntry& layer, GroupEntry** group) {
  // *group is cleared before the branches, so callers never see an old pointer. Selector 2 demands
  // a group, selector 3 takes the group when there is one and otherwise the layer, and any other
  // selector aims at the layer. For example, selector 3 on an ungrouped layer leaves *group null
  // and returns true, so the caller queues on the layer itself.
  GroupEntry* own = table.groupOf(layer);
  *group = nullptr;
  if (selector == 2) {
    if (!own) return false;
    *group = own;
  } else if (selector == 3) {
    *group = own;
  }
  return true;
}

// Finishes the transitions running on the group's members and on its node.
void FinishGroupTransitions(const LayerTable& table, const GroupEntry& group) {
  // Nothing runs while the table is not bound to the screen. Member numbers the table no longer
  // finds, and members without a node (node < 0), are skipped; the group's own node is finished
  // after its members.
  if (!table.boundToScreen()) return;
  for (const int32_t no : group.members) {
    if (const LayerEntry* member = table.findLayer(no); member && member->node >= 0) {
      sceneLayer_finishTransition(member->node);
    }
  }
  if (group.node >= 0) sceneLayer_finishTransition(group.node);
}

}  // namespace

// ---- lookups and the whole table ----

int32_t StateMgr::resolveLayer(int32_t kind, int32_t n) const {
  // Kind 1 confirms that a layer number exists and echoes it back, kind 2 maps a picture number to
  // its layer, and every other kind, like an absent layer, answers -2.
  if (kind == 1) return current_.layers.findLayer(n) ? n : -2;
  if (kind == 2) return current_.layers.layerOfPicture(n);
  return -2;
}

int32_t StateMgr::layerOfPicture(int32_t picture) const { return current_.layers.layerOfPicture(picture); }

void StateMgr::commitAllLayers() { current_.layers.commitAll(); }

bool StateMgr::resetLayers() {
  // The table is emptied first and the render side is rebuilt afterwards, so the rebuild sees the
  // empty table.
  current_.layers.clear();
  current_.layers.rebuildRenderSide();
  return true;
}

// ---- layers ----

bool StateMgr::gl_configure(int32_t layer, int32_t mode, int32_t vramWidth, int32_t vramHeight) {
  // In system mode the call reports success without touching the table, so the story's layers stay
  // as they were and the script carries on.
  if (mode_ != kUserMode) return true;
  // A false from addLayer is reported as a layer that is already in use; the earlier configuration
  // of that number is left as it was.
  if (!current_.layers.addLayer(layer, mode, vramWidth, vramHeight)) {
    LogWrite(LOG_WARN, u"gl_configure:使用中のレイヤは再度設定できません(%d)\n", layer);
    return false;
  }
  return true;
}

bool StateMgr::gl_release_layers(int32_t lo, int32_t hi) {
  // A reversed range (lo > hi) counts as empty and succeeds.
  if (mode_ != kUserMode || lo > hi) return true;
  LayerTable& table = current_.layers;
  // Only the layers that exist in the range are visited.
  std::vector<int32_t> numbers;
  // The numbers are collected in ascending order from the ordered map before any release, so the
  // loop over table.layers never runs while releaseLayer changes it. For example, lo=3 and hi=5
  // with layers 1, 4 and 9 releases only 4.
  for (auto it = table.layers.lower_bound(lo); it != table.layers.end() && it->first <= hi; ++it) {
    numbers.push_back(it->first);
  }
  for (const int32_t no : numbers) table.releaseLayer(no);
  return true;
}

bool StateMgr::gl_commit(int32_t layer) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* entry = FindLayer(table, layer, u"gl_commit:不在レイヤ(%d)\n");
  if (!entry) return false;
  // A grouped layer commits its whole group: the running transitions of all members and of the
  // group node are finished first, then every member's queued commands are committed together.
  if (GroupEntry* group = table.groupOf(*entry)) {
    FinishGroupTransitions(table, *group);
    table.commitGroup(*group);
  } else {
    table.commitLayer(*entry);
  }
  return true;
}

bool StateMgr::gl_composition(int32_t selector, int32_t layer, int32_t op) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* entry = FindLayer(table, layer, u"gl_composition:不在レイヤ(%d)\n");
  if (!entry) return false;
  GroupEntry* group = nullptr;
  if (!Select(table, selector, *entry, &group)) return false;
  // The op is written to the group or the layer even when the table is unbound or the node is
  // negative; only the immediate scene call is skipped.
  int32_t& stored = group ? group->compositeOp : entry->compositeOp;
  const int32_t node = group ? group->node : entry->node;
  stored = op;
  if (table.boundToScreen() && node >= 0) sceneLayer_setComposition(node, op);
  return true;
}

bool StateMgr::gl_mask(int32_t selector, int32_t layer, int32_t op) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* entry = FindLayer(table, layer, u"gl_mask:不在レイヤ(%d)\n");
  if (!entry) return false;
  GroupEntry* group = nullptr;
  if (!Select(table, selector, *entry, &group)) return false;
  // Unlike gl_composition, the mask is not set at once: it is queued and takes effect at the next
  // commit. The group form (template argument 2) carries the group number and the layer form (1)
  // carries the layer number.
  if (group) {
    table.queueOnGroup(*group, Make<RCSetMaskOp<2>>(group->no, op));
  } else {
    table.queueOnLayer(*entry, Make<RCSetMaskOp<1>>(layer, op));
  }
  return true;
}

namespace {

// A picture >= 0 must exist and lie on the layer; a negative one means none.
bool CheckPicture(const LayerTable& table, int32_t layer, int32_t picture, const char16_t* missing,
                  const char16_t* elsewhere) {
  // A negative picture passes without any lookup. The elsewhere text receives the layer first and
  // then the picture.
  if (picture < 0) return true;
  const PictureEntry* entry = table.findPicture(picture);
  if (!entry) {
    LogWrite(LOG_WARN, missing, picture);
    return false;
  }
  if (entry->layer != layer) {
    LogWrite(LOG_WARN, elsewhere, layer, picture);
    return false;
  }
  return true;
}

}  // namespace

bool StateMgr::gl_maskpicture(int32_t selector, int32_t layer, int32_t picture, int32_t edge) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* entry = FindLayer(table, layer, u"gl_maskpicture:不在レイヤ(%d)\n");
  if (!entry) return false;
  if (!CheckPicture(table, layer, picture, u"gl_maskpicture:不在ピクチャ(%d)\n",
                    u"gl_maskpicture:このレイヤではそのピクチャは定義されていません(L:%d,P:%d)\n")) {
    return false;
  }
  GroupEntry* group = nullptr;
  // Here a selector that needs a missing group is logged, whereas the other callers of Select
  // return false without a message.
  if (!Select(table, selector, *entry, &group)) {
    LogWrite(LOG_WARN, u"gl_maskpicture:グループを作っていません(L:%d,P:%d)\n", layer, picture);
    return false;
  }
  if (group) {
    table.queueOnGroup(*group, Make<RCSetMaskPicture<2>>(group->no, picture, edge));
  } else {
    table.queueOnLayer(*entry, Make<RCSetMaskPicture<1>>(layer, picture, edge));
  }
  return true;
}

// ---- pictures ----

bool StateMgr::gl_init_picture(int32_t layer, int32_t picture, const APValue& url, int32_t type, int32_t numsel) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  if (!FindLayer(table, layer, u"gl_init_picture:不在レイヤ(%d)\n")) return false;
  // The lookup takes no layer, so picture numbers are unique across the whole table: a number in
  // use on any layer is refused, not only one on this layer.
  if (table.findPicture(picture)) {
    LogWrite(LOG_WARN, u"gl_init_picture:ピクチャは既に定義されています(L:%d, T:%d, P:%d)\n", layer, type, picture);
    return false;
  }
  if (!table.registerPicture(picture, type, url, numsel, layer)) {
    LogWrite(LOG_WARN, u"gl_init_picture:ピクチャの初期化に失敗(L:%d, T:%d, P:%d)\n", layer, type, picture);
    return false;
  }
  return true;
}

bool StateMgr::gl_delete_picture(int32_t layer, int32_t picture) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  if (!FindLayer(table, layer, u"gl_delete_picture:不在レイヤ(%d)\n")) return false;
  const PictureEntry* entry = table.findPicture(picture);
  // A picture that exists on another layer gets the same refusal as a missing one, and nothing is
  // deleted.
  if (!entry || entry->layer != layer) {
    LogWrite(LOG_WARN, u"gl_delete_picture:ピクチャは定義されていません(L:%d, P:%d)\n", layer, picture);
    return false;
  }
  table.deletePicture(picture);
  return true;
}

bool StateMgr::gl_delete_all_picture(int32_t layer) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  if (!FindLayer(table, layer, u"gl_delete_all_picture:不在レイヤ(%d)\n")) return false;
  // Pictures are found by scanning the whole table for those owned by this layer. Their numbers
  // are collected first, so deletePicture never runs while the loop still walks table.pictures.
  std::vector<int32_t> numbers;
  for (const auto& [no, picture] : table.pictures) {
    if (picture->layer == layer) numbers.push_back(no);
  }
  for (const int32_t no : numbers) table.deletePicture(no);
  return true;
}

namespace {

// gl_sa_ctrl and gl_sa_loopflag: the checks, then the command on the
// layer or its group.
template <template <int> class Command, class Value>
bool QueuePictureCommand(LayerTable& table, int32_t selector, int32_t layer, int32_t picture, Value value,
                         const char16_t* noLayer, const char16_t* noPicture, const char16_t* elsewhere) {
  // The same sequence the hand-written operations use: the layer, then the picture (negative means
  // none), then the selector. A failure of Select returns false without a log; Command<2> goes to
  // the group and Command<1> to the layer.
  LayerEntry* entry = FindLayer(table, layer, noLayer);
  if (!entry) return false;
  if (!CheckPicture(table, layer, picture, noPicture, elsewhere)) return false;
  GroupEntry* group = nullptr;
  if (!Select(table, selector, *entry, &group)) return false;
  if (group) {
    table.queueOnGroup(*group, Make<Command<2>>(group->no, picture, value));
  } else {
    table.queueOnLayer(*entry, Make<Command<1>>(layer, picture, value));
  }
  return true;
}

}  // namespace

bool StateMgr::gl_sa_ctrl(int32_t selector, int32_t layer, int32_t picture, int32_t ctrl) {
  if (mode_ != kUserMode) return true;
  return QueuePictureCommand<RCSACtrl>(current_.layers, selector, layer, picture, ctrl, u"gl_sa_ctrl:不在レイヤ(%d)\n",
                                       u"gl_sa_ctrl:不在ピクチャ(%d)\n",
                                       u"gl_sa_ctrl:このレイヤではそのピクチャは定義されていません(L:%d,P:%d)\n");
}

bool StateMgr::gl_sa_loopflag(int32_t selector, int32_t layer, int32_t picture, bool flag) {
  if (mode_ != kUserMode) return true;
  return QueuePictureCommand<RCSALoopFlag>(current_.layers, selector, layer, picture, flag,
                                           u"gl_sa_loopflag:不在レイヤ(%d)\n", u"gl_sa_loopflag:不在ピクチャ(%d)\n",
                                           u"このレイヤではそのピクチャは定義されていません(L:%d,P:%d)\n");
}

bool StateMgr::gl_order(int32_t layer, int32_t order) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* entry = FindLayer(table, layer, u"gl_order:不在レイヤ(%d)\n");
  // True is returned even when the order was not applied, and in that case entry->order keeps its
  // old value.
  if (!entry) return false;
  // The entry keeps the order only when the screen takes it.
  if (table.boundToScreen() && entry->node >= 0 && sceneLayer_setOrder(entry->node, order)) entry->order = order;
  return true;
}

bool StateMgr::gl_single_change_picture(int32_t layer, int32_t picture) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* entry = FindLayer(table, layer, u"gl_single_change_picture:不在レイヤ(%d)\n");
  if (!entry) return false;
  // Groups are never involved here. A negative picture passes CheckPicture and is queued as it
  // stands.
  if (!CheckPicture(table, layer, picture, u"gl_single_change_picture:不在ピクチャ(%d)\n",
                    u"gl_single_change_picture:このレイヤではそのピクチャは定義されていません(L:%d,P:%d)\n")) {
    return false;
  }
  table.queueOnLayer(*entry, Make<RCSingleSetPicture>(layer, picture));
  return true;
}

// ---- VRAM layers ----

bool StateMgr::gl_vram_clear(int32_t layer, int32_t r, int32_t g, int32_t b, int32_t a) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* entry =
      FindLayer(table, layer, u"gl_vram_clear:不在レイヤ(%d)\n", kVramMode, u"gl_vram_clear:VRAMモードではない(%d)\n");
  if (!entry) return false;
  // The colour is packed in r, g, b, a order and applied at the next commit.
  table.queueOnLayer(*entry, Make<RCVramClear>(layer, std::array<int32_t, 4>{r, g, b, a}));
  return true;
}

bool StateMgr::gl_vram_draw_picture(int32_t layer, const std::array<int32_t, 16>& record) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* entry = FindLayer(table, layer, u"gl_vram_draw_picture:不在レイヤ(%d)\n", kVramMode,
                                u"gl_vram_draw_picture:VRAMモードではない(%d)\n");
  if (!entry) return false;
  // record[0] is looked up as a picture number anywhere in the table; unlike CheckPicture, it is
  // not required to lie on this layer.
  if (!table.findPicture(record[0])) {
    LogWrite(LOG_WARN, u"gl_vram_draw_picture:ピクチャは定義されていません(L:%d, P:%d)\n", layer, record[0]);
    return false;
  }
  table.queueOnLayer(*entry, Make<RCVramDrawPicture>(layer, record));
  return true;
}

bool StateMgr::gl_vram_modify(int32_t layer, int32_t, const std::array<int32_t, 16>& record) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* entry =
      FindLayer(table, layer, u"gl_vram_modify:不在レイヤ(%d)\n", kVramMode, u"gl_vram_modify:VRAMモードではない(%d)\n");
  if (!entry) return false;
  // The second argument is not read; only the record is queued.
  table.queueOnLayer(*entry, Make<RCVramModify>(layer, record));
  return true;
}

bool StateMgr::gl_vram_copy(int32_t target, int32_t source) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* to = table.findLayer(target);
  LayerEntry* from = table.findLayer(source);
  if (!to || !from) {
    // When both layers are missing, the target's number is the one logged.
    LogWrite(LOG_WARN, u"gl_vram_copy:不在レイヤ(%d)\n", to ? source : target);
    return false;
  }
  // Only the target has to be a VRAM layer; the source may be of any mode.
  if (to->mode != kVramMode) {
    LogWrite(LOG_WARN, u"gl_vram_copy:コピー先はVRAMモードじゃない(%d)\n", target);
    return false;
  }
  // The copy acts on the screen at once rather than being queued, so with no live target node it
  // does nothing and still succeeds.
  if (!table.boundToScreen() || to->node < 0) return true;
  // The target's vramImage is recorded on its first copy only. A grouped source is read through
  // its group's node.
  if (!to->vramImage) sceneLayer_vramRecordOp(to->node, &to->vramImage);
  const GroupEntry* group = table.groupOf(*from);
  sceneLayer_vramCopy(to->node, group ? group->node : from->node);
  return true;
}

// ---- transitions, motions, effects, visibility ----

bool StateMgr::gl_transit(int32_t layer, int32_t kind, int32_t duration, int32_t parameter, int32_t rule,
                          const std::array<int32_t, 8>& values) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* entry = nullptr;
  // A negative layer means the whole screen: node becomes kWholeScreen and the commit covers every
  // layer.
  if (layer >= 0) {
    entry = FindLayer(table, layer, u"gl_transit:不在レイヤ(%d)\n");
    if (!entry) return false;
  }
  // Only a positive rule must name an existing picture; zero or a negative rule is passed through
  // unchecked.
  if (rule > 0 && !table.findPicture(rule)) {
    LogWrite(LOG_WARN, u"gl_transit:ピクチャは定義されていません(L:%d, P:%d)\n", layer, rule);
    return false;
  }
  GroupEntry* group = entry ? table.groupOf(*entry) : nullptr;
  const bool live = table.boundToScreen();
  const int32_t node = !entry ? kWholeScreen : group ? group->node : entry->node;
  // A transition already running on the node is finished before the new commit, so the new one
  // starts from a settled picture.
  if (live && (node >= 0 || node == kWholeScreen)) sceneLayer_finishTransition(node);
  auto commit = [&] {
    if (!entry) {
      table.commitAll();
    } else if (group) {
      FinishGroupTransitions(table, *group);
      table.commitGroup(*group);
    } else {
      table.commitLayer(*entry);
    }
  };
  // Without an animation (kind < 1), without a screen, or without a live node, the change is
  // committed instantly. For example, kind 0 on layer 5 just commits layer 5, or its group.
  if (kind < 1 || !live || (node < 0 && node != kWholeScreen)) {
    commit();
    return true;
  }
  // The node is captured once before and once after the commit, and the transition then starts on
  // that node. For example, layer 5 in a group whose node is 12 captures, commits the group,
  // captures again and transitions node 12. The started count is not read.
  sceneLayer_capture(node, -2, 0, 0, nullptr);
  commit();
  sceneLayer_capture(node, -3, 0, 0, nullptr);
  int32_t started = 0;
  sceneLayer_startTransition(node, kind, duration, parameter, rule, values, &started);
  return true;
}

bool StateMgr::gl_transit_finish(int32_t layer) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  // Any negative layer finishes the whole screen's transition; an unbound table simply succeeds.
  if (layer < 0) {
    if (table.boundToScreen()) sceneLayer_finishTransition(kWholeScreen);
    return true;
  }
  LayerEntry* entry = FindLayer(table, layer, u"gl_transit:不在レイヤ(%d)\n");
  if (!entry) return false;
  // A grouped layer finishes its members and the group node rather than only its own node.
  if (GroupEntry* group = table.groupOf(*entry)) {
    FinishGroupTransitions(table, *group);
  } else if (table.boundToScreen() && entry->node >= 0) {
    sceneLayer_finishTransition(entry->node);
  }
  return true;
}

bool StateMgr::gl_motion(int32_t selector, int32_t layer, int32_t kind, int32_t duration, int32_t parameter,
                         int32_t mask, const MotionParams& record) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* entry = FindLayer(table, layer, u"gl_motion:不在レイヤ(%d)\n");
  if (!entry) return false;
  GroupEntry* group = nullptr;
  if (!Select(table, selector, *entry, &group)) return false;
  if (group) {
    // The group form also carries the layer that asked for the motion, which the layer form does
    // not need.
    table.queueOnGroup(*group, Make<RCMotion<2>>(group->no, kind, duration, parameter, mask, record, layer));
  } else {
    table.queueOnLayer(*entry, Make<RCMotion<1>>(layer, kind, duration, parameter, mask, record));
  }
  return true;
}

bool StateMgr::gl_motion_finish(int32_t selector, int32_t layer) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  // Only exactly -1 reaches the whole screen here; other negative layers fall through to FindLayer
  // and are refused.
  if (layer == kWholeScreen) {
    // The whole screen's effect (gl_effect on -1) ends at once.
    if (table.boundToScreen()) sceneLayer_stopAnimator(kWholeScreen);
    return true;
  }
  LayerEntry* entry = FindLayer(table, layer, u"gl_motion_finish:不在レイヤ(%d)\n");
  if (!entry) return false;
  GroupEntry* group = nullptr;
  if (!Select(table, selector, *entry, &group)) return false;
  // The motion a wait ends is on the screen already (the commit before the
  // frame started it): it stops now, so whatever the script does next sees
  // it at its end rather than at the next commit.
  const MotionParams zero = MotionParams::fromValues({});
  // The stopping motion (kind -1, all zero values) is applied to the table directly instead of
  // being queued; the group form passes the group number as the apply target and the layer form
  // passes -1.
  if (group) {
    RCMotion<2>(group->no, -1, 0, 0, 0, zero, layer).apply(table, group->no);
  } else {
    RCMotion<1>(layer, -1, 0, 0, 0, zero).apply(table, -1);
  }
  return true;
}

bool StateMgr::gl_effect(int32_t selector, int32_t layer, int32_t kind, int32_t duration, int32_t parameter,
                         const std::array<int32_t, 8>& values) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  // The whole-screen effect ignores the selector and acts at once, and a negative kind stops it;
  // an unbound table succeeds without doing anything.
  if (layer == kWholeScreen) {
    if (!table.boundToScreen()) return true;
    if (kind < 0) {
      sceneLayer_stopAnimator(kWholeScreen);
    } else {
      sceneLayer_effect(kWholeScreen, kind, duration, parameter, values);
    }
    return true;
  }
  LayerEntry* entry = FindLayer(table, layer, u"gl_effect:不在レイヤ(%d)\n");
  if (!entry) return false;
  GroupEntry* group = nullptr;
  if (!Select(table, selector, *entry, &group)) return false;
  // Per-layer and per-group effects, including negative kinds, are queued for the next commit.
  if (group) {
    table.queueOnGroup(*group, Make<RCEffect<2>>(group->no, kind, duration, parameter, values));
  } else {
    table.queueOnLayer(*entry, Make<RCEffect<1>>(layer, kind, duration, parameter, values));
  }
  return true;
}

bool StateMgr::gl_visible(int32_t selector, int32_t layer, bool on) {
  // There is no mode check here, so visibility changes in system mode as well. Any negative layer
  // addresses the whole screen, not only -1.
  LayerTable& table = current_.layers;
  if (layer < 0) {
    if (table.boundToScreen()) sceneLayer_setVisible(kWholeScreen, on);
    return true;
  }
  LayerEntry* entry = FindLayer(table, layer, u"gl_visible:不在レイヤ(%d)\n");
  if (!entry) return false;
  GroupEntry* group = nullptr;
  if (!Select(table, selector, *entry, &group)) return false;
  if (group) {
    table.queueOnGroup(*group, Make<RCVisible<2>>(group->no, on));
  } else {
    table.queueOnLayer(*entry, Make<RCVisible<1>>(layer, on));
  }
  return true;
}

bool StateMgr::gl_capture(int32_t layer, const APValue& storage, int32_t alpha, int32_t encode, int32_t width,
                          int32_t height) {
  // There is no mode check. A grouped layer is captured through its group's node, and a negative
  // layer captures the whole screen.
  LayerTable& table = current_.layers;
  int32_t node = kWholeScreen;
  if (layer >= 0) {
    const LayerEntry* entry = FindLayer(table, layer, u"gl_capture:不在レイヤ(%d)\n");
    if (!entry) return false;
    const GroupEntry* group = table.groupOf(*entry);
    node = group ? group->node : entry->node;
  }
  // Every failure from here on returns false without a log.
  if (!table.boundToScreen() || !environment_ || (node < 0 && node != kWholeScreen)) return false;
  RGBAImageRef image;
  sceneLayer_capture(node, -4, 0, 0, &image);
  if (!image || image->width < 1 || image->height < 1) return false;
  // A width or height of zero or less keeps the captured size.
  const int32_t w = width > 0 ? width : image->width;
  const int32_t h = height > 0 ? height : image->height;
  if (w != image->width || h != image->height) {
    while (int64_t{w} * 2 < image->width) HalveImage(image, image);
    ResampleImage(image, image, w, h);
    // A size past the image cap gives an empty image.
    if (!image || image->width != w || image->height != h) return false;
  }
  const std::u16string name = environment_->getStoragePath(storage);
  std::u16string path;
  if (!ResolveWritePath(environment_->storageFolder(), name, &path)) return false;
  std::error_code ignored;
  // A failure to create the folder is ignored here and surfaces, if at all, through SaveImageFile.
  // A nonzero result from SaveImageFile counts as failure.
  std::filesystem::create_directories(std::filesystem::path(platform::ToUtf8(path)).parent_path(), ignored);
  if (SaveImageFile(path, image, alpha != 0, encode != 0) != 0) return false;
  // The next load of the file reads what was just written.
  GetTextureManager().purgeCached(name);
  // Both the storage name and the resolved path are purged, since a later load may look the file
  // up under either key.
  GetTextureManager().purgeCached(path);
  return true;
}

// ---- groups ----

bool StateMgr::gl_single_link(int32_t a, int32_t b) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* first = table.findLayer(a);
  LayerEntry* second = table.findLayer(b);
  // When both layers are missing, the first number is the one logged.
  if (!first || !second) {
    LogWrite(LOG_WARN, u"gl_single_link:不在レイヤ(%d)\n", first ? b : a);
    return false;
  }
  // One layer linked with itself makes no group.
  if (first == second) return true;
  GroupEntry* groupA = table.groupOf(*first);
  GroupEntry* groupB = table.groupOf(*second);
  // Neither grouped creates a group holding both, one grouped pulls the other into that group, and
  // two different groups are merged. Two layers already in the same group change nothing.
  if (!groupA && !groupB) {
    GroupEntry* made = table.createGroup();
    if (!made) return false;
    table.join(*first, *made);
    table.join(*second, *made);
  } else if (groupA && !groupB) {
    table.join(*second, *groupA);
  } else if (!groupA && groupB) {
    table.join(*first, *groupB);
  } else if (groupA != groupB) {
    table.merge(*groupA, *groupB);
  }
  return true;
}

bool StateMgr::gl_single_unlink(int32_t layer, int32_t how) {
  if (mode_ != kUserMode) return true;
  LayerTable& table = current_.layers;
  LayerEntry* entry = FindLayer(table, layer, u"gl_single_unlink:不在レイヤ(%d)\n");
  if (!entry) return false;
  GroupEntry* group = table.groupOf(*entry);
  if (!group) return true;
  // how 0 dissolves the entire group, how 1 takes only this layer out of it, and any other value
  // changes nothing and still succeeds.
  if (how == 0) {
    table.dissolve(*group);
  } else if (how == 1) {
    table.leave(*entry);
  }
  return true;
}

// ---- MOUSE layers ----

namespace {

// The node, or -1 when the table is unbound, so the callers' single node >= 0 test covers both
// cases.
int32_t LiveNode(const LayerTable& table, const LayerEntry& layer) { return table.boundToScreen() ? layer.node : -1; }

}  // namespace

// There is no mode check on the hit-map operations. Setting the parts also resets the stored event
// numbers, cursors and auto-move settings, so what a save keeps matches the screen, where event
// types 1 through 5 are zeroed and the cursor and auto moves are cleared.
bool StateMgr::gl_hitmap_area(int32_t layer, int32_t parts) {
  LayerTable& table = current_.layers;
  LayerEntry* entry =
      FindLayer(table, layer, u"gl_hitmap_area:不在レイヤ(%d)\n", kMouseMode, u"gl_hitmap_area:MOUSEモードではない(%d)\n");
  if (!entry) return false;
  entry->hitTestParts = parts;
  entry->hitTestEventNo.clear();
  entry->hitTestAutoCursorMap.clear();
  entry->hitTestAMMap.clear();
  entry->hitTestAMMode = 0;
  if (const int32_t node = LiveNode(table, *entry); node >= 0) {
    layerSetHitTestMap(node, parts);
    for (int32_t type = 1; type <= 5; ++type) sceneLayer_setItemEventNumber(node, type, 0);
    sceneLayer_setAreaCursor(node, -1, u"");
    sceneLayer_clearAutoMoves(node);
  }
  return true;
}

bool StateMgr::gl_hitmap_area_event(int32_t layer, int32_t type, int32_t number) {
  LayerTable& table = current_.layers;
  LayerEntry* entry =
      FindLayer(table, layer, u"gl_hitmap_area:不在レイヤ(%d)\n", kMouseMode, u"gl_hitmap_area:MOUSEモードではない(%d)\n");
  if (!entry) return false;
  // A number below 1 removes the type from the map, so the map holds only positive numbers, while
  // the screen receives the number exactly as given.
  if (number < 1) {
    entry->hitTestEventNo.erase(type);
  } else {
    entry->hitTestEventNo[type] = number;
  }
  if (const int32_t node = LiveNode(table, *entry); node >= 0) sceneLayer_setItemEventNumber(node, type, number);
  return true;
}

bool StateMgr::gl_hitmap_cursor(int32_t layer, int32_t area, const APValue& cursor) {
  LayerTable& table = current_.layers;
  LayerEntry* entry =
      FindLayer(table, layer, u"gl_hitmap_cursor:不在レイヤ(%d)\n", kMouseMode, u"gl_hitmap_cursor:MOUSEモードではない(%d)\n");
  if (!entry) return false;
  // A negative area drops every stored cursor and then stands for -1. For example, area -5 clears
  // the map and keeps at most one entry, under -1.
  if (area < 0) {
    entry->hitTestAutoCursorMap.clear();
    area = -1;
  }
  // A named or numbered cursor is kept (a number would be lost on save
  // otherwise); anything else erases the area's.
  const bool keep = (cursor.isString() && !cursor.svalue.empty()) || (cursor.isInt() && cursor.ivalue >= 0);
  if (keep) {
    entry->hitTestAutoCursorMap[area] = cursor;
  } else {
    entry->hitTestAutoCursorMap.erase(area);
  }
  if (const int32_t node = LiveNode(table, *entry); node >= 0) layerSetAreaCursor(node, area, cursor);
  return true;
}

bool StateMgr::gl_hitmap_accmove_config(int32_t layer, int32_t area, int32_t ctrl, int32_t cond, int32_t unit,
                                        int32_t current) {
  LayerTable& table = current_.layers;
  LayerEntry* entry = FindLayer(table, layer, u"gl_hitmap_accmove_config:不在レイヤ(%d)\n", kMouseMode,
                                 u"gl_hitmap_accmove_config:MOUSEモードではない(%d)\n");
  if (!entry) return false;
  auto& map = entry->hitTestAMMap;
  // Per-area settings (mode 1) drop the whole-layer entry under -1; a negative area (mode 0) keeps
  // only the -1 entry and erases the rest, so the map never mixes the two forms.
  if (area >= 0) {
    entry->hitTestAMMode = 1;
    map.erase(-1);
  } else {
    entry->hitTestAMMode = 0;
    area = -1;
    for (auto it = map.begin(); it != map.end();) it = it->first == -1 ? std::next(it) : map.erase(it);
  }
  AutoMoveRecord& record = map[area];
  record.ctrl = ctrl;
  record.cond = cond;
  record.unit = unit;
  // A negative current keeps the stored count, yet the screen is still passed the value as given.
  if (current >= 0) record.current = current;
  if (const int32_t node = LiveNode(table, *entry); node >= 0) {
    sceneLayer_setAutoMove(node, area, ctrl, cond, unit, current);
  }
  return true;
}

bool StateMgr::gl_hitmap_accmove_getcount(int32_t layer, int32_t area, int32_t* out) {
  LayerTable& table = current_.layers;
  LayerEntry* entry = FindLayer(table, layer, u"gl_hitmap_accmove_getcount:不在レイヤ(%d)\n", kMouseMode,
                                 u"gl_hitmap_accmove_getcount:MOUSEモードではない(%d)\n");
  if (!entry) return false;
  // The count is only read from a live node; otherwise *out is left untouched and the call still
  // succeeds.
  if (const int32_t node = LiveNode(table, *entry); node >= 0) {
    sceneLayer_getAutoMoveCount(node, area < 0 ? -1 : area, out);
    // Keep the count for saves.
    auto found = entry->hitTestAMMap.find(area < 0 ? -1 : area);
    // The count is only written back to an area that already has an auto-move record; no new
    // record is created.
    if (found != entry->hitTestAMMap.end() && out) found->second.current = *out;
  }
  return true;
}

bool StateMgr::gl_hitmap_last_mouse_position(int32_t layer, int32_t which, int32_t* x, int32_t* y) {
  (void)which;
  LayerTable& table = current_.layers;
  LayerEntry* entry = FindLayer(table, layer, u"gl_hitmap_last_mouse_position:不在レイヤ(%d)\n", kMouseMode,
                                 u"gl_hitmap_last_mouse_position:MOUSEモードではない(%d)\n");
  if (!entry) return false;
  // A layer without a node on the screen answers the position as it was given.
  if (const int32_t node = LiveNode(table, *entry); node >= 0) layerGetLastMousePosition(node, x, y);
  return true;
}
