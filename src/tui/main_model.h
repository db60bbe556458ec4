#pragma once
// The four-panel run browser below the header: 1 Teams, 2 Projects, 3 Runs, 4 Graph.
//
// A value type: Update takes the model over and returns it with at most one command; the
// charts are values in it (chart data and options, drawn by chart::draw). Every read of the
// API runs as a background command that captures what it needs when it is created and
// answers with one message (messages.h).
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart.h"
#include "client/api.h"
#include "common/time.h"
#include "common/uuid.h"
#include "termui/input.h"
#include "termui/program_cmd.h"
#include "termui/text_input.h"
#include "termui/zone.h"
#include "tui/list_panel.h"
#include "tui/messages.h"

namespace ovk::tui {

using termui::Cmd;
using termui::Msg;

// The panels in focus order (tab and the number keys).
enum class Panel {
  Teams,
  Projects,
  Runs,
  Graph,
};

// Metric tab i of the graph panel is the mouse zone <zoneID>metric-<i>; the graph panel is
// <zoneID>graph-area, and the plot of its chart <zoneID>graph-plot.
inline constexpr std::string_view kMetricTabZone = "metric-";

// The filter bar of the runs list (main_filter.cpp): the expression in force and the prompt
// that edits the next one. The server does the filtering; the list shows the runs read with
// `applied`. The prompt keeps its expression when it closes, so that a rejected one can be
// mended. A new project clears it all.
struct RunsFilterBar {
  std::string applied;  // empty: every run
  termui::TextInput prompt;
  bool editing = false;  // the prompt is open and takes every key
};

// The metric search of the graph panel: a name part typed, the first metric holding it
// (case aside, from the open one on) opened by enter.
struct MetricSearch {
  termui::TextInput prompt;
  bool editing = false;  // the prompt is open and takes every key
};

// Grouped curves (main_groups.cpp): the listed runs grouped by a key of the filter language,
// each group's mean of the open metric drawn in its colour over its min–max band, with a
// legend. The server groups; the answer is asked again for another metric or filter. The
// prompt keeps its key when it closes, so that a rejected one can be mended.
struct GroupBar {
  termui::TextInput prompt;
  bool editing = false;  // the prompt is open and takes every key
  std::string by;        // the key in force; empty: the usual charts
  bool loading = false;
  std::optional<client::RunGroups> groups;  // the answer for `by`, drawn in `chart`
  chart::Chart chart = chart::NewChart("");
};

struct Size2 {
  int Width = 0;
  int Height = 0;
};

// A drawing of the browser or of its graph panel: the text with its zone markers, and the
// columns of the chart's plot counted from the graph panel's left edge ({0, 0}: no chart
// drawn), which become the zone <zoneID>graph-plot once the frame is laid out.
struct Drawn {
  std::string text;
  std::pair<int, int> plotColumns{0, 0};
};

class MainModel {
 public:
  std::shared_ptr<client::API> client;
  int width = 0;
  int height = 0;
  std::string zoneID = "browser:";  // the prefix of its mouse zones
  Panel focus = Panel::Teams;

  ListPanel<client::Team> teams{{"1 Teams", "No teams", "team-"}};
  ListPanel<client::App> apps{{"2 Projects", "No projects", "project-"}};
  ListPanel<client::Run> runs{{"3 Runs", "No runs", "run-"}};

  std::shared_ptr<client::Run> selectedRun;
  std::vector<std::string> metricNames;
  int metricIdx = 0;
  std::map<std::string, chart::Chart> charts;

  bool loadingRun = false;
  bool loadingMetric = false;
  // While the server reads a long run's rows: how far it has come.
  std::optional<Progress> reading;
  // Metrics whose series arrived for the open run, so an empty chart means no samples.
  std::set<std::string> seriesArrived;
  bool refreshingChart = false;
  // The periodic reloads in flight: a kind is never asked again before its answer came.
  bool refreshingApps = false;
  bool refreshingRuns = false;
  std::set<Uuid> refreshingCompared;
  // Why the last periodic reload of each kind failed (a time-out, a lost server), shown in
  // the status bar until a reload of that kind succeeds.
  enum class Reload { Apps, Runs, Compared };
  std::map<Reload, Error> reloadFailures;

