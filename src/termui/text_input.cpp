/*
 * Edits and draws a one-line text whose cursor is a byte offset. prevBoundary and nextBoundary
 * find the characters on either side of it, and HandleKey moves and erases only between such
 * boundaries, which keeps the cursor out of the middle of a UTF-8 sequence. View works out the
 * glyphs and the scrolling afresh at each call, so no scroll position is stored.
 */
#include "termui/text_input.h"

#include <vector>

#include "termui/style.h"
#include "termui/width.h"

namespace ovk::termui {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One character of the text as drawn: where it lies and how many columns it takes.
struct Glyph {
  std::size_t pos = 0, len = 0;
  int width = 0;
};

std::vector<Glyph> glyphs(std::string_view text) {
  std::vector<Glyph> out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t len = decodeRune(text, i, cp);
    out.push_back({i, len, runeWidth(cp)});
    i += len;
  }
  return out;
}

}  // namespace

bool isCharacterKey(std::string_view key) {
  if (key.empty()) return false;
  char32_t cp = 0;
  if (decodeRune(key, 0, cp) != key.size()) return false;
  std::string again;
  appendRune(again, cp);
  // An invalid byte decodes as itself, so encoding it again gives other bytes: E9 alone comes back
  // as C3 A9 and is refused. Names such as "left" have already failed on their length.
  return again == key && cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F);
}

// Steps back one byte, then on over continuation bytes: after "é" (C3 A9) it goes from 2 past A9
// to 0. At 0 it stays.
std::size_t TextInput::prevBoundary() const {
  std::size_t i = cursor_;
  while (i > 0 && isContinuationByte(text_[--i])) {
  }
  return i;
}

std::size_t TextInput::nextBoundary() const {
  if (cursor_ >= text_.size()) return text_.size();
  char32_t cp = 0;
  return cursor_ + decodeRune(text_, cursor_, cp);
}

bool TextInput::HandleKey(std::string_view key) {
  if (isCharacterKey(key)) {
    text_.insert(cursor_, key);
    cursor_ += key.size();
  } else if (key == "backspace") {
    const std::size_t from = prevBoundary();
    text_.erase(from, cursor_ - from);
    cursor_ = from;
  } else if (key == "delete") {
    text_.erase(cursor_, nextBoundary() - cursor_);
  } else if (key == "left") {
    cursor_ = prevBoundary();
  } else if (key == "right") {
    cursor_ = nextBoundary();
  } else if (key == "home" || key == "ctrl+a") {
    cursor_ = 0;
  } else if (key == "end" || key == "ctrl+e") {
    cursor_ = text_.size();
  } else if (key == "ctrl+u") {
    text_.erase(0, cursor_);
    cursor_ = 0;
  } else if (key == "ctrl+k") {
    text_.erase(cursor_);
  } else {
    return false;
  }
  return true;
}

std::string TextInput::View(int width) const {
  if (width < 1) return {};
  std::vector<Glyph> gs = glyphs(text_);
  gs.push_back({text_.size(), 0, 1});  // the cell after the text, where the cursor may stand
  std::size_t at = 0;                  // the glyph under the cursor
  while (gs[at].pos < cursor_) ++at;
  // The first glyph shown: as far left as lets the cursor's cell still fit.
  std::size_t first = at;
  // For "hello" with the cursor at the end and width 3, the span grows from the blank cell to take
  // in "o" and "l", so "lo" and the cursor are shown.
  for (int span = gs[at].width; first > 0 && span + gs[first - 1].width <= width;) span += gs[--first].width;

  const Style cursorStyle = Style().reverse();
  std::string out;
  int used = 0;
  for (std::size_t i = first; i < gs.size() && used + gs[i].width <= width; ++i) {
    const std::string cell = gs[i].len ? text_.substr(gs[i].pos, gs[i].len) : " ";
    out += i == at ? cursorStyle.render(cell) : cell;
    used += gs[i].width;
  }
  return out;
}

}  // namespace ovk::termui
