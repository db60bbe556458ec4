/*
 * Feeds key names one by one to TextInput through typed() and compares the text, cursor and view
 * that result. The cursor is a byte offset into UTF-8 text, yet moves and deletions work on whole
 * code points, while the view is measured in columns.
 */
#include "termui/text_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "termui/style.h"

namespace ovk::termui {
namespace {

TextInput typed(const std::vector<std::string>& keys) {
  TextInput in;
  for (const auto& k : keys) in.HandleKey(k);
  return in;
}

TEST(TextInput, EditsWithKeys) {
  struct Case {
    std::vector<std::string> keys;
    std::string text;
    size_t cursor;
  };
  // The three non-ASCII characters take 2, 3 and 4 bytes, hence cursor 9 after typing them. From
  // there "left" gives 5, and "backspace" removes the middle one and leaves 2.
  const std::vector<Case> cases = {
      {{"a", "b", "c"}, "abc", 3},
      {{"a", "b", "c", "backspace"}, "ab", 2},
      {{"a", "b", "c", "left", "left", "x"}, "axbc", 2},
      {{"a", "b", "c", "home", "delete"}, "bc", 0},
      {{"a", "b", "ctrl+a", "x", "ctrl+e", "y"}, "xaby", 4},
      {{"a", "b", "c", "left", "ctrl+u"}, "c", 0},
      {{"a", "b", "c", "left", "left", "ctrl+k"}, "a", 1},
      {{"backspace", "delete", "left", "right"}, "", 0},
      {{" ", "<", " ", "1"}, " < 1", 4},
      // Characters are whole code points, however many bytes they take.
      {{"é", "中", "😀"}, "é中😀", 9},
      {{"é", "中", "😀", "left", "backspace"}, "é😀", 2},
      {{"é", "中", "home", "right", "delete"}, "é", 2},
      {{"é", "end", "left", "left", "right"}, "é", 2},
  };
  for (const auto& c : cases) {
    TextInput in = typed(c.keys);
    EXPECT_EQ(in.Text(), c.text) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(in.Cursor(), c.cursor) << ::testing::PrintToString(c.keys);
  }
}

TEST(TextInput, OnlyCharacterKeysAreText) {
  // Besides named keys, the list holds control characters, one of them in two-byte UTF-8 form, a
  // byte that is not valid UTF-8, and two characters in one key.
  for (const char* key : {"enter", "esc", "tab", "up", "alt+x", "ctrl+c", "f1", "\x01", "\x7f", "\xc2\x85", "\xff", "ab"}) {
    TextInput in;
    EXPECT_FALSE(in.HandleKey(key)) << key;
    EXPECT_EQ(in.Text(), "") << key;
  }
  EXPECT_TRUE(isCharacterKey("q"));
  EXPECT_TRUE(isCharacterKey("ü"));
}

TEST(TextInput, ViewScrollsToTheCursor) {
  setColorProfile(ColorProfile::Ascii);  // no reverse video: the cells alone
  struct Case {
    std::vector<std::string> keys;
    int width;
    std::string want;
  };
  // The cursor needs a cell of its own after the last character: at width 4, "abcdef" shows "def"
  // and a blank, while "home" scrolls back to "abcd".
  const std::vector<Case> cases = {
      {{"a", "b"}, 10, "ab "},
      {{"a", "b", "c", "d", "e", "f"}, 4, "def "},
      {{"a", "b", "c", "d", "e", "f", "home"}, 4, "abcd"},
      {{"中", "中", "中"}, 5, "中中 "},
      {{"a"}, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(typed(c.keys).View(c.width), c.want) << ::testing::PrintToString(c.keys);
  setColorProfile(ColorProfile::ANSI256);
  EXPECT_EQ(typed({"a", "b", "left"}).View(10), "a" + Style().reverse().render("b") + " ");
}

}  // namespace
}  // namespace ovk::termui
