#pragma once
// Text styles for the terminal: bold, reverse video, 256-colour foreground and background
// (fixed or adaptive to a light/dark terminal background), plus the block properties that
// panels need (width, minimum height, padding).
//
// A Style is a small value; the setters return a modified copy so styles compose as
//   Style().bold().foreground("208").padding(0, 1).render("text")
#include <string>
#include <string_view>
#include <utility>

namespace ovk::termui {

// A terminal colour by 256-colour index written as decimal text ("208"). An adaptive colour
// holds one index for light and one for dark backgrounds. An empty colour means "the
// terminal's default" and emits nothing.
class Color {
 public:
  Color() = default;
  Color(const char* index) : light_(index ? index : ""), dark_(light_) {}  // NOLINT: implicit on purpose
  Color(std::string index) : light_(std::move(index)), dark_(light_) {}    // NOLINT
  Color(std::string_view index) : light_(index), dark_(light_) {}          // NOLINT
  static Color adaptive(std::string light, std::string dark) {
    Color c;
    c.light_ = std::move(light);
    c.dark_ = std::move(dark);
    return c;
  }

  bool empty() const { return light_.empty() && dark_.empty(); }
  // The index in effect for the current background (see setHasDarkBackground).
  const std::string& resolved() const;

  bool operator==(const Color&) const = default;

 private:
  std::string light_;
  std::string dark_;
};

// Which of an adaptive colour's two values applies. Defaults to dark; the program loop may set
// it once from what it learns about the terminal.
void setHasDarkBackground(bool dark);

// Whether styles emit escape sequences at all. With `Ascii` rendering keeps the layout (padding,
// widths) but drops every SGR sequence; useful for plain output and tests.
enum class ColorProfile { Ascii, ANSI256 };
void setColorProfile(ColorProfile p);

// Horizontal/vertical positions for joining blocks: 0 is the top/left edge, 1 the
// bottom/right edge, 0.5 the centre.
inline constexpr double Top = 0.0;
inline constexpr double Left = 0.0;
inline constexpr double Center = 0.5;
inline constexpr double Bottom = 1.0;
inline constexpr double Right = 1.0;

// SGR reset, closing every styled run.
inline constexpr std::string_view kReset = "\x1b[0m";

class Style {
 public:
  Style() = default;

  Style bold(bool on = true) const { Style s = *this; s.bold_ = on; return s; }
  Style reverse(bool on = true) const { Style s = *this; s.reverse_ = on; return s; }
  Style foreground(Color c) const { Style s = *this; s.fg_ = std::move(c); return s; }
  Style background(Color c) const { Style s = *this; s.bg_ = std::move(c); return s; }

  // Block width in columns, padding included; text wider than the room left by the padding
  // is word-wrapped, narrower lines are filled with spaces. 0: no width.
  Style width(int w) const { Style s = *this; s.width_ = w; return s; }
  // Minimum block height in rows, padding included; short blocks get blank rows. 0: none.
  Style height(int h) const { Style s = *this; s.height_ = h; return s; }
  // Blank cells around the text: one value for every side, (rows above and below, columns
  // left and right), or (top, right, bottom, left).
  Style padding(int all) const { return padding(all, all, all, all); }
  Style padding(int vertical, int horizontal) const {
    return padding(vertical, horizontal, vertical, horizontal);
  }
  Style padding(int top, int right, int bottom, int left) const {
    Style s = *this;
    s.padTop_ = top; s.padRight_ = right; s.padBottom_ = bottom; s.padLeft_ = left;
    return s;
  }

  const Color& fg() const { return fg_; }

  // The SGR sequence that turns this style's text attributes on ("\x1b[1;38;5;208m"), or the
  // empty text when the style has none or the profile is Ascii. Block properties play no part.
  std::string sgr() const;
  // Appends sgr() to `out` without allocating a temporary.
  void appendSgr(std::string& out) const;
  // True when the style sets no text attribute (bold, reverse or a colour).
  bool plainText() const { return !bold_ && !reverse_ && fg_.empty() && bg_.empty(); }

  // Renders `text` (may hold several lines and escape sequences of its own) as a styled block.
  // Escape sequences inside the text keep working: after each reset inside the text this
  // style's attributes are switched on again, so inner styles nest inside outer ones.
  std::string render(std::string_view text) const;

  bool operator==(const Style&) const = default;

 private:
  bool bold_ = false;
  bool reverse_ = false;
  Color fg_;
  Color bg_;
  int width_ = 0;
  int height_ = 0;
  int padTop_ = 0, padRight_ = 0, padBottom_ = 0, padLeft_ = 0;
};

}  // namespace ovk::termui
