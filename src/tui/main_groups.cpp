// Grouped curves: the key prompt, the groups read from the server and their drawing.
#include <fmt/format.h>

#include "common/display_text.h"
#include "termui/width.h"
#include "tui/main_model.h"
#include "tui/styles.h"

namespace ovk::tui {

namespace {

// A group's value as legend text: a string bare, any other value as JSON.
std::string keyText(const Json& key) { return key.is_string() ? key.get<std::string>() : key.dump(); }

// For the key "config.lr", a group with value 0.1 and three runs reads "config.lr=0.1 (3 runs)".
std::string legendLabel(const std::string& by, const client::RunGroup& g) {
  return displayCell(fmt::format("{}={} ({} run{})", by, keyText(g.Key), g.Runs.size(), g.Runs.size() == 1 ? "" : "s"));
}

// The group chart of `groups`, keeping the drawing options of `old`.
chart::Chart groupChart(const client::RunGroups& groups, const chart::Chart& old, double smoothing) {
  // Starts a new chart, so each drawing option that should outlast new data has to be copied here.
  // The size is not copied; onGroupsLoaded sets it through sizeGroupChart.
  chart::Chart c = chart::NewChart(displayCell(fmt::format("{} by {}", groups.Metric, groups.By)));
  c.SetRenderMode(old.GetRenderMode());
  c.SetXAxisMode(old.GetXAxisMode());
  c.SetYAxisScale(old.GetYAxisScale());
  c.SetSmoothing(smoothing);
  for (size_t i = 0; i < groups.Groups.size(); ++i) {
    const client::RunGroup& g = groups.Groups[i];
    std::vector<chart::DataPoint> means;
    // Band and mean curve are coloured by the same group index, each list wrapping at its own
    // length, and groupLegend uses the curve's index too.
    chart::Band band{GroupBandColors[i % GroupBandColors.size()], {}};
    for (const auto& p : g.Points) {
      means.push_back(chart::DataPoint{p.Step, p.Mean, 0});
      band.Points.push_back(chart::BandPoint{p.Step, p.Min, p.Max});
    }
    c.AddSeries(legendLabel(groups.By, g), ComparisonColors[i % ComparisonColors.size()], std::move(means),
                std::move(band));
  }
  return c;
}

}  // namespace

void MainModel::openGrouping() {
  if (!selectedMetric()) return;
  grouping.editing = true;
  focus = Panel::Graph;
}

// Esc and an empty enter both remove the grouping; a non-empty enter puts the key in force and
// asks for its groups.
Cmd MainModel::handleGroupingKey(const std::string& key) {
  if (key == "esc") {
    clearGrouping();
    return {};
  }
  if (key != "enter") {
    grouping.prompt.HandleKey(key);
    return {};
  }
  grouping.editing = false;
  if (grouping.prompt.Text().empty()) {
    clearGrouping();
    return {};
  }
  grouping.by = grouping.prompt.Text();
  // Dropped at once so that groups of the previous key are not labelled with the new one while the
  // answer is awaited.
  grouping.groups.reset();
  return askGroups();
}

void MainModel::clearGrouping() {
  // The old chart is moved out before the reset, which would otherwise lose its render mode and
  // axis settings; the empty chart built from it carries them to the next grouping.
  const chart::Chart old = std::move(grouping.chart);
  grouping = {};
  grouping.chart = groupChart({}, old, smoothing);
}

Cmd MainModel::askGroups() {
  if (!grouped()) return {};
  Cmd cmd = loadGroups();
  // Loading is set only when there is a request to wait for: loadGroups gives an empty command
  // without a metric, team or project.
  grouping.loading = bool(cmd);
  return cmd;
}

// One grid step per braille dot column of the plot.
Cmd MainModel::loadGroups() const {
  const std::string* metric = selectedMetric();
  if (!metric || !teams.current() || !apps.current()) return {};
  // A braille cell is two dots wide, so a plot of 60 columns asks for up to 120 points. The max
  // keeps the request at 2 or more when the chart is too narrow for a plot.
  client::GroupQuery query{.Metric = *metric,
                           .By = grouping.by,
                           .Filter = filter.applied,
                           .MaxPoints = 2 * std::max(chartSize().Width - chart::kPlotLeftColumns, 1)};
  // The command runs later, after the model may have been moved or changed, so it captures copies
  // and not the model itself.
  return [api = client, team = teams.current()->Slug, app = apps.current()->Slug, query]() -> Msg {
    auto groups = api->GetRunGroups(team, app, query);
    // The key, metric and filter travel back with the answer so that onGroupsLoaded can tell
    // whether it still fits.
    if (groups) return GroupsLoadedMsg{query.By, query.Metric, query.Filter, std::move(*groups)};
    // Pending is reported as progress and not as a failure, which would make onGroupsFailed remove
    // the grouping.
    if (const Error* p = groups.error().find(ErrorKind::Pending)) return StillReadingMsg{Reading::Groups, p->progress()};
    return GroupsFailedMsg{query.By, inServerWords(groups.error())};
  };
}

void MainModel::onGroupsLoaded(const GroupsLoadedMsg& msg) {
  const std::string* metric = selectedMetric();
  // An answer for a key, metric or filter no longer in force is left: another is on its way.
  if (msg.By != grouping.by || !metric || msg.Metric != *metric || msg.Filter != filter.applied) return;
  grouping.loading = false;
  reading.reset();
  // The new chart takes its options from the one it replaces, so toggles made while loading are
  // kept.
  grouping.chart = groupChart(msg.Groups, grouping.chart, smoothing);
  grouping.groups = msg.Groups;
  // Must follow the storing of the groups, since the legend's height is worked out from them.
  sizeGroupChart();
}

Cmd MainModel::onGroupsFailed(const GroupsFailedMsg& msg) {
  // A failure for a key that has since been replaced must not remove the newer grouping.
  if (msg.By != grouping.by) return {};
  reading.reset();
  // The grouping goes; the prompt keeps the key for mending.
  termui::TextInput prompt = grouping.prompt;
  clearGrouping();
  grouping.prompt = std::move(prompt);
  return [text = msg.Err.message()] { return Msg(NoticeMsg{text}); };
}

// Fills lines from left to right, counting two spaces after each entry. At width 30, two entries
// of 14 columns count 16 each; the second would reach 32 and starts a new line.
std::vector<std::string> MainModel::groupLegend(int w) const {
  std::vector<std::string> lines;
  if (!grouping.groups) return lines;
  int used = 0;
  const auto& groups = grouping.groups->Groups;
  for (size_t i = 0; i < groups.size(); ++i) {
    const std::string entry = "■ " + legendLabel(grouping.by, groups[i]);
    const int width = termui::stringWidth(entry) + 2;
    // The empty test gives the first entry a line even if it is wider than w; truncateWidth then
    // cuts it.
    if (lines.empty() || used + width > w) {
      lines.emplace_back();
      used = 0;
    }
    lines.back() += termui::Style().foreground(ComparisonColors[i % ComparisonColors.size()]).render(
                        termui::truncateWidth(entry, w)) + "  ";
    used += width;
  }
  return lines;
}

void MainModel::sizeGroupChart() {
  const Size2 cs = chartSize();
  // The legend is drawn under the chart and its lines come off the chart's height: 20 rows with a
  // 2-line legend leave 18.
  grouping.chart.SetSize(cs.Width, cs.Height - int(groupLegend(cs.Width).size()));
}

std::string MainModel::renderGroups(int w, std::pair<int, int>& plotColumns) const {
  // The groups must be loaded before this is called. When there are none to draw, plotColumns
  // keeps the caller's value.
  if (grouping.groups->Groups.empty())
    return NormalStyle.render(fmt::format("No listed run has this metric to group by {}", displayCell(grouping.by)));
  chart::Drawing drawing = chart::draw(grouping.chart);
  plotColumns = drawing.plotColumns;
  std::string out = drawing.text;
  // Wraps at the same width as sizeGroupChart, so the number of lines matches the rows set aside
  // there; each line is then cut to the panel.
  for (const auto& line : groupLegend(chartSize().Width)) out += "\n" + termui::truncateWidth(line, w - 4);
  return out;
}

}  // namespace ovk::tui
