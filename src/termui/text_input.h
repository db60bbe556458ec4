#pragma once
// A one-line text field: UTF-8 text with a cursor between characters, edited with the key
// names of termui/input.h. A value; the program's model holds it and draws it.
#include <cstddef>
#include <string>
#include <string_view>

namespace ovk::termui {

class TextInput {
 public:
  const std::string& Text() const { return text_; }
  // Byte offset of the cursor in Text(), always at the start of a character (or the end).
  std::size_t Cursor() const { return cursor_; }
  // Edits with one key: a printable character is inserted before the cursor; "backspace"
  // and "delete" remove the character before / at the cursor; "left", "right", "home"
  // ("ctrl+a") and "end" ("ctrl+e") move the cursor; "ctrl+u" removes everything before
  // it and "ctrl+k" everything from it on. Characters are whole code points. False for
  // any other key, which leaves the field as it was.
  bool HandleKey(std::string_view key);

  // The field drawn in `width` columns: the text scrolled so that the cursor shows, and the
  // cell under the cursor (a space at the end) in reverse video. Nothing for width < 1.
  std::string View(int width) const;

 private:
  // Byte offsets of the character before / after the cursor.
  std::size_t prevBoundary() const;
  std::size_t nextBoundary() const;

  std::string text_;
  std::size_t cursor_ = 0;
};

// True for a key name that stands for one printable character, as typed text arrives: one
// whole UTF-8 code point that is not a control character (C0, DEL, C1). So the field never
// holds a control character.
bool isCharacterKey(std::string_view key);

}  // namespace ovk::termui
