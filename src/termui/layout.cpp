/*
 * Arranges blocks of text in two independent ways: joining and wrapping. A join splits its blocks
 * into views of lines, measures the widest, and then builds new strings padded with spaces, where
 * a position from 0 to 1 decides how the spare room is divided. The public overloads forward to
 * two templates, so string spans and lists of views follow the same path. Wrapping walks each
 * overlong line word by word and carries the current line and its width along. No state is kept
 * between calls.
 */
#include "termui/layout.h"

#include <algorithm>
#include <vector>

#include "termui/width.h"

namespace ovk::termui {

namespace {

// Rounds down, so an odd spare cell lands after the content: a gap of 5 at 0.5 gives 2 before and
// leaves 3 after.
int share(int gap, double pos) { return static_cast<int>(gap * std::clamp(pos, 0.0, 1.0)); }

void appendSpaces(std::string& out, int n) {
  // The test also keeps a negative count from turning into a huge size in the cast.
  if (n > 0) out.append(static_cast<std::size_t>(n), ' ');
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  std::size_t total = lines.size();
  for (const auto& l : lines) total += l.size();
  out.reserve(total);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

template <class Blocks>
std::string joinH(double pos, const Blocks& blocks) {
  if (std::empty(blocks)) return {};
  struct Part {
    // These views point into the caller's blocks, which must stay alive until the rows are built.
    std::vector<std::string_view> lines;
    int width = 0;
  };
  std::vector<Part> parts;
  std::size_t rows = 0;
  for (const auto& b : blocks) {
    Part p;
    p.lines = splitLines(b);
    for (auto l : p.lines) p.width = std::max(p.width, stringWidth(l));
    rows = std::max(rows, p.lines.size());
    parts.push_back(std::move(p));
  }
  // Rows can be built only after the first pass, since each block's padding depends on the tallest
  // one.
  std::vector<std::string> out(rows);
  for (const auto& p : parts) {
    const int missing = static_cast<int>(rows - p.lines.size());
    // With 5 rows, a block of 2 lines and pos 0.5, missing is 3 and above is 1: the lines land on
    // rows 1 and 2, and rows 0, 3 and 4 are blank.
    const int above = share(missing, pos);
    for (std::size_t r = 0; r < rows; ++r) {
      const int k = static_cast<int>(r) - above;
      if (k >= 0 && k < static_cast<int>(p.lines.size())) {
        out[r] += p.lines[k];
        appendSpaces(out[r], p.width - stringWidth(p.lines[k]));
      } else {
        // Blank rows get the full block width too; otherwise the next block would start further
        // left on them.
        appendSpaces(out[r], p.width);
      }
    }
  }
  return joinLines(out);
}

// Pads each line to `width` columns, the spare columns split before and after by `pos`.
std::string alignLines(const std::vector<std::string_view>& lines, int width, double pos) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (auto l : lines) {
    // Never negative here, because joinV passes the width of the widest line.
    const int gap = width - stringWidth(l);
    const int before = share(gap, pos);
    std::string s;
    appendSpaces(s, before);
    s += l;
    appendSpaces(s, gap - before);
    out.push_back(std::move(s));
  }
  return joinLines(out);
}

template <class Blocks>
std::string joinV(double pos, const Blocks& blocks) {
  if (std::empty(blocks)) return {};
  std::vector<std::string_view> lines;
  for (const auto& b : blocks) {
    for (auto l : splitLines(b)) lines.push_back(l);
  }
  int width = 0;
  for (auto l : lines) width = std::max(width, stringWidth(l));
  return alignLines(lines, width, pos);
}

}  // namespace

std::string joinHorizontal(double pos, std::span<const std::string> blocks) { return joinH(pos, blocks); }
std::string joinHorizontal(double pos, std::initializer_list<std::string_view> blocks) { return joinH(pos, blocks); }
std::string joinVertical(double pos, std::span<const std::string> blocks) { return joinV(pos, blocks); }
std::string joinVertical(double pos, std::initializer_list<std::string_view> blocks) { return joinV(pos, blocks); }

std::string wrap(std::string_view text, int width) {
  if (width < 1) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / std::max(width, 1) + 1);
  bool firstLine = true;
  for (auto line : splitLines(text)) {
    if (!firstLine) out += '\n';
    firstLine = false;
    // A line that fits is copied as it is, trailing spaces included; a longer one loses its
    // trailing spaces below.
    if (stringWidth(line) <= width) {
      out += line;
      continue;
    }
    // Tokens: a run of spaces or a run of non-spaces; escape sequences travel with the text
    // around them and count zero.
    std::string cur;      // the line being filled
    int curW = 0;
    std::string pending;  // spaces seen after the last word, emitted only if a word follows
    int pendingW = 0;
    auto flush = [&]() {
      out += cur;
      out += '\n';
      cur.clear();
      curW = 0;
    };
    std::size_t i = 0;
    while (i < line.size()) {
      if (line[i] == '\x1b') {
        std::size_t n = escapeLength(line, i);
        // Goes into the line at once, ahead of any pending spaces, so it survives even when those
        // spaces are dropped at a break.
        cur.append(line.substr(i, n));
        i += n;
        continue;
      }
      if (line[i] == ' ') {
        pending += ' ';
        ++pendingW;
        ++i;
        continue;
      }
      // A word: up to the next space.
      std::size_t j = i;
      int wordW = 0;
      while (j < line.size() && line[j] != ' ') {
        if (line[j] == '\x1b') {
          j += escapeLength(line, j);
          continue;
        }
        char32_t cp = 0;
        std::size_t len = decodeRune(line, j, cp);
        // A single byte cannot encode a code point of 0x80 or more in UTF-8, so this pair marks an
        // invalid byte, counted as one column.
        wordW += (len == 1 && cp >= 0x80) ? 1 : runeWidth(cp);
        j += len;
      }
      std::string_view word = line.substr(i, j - i);
      // At width 10, "hello world foo" breaks after "hello" (5 + 1 + 5 = 11), then keeps "world
      // foo" together (5 + 1 + 3 = 9). The curW > 0 test avoids emitting an empty line first.
      if (curW > 0 && curW + pendingW + wordW > width) {
        flush();
      } else if (curW > 0 || !pending.empty()) {
        // Fails only for leading spaces wider than the whole line, which are dropped; narrower
        // indentation is kept.
        if (curW + pendingW <= width) {
          cur += pending;
          curW += pendingW;
        }
      }
      pending.clear();
      pendingW = 0;
      // After an indent the word has only the remaining columns: at width 5, three spaces and
      // "abcd" become "   ab" and "cd".
      if (wordW <= width - curW) {
        cur += word;
        curW += wordW;
      } else {
        // Cut a word that does not fit on a line of its own.
        std::size_t k = 0;
        while (k < word.size()) {
          if (word[k] == '\x1b') {
            std::size_t n = escapeLength(word, k);
            cur.append(word.substr(k, n));
            k += n;
            continue;
          }
          char32_t cp = 0;
          std::size_t len = decodeRune(word, k, cp);
          int cw = (len == 1 && cp >= 0x80) ? 1 : runeWidth(cp);
          // Without the curW > 0 test, a character wider than the whole width would put out an
          // empty line before itself. It is placed alone and overflows instead.
          if (curW + cw > width && curW > 0) flush();
          cur.append(word.substr(k, len));
          curW += cw;
          k += len;
        }
      }
      i = j;
    }
    // Spaces still pending are discarded here, and the newline is left to the next round, so the
    // text does not gain one at its end.
    out += cur;
  }
  return out;
}

std::string repeat(std::string_view text, int n) {
  std::string out;
  // Must come before the cast below, which would turn a negative n into a huge size.
  if (n <= 0) return out;
  out.reserve(text.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

}  // namespace ovk::termui
