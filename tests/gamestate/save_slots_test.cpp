// Save slots and memory saves on the StateMgr: what a load brings back, the
// slot information, comments and erasing, and what an empty slot leaves.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/cell_printer.h"
#include "core/tokenizer.h"
#include "gamestate/state_mgr.h"
#include "platform/utf8.h"
#include "script/scenario_compiler.h"
#include "script/script_vm.h"
#include "tests/support/test_support.h"

namespace {

TEST(SaveSlots, ALoadBringsBackTheStoryAsSavedOnACopyOfItsRoute) {
  ScriptVM vm(nullptr);
  StateMgr state(&vm, nullptr);
  vm.bits() = {1, 0, 1};
  vm.words() = {7, 8};
  // Two frames of a set the machine has, the newer one at its end.
  vm.cache().insert(CompiledUnitCache::kSet, 0, 0, CompileScenarioText(u"(a3:define-set (0 0) (a3:eval 9))", 0, -1, u"t"));
  state.userStack().frames.resize(2);
  for (SavedFrame& frame : state.userStack().frames) frame.set = 0;
  state.userStack().frames[1].pc = 1;
  state.userStack().acc = 5;
  state.current().msgwin.text = u"saved";
  state.current().plf[3] = 9;
  state.setRouteID(-1);
  state.setLastSPID(4);
  ASSERT_TRUE(state.saveToSlot(3, StateMgr::SaveInfo{12, 345, u"before the river"}));

  vm.bits().clear();
  vm.words() = {1};
  state.userStack().frames.clear();
  state.current().msgwin.text = u"later";
  state.setLastSPID(-1);
  state.setSkipping(1);
  StateMgr::SaveInfo info;
  ASSERT_TRUE(state.getSaveInfo(3, &info));
  EXPECT_EQ(info.sceneno, 12);
  EXPECT_EQ(info.savetime, 345);
  EXPECT_EQ(info.comment, u"before the river");

  ASSERT_TRUE(state.loadSave(3));
  EXPECT_EQ(vm.bits(), (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(vm.words(), (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(state.userStack().frames.size(), 2u);
  EXPECT_EQ(state.userStack().acc, 5);
  EXPECT_EQ(state.current().msgwin.text, u"saved");
  EXPECT_EQ(state.backup().plf[3], 9);
  EXPECT_EQ(state.getLastSPID(), 4);
  EXPECT_EQ(state.isSkipping(), 0);

  // Comments, empty slots and erasing.
  EXPECT_TRUE(state.setSaveComment(3, u"renamed"));
  EXPECT_FALSE(state.setSaveComment(4, u"nothing"));
  StateMgr::SaveInfo untouched{1, 2, u"x"};
  EXPECT_FALSE(state.getSaveInfo(4, &untouched));
  EXPECT_EQ(untouched.comment, u"x");
  state.setSkipping(1);
  EXPECT_FALSE(state.loadSave(4));
  EXPECT_EQ(state.isSkipping(), 1);

  // Memory saves stay out of the ordinary slots and go with the run.
  ASSERT_TRUE(state.memorySave(3));
  EXPECT_TRUE(state.eraseSave(-1));
  EXPECT_FALSE(state.getSaveInfo(3, &info));
  EXPECT_TRUE(state.memoryLoad(3));
  StateMgr fresh(&vm, nullptr);
  EXPECT_FALSE(fresh.memoryLoad(3));
}

// What the setters and a save let through, the file's reader keeps whole:
// texts are cut to 65,536 units, keys past 65,536 (the engine's own system
// variables aside) and slots past 4,096, of any number, are refused, each
// with a WARN.
TEST(SaveSlots, SettersAndSavesKeepTheCapsSoTheReaderKeepsEverything) {
  LogCapture log;
  StateMgr state(nullptr, nullptr);
  state.setMode(StateMgr::kUserMode);
  const std::u16string huge(70000, u'z');
  state.setPlayString(1, huge);
  state.setSysflagString(2, huge);
  state.appendSavedMsgwinText(huge);
  state.appendSavedMsgwinText(u"more");
  EXPECT_EQ(state.getPlayString(1, u"").size(), 65536u);
  EXPECT_EQ(state.getSysflagString(2, u"").size(), 65536u);
  EXPECT_EQ(state.current().msgwin.text.size(), 65536u);
  // The scripts' variables fill the cap; the engine's own (the full
  // screen, a volume) are still kept.
  for (int32_t key = 100000; key < 100000 + 65536; ++key) state.setSysflagInt(key, 1);
  state.setSysflagInt(70000, 1);
  EXPECT_EQ(state.getSysflagInt(70000), 0);
  EXPECT_TRUE(log.contains("sysflag-intの数が上限(65536)に達したため設定しません(70000)")) << log.all();
  state.setSysflagInt(258, 1);
  state.setSysflagInt(267, 5);
  state.setSysflagInt(259, 1);  // between the engine's, but the scripts'
  EXPECT_EQ(state.getSysflagInt(258), 1);
  EXPECT_EQ(state.getSysflagInt(267), 5);
  EXPECT_EQ(state.getSysflagInt(259), 0);

  // Any number is a slot; a negative one is erased with all the others.
  std::map<int32_t, SaveSlotInfo>& slots = state.settings().flowMode.saveData;
  ASSERT_TRUE(state.saveToSlot(-3, StateMgr::SaveInfo{}));
  EXPECT_TRUE(state.eraseSave(-3));
  EXPECT_TRUE(slots.empty());
  ASSERT_TRUE(state.saveToSlot(70000, StateMgr::SaveInfo{1, 2, huge}));
  StateMgr::SaveInfo info;
  ASSERT_TRUE(state.getSaveInfo(70000, &info));
  EXPECT_EQ(info.comment.size(), 65536u);
  slots[70000].comment = u"c";
  for (int32_t n = 1; n < 4095; ++n) slots[n] = slots[70000];
  slots[-1] = slots[70000];
  EXPECT_FALSE(state.saveToSlot(0, StateMgr::SaveInfo{}));
  EXPECT_TRUE(log.contains("セーブスロットが多すぎます(slot=0, 4096 slots)")) << log.all();
  EXPECT_TRUE(state.saveToSlot(7, StateMgr::SaveInfo{}));  // a slot in use may be saved again

  SystemSettings back;
  tokenizer::Tokenizer tk;
  tokenizer::Tokenizer reader(tokenizer::Tokenizer::kNoStringLimit);
  ASSERT_TRUE(reader.parse(tokenizer::toText(state.settings().toTree(tk, 1))));
  SaveReadNotes notes;
  ASSERT_TRUE(back.fromTree(tokenizer::carOf(reader.root()), 1, &notes));
  EXPECT_TRUE(notes.skipped.empty()) << platform::ToUtf8(notes.skipped.front());
  EXPECT_EQ(back.flowMode.saveData.size(), 4096u);
  EXPECT_EQ(back.flowMode.stateMap.begin()->second->presentation.msgwin.text.size(), 65536u);
  EXPECT_EQ(back.flowMode.saveData.count(70000), 1u);
  EXPECT_EQ(back.flowMode.saveData.count(-1), 1u);
  EXPECT_EQ(back.sysflagInt.size(), 65538u);
  EXPECT_EQ(back.sysflagInt.at(258), 1);
}

}  // namespace
