/*
 * Draws panel frames and fits text to them, measuring in display columns rather than bytes. Both
 * truncation functions go through cut, which falls back on fitColumns when the text is too wide.
 * renderPanelBox shortens the title the same way, lets the style lay out the content, and then
 * puts an edge on both sides of each resulting line.
 */
#include "tui/panel_box.h"

#include <algorithm>

#include "common/invariant.h"
#include "termui/layout.h"
#include "termui/style.h"
#include "termui/width.h"
#include "tui/styles.h"

namespace ovk::tui {

using termui::Style;

namespace {

// Leading characters of a plain text that fit in n columns (a wide character that would
// straddle the limit is left out).
std::string fitColumns(std::string_view text, int n) {
  std::string out;
  int used = 0;
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    size_t len = termui::decodeRune(text, i, cp);
    int w = termui::runeWidth(cp);
    // Checked before appending, so the result may be narrower than n: two-column characters with n
    // = 3 yield one character, not two.
    if (used + w > n) break;
    used += w;
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

std::string cut(std::string_view text, int n) {
  if (n <= 0) return {};
  if (termui::stringWidth(text) <= n) return std::string(text);
  // Three columns go to the dots, so n = 10 keeps up to 7 columns of text; at n = 3 dots would
  // leave no text at all.
  if (n > 3) return fitColumns(text, n - 3) + "...";
  return fitColumns(text, n);
}

}  // namespace

std::string padRight(std::string_view text, int n) {
  int w = termui::stringWidth(text);
  std::string out(text);
  if (w < n) out.append(size_t(n - w), ' ');
  return out;
}

std::string truncateToWidth(std::string_view text, int n) { return cut(text, n); }

std::string truncateStr(std::string_view text, int n) {
  // Unlike truncateToWidth, this returns a text of zero width unchanged when there is no room.
  if (n <= 0) return termui::stringWidth(text) == 0 ? std::string(text) : std::string();
  return cut(text, n);
}

std::string panelBorderColor(bool focused) { return focused ? "208" : "245"; }

std::string renderPanelBox(int width, int height, const std::string& borderColor, std::string_view title,
                           std::string_view content) {
  if (width < 2) return std::string(content);
  const Style border = Style().foreground(borderColor);
  const int inner = width - 2;
  Style block = Style().width(inner).padding(0, 1);
  if (height > 0) block = block.height(std::max(height - 2, 0));
  const std::string body = block.render(content);

  std::string out;
  out.reserve(body.size() + size_t(width) * 12);
  if (!title.empty()) {
    std::string titleText = truncateToWidth(" " + std::string(title) + " ", inner);
    out += border.render("╭");
    out += PanelTitleStyle.render(titleText);
    // Width 20 with the title "4 Graph" gives a padded title of 9 columns and 20 - 9 - 2 = 9
    // dashes.
    out += border.render(termui::repeat("─", std::max(width - termui::stringWidth(titleText) - 2, 0)));
    out += border.render("╮");
    OVK_ASSERT(termui::stringWidth(out) == width);  // the title never widens the box
  } else {
    out += border.render("╭" + termui::repeat("─", inner) + "╮");
  }
  const std::string edge = border.render("│");
  for (auto line : termui::splitLines(body)) {
    out += '\n';
    out += edge;
    out += line;
    out += edge;
  }
  out += '\n';
  out += border.render("╰" + termui::repeat("─", inner) + "╯");
  // Taller content stretches the box, so the height is a minimum.
  OVK_ASSERT(height <= 0 || int(termui::splitLines(out).size()) >= height);
  return out;
}

}  // namespace ovk::tui
