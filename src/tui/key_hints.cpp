/*
 * Draws a row of key hints that fits a given width, and holds the table behind the list of all
 * keys. The hints are joined with their styles and measured; while the line is too wide, the last
 * hint marked as added is removed and the line is built again. What is still too wide after that
 * is cut.
 */
#include "tui/key_hints.h"

#include <algorithm>

#include "termui/width.h"
#include "tui/styles.h"

namespace ovk::tui {

namespace {

std::string join(const std::vector<KeyHint>& hints, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < hints.size(); i++) {
    if (i > 0) out += separator;
    out += HelpKeyStyle.render(std::string(hints[i].key));
    out += HelpDescStyle.render(std::string(hints[i].desc));
  }
  return out;
}

}  // namespace

std::string renderHints(std::vector<KeyHint> hints, int width, std::string_view separator) {
  std::string line = join(hints, separator);
  while (termui::stringWidth(line) > width) {
    auto added = std::find_if(hints.rbegin(), hints.rend(), [](const KeyHint& h) { return h.added; });
    // With no added hint left the loop must end here, since the line may still be too wide.
    if (added == hints.rend()) break;
    // A reverse iterator's base() is one element further on, so it is advanced first: for the hint
    // at index 6, added.base() is index 7 and next(added).base() is index 6.
    hints.erase(std::next(added).base());
    line = join(hints, separator);
  }
  return termui::truncateWidth(line, width);
}

const std::vector<KeyHint>& everyKey() {
  static const std::vector<KeyHint> keys = {
      {"1 2 3 4", "focus a panel"},
      {"tab, →", "next panel"},
      {"shift+tab, ←", "previous panel"},
      {"↑ ↓", "move in the focused list"},
      {"enter", "open the next panel"},
      {"space", "add the run to the comparison, or take it out"},
      {"c", "clear the comparison"},
      {"f", "highlight the next compared run"},
      {"t", "switch the chart's style"},
      {"x", "step or time on the x-axis"},
      {"y", "linear or log y-axis"},
      {"s", "next smoothing"},
      {"m", "search the metrics by name"},
      {"/", "filter the runs"},
      {"g", "group the runs' curves by a key (config.<name>, tag, status)"},
      {"esc", "clear the grouping, else the filter"},
      {"r", "refresh"},
      {"o", "open the dashboard in the browser"},
      {"?", "this list"},
      {"q, ctrl+c", "quit"},
  };
  return keys;
}

}  // namespace ovk::tui
