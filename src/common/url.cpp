/*
 * Escapes and decodes URL text byte by byte, so multi-byte characters become one %XX per byte.
 * Both escapers share one loop and differ in the characters they keep and in how they write a
 * space.
 */
#include "common/url.h"

namespace ovk {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string escape(std::string_view s, bool segment) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // The unsigned type matters: a negative char would index outside hex below.
  for (unsigned char c : s) {
    bool keep = unreserved(c);
    if (segment) {
      // Sub-delimiters and ':' '@' may stand in a path segment unescaped.
      keep = keep || c == ':' || c == '@' || c == '&' || c == '=' || c == '+' || c == '$';
    }
    if (keep) {
      out += char(c);
    } else if (!segment && c == ' ') {
      // A literal plus sign in a query value becomes %2B, so it stays distinct from a space.
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string pathEscape(std::string_view s) { return escape(s, true); }
std::string queryEscape(std::string_view s) { return escape(s, false); }

std::optional<std::string> unescape(std::string_view s, bool plusAsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (c == '%') {
      // An escape cut off by the end of the text counts as malformed, so %4 at the end gives
      // nullopt.
      int hi = i + 1 < s.size() ? hexVal(s[i + 1]) : -1;
      int lo = i + 2 < s.size() ? hexVal(s[i + 2]) : -1;
      if (hi < 0 || lo < 0) return std::nullopt;
      out += char(hi << 4 | lo);
      i += 2;
    } else if (c == '+' && plusAsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// A text of slashes alone comes back empty.
std::string trimTrailingSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace ovk
