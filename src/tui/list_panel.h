#pragma once
// A list panel of the browser: a titled box of selectable rows that scrolls to keep the
// selection in view. Teams, Projects and Runs are each one ListPanel; what tells them apart
// is their labels and how one of their items reads as a row.
//
// Adding a list panel: a ListPanel<Item> field with its labels, a function from an item to a
// ListRow for View, and what selecting a row does (MainModel::select).
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "termui/input.h"

namespace ovk::tui {

struct ListLabels {
  std::string_view title;  // in the top border: "1 Teams"
  std::string_view empty;  // in place of the rows when there are none: "No teams"
  std::string_view zone;   // row i is the mouse zone <browser zone prefix><zone><i>: "team-"
};

// One row as its panel reads it.
struct ListRow {
  std::string text;  // plain; the selected row of the focused panel is this, highlighted across the panel
  std::string look;  // the row as drawn everywhere else
};

// What a panel may show besides its rows.
struct ListExtras {
  std::string title;   // in place of the labels' title when not empty
  std::string header;  // a line above the rows when not empty (drawn as given)
};

// A row in one style: SelectedStyle when selected, NormalStyle otherwise.
ListRow plainRow(std::string text, bool selected);

// What the keys and the mouse need of a panel's rows: how many, which is selected, and the
// prefix of their zones.
struct Rows {
  int count = 0;
  int selected = 0;
  std::string_view zone;
};

// Keeps `index` inside a window of `visible` rows starting at `offset`.
void adjustScroll(int index, int& offset, int visible);

// The row among `rows` whose zone (browser prefix + rows.zone + index) in the event's frame
// holds the pointer.
std::optional<int> rowAt(const std::string& zoneID, const Rows& rows, const termui::MouseMsg& m);

namespace detail {
// A drawn row in its zone, followed by a line break; `active` highlights it across width w.
std::string listLine(const ListRow& row, bool active, int w, const std::string& zone);
// The box around a list panel's content.
std::string listBox(std::string_view title, bool focused, int w, int h, const std::string& content);
// "Loading..." or the empty text, as a list panel shows it in place of rows.
std::string listPlaceholder(std::string_view text);
}  // namespace detail

template <class T>
struct ListPanel {
  explicit ListPanel(ListLabels labels) : labels(labels) {}

  ListLabels labels;
  std::vector<T> items;
  int selected = 0;
  int offset = 0;  // the first row shown
  bool loaded = false;
  bool loading = false;

  // The selected item, or nullptr when there is none.
  const T* current() const {
    return selected >= 0 && selected < int(items.size()) ? &items[size_t(selected)] : nullptr;
  }

  Rows rows() const { return {int(items.size()), selected, labels.zone}; }

  // A load arrived: these items, the first one selected.
  void fill(std::vector<T> list) {
    items = std::move(list);
    loaded = true;
    loading = false;
    selected = 0;
  }

  // Selects row idx and scrolls it into a window of `visible` rows.
  void select(int idx, int visible) {
    selected = idx;
    adjustScroll(selected, offset, visible);
  }

  // Selects the first item for which pred holds, else the first item.
  template <class Pred>
  void selectFirst(Pred pred) {
    selected = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!pred(items[i])) continue;
      selected = int(i);
      return;
    }
  }

  // The panel, w x h: the extras' header, then a placeholder while it loads or has no
  // items, else the rows that fit from the scroll offset, each made by row(item, selected)
  // and placed in its zone.
  template <class RowFn>
  std::string View(const std::string& zoneID, bool focused, int w, int h, RowFn row, const ListExtras& extras = {}) const {
    std::string content;
    if (!extras.header.empty()) content = extras.header + '\n';
    if (loading) {
      content += detail::listPlaceholder("Loading...");
    } else if (items.empty()) {
      content += detail::listPlaceholder(labels.empty);
    } else {
      const int end = std::min<int>(int(items.size()), offset + h - 3 - (extras.header.empty() ? 0 : 1));
      for (int i = std::max(offset, 0); i < end; ++i) {
        const bool sel = i == selected;
        content += detail::listLine(row(items[size_t(i)], sel), sel && focused, w,
                                    zoneID + std::string(labels.zone) + std::to_string(i));
      }
    }
    return detail::listBox(extras.title.empty() ? labels.title : extras.title, focused, w, h, content);
  }
};

}  // namespace ovk::tui
