/*
 * Holds the parts of a list panel that do not depend on the item type: row styles, scrolling,
 * finding the row under the pointer, and drawing a line or the box. The ListPanel template calls
 * the detail functions to draw; rowAt builds the same zone names as the template's View, so the
 * two must stay in step.
 */
#include "tui/list_panel.h"

#include "common/invariant.h"
#include "termui/zone.h"
#include "tui/panel_box.h"
#include "tui/styles.h"

namespace ovk::tui {

ListRow plainRow(std::string text, bool selected) {
  std::string look = (selected ? SelectedStyle : NormalStyle).render(text);
  return {std::move(text), std::move(look)};
}

// Moves the window as little as needed: with 5 visible rows from offset 0, index 7 gives offset 3,
// showing rows 3 to 7.
void adjustScroll(int index, int& offset, int visible) {
  if (index < offset) {
    offset = index;
  } else if (index >= offset + visible) {
    offset = index - visible + 1;
  }
  OVK_ASSERT(visible < 1 || (offset <= index && index < offset + visible));
}

std::optional<int> rowAt(const std::string& zoneID, const Rows& rows, const termui::MouseMsg& m) {
  if (!m.Zones) return std::nullopt;
  const std::string prefix = zoneID + std::string(rows.zone);
  for (int i = 0; i < rows.count; ++i) {
    auto z = m.Zones->Get(prefix + std::to_string(i));
    if (z && z->InBounds(m)) return i;
  }
  return std::nullopt;
}

namespace detail {

std::string listLine(const ListRow& row, bool active, int w, const std::string& zone) {
  // The active row is drawn from the plain text and padded, so its zone spans the padding as well.
  const std::string drawn = active ? ActiveItemStyle.render(padRight(row.text, w - 4)) : row.look;
  return termui::Mark(zone, drawn) + '\n';
}

std::string listBox(std::string_view title, bool focused, int w, int h, const std::string& content) {
  return renderPanelBox(w, h, panelBorderColor(focused), title, content);
}

std::string listPlaceholder(std::string_view text) { return NormalStyle.render(std::string(text)); }

}  // namespace detail
}  // namespace ovk::tui
