/*
 * Turns a Style and a text into a block of lines carrying SGR sequences. render first expands tabs
 * and wraps the text, then measures the widest line, and only then adds the style's own sequences
 * and the padding, line by line. sgr and appendSgr build the opening sequence from the attributes
 * and two process-wide settings, the background and the colour profile. These are read at each
 * call, so a change also affects styles built earlier.
 */
#include "termui/style.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "termui/layout.h"
#include "termui/width.h"

namespace ovk::termui {

namespace {
std::atomic<bool> gDark{true};
std::atomic<ColorProfile> gProfile{ColorProfile::ANSI256};

// Tabs become four spaces, as terminals differ on tab stops.
std::string expandTabs(std::string_view text) {
  if (text.find('\t') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\t') out += "    ";
    else out += c;
  }
  return out;
}

// Styles one line: the prefix, the line with the prefix re-applied after each inner reset,
// and a closing reset.
void styleLine(std::string& out, std::string_view line, const std::string& prefix) {
  // An empty line gets no sequences; in a block its cells come from the fill that render adds
  // afterwards.
  if (prefix.empty() || line.empty()) {
    out += line;
    return;
  }
  out += prefix;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '\x1b') {
      std::size_t n = escapeLength(line, i);
      std::string_view seq = line.substr(i, n);
      out += seq;
      // An inner reset also ends the outer style. With a bold prefix, "a\x1b[0mb" becomes
      // "\x1b[1ma\x1b[0m\x1b[1mb\x1b[0m".
      if (seq == "\x1b[0m" || seq == "\x1b[m") out += prefix;
      i += n;
    } else {
      std::size_t j = line.find('\x1b', i);
      if (j == std::string_view::npos) j = line.size();
      out += line.substr(i, j - i);
      i = j;
    }
  }
  out += kReset;
}
}  // namespace

const std::string& Color::resolved() const { return gDark.load(std::memory_order_relaxed) ? dark_ : light_; }

void setHasDarkBackground(bool dark) { gDark.store(dark); }
void setColorProfile(ColorProfile p) { gProfile.store(p); }

void Style::appendSgr(std::string& out) const {
  if (plainText() || gProfile.load(std::memory_order_relaxed) == ColorProfile::Ascii) return;
  // out may already hold text, so when no attribute turns up only the "\x1b[" written here is
  // taken back.
  const std::size_t start = out.size();
  bool any = false;
  auto param = [&](std::string_view p, const std::string& arg) {
    if (any) out += ';';
    any = true;
    out += p;
    out += arg;
  };
  out += "\x1b[";
  static const std::string none;
  if (bold_) param("1", none);
  if (reverse_) param("7", none);
  if (const std::string& f = fg_.resolved(); !f.empty()) param("38;5;", f);
  if (const std::string& b = bg_.resolved(); !b.empty()) param("48;5;", b);
  if (!any) {  // adaptive colours empty for this background
    out.resize(start);
    return;
  }
  out += 'm';
}

std::string Style::sgr() const {
  std::string s;
  appendSgr(s);
  return s;
}

std::string Style::render(std::string_view input) const {
  std::string text = expandTabs(input);
  // Carriage returns would move the cursor; a "\r\n" is a plain line break.
  std::erase(text, '\r');

  if (width_ > 0) {
    // With width 10 and one column of padding on both sides the text wraps at 8. When the padding
    // uses up the whole width, the text stays unwrapped and the block can grow past the width.
    int wrapAt = width_ - padLeft_ - padRight_;
    if (wrapAt > 0) text = wrap(text, wrapAt);
  }

  const std::string prefix = sgr();
  // The lines are views into text, which must not change from here on.
  std::vector<std::string_view> lines = splitLines(text);
  int contentWidth = 0;
  for (auto l : lines) contentWidth = std::max(contentWidth, stringWidth(l));

  // Padding spaces take the background (if any) but not the other attributes.
  const std::string padPrefix = Style().background(bg_).sgr();
  auto spaces = [&](std::string& out, int n) {
    if (n <= 0) return;
    if (!padPrefix.empty()) out += padPrefix;
    out.append(static_cast<std::size_t>(n), ' ');
    if (!padPrefix.empty()) out += kReset;
  };

  // A line still wider than the room widens the whole block, so that the right edge stays
  // straight.
  int inner = std::max(contentWidth, width_ > 0 ? width_ - padLeft_ - padRight_ : 0);
  int blockW = inner + padLeft_ + padRight_;
  std::vector<std::string> out;
  out.reserve(lines.size() + padTop_ + padBottom_);
  for (int i = 0; i < padTop_; ++i) {
    std::string l;
    spaces(l, blockW);
    out.push_back(std::move(l));
  }
  const int total = std::max<int>(height_, static_cast<int>(lines.size()) + padTop_ + padBottom_);
  const bool fill = total > 1 || width_ > 0;  // a multi-line block is rectangular
  for (auto line : lines) {
    std::string l;
    spaces(l, padLeft_);
    styleLine(l, line, prefix);
    spaces(l, fill ? inner - stringWidth(line) : 0);
    spaces(l, padRight_);
    out.push_back(std::move(l));
  }
  for (int i = 0; i < padBottom_; ++i) {
    std::string l;
    spaces(l, blockW);
    out.push_back(std::move(l));
  }
  // Missing rows go below the bottom padding: two lines with one padding row above and below make
  // 4 rows, so height 5 adds one.
  while (height_ > 0 && static_cast<int>(out.size()) < height_) {
    std::string l;
    spaces(l, blockW);
    out.push_back(std::move(l));
  }

  std::string result;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) result += '\n';
    result += out[i];
  }
  return result;
}

}  // namespace ovk::termui
