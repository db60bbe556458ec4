/*
 * Runs a table of strings through displayText and displayCell and compares the results byte for
 * byte. Both put one question mark in place of each code point they reject, however many bytes it
 * takes, and leave other text alone. In this table they differ only on tab, which displayText
 * keeps and displayCell replaces.
 */
#include <gtest/gtest.h>

#include "common/display_text.h"

namespace ovk {
namespace {

using namespace std::string_literals;

TEST(DisplayText, ControlCharactersBecomeQuestionMarks) {
  struct Case {
    // These are std::string and not char pointers because one input ends in a NUL, which a C
    // string would lose.
    std::string in, text, cell;
  };
  const Case cases[] = {
      {"plain name-1.0", "plain name-1.0", "plain name-1.0"},
      {"héllo 中文 🙂 \xE2\x80\xA8", "héllo 中文 🙂 \xE2\x80\xA8", "héllo 中文 🙂 \xE2\x80\xA8"},
      {"a\tb", "a\tb", "a?b"},
      {"\x1b]0;owned\x07x", "?]0;owned?x", "?]0;owned?x"},         // window title
      {"\x1b[2J\x1b[H", "?[2J?[H", "?[2J?[H"},                     // clear screen
      {"\x1b]52;c;cm0gLXJm\x1b\\", "?]52;c;cm0gLXJm?\\", "?]52;c;cm0gLXJm?\\"},  // clipboard
      {"a\rb\nc\x7f" "d"s + '\0', "a?b?c?d?", "a?b?c?d?"},
      {"\xC2\x9B" "31m \xC2\x80\xC2\x9F\xC2\xA0", "?31m ??\xC2\xA0", "?31m ??\xC2\xA0"},  // C1 in UTF-8
      {"\x9B" "31m caf\xE9 \xFF", "?31m caf\xE9 \xFF", "?31m caf\xE9 \xFF"},  // stray bytes: C1 only
      // Direction overrides, isolates, marks and zero-width characters; not their neighbours.
      {"run\u202Efdp.exe", "run?fdp.exe", "run?fdp.exe"},
      {"\u2066a\u2067b\u2068c\u2069 \u202A\u202B\u202C\u202D \u061C", "?a?b?c? ???? ?", "?a?b?c? ???? ?"},
      {"a\u200Bb\u200Cc\u200Dd\u200Ee\u200Ff \u2060\uFEFF", "a?b?c?d?e?f ??", "a?b?c?d?e?f ??"},
      {"\u200A\u2010\u2029\u2065\u206A", "\u200A\u2010\u2029\u2065\u206A", "\u200A\u2010\u2029\u2065\u206A"},
  };
  // The input is printed raw on failure, so a failing row can send its control characters to the
  // terminal.
  for (const auto& c : cases) {
    EXPECT_EQ(displayText(c.in), c.text) << c.in;
    EXPECT_EQ(displayCell(c.in), c.cell) << c.in;
  }
}

}  // namespace
}  // namespace ovk
