/*
 * Pins the text that Style produces: the escape prefix from sgr(), and what render() does with
 * padding, width, height and tabs. The colour profile and the dark-background flag live outside
 * the Style objects, so a test that changes one sets it back for the tests that follow.
 */
#include "termui/style.h"

#include <gtest/gtest.h>

#include "termui/width.h"

namespace ovk::termui {
namespace {

TEST(Style, SgrSequences) {
  EXPECT_EQ(Style().sgr(), "");
  EXPECT_EQ(Style().bold().sgr(), "\x1b[1m");
  EXPECT_EQ(Style().bold().reverse().foreground("208").sgr(), "\x1b[1;7;38;5;208m");
  EXPECT_EQ(Style().foreground("232").background("208").sgr(), "\x1b[38;5;232;48;5;208m");
  EXPECT_EQ(Style().bold().foreground("208").render("x"), "\x1b[1;38;5;208mx\x1b[0m");
  EXPECT_EQ(Style().render("plain"), "plain");
}

TEST(Style, AdaptiveColours) {
  // The colour is picked when sgr() runs, not when the style is built, so the same s gives 252 on
  // dark and 0 on light.
  const Style s = Style().foreground(Color::adaptive("0", "252"));
  setHasDarkBackground(true);
  EXPECT_EQ(s.sgr(), "\x1b[38;5;252m");
  setHasDarkBackground(false);
  EXPECT_EQ(s.sgr(), "\x1b[38;5;0m");
  setHasDarkBackground(true);
}

TEST(Style, AsciiProfileKeepsLayoutOnly) {
  setColorProfile(ColorProfile::Ascii);
  EXPECT_EQ(Style().bold().foreground("1").padding(0, 1).render("x"), " x ");
  setColorProfile(ColorProfile::ANSI256);
}

TEST(Style, NestedStylesResumeAfterInnerReset) {
  const std::string inner = Style().foreground("75").render("in");
  const std::string out = Style().bold().render("a" + inner + "b");
  // The inner reset also ends the outer bold, so the outer prefix is written again before "b".
  EXPECT_EQ(out, "\x1b[1ma\x1b[38;5;75min\x1b[0m\x1b[1mb\x1b[0m");
}

TEST(Style, PaddingWidthAndHeight) {
  // The header recipe: padding 0 rows, 1 column.
  EXPECT_EQ(stripAnsi(Style().bold().padding(0, 1).render("orvik")), " orvik ");
  // A panel body: width 10 with 1 column of padding wraps at 8 and fills every line.
  const std::string body = Style().width(10).padding(0, 1).height(4).render("one two three");
  // Width includes the padding: 10 - 2 leaves 8 columns, "one two" takes 7 and "three" wraps.
  // Height 4 adds two blank lines.
  EXPECT_EQ(body, " one two  \n three    \n          \n          ");
  // Padding rows on all sides.
  EXPECT_EQ(Style().padding(1).render("x"), "   \n x \n   ");
  // Multi-line blocks are rectangular.
  EXPECT_EQ(Style().render("ab\nabcd"), "ab  \nabcd");
  EXPECT_EQ(Style().width(6).render("ab"), "ab    ");
}

TEST(Style, TabsAndCarriageReturns) {
  EXPECT_EQ(Style().render("a\tb\r"), "a    b");
}

TEST(Style, EqualityCoversEveryProperty) {
  EXPECT_EQ(Style().bold().foreground("1"), Style().foreground("1").bold());
  EXPECT_NE(Style().bold(), Style().reverse());
  EXPECT_NE(Style().foreground("1"), Style().background("1"));
  EXPECT_NE(Style().width(3), Style());
}

}  // namespace
}  // namespace ovk::termui
