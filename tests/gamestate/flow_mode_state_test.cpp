// The flow-mode state's routes, snapshots and slots, and the settings file's
// tree: its printed form, round trips, and what the readers refuse or drop.
#include "gamestate/flow_mode_state.h"

#include <gtest/gtest.h>

#include "core/cell_printer.h"
#include "core/string_util.h"
#include "gamestate/system_settings.h"
#include "tests/support/test_support.h"

using tokenizer::Tokenizer;
using Route = FlowModeState::Route;

namespace {

// Builds the tree with a fresh tokenizer and prints it; the version defaults to 7, the one
// `readText` checks against unless told otherwise.
std::u16string written(const SystemSettings& settings, int32_t version = 7) {
  Tokenizer tk;
  return tokenizer::toText(settings.toTree(tk, version));
}

// Parses the text whole, with no string limit, expecting no unclosed list, and hands the first
// top-level list to `fromTree`, so the result is the reader's own verdict.
bool readText(SystemSettings& settings, std::u16string_view text, int32_t version = 7,
              SaveReadNotes* notes = nullptr) {
  Tokenizer tk(Tokenizer::kNoStringLimit);
  EXPECT_TRUE(tk.parse(text) && !tk.unclosed());
  return settings.fromTree(tokenizer::carOf(tk.root()), version, notes);
}

// One word holding the given value, so each state can be told apart by `word[0]`.
SharedRef<SavedGameState> snapshot(int32_t word = 0) {
  auto state = MakeSharedRef<SavedGameState>();
  state->word = {word};
  return state;
}

// Keys in the map's own order, ascending for `std::map`.
template <class M>
std::vector<int32_t> keys(const M& map) {
  std::vector<int32_t> out;
  for (const auto& entry : map) out.push_back(entry.first);
  return out;
}

// Passes the points in order on the route, beginning one when it is -1.
void pass(FlowModeState& flow, int32_t& route, std::initializer_list<int32_t> points) {
  // The snapshot's word is the point's id; the first pass on a route of -1 gives it an id (0 on an
  // empty state).
  for (int32_t spid : points) ASSERT_TRUE(flow.recordPass(route, spid, snapshot(spid)));
}

// Every section is printed even when empty, and the version is the one passed in.
TEST(SystemSettingsTree, EmptySettingsPrintInFileOrder) {
  EXPECT_EQ(written(SystemSettings(), 3),
            u"((version . 3) (sysflag (sysflag-int) (sysflag-string)) (flowmodestate (routePerSPMap) (routeMap) "
            u"(stateMap) (saveData)) (resource-view-flag))");
}

// Points 1 and 2 go on route 0 with states 0 and 1; each save copies that route, so slot 3 gets
// route 1 and state 2 (word 9), and the memory save gets route 2.
TEST(SystemSettingsTree, EverythingSurvivesWritePrintParseRead) {
  SystemSettings settings;
  settings.sysflagInt = {{4, 1}, {262, -3}};
  settings.sysflagString = {{2, u"名前"}};
  settings.viewFlags[1] = {{5, 1}, {9, 1}, {11, 0}};
  settings.viewFlags[10003] = {{0, 0}};
  FlowModeState& flow = settings.flowMode;
  int32_t route = -1;
  pass(flow, route, {1, 2});
  ASSERT_TRUE(flow.storeSave(SaveKind::kOrdinary, 3, route, snapshot(9), 12, u"第一章", 1700000000));
  ASSERT_TRUE(flow.storeSave(SaveKind::kMemory, 0, route, snapshot(), 0, u"", 0));

  const std::u16string text = written(settings);
  EXPECT_NE(text.find(u"(sysflag (sysflag-int (4 . 1) (262 . -3)) (sysflag-string (2 . \"名前\"))) (flowmodestate "
                      u"(routePerSPMap (1 . 0) (2 . 0)) (routeMap (0 (stateIDPerSPList (1 . 0) (2 . 1))) "
                      u"(1 (stateIDPerSPList (1 . 0) (2 . 1))) (2 (stateIDPerSPList (1 . 0) (2 . 1)))) (stateMap (0 "),
            std::u16string::npos)
      << testing::PrintToString(text);
  EXPECT_NE(text.find(u"(saveData (3 (routeID . 1) (stateID . 2) (comment . \"第一章\") (savetime . 1700000000) "
                      u"(sceneno . 12)))) (resource-view-flag (1 5 9) (10003)))"),
            std::u16string::npos);

  // A memory slot put in before reading is gone afterwards: reading replaces, and the printed form
  // carries no memory saves.
  SystemSettings back;
  back.flowMode.memorySaves[5] = SaveSlotInfo{};
  ASSERT_TRUE(readText(back, text));
  EXPECT_EQ(written(back), text);
  EXPECT_TRUE(back.flowMode.memorySaves.empty());
  EXPECT_EQ(back.flowMode.stateMap.at(2)->word, std::vector<int32_t>({9}));
}

// Another version is refused; with no version entry the root is refused at 7 but read at -1. A
// root entry that is an atom or empty refuses the whole file.
TEST(SystemSettingsTree, AnotherVersionNoVersionAndMalformedRootsAreRefused) {
  SystemSettings settings;
  EXPECT_FALSE(readText(settings, written(SystemSettings(), 7), 8));
  EXPECT_FALSE(readText(settings, u"((sysflag (sysflag-int (1 . 2))))", 7));
  EXPECT_TRUE(readText(settings, u"((sysflag (sysflag-int (1 . 2))))", -1));
  for (const char16_t* text : {u"((version . 7) 5)", u"((version . 7) ())"}) {
    EXPECT_FALSE(readText(settings, text)) << testing::PrintToString(std::u16string(text));
  }
  // A bad pair, view-flag id or flow-mode entry costs only itself.
  EXPECT_TRUE(readText(settings, u"((version . 7) (sysflag (sysflag-int (1 . x) (2 . 3))) "
                                 u"(resource-view-flag (1 2 a 4)) (flowmodestate (3 . 1) (saveData (5))))"));
  // `(1 . x)` is dropped and `(2 . 3)` kept; view-flag ids are stored with value 1, the atom `a`
  // dropped; a bare `(5)` still makes slot 5.
  EXPECT_EQ(settings.sysflagInt, (std::map<int32_t, int32_t>{{2, 3}}));
  EXPECT_EQ(settings.viewFlags.at(1), (std::map<int32_t, uint8_t>{{2, 1}, {4, 1}}));
  EXPECT_EQ(settings.flowMode.saveData.count(5), 1u);
  // Entries the root does not know are skipped, whatever their head.
  EXPECT_TRUE(readText(settings, u"((\"odd\" . 1) (odd 2) (version . 7) (sysflag (sysflag-int (1 . 2) (1 . 5))))"));
  // Of two pairs with key 1 the later wins, and the earlier read's `(2 . 3)` is gone: maps are
  // replaced, not merged.
  EXPECT_EQ(settings.sysflagInt, (std::map<int32_t, int32_t>{{1, 5}}));
}

// Points 1, 2, 3 get states 0, 1, 2 on route 0. Returning to point 2 without keep copies route 0
// up to that point into route 1, re-points points 1 and 2 to it, and hands back state 1; point 4
// then takes state 3.
TEST(FlowModeState, ReturningToAPointBranchesANewRoute) {
  FlowModeState flow;
  int32_t route = -1;
  pass(flow, route, {1, 2, 3});
  EXPECT_EQ(route, 0);

  int32_t branched = -1;
  SharedRef<SavedGameState> state;
  ASSERT_TRUE(flow.findPassState(2, branched, state, false));
  EXPECT_EQ(branched, 1);
  EXPECT_TRUE(state == flow.stateMap.at(1) && state->lastSPID == 2);
  ASSERT_TRUE(flow.recordPass(branched, 4, snapshot()));

  EXPECT_EQ(flow.routeMap.at(0), (Route{{1, 0}, {2, 1}, {3, 2}}));
  EXPECT_EQ(flow.routeMap.at(1), (Route{{1, 0}, {2, 1}, {4, 3}}));
  EXPECT_EQ(flow.routePerSPMap, (std::map<int32_t, int32_t>{{1, 1}, {2, 1}, {3, 0}, {4, 1}}));
  EXPECT_TRUE(flow.routeHasStep(1, 2, 4) && !flow.routeHasStep(1, 4, 5));

  // With keep nothing is copied or re-pointed.
  ASSERT_TRUE(flow.findPassState(3, route, state, true));
  EXPECT_EQ(route, 0);
  EXPECT_EQ(flow.routeMap.size(), 2u);
}

// A point already on the route fails with a log line, and neither states nor steps grow.
TEST(FlowModeState, InconsistentDataWarnsAndChangesNothing) {
  FlowModeState flow;
  int32_t route = -1;
  pass(flow, route, {1, 2});
  LogCapture log;
  EXPECT_FALSE(flow.recordPass(route, 1, snapshot()));
  EXPECT_TRUE(log.contains("内部エラー：SPIDは既に経路上にあります(spid=1)")) << log.all();
  EXPECT_EQ(std::make_pair(flow.stateMap.size(), flow.routeMap.at(0).size()), std::make_pair(size_t{2}, size_t{2}));

  int32_t out = -5;
  SharedRef<SavedGameState> state;
  // A route id with no route, a route without the point, and a step whose state was erased each
  // fail with their own log line, leaving `out`, `state` and the routes untouched.
  flow.routePerSPMap[7] = 5;
  EXPECT_FALSE(flow.findPassState(7, out, state, false));
  flow.routePerSPMap[7] = 0;
  EXPECT_FALSE(flow.findPassState(7, out, state, false));
  flow.stateMap.erase(1);
  EXPECT_FALSE(flow.findPassState(2, out, state, false));
  EXPECT_TRUE(log.contains("内部エラー：最終ポイントに記録された経路がない(spid=7)"));
  EXPECT_TRUE(log.contains("内部エラー：経路にセーブポイントがない(routeID=0, spid=7)"));
  EXPECT_TRUE(log.contains("内部エラー：状態マップにデータがない(routeID=0, stateID)=1"));
  EXPECT_TRUE(out == -5 && !state && flow.routeMap.size() == 1u);
}

// Point 2's route of 2147483647 is out of range and dropped. Route 0 keeps only the step before
// the state id -1; route 1 stops at the second point 4; route 2147483647 is dropped while the
// empty route 3 stays. State -1 and slot 1's route are out of range too.
TEST(FlowModeState, IdsOutOfRangeAndRepeatedPointsAreBadElements) {
  SystemSettings settings;
  const FlowModeState& flow = settings.flowMode;
  SaveReadNotes notes;
  LogCapture log;
  ASSERT_TRUE(readText(settings, u"((version . 7) (flowmodestate (routePerSPMap (1 . 0) (2 . 2147483647) (3 . 0)) "
                                  u"(routeMap (0 (stateIDPerSPList (1 . 0) (2 . -1) (3 . 1))) "
                                  u"(1 (stateIDPerSPList (4 . 2) (5 . 3) (4 . 4))) (2147483647) (3)) "
                                  u"(stateMap (0 (lastSPID . 1)) (-1) (1)) "
                                  u"(saveData (0 (stateID . 0)) (1 (routeID . 2147483647)) (2) "
                                  u"(0 (comment . \"later\")))))",
                           7, &notes));
  // A bad element costs only itself; a repeated point ends its route. Of
  // two slots with one number the later is kept and the earlier named.
  EXPECT_EQ(flow.saveData.at(0).comment, u"later");
  // The earlier slot 0 is recorded in the notes under its element number.
  EXPECT_NE(std::find(notes.skipped.begin(), notes.skipped.end(), u"flowmodestate/saveData element 1 slot 0"),
            notes.skipped.end());
  EXPECT_EQ(flow.routePerSPMap, (std::map<int32_t, int32_t>{{1, 0}, {3, 0}}));
  EXPECT_EQ(keys(flow.routeMap), std::vector<int32_t>({0, 1, 3}));
  EXPECT_EQ(flow.routeMap.at(0), (Route{{1, 0}}));
  EXPECT_EQ(flow.routeMap.at(1), (Route{{4, 2}, {5, 3}}));
  EXPECT_TRUE(log.contains("内部エラー：SPIDは既に経路上にあります(spid=4)"));
  EXPECT_EQ(keys(flow.stateMap), std::vector<int32_t>({0, 1}));
  EXPECT_EQ(keys(flow.saveData), std::vector<int32_t>({0, 2}));

  FlowModeState full;
  // Gives the lowest free id, here 2 between 1 and `kMaxID`, rather than one past the highest.
  full.routeMap = {{0, {}}, {1, {}}, {FlowModeState::kMaxID, {}}};
  EXPECT_EQ(full.newRouteID(), 2);
}

// A state left out for the room gives back what its layer table's reader
// had counted, so a later state that fits is kept whole; a kept state
// counts once.
TEST(FlowModeState, AStateLeftOutGivesBackWhatItsLayersTook) {
  // Two hundred empty layers, the same table in both states.
  std::u16string layers;
  for (int32_t n = 0; n < 200; ++n) layers += u"(" + intToWString(n) + u") ";
  const std::u16string table = u"(zepstate (layer (layer " + layers + u")))";
  // State 0's layers fit the room, its 256 KiB of variables do not.
  const std::u16string text = u"((version . 7) (flowmodestate (stateMap (0 (word (65535 . 1)) " + table + u") (1 " +
                              table + u"))))";
  // Read without notes first, to learn what one state with only the layer table costs.
  SystemSettings whole;
  ASSERT_TRUE(readText(whole, text));
  const size_t one = SavedGameStateBytes(*whole.flowMode.stateMap.at(1));
  SaveReadNotes notes;
  // Room for one and a half such states: state 0's layers are counted before its 65536 words
  // overflow the room, so it is left out and must give that count back for state 1 to fit.
  notes.room = one * 3 / 2;
  SystemSettings read;
  ASSERT_TRUE(readText(read, text, 7, &notes));
  ASSERT_EQ(keys(read.flowMode.stateMap), std::vector<int32_t>({1}));
  EXPECT_EQ(read.flowMode.stateMap.at(1)->presentation.layers.layers.size(), 200u);
  EXPECT_EQ(notes.skipped, std::vector<std::u16string>({u"flowmodestate/stateMap state 0"}));
  // After the read only state 1's bytes are taken from the room.
  EXPECT_EQ(one * 3 / 2 - notes.room, one);
}

TEST(FlowModeState, SlotsOwnTheirRoutesAndPruneKeepsOnlyTheReachable) {
  FlowModeState flow;
  int32_t route = -1;
  pass(flow, route, {1, 2});
  // Each save copies the current route, so the slots take routes 1, 2 and 3 and states 2, 3 and 4.
  ASSERT_TRUE(flow.storeSave(SaveKind::kOrdinary, 3, route, snapshot(30), 12, u"c", 99));  // route 1, state 2
  ASSERT_TRUE(flow.storeSave(SaveKind::kOrdinary, 4, route, snapshot(40), 0, u"", 0));     // route 2, state 3
  ASSERT_TRUE(flow.storeSave(SaveKind::kMemory, 0, route, snapshot(50), 0, u"", 0));       // route 3, state 4
  EXPECT_EQ(std::make_pair(flow.saveData.at(3).routeID, flow.saveData.at(4).routeID), std::make_pair(1, 2));
  LogCapture log;
  // A route that does not exist fails with a log line and no slot is stored.
  EXPECT_FALSE(flow.storeSave(SaveKind::kOrdinary, 5, 42, snapshot(), 0, u"", 0));
  EXPECT_TRUE(log.contains("copyRoute:存在しない経路IDです(42)"));
  EXPECT_EQ(keys(flow.saveData), std::vector<int32_t>({3, 4}));

  int32_t got = -1, sceneno = 0, savetime = 0;
  std::u16string comment;
  SharedRef<SavedGameState> state;
  // With keep the slot's route is copied to route 4 but the points still point at route 0.
  ASSERT_TRUE(flow.fetchSave(SaveKind::kOrdinary, 3, got, state, sceneno, comment, savetime, true));  // route 4
  EXPECT_EQ(std::make_tuple(got, state->word[0], sceneno, comment, savetime),
            std::make_tuple(4, 30, 12, std::u16string(u"c"), 99));
  EXPECT_EQ(flow.routePerSPMap.at(2), 0);
  // Without keep the copy, route 5, also takes over points 1 and 2.
  ASSERT_TRUE(flow.fetchSave(SaveKind::kOrdinary, 3, got, state, sceneno, comment, savetime, false));  // route 5
  EXPECT_EQ(flow.routePerSPMap, (std::map<int32_t, int32_t>{{1, 5}, {2, 5}}));
  // A missing slot, or a slot whose state is missing, fails and leaves `got` at 5 from the
  // previous fetch.
  EXPECT_FALSE(flow.fetchSave(SaveKind::kOrdinary, 8, got, state, sceneno, comment, savetime, false));
  flow.saveData[6].stateID = 77;
  EXPECT_FALSE(flow.fetchSave(SaveKind::kOrdinary, 6, got, state, sceneno, comment, savetime, false));
  EXPECT_EQ(got, 5);
  flow.eraseSave(6);

  EXPECT_TRUE(flow.setSaveComment(SaveKind::kOrdinary, 3, u"新"));
  EXPECT_FALSE(flow.setSaveComment(SaveKind::kMemory, 9, u"x"));

  // Route 2 only slot 4 reached, route 3 the memory save, route 4 nothing.
  flow.eraseSave(4);
  // From route 0, pruning keeps route 1 (slot 3) and route 5 (the points), with states 0 and 1 and
  // slot 3's state 2; routes 2, 3 and 4 go, and with them the memory save.
  flow.prune(0, false);
  EXPECT_EQ(keys(flow.routeMap), std::vector<int32_t>({0, 1, 5}));
  EXPECT_EQ(keys(flow.stateMap), std::vector<int32_t>({0, 1, 2}));
  EXPECT_TRUE(flow.memorySaves.empty());
  EXPECT_EQ(flow.saveData.at(3).comment, u"新");
  // -1 erases every slot.
  flow.eraseSave(-1);
  EXPECT_TRUE(flow.saveData.empty());
}

}  // namespace
