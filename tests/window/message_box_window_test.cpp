// The keys of the engine's own message box, for every box type and focus,
// and the boxes' rule for held and repeated keys.
#include "window/message_box_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/utf8.h"
#include "window/box_keys.h"

namespace {

using namespace platform;

struct BoxType {
  unsigned type;
  std::vector<int> buttons;  // left to right
  int dismissed;             // what Escape and the box closed without a choice answer
};

// With each default button: a box dismissed never answers Yes, Retry or
// Ignore.
TEST(MessageBoxKeys, EveryKeyOfEveryBoxTypeAndFocus) {
  const BoxType boxes[] = {
      {MB_OK, {IDOK}, IDOK},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
      {MB_YESNO, {IDYES, IDNO}, IDNO},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDCANCEL},
  };
  constexpr uint32_t kTab = 9, kReturn = 13, kEscape = 27, kLeft = 37, kRight = 39, kLetterA = 65;
  const unsigned defaults[] = {0, MB_DEFBUTTON2, MB_DEFBUTTON3};
  for (const BoxType& box : boxes) {
    for (const unsigned defaultButton : defaults) {
      EXPECT_EQ(CloseMessageBoxButton(box.type | defaultButton), box.dismissed)
          << "type " << box.type << ", default " << defaultButton;
    }
    const size_t count = box.buttons.size();
    for (size_t focus = 0; focus < count; ++focus) {
      const size_t left = (focus + count - 1) % count, right = (focus + 1) % count;
      struct Key {
        uint32_t key;
        bool shift;
        int answer;
        size_t focusAfter;
      };
      const Key keys[] = {
          {kReturn, false, box.buttons[focus], focus}, {kEscape, false, box.dismissed, focus},
          {kLeft, false, 0, left},                     {kRight, false, 0, right},
          {kTab, false, 0, right},                     {kTab, true, 0, left},
          {kLetterA, false, 0, focus},
      };
      for (const Key& k : keys) {
        size_t moved = focus;
        EXPECT_EQ(MessageBoxKeyAnswer(box.type, k.key, k.shift, &moved), k.answer)
            << "type " << box.type << ", focus " << focus << ", key " << k.key << (k.shift ? " with Shift" : "");
        EXPECT_EQ(moved, k.focusAfter)
            << "type " << box.type << ", focus " << focus << ", key " << k.key << (k.shift ? " with Shift" : "");
      }
    }
  }
}

// The boxes' key rule, key by key (down, with SDL's repeat mark, or up).
TEST(BoxKeys, HeldKeysWaitForTheirReleaseAndReturnOrEscapeRepeatsNeverAnswer) {
  constexpr uint32_t kBack = 8, kReturn = 13, kEscape = 27, kLeft = 37, kRight = 39, kDelete = 46;
  struct Step {
    bool down;
    uint32_t key;
    bool repeat = false;
    bool acts = false;
  };
  struct Case {
    const char* name;
    std::vector<uint32_t> held;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"held when the box opens", {kReturn, kBack},
       {{true, kReturn, true}, {true, kReturn}, {true, kBack, true}, {false, kReturn}, {true, kReturn, false, true},
        {true, kBack}}},
      {"repeats of Return and Escape", {}, {{true, kReturn, true}, {true, kEscape, true}}},
      {"repeats that edit and move", {},
       {{true, kBack, true, true}, {true, kDelete, true, true}, {true, kLeft, true, true}, {true, kRight, true, true}}},
      // SDL forgot the key (the focus moved): its repeat comes unmarked.
      {"a second press without a release", {}, {{true, kReturn, false, true}, {true, kReturn}}},
      // SDL dropped the release the display server sent.
      {"a press marked as a repeat after a release", {kReturn},
       {{false, kReturn}, {true, kReturn, true, true}}},
  };
  for (const Case& c : cases) {
    BoxKeys keys(c.held);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (!s.down) {
        keys.released(s.key);
        continue;
      }
      EXPECT_EQ(keys.acts(s.key, s.repeat), s.acts) << c.name << ", step " << i;
    }
  }
}

}  // namespace

// The box's text broken into lines 70 cells wide (560 pixels of half-width
// cells 8 pixels wide): at the last space that fits, the space not drawn;
// inside a word only where it is longer than a line; text without spaces
// by cells; newlines kept.
TEST(MessageBoxLines, BreakAtSpacesAndByCellsOnlyWhereTheyMust) {
  const std::u16string a66(66, u'a'), a68(68, u'a'), b75(75, u'b'), kana(40, u'あ');
  struct Case {
    std::u16string text;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {a66 + u" disc full", {a66, u"disc full"}},
      {a68 + u"   tail end", {a68, u"tail end"}},
      {b75, {std::u16string(70, u'b'), std::u16string(5, u'b')}},
      {u"x " + b75 + u" y", {u"x", std::u16string(70, u'b'), u"bbbbb y"}},
      {kana, {std::u16string(35, u'あ'), std::u16string(5, u'あ')}},
      {u"one\n\ntwo words\r\n", {u"one", u"", u"two words"}},
      {u"short", {u"short"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayOutMessageBox(c.text, u"c", MB_OK).lines, c.lines) << platform::ToUtf8(c.text);
  }
}
