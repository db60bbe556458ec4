/*
 * Measures, splits and cuts terminal text without counting escape sequences as columns.
 * escapeLength and decodeRune tell how many bytes to step from a position, and stringWidth and
 * truncateWidth alternate between them, so that a sequence is skipped or copied whole. Both return
 * at least 1, which keeps those loops moving, and both expect i to lie inside the string.
 */
#include "termui/width.h"

#include <algorithm>

#include <utf8proc.h>

namespace ovk::termui {

namespace {
constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

bool isParam(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
}  // namespace

// The byte after ESC picks the form: "\x1b[31m" is 5 bytes long, "\x1b(B" is 3. A sequence cut off
// by the end of the text counts up to that end.
std::size_t escapeLength(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  if (i + 1 >= n) return 1;
  const unsigned char kind = static_cast<unsigned char>(s[i + 1]);
  std::size_t j = i + 2;
  switch (kind) {
    case '[': {  // CSI: parameters, intermediates, one final byte
      while (j < n && isParam(static_cast<unsigned char>(s[j]))) ++j;
      while (j < n && isIntermediate(static_cast<unsigned char>(s[j]))) ++j;
      if (j < n) ++j;  // the final byte (0x40-0x7E); a malformed one is swallowed too
      return j - i;
    }
    case ']':   // OSC
    case 'P':   // DCS
    case 'X':   // SOS
    case '^':   // PM
    case '_': {  // APC: strings ended by BEL or ST (ESC \)
      while (j < n) {
        if (s[j] == kBel) return j + 1 - i;
        // ST needs both bytes; an ESC without the backslash is taken as part of the string.
        if (s[j] == kEsc && j + 1 < n && s[j + 1] == '\\') return j + 2 - i;
        ++j;
      }
      return n - i;
    }
    default: {  // ESC, intermediates, one final byte (0x30-0x7E)
      j = i + 1;
      while (j < n && isIntermediate(static_cast<unsigned char>(s[j]))) ++j;
      if (j < n) ++j;
      return j - i;
    }
  }
}

std::size_t decodeRune(std::string_view s, std::size_t i, char32_t& cp) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i);
  utf8proc_int32_t c = 0;
  utf8proc_ssize_t len = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(s.size() - i), &c);
  // utf8proc_iterate returns a negative code for malformed input; taking a single byte lets the
  // caller pick up again at the next one.
  if (len <= 0) {
    cp = static_cast<unsigned char>(s[i]);
    return 1;
  }
  cp = static_cast<char32_t>(c);
  return static_cast<std::size_t>(len);
}

// The first byte tells the length and holds the top bits, and the bytes after it hold six bits
// each: U+00E9 becomes C3 A9, since E9 >> 6 is 3 and E9 & 3F is 29.
void appendRune(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int runeWidth(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return 1;
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;  // control characters
  if (cp > 0x10FFFF) return 1;
  int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
  return std::clamp(w, 0, 2);
}

int stringWidth(std::string_view s) {
  int w = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == static_cast<unsigned char>(kEsc)) {
      i += escapeLength(s, i);
    } else if (c < 0x80) {
      w += (c >= 0x20 && c < 0x7F) ? 1 : 0;
      ++i;
    } else {
      char32_t cp = 0;
      // The byte is at least 0x80 here, so a length of 1 can only mean an invalid one, for which
      // runeWidth would give 0 from 0x80 to 0x9F.
      std::size_t len = decodeRune(s, i, cp);
      // An invalid byte is shown by terminals as a replacement character: one column.
      w += (len == 1) ? 1 : runeWidth(cp);
      i += len;
    }
  }
  return w;
}

// Yields at least one line: "" gives one empty line, and "a\n" gives "a" and an empty one. The
// lines are views and last no longer than the text behind s.
std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(s.substr(start));
      return lines;
    }
    lines.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
}

std::string stripAnsi(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == kEsc) {
      i += escapeLength(s, i);
    } else {
      std::size_t j = s.find(kEsc, i);
      if (j == std::string_view::npos) j = s.size();
      out.append(s.substr(i, j - i));
      i = j;
    }
  }
  return out;
}

std::string truncateWidth(std::string_view s, int width) {
  std::string out;
  int w = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == kEsc) {
      std::size_t n = escapeLength(s, i);
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    char32_t cp = 0;
    std::size_t len = decodeRune(s, i, cp);
    int cw = (len == 1 && cp >= 0x80) ? 1 : runeWidth(cp);
    // At width 2, "a" followed by a wide character stops here, as 1 + 2 > 2, and one column stays
    // unused. A combining mark adds 0 and still joins a full line.
    if (w + cw > width) {
      // Keep the escape sequences that follow (resets, markers) but no more text.
      i += len;
      while (i < s.size()) {
        if (s[i] == kEsc) {
          std::size_t n = escapeLength(s, i);
          out.append(s.substr(i, n));
          i += n;
        } else {
          // Single-byte steps are enough, as ESC never occurs inside a UTF-8 sequence.
          ++i;
        }
      }
      break;
    }
    w += cw;
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace ovk::termui
