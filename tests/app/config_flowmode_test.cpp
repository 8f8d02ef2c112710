// The ":flowmode" configuration: reading save points and connections, the
// finishing pass that links and groups them, and the layout of chart pages
// and routes as tiles.
#include "app/config_flowmode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/tokenizer.h"
#include "tests/support/test_support.h"

namespace {

using Config::FlowmodeConfig;
using Connection = FlowmodeConfig::Connection;
using SavePoint = FlowmodeConfig::SavePoint;

// Parses the text and hands its first top-level form to the section parser.
bool Parse(FlowmodeConfig* config, std::u16string_view text) {
  // A new tokenizer per call keeps each test's text separate; only the first top-level form of the
  // parsed root reaches the section parser, so any later forms in the text are never read.
  tokenizer::Tokenizer reader;
  if (!reader.parse(text)) {
    // ADD_FAILURE records the failure without leaving the function, so the helper can still return
    // false and the caller's ASSERT or EXPECT reports the parse result as well.
    ADD_FAILURE() << "unreadable test text";
    return false;
  }
  return ParseFlowmodeSection(config, tokenizer::carOf(reader.root()));
}

// True when some captured line has the level and ends with the message.
bool HasLine(const LogCapture& log, const std::string& level, const std::string& message) {
  // rfind at position 0 is a starts-with test, so the line must begin with the bracketed level,
  // e.g. "[WARN ]" for the padded level "WARN " or "[ERROR]"; the size check keeps compare from
  // being given a start before the line when the message is longer than the line.
  for (const std::string& line : log.lines()) {
    if (line.rfind("[" + level + "]", 0) == 0 && line.size() >= message.size() &&
        line.compare(line.size() - message.size(), message.size(), message) == 0) {
      return true;
    }
  }
  return false;
}

// std::map walks its keys in ascending order, so the result is sorted and the tests can compare it
// with a literal vector.
std::vector<int32_t> Keys(const std::map<int32_t, Connection>& map) {
  std::vector<int32_t> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

// Each test gets a new configuration and log capture; the constructor saves the current log mask
// and sets LOG_WARN, and the destructor puts the saved mask back so no test's setting reaches the
// next.
class FlowmodeConfigTest : public testing::Test {
 protected:
  FlowmodeConfigTest() : oldMask_(GetLogLevelMask()) { SetLogLevelMask(LOG_WARN); }
  ~FlowmodeConfigTest() override { SetLogLevelMask(oldMask_); }

  // Declared first so the constructor's initializer list reads the old mask before the body
  // changes it.
  uint32_t oldMask_;
  LogCapture log_;
  FlowmodeConfig config_;
};

TEST_F(FlowmodeConfigTest, TwoPointsAndOneConnectionAreLinkedAndGrouped) {
  ASSERT_TRUE(Parse(&config_,
                    u"(:flowmode (spMap (1 (x . 0) (y . 0) (page . 0)) (2 (x . 3) (y . 0) (page . 0)))"
                    u" (connList ((from . 1) (to . 2))))"));
  ASSERT_EQ(config_.connections.size(), 1u);
  EXPECT_EQ(config_.connections[0].from, 1);
  EXPECT_EQ(config_.connections[0].to, 2);
  // Neither direction is written in the text, yet the connection reads outDir 6 and inDir 4; the
  // route tests below use 6 as the exit that runs right.
  EXPECT_EQ(config_.connections[0].outDir, 6);
  EXPECT_EQ(config_.connections[0].inDir, 4);

  const SavePoint* one = config_.findSavePoint(1);
  const SavePoint* two = config_.findSavePoint(2);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // The finishing pass links each connection twice: into the source's outgoing map keyed by
  // destination and into the destination's incoming map keyed by source.
  EXPECT_EQ(Keys(one->outgoing), std::vector<int32_t>{2});
  EXPECT_TRUE(one->incoming.empty());
  EXPECT_EQ(Keys(two->incoming), std::vector<int32_t>{1});
  EXPECT_TRUE(two->outgoing.empty());
  // Each map entry holds a whole Connection, so inside point 2's incoming map the entry under key
  // 1 still reports to as 2.
  EXPECT_EQ(two->incoming.at(1).to, 2);
  EXPECT_EQ(two->x, 3);
  // Keys absent from the text keep their defaults: type 0, imageNo -1 and an empty text1.
  EXPECT_EQ(one->type, 0);
  EXPECT_EQ(one->imageNo, -1);
  EXPECT_TRUE(one->text1.empty());

  // pages groups point numbers by their page, here both under page 0, in ascending number order.
  ASSERT_EQ(config_.pages.size(), 1u);
  EXPECT_EQ(config_.pages.at(0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(config_.findSavePoint(3), nullptr);
  // Well-formed input produces no log lines at all.
  EXPECT_TRUE(log_.lines().empty()) << log_.all();
}

TEST_F(FlowmodeConfigTest, EveryKeyIsRead) {
  ASSERT_TRUE(Parse(&config_,
                    u"(:flowmode (spMap (7 (initialState . 2) (type . 3) (x . 4) (y . 5) (page . 6)"
                    u" (imageNo . 8) (text1 . \"始まり\") (text2 . \"two\")) (9 (page . 6) (y . 9)))"
                    u" (connList ((from . 7) (to . 9) (outDir . 2) (inDir . 8))))"));
  // Point 7 sets every save point key, while point 9 gives only page and y, so the connection
  // between them only needs both ends to exist.
  const SavePoint* p = config_.findSavePoint(7);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->initialState, 2);
  EXPECT_EQ(p->type, 3);
  EXPECT_EQ(p->x, 4);
  EXPECT_EQ(p->y, 5);
  EXPECT_EQ(p->page, 6);
  EXPECT_EQ(p->imageNo, 8);
  // The string value arrives as UTF-16, so the non-ASCII text comes back unchanged.
  EXPECT_EQ(p->text1, u"始まり");
  EXPECT_EQ(p->text2, u"two");
  ASSERT_EQ(config_.connections.size(), 1u);
  EXPECT_EQ(config_.connections[0].outDir, 2);
  EXPECT_EQ(config_.connections[0].inDir, 8);
  // The copy linked into point 7's outgoing map carries the explicit inDir 8, not the default 4.
  EXPECT_EQ(p->outgoing.at(9).inDir, 8);
  EXPECT_TRUE(log_.lines().empty()) << log_.all();
}

TEST_F(FlowmodeConfigTest, EmptySectionSucceedsAndLeavesEverythingEmpty) {
  // With no spMap or connList block the finishing pass has nothing to link or group, and the
  // section still succeeds without a warning.
  ASSERT_TRUE(Parse(&config_, u"(:flowmode)"));
  EXPECT_TRUE(config_.spMap.empty());
  EXPECT_TRUE(config_.connections.empty());
  EXPECT_TRUE(config_.pages.empty());
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(FlowmodeConfigTest, ConnectionToUndefinedPointFailsWithoutMessage) {
  EXPECT_FALSE(Parse(&config_, u"(:flowmode (spMap (1)) (connList ((from . 1) (to . 9))))"));
  // The same config_ is reused after the failed call above; this call still fails, here because
  // its source 9 is undefined.
  EXPECT_FALSE(Parse(&config_, u"(:flowmode (spMap (1)) (connList ((from . 9) (to . 1))))"));
  // Defaults -1 name no save point either.
  EXPECT_FALSE(Parse(&config_, u"(:flowmode (spMap (1)) (connList ((from . 1))))"));
  // A dangling connection fails the whole section silently, unlike the skipped entries below,
  // which warn and succeed.
  EXPECT_TRUE(log_.lines().empty()) << log_.all();
}

TEST_F(FlowmodeConfigTest, BlockNumberThatIsNotAnIntegerSkipsTheTable) {
  // A non-integer point number drops the whole spMap table, yet the section still succeeds; the
  // warning names the block, spMap, rather than the bad entry.
  ASSERT_TRUE(Parse(&config_, u"(:flowmode (spMap (a (x . 1))))"));
  EXPECT_TRUE(config_.spMap.empty());
  EXPECT_TRUE(HasLine(log_, "WARN ", "Config.FlowmodeConfig:未知のエントリ<spMap> - 無視されました\n")) << log_.all();
}

TEST_F(FlowmodeConfigTest, FailingBlockKeepsTheSavePointsBeforeIt) {
  // (x 5) is a list entry, not a pair: point 2 fails, 3 is never read.
  ASSERT_TRUE(Parse(&config_, u"(:flowmode (spMap (1 (x . 1)) (2 (x 5)) (3 (x . 3))))"));
  // Point 1 was stored before the failing block and survives, so a failure keeps earlier points
  // and stops reading at the failing one.
  ASSERT_EQ(config_.spMap.size(), 1u);
  EXPECT_EQ(config_.findSavePoint(1)->x, 1);
  EXPECT_TRUE(HasLine(log_, "WARN ", "Config.FlowmodeConfig:未知のエントリ<spMap> - 無視されました\n"));

  // A string key, a list value, a bare symbol entry, an empty block and a bare atom in place of
  // the table each leave spMap empty and log the spMap-level warning.
  for (std::u16string_view text : {u"(:flowmode (spMap (1 (\"x\" . 1))))", u"(:flowmode (spMap (1 (x . (1)))))",
                                   u"(:flowmode (spMap (1 x)))", u"(:flowmode (spMap ()))",
                                   u"(:flowmode (spMap 4))"}) {
    // Clearing first lets HasLine see only the lines from this case.
    log_.clear();
    // A fresh local config per case keeps one case's points out of the next.
    FlowmodeConfig config;
    EXPECT_TRUE(Parse(&config, text));
    EXPECT_TRUE(config.spMap.empty());
    EXPECT_TRUE(HasLine(log_, "WARN ", "Config.FlowmodeConfig:未知のエントリ<spMap> - 無視されました\n"))
        << log_.all();
  }
}

TEST_F(FlowmodeConfigTest, WrongTypeOrUnknownKeyIsLoggedAndSkipped) {
  ASSERT_TRUE(Parse(&config_, u"(:flowmode (spMap (1 (x . \"3\") (y . 4) (text1 . 5) (colour . 1))))"));
  const SavePoint* p = config_.findSavePoint(1);
  ASSERT_NE(p, nullptr);
  // A string for x is rejected and x keeps its default 0, while the following y entry is still
  // read.
  EXPECT_EQ(p->x, 0);
  EXPECT_EQ(p->y, 4);
  EXPECT_TRUE(p->text1.empty());
  const std::string prefix = "Config.FlowmodeConfig.Savepoint:未知のエントリ<";
  EXPECT_TRUE(HasLine(log_, "WARN ", prefix + "x> - 無視されました\n")) << log_.all();
  EXPECT_TRUE(HasLine(log_, "WARN ", prefix + "text1> - 無視されました\n"));
  EXPECT_TRUE(HasLine(log_, "WARN ", prefix + "colour> - 無視されました\n"));
  // Exactly three lines shows that the valid y entry logs nothing and each rejected key logs once
  // under the Savepoint scope.
  EXPECT_EQ(log_.lines().size(), 3u) << log_.all();
}

TEST_F(FlowmodeConfigTest, RepeatedNumberReplacesTheWholePoint) {
  // The second block for number 1 replaces the first whole, so x and page fall back to the
  // defaults 0 and -1 instead of merging with the first block's values.
  ASSERT_TRUE(Parse(&config_, u"(:flowmode (spMap (1 (x . 5) (page . 2)) (1 (y . 2))))"));
  ASSERT_EQ(config_.spMap.size(), 1u);
  EXPECT_EQ(config_.findSavePoint(1)->x, 0);
  EXPECT_EQ(config_.findSavePoint(1)->y, 2);
  EXPECT_EQ(config_.findSavePoint(1)->page, -1);
  // The default page -1 is a page of its own.
  EXPECT_EQ(config_.pages.at(-1), std::vector<int32_t>{1});
}

TEST_F(FlowmodeConfigTest, ConnectionListProblems) {
  ASSERT_TRUE(Parse(&config_,
                    u"(:flowmode (spMap (1) (2) (3))"
                    u" (connList ((from . 1) (to . 2) (via . 3) (inDir . \"4\")) () ((from . 2) (to . 3))))"));
  // The empty element ends the list; the one before it stays.
  ASSERT_EQ(config_.connections.size(), 1u);
  // inDir given as the string "4" is rejected with a warning; the 4 read here is the default, the
  // same value the first test sees when inDir is absent.
  EXPECT_EQ(config_.connections[0].inDir, 4);
  // The connection from 2 to 3 after the empty element is never read, so point 2 gets no outgoing
  // link.
  EXPECT_TRUE(config_.findSavePoint(2)->outgoing.empty());
  const std::string prefix = "Config.FlowmodeConfig.Connection:未知のエントリ<";
  EXPECT_TRUE(HasLine(log_, "WARN ", prefix + "via> - 無視されました\n")) << log_.all();
  EXPECT_TRUE(HasLine(log_, "WARN ", prefix + "inDir> - 無視されました\n"));
  // An unknown symbol key such as via is skipped inside its connection, but the empty element gets
  // a warning at the connList level.
  EXPECT_TRUE(HasLine(log_, "WARN ", "Config.FlowmodeConfig:未知のエントリ<connList> - 無視されました\n"));

  // A bare atom as the list, a list-shaped entry and an integer key each drop the whole connection
  // list with the connList-level warning, unlike an unknown symbol key.
  for (std::u16string_view text : {u"(:flowmode (spMap (1) (2)) (connList 5))",
                                   u"(:flowmode (spMap (1) (2)) (connList ((from 1))))",
                                   u"(:flowmode (spMap (1) (2)) (connList ((1 . 1))))"}) {
    log_.clear();
    FlowmodeConfig config;
    EXPECT_TRUE(Parse(&config, text));
    EXPECT_TRUE(config.connections.empty());
    EXPECT_TRUE(HasLine(log_, "WARN ", "Config.FlowmodeConfig:未知のエントリ<connList> - 無視されました\n"))
        << log_.all();
  }
}

TEST_F(FlowmodeConfigTest, BlockHeadsAreSymbolsOrStrings) {
  // A string head "spMap" is read like the symbol; the unknown head nodes is warned by name, and
  // the other three forms have no head text.
  ASSERT_TRUE(Parse(&config_, u"(:flowmode (\"spMap\" (4 (x . 1))) (nodes (1)) 17 (5) ())"));
  EXPECT_EQ(config_.spMap.size(), 1u);
  EXPECT_NE(config_.findSavePoint(4), nullptr);
  EXPECT_TRUE(HasLine(log_, "WARN ", "Config.FlowmodeConfig:未知のエントリ<nodes> - 無視されました\n"));
  // A bare atom, a numeric head and an empty list have no head text.
  int emptyHeads = 0;
  for (const std::string& line : log_.lines()) {
    // find is used instead of HasLine so that each matching line is counted, whatever its level.
    if (line.find("Config.FlowmodeConfig:未知のエントリ<> - 無視されました\n") != std::string::npos) ++emptyHeads;
  }
  EXPECT_EQ(emptyHeads, 3) << log_.all();
}

TEST_F(FlowmodeConfigTest, LaterConnectionBetweenTheSamePointsReplacesTheEarlier) {
  ASSERT_TRUE(Parse(&config_,
                    u"(:flowmode (spMap (1) (2))"
                    u" (connList ((from . 1) (to . 2) (outDir . 8)) ((from . 1) (to . 2) (outDir . 2))))"));
  // Both records stay in the connection list, but each map holds one entry per pair, so the later
  // record, outDir 2, wins at both ends.
  EXPECT_EQ(config_.connections.size(), 2u);
  EXPECT_EQ(config_.findSavePoint(1)->outgoing.size(), 1u);
  EXPECT_EQ(config_.findSavePoint(1)->outgoing.at(2).outDir, 2);
  EXPECT_EQ(config_.findSavePoint(2)->incoming.at(1).outDir, 2);
}

TEST_F(FlowmodeConfigTest, LaterBlocksAndSectionsRebuildEveryMap) {
  // The first parse fills both tables; the following parses reuse config_, so each later section
  // replaces only the blocks it contains.
  ASSERT_TRUE(Parse(&config_,
                    u"(:flowmode (spMap (1 (page . 0)) (2 (page . 0)) (3 (page . 1)))"
                    u" (connList ((from . 1) (to . 2)) ((from . 2) (to . 3))))"));
  // A second table replaces the first one within the section.
  ASSERT_TRUE(Parse(&config_, u"(:flowmode (spMap (8)) (spMap (1 (page . 4)) (2) (3 (page . 4))))"));
  // Point 8 came only from the first spMap block of the second section, so the block after it
  // replaced it.
  EXPECT_EQ(config_.findSavePoint(8), nullptr);
  // The kept connection list is linked again, without duplicates.
  EXPECT_EQ(Keys(config_.findSavePoint(1)->outgoing), std::vector<int32_t>{2});
  EXPECT_EQ(Keys(config_.findSavePoint(2)->incoming), std::vector<int32_t>{1});
  EXPECT_EQ(Keys(config_.findSavePoint(2)->outgoing), std::vector<int32_t>{3});
  // Grouping is redone from the new points: page 4 holds 1 and 3, and point 2, with no page key,
  // falls into page -1; the old pages 0 and 1 are gone.
  EXPECT_EQ(config_.pages.size(), 2u);
  EXPECT_EQ(config_.pages.at(4), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(config_.pages.at(-1), std::vector<int32_t>{2});

  // A new connection list drops the old links.
  ASSERT_TRUE(Parse(&config_, u"(:flowmode (connList ((from . 3) (to . 1))))"));
  EXPECT_TRUE(config_.findSavePoint(1)->outgoing.empty());
  EXPECT_TRUE(config_.findSavePoint(2)->incoming.empty());
  EXPECT_TRUE(config_.findSavePoint(2)->outgoing.empty());
  EXPECT_EQ(Keys(config_.findSavePoint(1)->incoming), std::vector<int32_t>{3});

  // New save points without point 1 leave the kept connection dangling.
  EXPECT_FALSE(Parse(&config_, u"(:flowmode (spMap (3)))"));
}

// Route and page layout ---------------------------------------------------

using Tile = std::tuple<int32_t, int32_t, int32_t, int32_t>;  // x, y, kind, number

// Records every draw call, including refused ones, and every visibility query, so tests can
// compare the exact tile sequence and query order.
struct Recorder {
  std::vector<Tile> tiles;
  // The save point passed with each tile, null for route tiles and the point's own record for
  // icons.
  std::vector<const SavePoint*> records;
  std::vector<std::pair<int32_t, int32_t>> asked;
  std::vector<std::pair<int32_t, int32_t>> hidden;  // routes answered false
  int refuseAfter = -1;                             // refuse the n-th tile (0-based)

  // The size check runs before the push, so refuseAfter 0 refuses the first call; the refused tile
  // is still recorded, and the default -1 never matches.
  static bool draw(void* self, int32_t x, int32_t y, int32_t kind, int32_t number, const SavePoint* record) {
    auto* r = static_cast<Recorder*>(self);
    const bool refuse = static_cast<int>(r->tiles.size()) == r->refuseAfter;
    r->tiles.emplace_back(x, y, kind, number);
    r->records.push_back(record);
    return !refuse;
  }
  // Every query is recorded, even the ones answered false.
  static bool visible(void* self, int32_t from, int32_t to) {
    auto* r = static_cast<Recorder*>(self);
    r->asked.emplace_back(from, to);
    for (const auto& h : r->hidden) {
      if (h == std::make_pair(from, to)) return false;
    }
    return true;
  }
  // Bundles the recorder pointer with both static functions; drawRoute and drawPage pass self
  // back, so the recorder must outlive the callback.
  FlowmodeConfig::DrawCallback callback() { return {this, &Recorder::draw, &Recorder::visible}; }
};

class FlowchartRouteTest : public testing::Test {
 protected:
  FlowchartRouteTest() : oldMask_(GetLogLevelMask()) { SetLogLevelMask(LOG_WARN); }
  ~FlowchartRouteTest() override { SetLogLevelMask(oldMask_); }

  // Two save points 1 at (xA, yA) and 2 at (xB, yB), both on page 0.
  void place(int32_t xA, int32_t yA, int32_t xB, int32_t yB) {
    // operator[] creates the points when missing and otherwise keeps the fields not set here, such
    // as type.
    config_.spMap[1].x = xA;
    config_.spMap[1].y = yA;
    config_.spMap[1].page = 0;
    config_.spMap[2].x = xB;
    config_.spMap[2].y = yB;
    config_.spMap[2].page = 0;
  }
  // Always routes point 1 to point 2 and returns the recorder's tiles so far, not only this
  // call's, so tests clear the tiles between calls.
  std::vector<Tile> route(int32_t outDir, int32_t page = 0, bool expected = true) {
    Connection c;
    c.from = 1;
    c.to = 2;
    c.outDir = outDir;
    // The 16 matches the page width the tiles show: a point at x 2 on page 1 lands at chart x 18
    // when page 0 is drawn.
    EXPECT_EQ(config_.drawRoute(c, page, 16, recorder_.callback()), expected);
    return recorder_.tiles;
  }

  uint32_t oldMask_;
  LogCapture log_;
  FlowmodeConfig config_;
  Recorder recorder_;
};

TEST_F(FlowchartRouteTest, SameRowRunsRightToAnArrow) {
  place(0, 0, 4, 0);
  // The run covers the columns between the two icons, x 1 and 2, and puts the arrow in x 3, the
  // cell just before the target.
  EXPECT_EQ(route(6), (std::vector<Tile>{{1, 0, 2, 0}, {2, 0, 2, 0}, {3, 0, 4, 0}}));
  EXPECT_TRUE(log_.lines().empty()) << log_.all();
  // Route tiles carry no save point record.
  for (const SavePoint* record : recorder_.records) EXPECT_EQ(record, nullptr);
}

TEST_F(FlowchartRouteTest, SameColumnGoesStraightUpOrDown) {
  place(0, 0, 0, 4);
  EXPECT_EQ(route(2), (std::vector<Tile>{{0, 1, 3, 0}, {0, 2, 3, 0}, {0, 3, 6, 0}}));
  recorder_.tiles.clear();
  place(0, 4, 0, 0);
  // Going up, the line cells 2 and 3 come first and the arrow at y 1 comes last, even though it
  // lies above them.
  EXPECT_EQ(route(8), (std::vector<Tile>{{0, 2, 3, 0}, {0, 3, 3, 0}, {0, 1, 5, 0}}));
  recorder_.tiles.clear();
  // Two rows apart: no line, only the arrow.
  place(0, 0, 0, 2);
  EXPECT_EQ(route(2), (std::vector<Tile>{{0, 1, 6, 0}}));
}

TEST_F(FlowchartRouteTest, HorizontalFirstTurnsAtTheTargetColumn) {
  place(0, 0, 4, 3);
  // Leaving right from (0,0) toward (4,3): line at x 1 to 3, the turn tile in the target column at
  // (4,0), then down to row 1 and the arrow at row 2, just above the target.
  EXPECT_EQ(route(6), (std::vector<Tile>{{1, 0, 2, 0}, {2, 0, 2, 0}, {3, 0, 2, 0}, {4, 0, 7, 0}, {4, 1, 3, 0},
                                         {4, 2, 6, 0}}));
  recorder_.tiles.clear();
  place(0, 3, 4, 0);
  // The upward version turns at (4,3) and ends with the arrow at (4,1), just below the target.
  EXPECT_EQ(route(6), (std::vector<Tile>{{1, 3, 2, 0}, {2, 3, 2, 0}, {3, 3, 2, 0}, {4, 3, 9, 0}, {4, 2, 3, 0},
                                         {4, 1, 5, 0}}));
  EXPECT_TRUE(log_.lines().empty()) << log_.all();
}

TEST_F(FlowchartRouteTest, VerticalFirstTurnsAtTheTargetRow) {
  place(0, 0, 4, 3);
  // Leaving down from (0,0): lines at rows 1 and 2, the turn in the target row at (0,3), then x 1
  // and 2 and the arrow at x 3.
  EXPECT_EQ(route(2), (std::vector<Tile>{{0, 1, 3, 0}, {0, 2, 3, 0}, {0, 3, 10, 0}, {1, 3, 2, 0}, {2, 3, 2, 0},
                                         {3, 3, 4, 0}}));
  recorder_.tiles.clear();
  place(0, 3, 4, 0);
  // Leaving up, the line cells are still drawn from row 1 to row 2 before the turn at (0,0).
  EXPECT_EQ(route(8), (std::vector<Tile>{{0, 1, 3, 0}, {0, 2, 3, 0}, {0, 0, 8, 0}, {1, 0, 2, 0}, {2, 0, 2, 0},
                                         {3, 0, 4, 0}}));
  EXPECT_TRUE(log_.lines().empty()) << log_.all();
}

TEST_F(FlowchartRouteTest, AdjacentIconsAreRefused) {
  // Points one column and one row apart count as adjacent: nothing is drawn, drawRoute returns
  // false and an ERROR line gives both numbers and coordinates.
  place(0, 0, 1, 1);
  EXPECT_TRUE(route(6, 0, false).empty());
  EXPECT_TRUE(HasLine(log_, "ERROR", "フローモードエラー：アイコンが隣接しています(1:(0,0) 2:(1,1))\n")) << log_.all();

  // A point joined to itself is adjacent too.
  log_.clear();
  Connection self;
  self.from = 2;
  self.to = 2;
  // A point joined to itself is 0 columns and 0 rows apart; this connection keeps the default
  // outDir.
  EXPECT_FALSE(config_.drawRoute(self, 0, 16, recorder_.callback()));
  EXPECT_TRUE(HasLine(log_, "ERROR", "フローモードエラー：アイコンが隣接しています(2:(1,1) 2:(1,1))\n")) << log_.all();
  EXPECT_TRUE(recorder_.tiles.empty());
}

TEST_F(FlowchartRouteTest, OneColumnApartMustLeaveToTheRight) {
  place(0, 0, 1, 3);
  // One column apart leaves no room for a horizontal run, so outDir 2 is changed to 6 with a
  // warning: turn at (1,0), line at (1,1), arrow at (1,2).
  EXPECT_EQ(route(2), (std::vector<Tile>{{1, 0, 7, 0}, {1, 1, 3, 0}, {1, 2, 6, 0}}));
  EXPECT_TRUE(HasLine(log_, "WARN ",
                      "フローモード警告：右から出発しないと繋げません。右にします。(1 to 2, dir:2)\n"))
      << log_.all();
  log_.clear();
  recorder_.tiles.clear();
  // Asking for 6 gives the same three tiles and logs nothing.
  EXPECT_EQ(route(6).size(), 3u);
  EXPECT_TRUE(log_.lines().empty()) << log_.all();
}

TEST_F(FlowchartRouteTest, OneRowApartAlwaysLeavesVertically) {
  place(0, 0, 4, 1);
  // One row apart, the rightward exit 6 is changed to down with a warning: the turn at (0,1), then
  // x 1, 2 and the arrow at x 3 along the target row.
  EXPECT_EQ(route(6), (std::vector<Tile>{{0, 1, 10, 0}, {1, 1, 2, 0}, {2, 1, 2, 0}, {3, 1, 4, 0}}));
  EXPECT_TRUE(HasLine(log_, "WARN ",
                      "フローモード警告：下から出発しないと繋げません。下にします。(1 to 2, dir:6)\n"))
      << log_.all();

  log_.clear();
  recorder_.tiles.clear();
  place(0, 1, 4, 0);
  // With the target one row above, exit 2 is changed to up, turning at (0,0).
  EXPECT_EQ(route(2), (std::vector<Tile>{{0, 0, 8, 0}, {1, 0, 2, 0}, {2, 0, 2, 0}, {3, 0, 4, 0}}));
  EXPECT_TRUE(HasLine(log_, "WARN ",
                      "フローモード警告：上から出発しないと繋げません。上にします。(1 to 2, dir:2)\n"))
      << log_.all();

  // The matching direction is taken without a word.
  log_.clear();
  recorder_.tiles.clear();
  // The points from the previous place call stay, so exit 8 fits and the same four tiles come
  // without a warning.
  EXPECT_EQ(route(8).size(), 4u);
  EXPECT_TRUE(log_.lines().empty()) << log_.all();
}

TEST_F(FlowchartRouteTest, OtherPagesLieSideBySide) {
  // The points are reset to defaults so only x and page differ from a fresh point.
  config_.spMap[1] = SavePoint{};
  config_.spMap[1].x = 14;
  config_.spMap[1].page = 0;
  config_.spMap[2] = SavePoint{};
  config_.spMap[2].x = 2;
  config_.spMap[2].page = 1;
  // Drawn for page 1, point 1 at x 14 on page 0 lies at 14 - 16 = -2, so the run covers -1 and 0
  // and the arrow sits at 1, before point 2 at x 2.
  EXPECT_EQ(route(6, 1), (std::vector<Tile>{{-1, 0, 2, 0}, {0, 0, 2, 0}, {1, 0, 4, 0}}));
  recorder_.tiles.clear();
  // Drawn for page 0, point 2 lies at 2 + 16 = 18, so the tiles sit at 15, 16 and the arrow at 17.
  EXPECT_EQ(route(6, 0), (std::vector<Tile>{{15, 0, 2, 0}, {16, 0, 2, 0}, {17, 0, 4, 0}}));
}

TEST_F(FlowchartRouteTest, RefusedTileEndsOnlyItsRun) {
  place(0, 0, 4, 3);
  recorder_.refuseAfter = 0;  // the first line tile
  // Refusing the first line tile ends only the horizontal run, so x 2 and 3 are never asked for,
  // yet the turn and the vertical run are drawn and drawRoute still returns true.
  EXPECT_EQ(route(6), (std::vector<Tile>{{1, 0, 2, 0}, {4, 0, 7, 0}, {4, 1, 3, 0}, {4, 2, 6, 0}}));
}

TEST_F(FlowchartRouteTest, UnknownEndsAndFarCoordinatesDrawNothing) {
  place(0, 0, 4, 0);
  Connection c;
  c.from = 1;
  c.to = 5;
  // An unknown destination or source fails before any tile is drawn.
  EXPECT_FALSE(config_.drawRoute(c, 0, 16, recorder_.callback()));
  c.from = 5;
  c.to = 2;
  EXPECT_FALSE(config_.drawRoute(c, 0, 16, recorder_.callback()));
  EXPECT_TRUE(recorder_.tiles.empty());

  // Pages far apart would overflow the chart coordinates.
  config_.spMap[2].page = 2000000000;
  EXPECT_TRUE(route(6, 0, false).empty());
  config_.spMap[2].page = 0;
  // With x at INT32_MIN the distance between the points no longer fits in int32_t either.
  config_.spMap[2].x = INT32_MIN;
  EXPECT_TRUE(route(6, 0, false).empty());
  EXPECT_FALSE(log_.lines().empty());
}

TEST_F(FlowchartRouteTest, RunsWithoutLengthDrawNothing) {
  Recorder r;
  const FlowmodeConfig::DrawCallback cb = r.callback();
  // A run whose end is not past its start draws nothing and still succeeds.
  EXPECT_TRUE(Config::DrawHorizontalRun(cb, 0, 3, 3));
  EXPECT_TRUE(Config::DrawVerticalRun(cb, 0, 5, 2));
  EXPECT_TRUE(r.tiles.empty());
  // From -1 to 1 in column 7 the cells -1 and 0 are drawn and the end cell is left out.
  EXPECT_TRUE(Config::DrawVerticalRun(cb, 7, -1, 1));
  EXPECT_EQ(r.tiles, (std::vector<Tile>{{7, -1, 3, 0}, {7, 0, 3, 0}}));
  // 2 equals the number of tiles already recorded, so the first tile of the next run is refused;
  // the run stops there, returns false, and only that tile is added, 3 in all.
  r.refuseAfter = 2;
  EXPECT_FALSE(Config::DrawHorizontalRun(cb, 1, 0, 10));
  EXPECT_EQ(r.tiles.size(), 3u);
}

class FlowchartPageTest : public FlowchartRouteTest {
 protected:
  // Page 0: 1 (0,0), 2 (4,0), 3 (4,3); page 1: 4 (3,0), 5 (0,2), 6 (1,1).
  // Connections, listed out of order: 2->4, 1->3, 1->2, 4->5 (down first),
  // 5->6 (adjacent).
  FlowchartPageTest() {
    // Adjacency is checked only when drawing, so the adjacent connection 5 to 6 does not make this
    // parse fail.
    EXPECT_TRUE(Parse(&config_,
                      u"(:flowmode (spMap (1 (page . 0)) (2 (x . 4) (page . 0)) (3 (x . 4) (y . 3) (page . 0))"
                      u" (4 (x . 3) (page . 1)) (5 (y . 2) (page . 1)) (6 (x . 1) (y . 1) (page . 1)))"
                      u" (connList ((from . 2) (to . 4)) ((from . 1) (to . 3)) ((from . 1) (to . 2))"
                      u" ((from . 4) (to . 5) (outDir . 2)) ((from . 5) (to . 6))))"));
  }
  // Kind 1 is what drawPage uses for save point icons, with the point number as the tile's number.
  std::vector<Tile> icons() const {
    std::vector<Tile> out;
    for (const Tile& t : recorder_.tiles) {
      if (std::get<2>(t) == 1) out.push_back(t);
    }
    return out;
  }
};

TEST_F(FlowchartPageTest, IconsThenRoutesInNumberOrder) {
  // Icons come first in point order, then the routes sorted by source and then destination,
  // whatever order connList used.
  EXPECT_TRUE(config_.drawPage(0, 16, recorder_.callback()));
  ASSERT_GE(recorder_.tiles.size(), 3u);
  EXPECT_EQ(icons(), (std::vector<Tile>{{0, 0, 1, 1}, {4, 0, 1, 2}, {4, 3, 1, 3}}));
  // The record passed with an icon is the stored point itself, the same pointer findSavePoint
  // returns.
  EXPECT_EQ(recorder_.records[0], config_.findSavePoint(1));
  EXPECT_EQ(recorder_.records[2], config_.findSavePoint(3));
  // Routes with an end on page 0, by source then destination; 4->5 and 5->6
  // lie wholly on page 1.
  EXPECT_EQ(recorder_.asked, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {1, 3}, {2, 4}}));
  // 1->2: x 1, 2 then the arrow at 3; 1->3 horizontal first; 2->4 runs
  // to page 1 (chart x 19).
  const std::vector<Tile> routes(recorder_.tiles.begin() + 3, recorder_.tiles.end());
  // 1 to 2 gives 3 tiles, 1 to 3 gives 6, and 2 to 4 runs from x 5 to 17 with the arrow at 18,
  // before point 4 at 3 + 16 = 19: 14 tiles, 23 route tiles in all.
  EXPECT_EQ(routes, (std::vector<Tile>{{1, 0, 2, 0},  {2, 0, 2, 0},  {3, 0, 4, 0},  {1, 0, 2, 0},  {2, 0, 2, 0},
                                       {3, 0, 2, 0},  {4, 0, 7, 0},  {4, 1, 3, 0},  {4, 2, 6, 0},  {5, 0, 2, 0},
                                       {6, 0, 2, 0},  {7, 0, 2, 0},  {8, 0, 2, 0},  {9, 0, 2, 0},  {10, 0, 2, 0},
                                       {11, 0, 2, 0}, {12, 0, 2, 0}, {13, 0, 2, 0}, {14, 0, 2, 0}, {15, 0, 2, 0},
                                       {16, 0, 2, 0}, {17, 0, 2, 0}, {18, 0, 4, 0}}));
}

TEST_F(FlowchartPageTest, HiddenAndAdjacentRoutesAreSkipped) {
  recorder_.hidden = {{1, 2}, {2, 4}};
  EXPECT_TRUE(config_.drawPage(1, 16, recorder_.callback()));
  // On page 1 the icons sit at their own coordinates, with no page offset.
  EXPECT_EQ(icons(), (std::vector<Tile>{{3, 0, 1, 4}, {0, 2, 1, 5}, {1, 1, 1, 6}}));
  // 1 to 2 lies wholly on page 0 and is never asked about; 2 to 4 is asked but hidden, so it draws
  // nothing.
  EXPECT_EQ(recorder_.asked, (std::vector<std::pair<int32_t, int32_t>>{{2, 4}, {4, 5}, {5, 6}}));
  // 4->5 goes back left (vertical first); 5->6 is adjacent and refused.
  const std::vector<Tile> routes(recorder_.tiles.begin() + 3, recorder_.tiles.end());
  // Only 4 to 5 adds tiles; the adjacent 5 to 6 logs an ERROR, yet drawPage still returns true.
  EXPECT_EQ(routes, (std::vector<Tile>{{3, 1, 3, 0}, {3, 2, 10, 0}, {-1, 2, 4, 0}}));
  EXPECT_TRUE(HasLine(log_, "ERROR", "フローモードエラー：アイコンが隣接しています(5:(0,2) 6:(1,1))\n")) << log_.all();
}

TEST_F(FlowchartPageTest, PageWithoutPointsDrawsNothingAndMissingCallbacksAreSafe) {
  // A page with no points draws nothing and asks about no route, yet succeeds.
  EXPECT_TRUE(config_.drawPage(7, 16, recorder_.callback()));
  EXPECT_TRUE(recorder_.tiles.empty());
  EXPECT_TRUE(recorder_.asked.empty());

  // Without a route test every route is drawn.
  FlowmodeConfig::DrawCallback drawOnly{&recorder_, &Recorder::draw, nullptr};
  EXPECT_TRUE(config_.drawPage(0, 16, drawOnly));
  // With no visibility function every route on page 0 is drawn: 3 icons plus 23 route tiles.
  EXPECT_EQ(recorder_.tiles.size(), 26u);

  // Without a drawing function nothing is drawn, the routes are still asked.
  recorder_.tiles.clear();
  FlowmodeConfig::DrawCallback askOnly{&recorder_, nullptr, &Recorder::visible};
  // With no draw function nothing is recorded, but each of page 0's three routes is still asked
  // about; asked was empty before this call, since the earlier calls made no queries.
  EXPECT_TRUE(config_.drawPage(0, 16, askOnly));
  EXPECT_TRUE(recorder_.tiles.empty());
  EXPECT_EQ(recorder_.asked.size(), 3u);
}

}  // namespace
