/*
 * Pins the exact text that joining, wrapping and repeating produce, padding spaces included.
 * Widths are counted in display columns, so escape sequences take none and wide characters two.
 */
#include "termui/layout.h"

#include <gtest/gtest.h>

#include "termui/width.h"

namespace ovk::termui {
namespace {

TEST(JoinHorizontal, FillsShortBlocksByPosition) {
  EXPECT_EQ(joinHorizontal(Top, {"a\nb\nc", "xy"}), "axy\nb  \nc  ");
  EXPECT_EQ(joinHorizontal(Bottom, {"a\nb\nc", "xy"}), "a  \nb  \ncxy");
  // One row against three leaves two to fill: one above and one below.
  EXPECT_EQ(joinHorizontal(Center, {"a\nb\nc", "xy"}), "a  \nbxy\nc  ");
  EXPECT_EQ(joinHorizontal(Top, {"ab\nc", " ", "z"}), "ab z\nc   ");
}

TEST(JoinHorizontal, MeasuresDisplayColumns) {
  // The wide character makes the block two columns, so "x" gets one space of padding and the
  // missing "|" row another.
  const std::string styled = "\x1b[1m日\x1b[0m\nx";
  const std::string out = joinHorizontal(Top, {styled, "|"});
  EXPECT_EQ(stripAnsi(out), "日|\nx  ");
  std::vector<std::string> blocks = {"a", "b", "c"};
  EXPECT_EQ(joinHorizontal(Top, blocks), "abc");
}

TEST(JoinVertical, AlignsNarrowLines) {
  EXPECT_EQ(joinVertical(Left, {"abc", "d"}), "abc\nd  ");
  EXPECT_EQ(joinVertical(Right, {"abc", "d"}), "abc\n  d");
  // Three spare columns split as one left and two right.
  EXPECT_EQ(joinVertical(Center, {"abcd", "d"}), "abcd\n d  ");
  EXPECT_EQ(joinVertical(Left, {}), "");
}

TEST(Wrap, WordsAndLongWords) {
  EXPECT_EQ(wrap("the quick brown fox", 10), "the quick\nbrown fox");
  EXPECT_EQ(wrap("abcdefghij", 4), "abcd\nefgh\nij");
  EXPECT_EQ(wrap("a\nbb cc", 3), "a\nbb\ncc");
  // A width of 0 turns wrapping off.
  EXPECT_EQ(wrap("short", 0), "short");
  const std::string styled = wrap("\x1b[1mone two\x1b[0m", 4);
  EXPECT_EQ(stripAnsi(styled), "one\ntwo");
}

TEST(Repeat, WholeCopiesOrNothing) {
  EXPECT_EQ(repeat("─", 3), "───");
  EXPECT_EQ(repeat("x", -1), "");
}

}  // namespace
}  // namespace ovk::termui