  std::optional<Error> err;
  Time lastUpdate;  // zero until run data arrives
  int spinnerFrame = 0;
  int tickCount = 0;

  std::set<Uuid> comparedRuns;
  std::map<Uuid, std::string> comparedRunNames;
  std::map<Uuid, std::vector<chart::DataPoint>> comparedSeries;
  std::vector<Uuid> comparedRunOrder;
  std::vector<client::Continuation> continuations;

  RunsFilterBar filter;
  MetricSearch metricSearch;
  GroupBar grouping;
  double smoothing = 0;  // of every chart, one of chart::kSmoothingWeights

  // --- interface ---
  Cmd Init() const;
  MainModel SetSize(int w, int h) &&;
  std::pair<MainModel, Cmd> Update(const Msg& msg) &&;
  Drawn View() const;
  // Records the zone of the chart's plot drawn in `drawn` among the zones of its frame.
  void placePlotZone(termui::ZoneMap& zones, const Drawn& drawn) const;

  // --- layout arithmetic ---
  int leftPanelWidth() const;
  int contentHeight() const;
  int panelHeight() const;
  Size2 graphPanelSize() const;
  // The size every metric chart is drawn at, derived from the graph panel.
  Size2 chartSize() const;
  // The point budget of a series load (see main_loads.cpp).
  int seriesBudget() const;
  // Rows a list panel scrolls by: panelHeight - 4, at least 1.
  int visibleRows() const;

  // --- load commands (empty when not issued) ---
  Cmd loadTeams() const;
  Cmd loadApps() const;
  // The runs list read with the filter in force.
  Cmd loadRuns() const;
  // The runs list read with `expr`, answered by RunsFilteredMsg; a rejected expression
  // answers with an ErrorMsg in the server's words.
  Cmd loadFilteredRuns(std::string expr) const;
  Cmd loadRun() const;
  // The metrics whose names hold the search text, case aside, in list order.
  std::vector<int> metricMatches() const;
  Cmd handleMetricSearchKey(const std::string& key);
  Cmd loadContinuations() const;
  Cmd loadMetricSeries() const;
  Cmd loadAppsSilent() const;
  Cmd loadRunsSilent() const;
  Cmd loadComparisonSeries(const Uuid& id) const;
  Cmd loadAllComparisonSeries() const;

  // --- keys (main_keys.cpp) ---
  Cmd handleKey(const std::string& key);
  // The selection of the focused panel one row up (-1) or down (1), with its load.
  Cmd moveSelection(int delta);
  Cmd handleEnter();
  Cmd handleRefresh() { return reload(focus); }
  // Loads panel p afresh ("Loading..." until it arrives); nothing when the panel above has no
  // selection. Graph: the selected metric's series.
  Cmd reload(Panel p);
  void handleRight() { focus = Panel((int(focus) + 1) % 4); }
  void handleLeft() { focus = Panel((int(focus) + 3) % 4); }
  void toggleChartRenderMode();
  void toggleXAxisMode();
  void toggleYAxisScale();
  // The next smoothing weight, for every chart.
  void cycleSmoothing();

  // --- the runs filter (main_filter.cpp) ---
  // "/" opens the prompt (and focuses the runs panel) once a project is selected.
  void openFilter();
  // A key while the prompt is open: enter applies the expression, esc clears the filter,
  // any other key edits.
  Cmd handleFilterKey(const std::string& key);
  // Closes the prompt and lists the runs matching its expression; an empty one clears.
  Cmd applyFilter();
  // Closes and empties the prompt; lists every run again when a filter was in force.
  Cmd clearFilter();

