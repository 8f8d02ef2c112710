// The definition file of a stream animation.
#include <gtest/gtest.h>

#include "app/stream_anime_config.h"
#include "core/tokenizer.h"
#include "tests/support/test_support.h"

namespace {

// Tokenizes the text and parses its root; false from either step gives false, so the tests cannot
// tell a syntax failure from a parse failure.
bool parse(const char16_t* text, StreamAnimeConfig* config) {
  tokenizer::Tokenizer reader;
  if (!reader.parse(text)) return false;
  return ParseStreamAnimeConfig(config, reader.root());
}

TEST(StreamAnimeConfig, FramesWithDefaults) {
  StreamAnimeConfig c;
  // The first frame has no rect, so x through h stay -1; the second has no waittime, so it reads
  // 0, and its unknown "other" entry is ignored without failing.
  ASSERT_TRUE(parse(u"(image-basename . \"f\") (image-num-digits . 3) (image-extension . \"png\")"
                    u" (piclist ((url . 0) (waittime . 50)) ((url . \"x.png\") (rect 1 2 3 4) (other . 1)))",
                    &c));
  EXPECT_EQ(c.frameBaseName, u"f");
  EXPECT_EQ(c.digits, 3);
  EXPECT_EQ(c.frameExtension, u"png");
  // loopIndex is -1 when the file gives none.
  EXPECT_EQ(c.loopIndex, -1);
  ASSERT_EQ(c.frames.size(), 2u);
  // The url keeps its type: an int stays an int and a string a string.
  EXPECT_EQ(c.frames[0].picture, APValue(0));
  EXPECT_EQ(c.frames[0].waitTime, 50);
  EXPECT_EQ(c.frames[0].x, -1);
  EXPECT_EQ(c.frames[0].h, -1);
  EXPECT_EQ(c.frames[1].picture, APValue(u"x.png"));
  EXPECT_EQ(c.frames[1].waitTime, 0);
  EXPECT_EQ(c.frames[1].w, 3);
}

TEST(StreamAnimeConfig, ShortOrOddRectanglesReadAsZero) {
  StreamAnimeConfig c;
  // y is the string "a" and h is missing; both read 0 while x keeps 7.
  ASSERT_TRUE(parse(u"(piclist ((rect 7 \"a\")))", &c));
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0].x, 7);
  EXPECT_EQ(c.frames[0].y, 0);
  EXPECT_EQ(c.frames[0].h, 0);
}

TEST(StreamAnimeConfig, WrongTypesAreUnknownEntriesOrFailures) {
  LogCapture log;
  StreamAnimeConfig c;
  // A top-level entry with a wrong value type is logged as unknown and ignored; inside a frame a
  // wrong type fails, as do a string key, an entry with no value and a piclist that is not a list.
  ASSERT_TRUE(parse(u"(loop-index . \"2\") (mystery . 1)", &c));
  EXPECT_EQ(c.loopIndex, -1);
  EXPECT_TRUE(log.contains("StreamAnimeConfig:未知のエントリ<loop-index> - 無視されました\n"));
  EXPECT_TRUE(log.contains("StreamAnimeConfig:未知のエントリ<mystery> - 無視されました\n"));
  EXPECT_FALSE(parse(u"(piclist ((waittime . \"50\")))", &c));
  EXPECT_FALSE(parse(u"(piclist ((url . (1))))", &c));
  EXPECT_FALSE(parse(u"(\"key\" . 1)", &c));
  EXPECT_FALSE(parse(u"(image-basename)", &c));
  EXPECT_FALSE(parse(u"(piclist 7)", &c));
}

TEST(StreamAnimeConfig, ReadingAgainStartsFromAnEmptyFrameList) {
  StreamAnimeConfig c;
  // The second parse resets loopIndex to -1 and replaces the frame list rather than appending to
  // it.
  ASSERT_TRUE(parse(u"(loop-index . 1) (piclist ((url . 1)))", &c));
  ASSERT_TRUE(parse(u"(piclist ((url . 2)))", &c));
  EXPECT_EQ(c.loopIndex, -1);
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0].picture, APValue(2));
}

}  // namespace
