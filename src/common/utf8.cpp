/*
 * Decodes UTF-8 one character at a time and repairs text by stepping through it with that decoder,
 * which takes at least one byte per call, so the loop ends.
 */
#include "common/utf8.h"

namespace ovk {

Utf8Char decodeUtf8(std::string_view s, size_t pos) {
  const unsigned char lead = static_cast<unsigned char>(s[pos]);
  const Utf8Char invalid{lead, 1, false};
  if (lead < 0x80) return {lead, 1, true};
  const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (n == 0 || lead >= 0xF5 || pos + n > s.size()) return invalid;
  // Keeps the payload bits of the lead byte: for C3 A9, 3 remains and the result is U+00E9.
  uint32_t cp = lead & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; k++) {
    const unsigned char c = static_cast<unsigned char>(s[pos + k]);
    if ((c & 0xC0) != 0x80) return invalid;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Smallest code point for each length; anything below it is overlong.
  static const uint32_t minFor[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minFor[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid;
  return {cp, n, true};
}

std::string toValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Utf8Char c = decodeUtf8(s, i);
    if (c.valid)
      out.append(s.substr(i, c.len));
    else
      out += "\xEF\xBF\xBD";
    i += c.len;
  }
  return out;
}

}  // namespace ovk
