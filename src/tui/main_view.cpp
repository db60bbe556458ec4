// Drawing of the browser area: three list panels, the graph panel and the help bar.
#include <fmt/format.h>

#include <array>

#include "common/display_text.h"
#include "common/invariant.h"
#include "common/run_status.h"
#include "termui/layout.h"
#include "termui/width.h"
#include "termui/zone.h"
#include "common/progress_text.h"
#include "tui/key_hints.h"
#include "tui/main_model.h"
#include "tui/panel_box.h"
#include "tui/styles.h"

namespace ovk::tui {

using termui::Style;

namespace {

// View picks a frame with spinnerFrame modulo the array size, so the counter may run on past the
// last frame.
constexpr std::array<const char*, 4> kSpinner = {"⠋", "⠙", "⠹", "⠸"};

// The style is a borrowed pointer to one of the named styles, which live as long as the program;
// pointing it at a temporary Style would leave it dangling.
struct StatusIcon {
  const char* icon;
  const Style* style;
};

// Only a running run is asked whether it has gone inactive. A status that matches none of the
// known ones falls through to the hollow circle in the normal style.
StatusIcon statusIcon(const client::Run& r) {
  if (r.Status == kRunRunning) {
    if (r.IsInactive()) return {"○", &StatusInactiveStyle};
    return {"●", &StatusRunningStyle};
  }
  if (r.Status == kRunCompleted) return {"●", &StatusCompletedStyle};
  if (r.Status == kRunFailed) return {"●", &StatusFailedStyle};
  if (r.Status == kRunCanceled || r.Status == kRunAborted) return {"●", &StatusCanceledStyle};
  return {"○", &NormalStyle};
}

// The chart's text starts this many columns into the graph panel: the border and the padding.
constexpr int kGraphContentColumn = 2;

}  // namespace

// Draws the three list panels stacked on the left, the graph panel beside them and the help bar
// below. The returned plotColumns count from the graph panel's content, not from the screen;
// placePlotZone turns them into screen columns.
Drawn MainModel::View() const {
  if (width == 0) return {"Loading..."};
  const int lw = leftPanelWidth();
  const int ph = panelHeight();
  const Size2 g = graphPanelSize();
  // The Runs panel takes the rows left over when the content height is not a multiple of three:
  // with 32 rows it is drawn 2 rows taller than the other two.
  std::string left = termui::joinVertical(
      termui::Left, {renderTeamsPanel(lw, ph), renderProjectsPanel(lw, ph), renderRunsPanel(lw, ph + contentHeight() % 3)});
  Drawn graph = renderGraphPanel(g.Width, g.Height);
  std::string body = termui::joinHorizontal(termui::Top, {left, " ", graph.text});
  return {termui::joinVertical(termui::Left, {body, renderHelpBar()}), graph.plotColumns};
}

// Needs the "graph-area" zone that renderGraphPanel marks, so the drawn text must have been
// entered in the zone map first. With the area starting at column 30 and plotColumns {8, 59}, the
// plot zone runs from 40 to 91.
void MainModel::placePlotZone(termui::ZoneMap& zones, const Drawn& drawn) const {
  const auto [first, last] = drawn.plotColumns;
  const auto area = zones.Get(zoneID + "graph-area");
  // An empty column range means that no chart was drawn, and then no plot zone is put.
  if (!area || first >= last) return;
  const int x = area->StartX + kGraphContentColumn;
  zones.Put(zoneID + "graph-plot", {x + first, area->StartY, x + last, area->EndY});
}

std::string MainModel::renderTeamsPanel(int w, int h) const {
  return teams.View(zoneID, focus == Panel::Teams, w, h, [&](const client::Team& team, bool sel) {
    // Six columns go to the border and padding (4) and the selection marker (2), so a panel 30
    // wide leaves 24 for the name.
    return plainRow(std::string(sel ? "> " : "  ") + truncateStr(displayCell(team.Name), w - 6), sel);
  });
}

std::string MainModel::renderProjectsPanel(int w, int h) const {
  return apps.View(zoneID, focus == Panel::Projects, w, h, [&](const client::App& app, bool sel) {
    // Beyond the six columns for frame and marker, four more are set aside for the count, as in "
    // (7)".
    return plainRow(fmt::format("{}{} ({})", sel ? "> " : "  ", truncateStr(displayCell(app.Name), w - 10), app.RunCount),
                    sel);
  });
}

std::string MainModel::renderRunsPanel(int w, int h) const {
  ListExtras extras{runsTitle(w), {}};
  // While the filter is being typed its prompt becomes the list's header; the "/ " in front
  // accounts for two of the six columns subtracted.
  if (filter.editing) extras.header = HelpKeyStyle.render("/ ") + filter.prompt.View(w - 6);
  return runs.View(zoneID, focus == Panel::Runs, w, h, [&](const client::Run& run, bool sel) { return runRow(run, sel, w); },
                   extras);
}

std::string MainModel::runsTitle(int w) const {
  const std::string_view title = runs.labels.title;
  if (filter.applied.empty()) return std::string(title);
  const std::string count = std::to_string(runs.items.size());
  // The border keeps 4 columns ("╭ " and " ╮"); the count always shows.
  const int room = w - 4 - termui::stringWidth(title) - int(count.size()) - 4;
  // The filter text gets what the title, the count and the four characters of " [" and "] " leave.
  // At width 30, with a four-column title and the count 12, that is 30 - 4 - 4 - 2 - 4 = 16
  // columns. If nothing is left, truncateToWidth returns an empty text and the brackets stay.
  return fmt::format("{} [{}] {}", title, truncateToWidth(displayCell(filter.applied), room), count);
}

ListRow MainModel::runRow(const client::Run& run, bool sel, int w) const {
  const bool compared = comparedRuns.contains(run.ID);
  const std::string marker = std::string(sel ? ">" : " ") + (compared ? "✓" : " ");
  const StatusIcon icon = statusIcon(run);
  // The frame takes 4 columns and the marker, icon and spaces take 5, so subtracting 11 keeps two
  // columns spare.
  const std::string name = truncateStr(displayCell(run.Name), w - 11);
  const Style& rowStyle = sel ? SelectedStyle : NormalStyle;
  // The plain text and the look hold the same characters; only the look carries styling.
  ListRow row{fmt::format("{} {} {}", marker, icon.icon, name), {}};
  if (!compared) {
    row.look = rowStyle.render(fmt::format("{} {} {}", marker, icon.style->render(icon.icon), name));
    return row;
  }
  // A compared run's name is drawn in its comparison colour.
  std::string color;
  // The colour follows the run's position in the comparison, not in the list, and wraps around:
  // the sixth compared run has k = 5 and gets the first colour again. comparedRuns and
  // comparedRunOrder must agree, since a run missing from the order would keep an empty colour.
  for (size_t k = 0; k < comparedRunOrder.size(); ++k) {
    if (comparedRunOrder[k] != run.ID) continue;
    color = ComparisonColors[k % ComparisonColors.size()];
    break;
  }
  row.look = rowStyle.render(fmt::format("{} {} ", marker, icon.style->render(icon.icon))) + Style().foreground(color).render(name);
  return row;
}

// Builds the content from the top: the run's heading, one line for a prompt or the metric tabs,
// then a single body, which is a progress line, the groups, a chart or a message. The message
// branches leave plotColumns at {0, 0}, which placePlotZone takes as no plot.
Drawn MainModel::renderGraphPanel(int w, int h) const {
  std::string content;
  std::pair<int, int> plotColumns{0, 0};
  if (selectedRun) {
    content += NormalStyle.render(displayCell(selectedRun->Name));
    if (selectedRun->Status == kRunRunning) {
      content += "  ";
      content += selectedRun->IsInactive() ? StatusInactiveStyle.render("○ inactive") : StatusRunningStyle.render("● live");
    }
    if (!lastUpdate.isZero()) {
      content += "  ";
      // Drops the first 11 characters of the long date. substr throws when the text is shorter
      // than that, so the date format must not shrink below it.
      content += Style().foreground("245").render(lastUpdate.inLocal().longDate().substr(11));
    }
    content += '\n';
  }
  // The prompts and the tabs share one line, and the grouping prompt wins over the metric search.
  // A prompt keeps at least 10 columns: width 45 gives 10, width 100 gives 60.
  if (grouping.editing) {
    content += NormalStyle.render("group by: ") + grouping.prompt.View(std::max(10, w - 40));
    content += Style().foreground("245").render("  config.<name>, tag, status (enter groups)");
    content += '\n';
  } else if (metricSearch.editing) {
    content += NormalStyle.render("metric: ") + metricSearch.prompt.View(std::max(10, w - 40));
    content += Style().foreground("245").render(fmt::format("  {} of {} (enter opens)", metricMatches().size(),
                                                            metricNames.size()));
    content += '\n';
  } else if (!metricNames.empty()) {
    content += renderMetricTabs(w);
    content += '\n';
  }
  const std::string spinner(kSpinner[size_t(spinnerFrame) % kSpinner.size()]);
  const std::string* metric = selectedMetric();
  const bool groupsShown = grouped() && !loadingRun;
  // A loading run outranks everything. After that only the flag of the view being shown counts, so
  // a metric still loading does not hide groups that are ready.
  const bool loading = loadingRun || (groupsShown ? grouping.loading : loadingMetric);
  if (reading && loading) {
    content += NormalStyle.render(spinner + " " + readingText(*reading));
  } else if (loading) {
    content += NormalStyle.render(spinner + " Loading...");
  } else if (groupsShown && grouping.groups) {
    // When grouping is on but holds no groups and nothing is loading, control falls through to the
    // selected run's own chart.
    content += renderGroups(w, plotColumns);
  } else if (selectedRun && !metricNames.empty()) {
    const chart::Chart* c = selectedChart();
    if (c && c->PointCount() > 0) {
      chart::Drawing drawing = chart::draw(*c);
      content += drawing.text;
      plotColumns = drawing.plotColumns;
    } else if (metric && seriesArrived.contains(*metric)) {
      // An arrived series without points is told apart from one that never arrived, which gets the
      // reload hint below.
      content += NormalStyle.render("No data points yet");
    } else {
      content += NormalStyle.render("Could not read this metric; r reloads it");
    }
  } else if (selectedRun) {
    content += NormalStyle.render("No metrics logged for this run");
  } else {
    content += NormalStyle.render("Select a run to view metrics");
  }
  // The mark goes around the whole box, so the zone starts at the left border, and
  // kGraphContentColumn is counted from there.
  return {termui::Mark(zoneID + "graph-area", renderPanelBox(w, h, panelBorderColor(focus == Panel::Graph), "4 Graph", content)),
          plotColumns};
}

// The metric tabs: a window of them around the open one, and where it stands in the list
// once they do not all fit ("m" searches the list).
std::string MainModel::renderMetricTabs(int w) const {
  // The caller must have checked that metricNames is not empty, and metricIdx must be a valid
  // index, because the window starts from that tab without a check.
  const int n = int(metricNames.size());
  auto label = [&](int i) { return " " + truncateStr(displayCell(metricNames[size_t(i)]), 15) + " "; };
  const std::string where = n > 1 ? fmt::format("{}/{} ", metricIdx + 1, n) : "";
  // Room for the position text is set aside even if it is not shown in the end. With w = 60, 12
  // metrics, metricIdx 4 and labels of 10 columns, "5/12 " leaves 49: the window takes tabs 5, 3
  // and 6 in turn, then stops at 40 columns because a fifth tab would need 50.
  int room = w - 6 - int(where.size());
  int from = metricIdx, to = metricIdx + 1, used = termui::stringWidth(label(metricIdx));
  // Grows the window to the right first, then to the left, while the tabs fit.
  for (bool grew = true; grew;) {
    grew = false;
    // The right end is exclusive, so the tab at `to` is measured before stepping; the left end is
    // inclusive and steps down first. Each pass adds at most one tab per side, which keeps the
    // open tab near the middle.
    if (to < n && used + termui::stringWidth(label(to)) <= room) used += termui::stringWidth(label(to++)), grew = true;
    if (from > 0 && used + termui::stringWidth(label(from - 1)) <= room)
      used += termui::stringWidth(label(--from)), grew = true;
  }
  // The window starts as the open tab alone and only grows, so that tab is included even when its
  // label is wider than the room.
  OVK_ASSERT(from <= metricIdx && metricIdx < to && to <= n);
  std::vector<std::string> tabs;
  if (from > 0 || to < n) tabs.push_back(Style().foreground("245").render(where));
  for (int i = from; i < to; i++) {
    const Style& st = i == metricIdx ? ActiveItemStyle : NormalStyle;
    // The zone carries the index in the full list, not the place in the window, so it names the
    // same metric however the window has moved.
    tabs.push_back(termui::Mark(zoneID + std::string(kMetricTabZone) + std::to_string(i), st.render(label(i))));
  }
  return termui::joinHorizontal(termui::Top, std::span<const std::string>(tabs));
}

// An open filter or grouping prompt replaces the usual hints with its own, as the keys then belong
// to the prompt.
std::string MainModel::renderHelpBar() const {
  if (filter.editing)
    return renderHints({{"enter", " apply filter  "}, {"esc", " clear filter  "}, {"←→", " move"}}, width, "");
  if (grouping.editing)
    return renderHints({{"enter", " group  "}, {"esc", " clear grouping  "}, {"←→", " move"}}, width, "");
  const bool runsOrGraph = focus == Panel::Runs || focus == Panel::Graph;
  const bool compared = runsOrGraph && !comparedRuns.empty();
  std::vector<KeyHint> hints = {{"tab", " panel  "}, {"↑↓", " navigate  "}, {"t", " chart mode  "},
                                {"x", " x-axis  "},  {"y", " y-scale  "}};
  if (runsOrGraph) hints.push_back({"space", " compare  "});
  if (compared) hints.insert(hints.end(), {{"c", " clear  "}, {"f", " highlight  "}});
  hints.push_back({"r", " refresh  "});
  // Only one meaning of esc is shown: with both a grouping and a filter in force, the hint is to
  // clear the grouping.
  if (grouped()) {
    hints.push_back({"esc", " clear grouping  ", true});
  } else if (!filter.applied.empty()) {
    hints.push_back({"esc", " clear filter  ", true});
  }
  hints.insert(hints.end(), {{"s", " smoothing  ", true}, {"/", " filter  ", true}, {"m", " metric  ", true},
                             {"g", " group  ", true}, {"?", " keys", true}});
  return renderHints(std::move(hints), width, "");
}

}  // namespace ovk::tui