  // --- grouped curves (main_groups.cpp) ---
  bool promptOpen() const { return filter.editing || metricSearch.editing || grouping.editing; }
  bool grouped() const { return !grouping.by.empty(); }
  // "g" opens the key prompt (and focuses the graph panel) once a metric is open.
  void openGrouping();
  // A key while the prompt is open: enter groups by its key, esc clears the grouping.
  Cmd handleGroupingKey(const std::string& key);
  // Closes the prompt and clears the grouping; the usual charts return.
  void clearGrouping();
  // Reads the groups of the listed runs for the open metric (nothing when not grouped).
  Cmd askGroups();
  Cmd loadGroups() const;
  // The legend, one entry per group ("key=value (n runs)" in the group's colour), packed
  // into lines of `w` columns.
  std::vector<std::string> groupLegend(int w) const;
  // Sizes the group chart to the graph panel less its legend.
  void sizeGroupChart();
  void onGroupsLoaded(const GroupsLoadedMsg& msg);
  Cmd onGroupsFailed(const GroupsFailedMsg& msg);
  std::string renderGroups(int w, std::pair<int, int>& plotColumns) const;

  // --- comparison (main_compare.cpp) ---
  Cmd handleToggleComparison();
  void rebuildChartSeries();
  void clearComparison();
  void removeComparedRunOrder(const Uuid& id);
  void cycleHighlight();
  // The metric-change steps shared by keys and clicks: reload the series of the selected
  // metric and of every compared run.
  Cmd changeMetric(int idx);

  // --- mouse (main_mouse.cpp) ---
  Cmd handleMouseClick(const termui::MouseMsg& m);
  void handleMouseMove(const termui::MouseMsg& m);

  // --- drawing (main_view.cpp) ---
  std::string renderTeamsPanel(int w, int h) const;
  std::string renderProjectsPanel(int w, int h) const;
  std::string renderRunsPanel(int w, int h) const;
  // "3 Runs", or with a filter in force "3 Runs [<filter>] <count>" fitted into w columns.
  std::string runsTitle(int w) const;
  // A row of the runs panel w columns wide: selection and comparison marks, status icon, name.
  ListRow runRow(const client::Run& run, bool sel, int w) const;
  Drawn renderGraphPanel(int w, int h) const;
  std::string renderMetricTabs(int w) const;
  std::string renderHelpBar() const;

  // The selected metric's name and chart (nullptr when none).
  const std::string* selectedMetric() const;
  const chart::Chart* selectedChart() const;

 private:
  chart::Chart* editSelectedChart();
  // Applies `op` to every chart (the chart toggles act on all metrics at once).
  template <class Op>
  void forEachChart(Op op) {
    for (auto& [name, c] : charts) op(c);
    op(grouping.chart);
  }
  // The rows of panel p that the keys and the mouse select among (Graph: the metric tabs).
  Rows rowsOf(Panel p) const;
  // Selects row idx of panel p, as keys and clicks do, and starts what the selection loads.
  Cmd select(Panel p, int idx);
  // Forgets the open run and its metrics; the graph panel empties.
  void closeRun();

  void onTick(std::vector<Cmd>& cmds);
  void onRunsRefreshed(const std::vector<client::Run>& list);
  // A periodic reload of `kind` answered: `failure` is kept for the status bar, a success
  // clears that kind's.
  void onRefreshAnswered(Reload kind, const std::optional<Error>& failure);
  void onRunsFiltered(const RunsFilteredMsg& msg, std::vector<Cmd>& cmds);
  void onRunLoaded(const RunLoadedMsg& msg, std::vector<Cmd>& cmds);
  void onSeriesLoaded(const MetricSeriesLoadedMsg& msg);
  void onComparisonLoaded(const ComparisonSeriesLoadedMsg& msg);
  void onContinuations(const ContinuationsLoadedMsg& msg);
};

// A browser on `client`, focus on Teams, nothing loaded.
MainModel NewMain(std::shared_ptr<client::API> client);

// A request the server rejects (a filter, a group key) is told in the server's words; any
// other failure as it is.
Error inServerWords(const Error& e);

// A metric sample as a chart point: time as Unix milliseconds, 0 for the zero time.
chart::DataPoint toDataPoint(const client::Metric& m);

}  // namespace ovk::tui
