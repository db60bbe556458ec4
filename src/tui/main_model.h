#pragma once
// The four-panel run browser below the header: 1 Teams, 2 Projects, 3 Runs, 4 Graph.
//
// A value type: every Update returns a new model and at most one command. The chart table
// and the open run are shared by all copies (only the latest copy is ever
// used by the loop). Every read of the API runs as a background command that captures what
// it needs when it is created and answers with one message (messages.h).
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
#include "tui/messages.h"

namespace ovk::tui {

using termui::Cmd;
using termui::Msg;

enum Panel : int {
  PanelTeams = 0,
  PanelProjects = 1,
  PanelRuns = 2,
  PanelGraph = 3,
};

struct Size2 {
  int Width = 0;
  int Height = 0;
};

class MainModel {
 public:
  std::shared_ptr<client::API> client;
  int width = 0;
  int height = 0;
  std::string zoneID;
  Panel focus = PanelTeams;

  std::vector<client::Team> teams;
  int teamIdx = 0;
  bool teamsLoaded = false;
  std::vector<client::App> apps;
  int appIdx = 0;
  bool appsLoaded = false;
  std::vector<client::Run> runs;
  int runIdx = 0;
  bool runsLoaded = false;

  std::shared_ptr<client::Run> selectedRun;
  std::vector<std::string> metricNames;
  int metricIdx = 0;
  std::map<std::string, std::shared_ptr<chart::Chart>> charts;

  bool loadingTeams = false;
  bool loadingApps = false;
  bool loadingRuns = false;
  bool loadingRun = false;
  bool loadingMetric = false;
  bool refreshingChart = false;

  int teamsOffset = 0;
  int appsOffset = 0;
  int runsOffset = 0;

  std::optional<Error> err;
  Time lastUpdate;  // zero until run data arrives
  int spinnerFrame = 0;
  int tickCount = 0;

  std::set<Uuid> comparedRuns;
  std::map<Uuid, std::string> comparedRunNames;
  std::map<Uuid, std::vector<chart::DataPoint>> comparedSeries;
  std::vector<Uuid> comparedRunOrder;
  std::vector<client::Continuation> continuations;

  // --- interface ---
  Cmd Init() const;
  MainModel SetSize(int w, int h) const;
  std::pair<MainModel, Cmd> Update(const Msg& msg) const;
  std::string View() const;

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
  Cmd loadRuns() const;
  Cmd loadRun() const;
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
  Cmd handleRefresh();
  void handleRight() { focus = Panel((focus + 1) % 4); }
  void handleLeft() { focus = Panel((focus + 3) % 4); }
  void toggleChartRenderMode();
  void toggleXAxisMode();
  void toggleYAxisScale();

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
  std::string renderGraphPanel(int w, int h) const;
  std::string renderHelpBar() const;

  // The selected metric's name and chart (nullptr when none).
  const std::string* selectedMetric() const;
  std::shared_ptr<chart::Chart> selectedChart() const;

 private:
  // Selection changes shared by keys and clicks.
  Cmd selectTeam(int idx);
  Cmd selectApp(int idx);
  Cmd selectRun(int idx);

  void onTick(std::vector<Cmd>& cmds);
  void onRunsRefreshed(const std::vector<client::Run>& list);
  void onRunLoaded(const RunLoadedMsg& msg, std::vector<Cmd>& cmds);
  void onSeriesLoaded(const MetricSeriesLoadedMsg& msg);
  void onComparisonLoaded(const ComparisonSeriesLoadedMsg& msg);
  void onContinuations(const ContinuationsLoadedMsg& msg);
};

// A browser on `client`, focus on Teams, nothing loaded; its zone prefix comes from the
// process-wide zone manager.
MainModel NewMain(std::shared_ptr<client::API> client);

// Keeps `index` inside a window of `visible` rows starting at `offset`.
void adjustScroll(int index, int& offset, int visible);

// A metric sample as a chart point: time as Unix milliseconds, 0 for the zero time.
chart::DataPoint toDataPoint(const client::Metric& m);

}  // namespace ovk::tui
