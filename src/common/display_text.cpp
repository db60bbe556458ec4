#include "common/display_text.h"

#include "common/utf8.h"

namespace ovk {

namespace {

bool isControl(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Invisible characters that reorder or hide text: the Arabic letter mark, zero-width space,
// joiners and direction marks, the embeddings and overrides, the word joiner and invisible
// operators, the isolates, and the zero-width no-break space.
bool isInvisibleFormat(uint32_t cp) {
  return cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

// A stray byte counts as the character of the same number, so 0x9B alone (CSI in 8-bit
// terminals) is a control character too.
std::string safeText(std::string_view text, bool keepTabs) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(text, i);
    if ((isControl(c.cp) || isInvisibleFormat(c.cp)) && !(keepTabs && c.cp == '\t'))
      out += '?';
    else
      out.append(text.substr(i, c.len));
    i += c.len;
  }
  return out;
}

}  // namespace

std::string displayText(std::string_view text) { return safeText(text, true); }

std::string displayCell(std::string_view text) { return safeText(text, false); }

}  // namespace ovk
