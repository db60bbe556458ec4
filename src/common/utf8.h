#pragma once
// UTF-8 decoding shared by the JSON reader and writer and the display-safe text rule.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovk {

// One character read from UTF-8 text.
struct Utf8Char {
  uint32_t cp = 0;    // the code point; for an invalid byte, that byte's value
  size_t len = 1;     // bytes taken: the whole sequence, or 1 for an invalid byte
  bool valid = true;  // false for a byte that does not begin a well-formed sequence
};

// The character at byte `pos` (< s.size()). A byte that does not begin a well-formed
// sequence (a stray continuation byte, a cut-off, overlong or surrogate sequence, or a code
// point past U+10FFFF) is invalid on its own, and decoding resumes at the next byte.
Utf8Char decodeUtf8(std::string_view s, size_t pos);

// The text with each invalid byte replaced by U+FFFD; valid text comes back unchanged.
std::string toValidUtf8(std::string_view s);

}  // namespace ovk
