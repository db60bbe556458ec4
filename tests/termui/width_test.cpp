#include "termui/width.h"

#include <gtest/gtest.h>

namespace ovk::termui {
namespace {

TEST(StringWidth, Table) {
  struct Case {
    const char* text;
    int width;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"héllo", 5},                                 // precomposed é
      {"he\u0301llo", 5},                           // combining accent: zero width
      {"日本", 4},                                   // wide characters
      {"⠋ Loading", 9},                             // braille spinner
      {"╭─╮│", 4},
      {"\x1b[1;38;5;208mbold\x1b[0m", 4},           // SGR
      {"\x1b[12zzone\x1b[12z", 4},                  // zone markers: CSI with final 'z'
      {"\x1b]8;;http://x\x07link\x1b]8;;\x07", 4},  // OSC ended by BEL
      {"\x1b]0;title\x1b\\t", 1},                   // OSC ended by ST
      {"\x1bPdata\x1b\\x", 1},                      // DCS
      {"\x1b(Bx", 1},                               // charset selection: ESC, intermediate, final
      {"\x1b" "7x\x1b" "8", 1},                     // save / restore cursor
      {"a\tb", 2},                                  // control characters count zero
      {"\xff\xfe", 2},                              // invalid bytes: one column each
  };
  for (const auto& c : cases) EXPECT_EQ(stringWidth(c.text), c.width) << c.text;
}

TEST(StringWidth, CutOffSequencesDoNotOverrun) {
  EXPECT_EQ(stringWidth("ab\x1b"), 2);
  EXPECT_EQ(stringWidth("ab\x1b["), 2);
  EXPECT_EQ(stringWidth("ab\x1b]unterminated"), 2);
}

TEST(SplitLines, EveryBreakStartsALine) {
  EXPECT_EQ(splitLines("a\n\nb").size(), 3u);
  EXPECT_EQ(splitLines("").size(), 1u);
}

TEST(StripAnsi, RemovesEverySequence) {
  EXPECT_EQ(stripAnsi("\x1b[7mx\x1b[0m \x1b]8;;u\x07y\x1b]8;;\x07\x1b[3z"), "x y");
}

TEST(TruncateWidth, KeepsSequencesAndWholeCharacters) {
  EXPECT_EQ(truncateWidth("hello", 3), "hel");
  EXPECT_EQ(truncateWidth("日本語", 3), "日");
  EXPECT_EQ(truncateWidth("\x1b[1mhello\x1b[0m", 2), "\x1b[1mhe\x1b[0m");
  EXPECT_EQ(truncateWidth("abc", 0), "");
}

TEST(Runes, EncodeDecodeRoundTrip) {
  for (char32_t cp : {U'a', U'é', U'─', U'⣿', U'😀'}) {
    std::string s;
    appendRune(s, cp);
    char32_t back = 0;
    EXPECT_EQ(decodeRune(s, 0, back), s.size());
    EXPECT_EQ(back, cp);
  }
}

}  // namespace
}  // namespace ovk::termui
