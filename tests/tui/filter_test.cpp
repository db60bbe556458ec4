// The runs filter prompt and the smoothing key, through the App as the loop drives it.
#include <gtest/gtest.h>

#include <algorithm>

#include "chart/smoothing.h"
#include "ascii_profile.h"
#include "fake_api.h"
#include "termui/style.h"
#include "termui/width.h"
#include "termui/zone.h"
#include "tui/app.h"

namespace ovk::tui {
namespace {

using namespace testing;
using termui::KeyMsg;

// The demo tree with the "vision" project selected, its first run open.
App started(std::shared_ptr<FakeAPI> api) {
  App a = settle(New(api, "http://dash"), termui::WindowSizeMsg{120, 40});
  return settleCmd(a, a.main.loadTeams());
}

App type(App a, const std::vector<std::string>& keys) {
  for (const auto& k : keys) a = settle(std::move(a), KeyMsg{k});
  return a;
}

std::vector<std::string> runNames(const MainModel& m) {
  std::vector<std::string> out;
  for (const auto& r : m.runs.items) out.push_back(r.Name);
  return out;
}

std::string runsPanel(const MainModel& m) { return termui::Scan(m.renderRunsPanel(30, 13)).Text; }

TEST(Filter, TypedExpressionIsAppliedByTheServerAndClearedWithEsc) {
  AsciiProfile ascii;
  auto api = demoAPI();
  std::vector<std::string> opened;
  App a = started(api);
  a.opener = [&](const std::string& url) { opened.push_back(url); };
  a = type(a, {"/"});
  ASSERT_TRUE(a.main.filter.editing);
  EXPECT_EQ(a.main.focus, Panel::Runs);

  // Letters are text while the prompt is open: "q" does not quit, "o" opens nothing.
  a = type(a, {"g", "m", "q", "o", "backspace", "backspace", "left", "a", "ctrl+a", "x", "backspace", "end", "enter"});
  ASSERT_EQ(a.main.filter.prompt.Text(), "gam");
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(a.main.filter.editing);
  const auto calls = api->calls();  // FakeAPI: the runs whose name holds the filter
  EXPECT_NE(std::find(calls.begin(), calls.end(), "GetRuns acme vision filter=gam"), calls.end());
  EXPECT_EQ(runNames(a.main), std::vector<std::string>{"gamma"});
  EXPECT_EQ(a.main.filter.applied, "gam");
  EXPECT_NE(runsPanel(a.main).find("╭ 3 Runs [gam] 1 ─"), std::string::npos) << runsPanel(a.main);

  a = type(a, {"esc"});
  EXPECT_EQ(a.main.filter.applied, "");
  EXPECT_EQ(a.main.filter.prompt.Text(), "");
  EXPECT_EQ(runNames(a.main), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_NE(runsPanel(a.main).find("╭ 3 Runs ─"), std::string::npos);
}

TEST(Filter, PromptLineShowsAboveTheRowsAndLongFiltersKeepTheCount) {
  AsciiProfile ascii;
  App a = type(started(demoAPI()), {"/", "a", "l"});
  const std::string panel = runsPanel(a.main);
  auto lines = termui::splitLines(panel);
  EXPECT_EQ(std::string(lines[1]), "│ / al                       │");
  EXPECT_NE(std::string(lines[2]).find("alpha"), std::string::npos);

  a.main.filter.applied = "a very long expression that cannot fit";
  const std::string wide = runsPanel(a.main);
  const std::string top(termui::splitLines(wide)[0]);
  EXPECT_EQ(top, "╭ 3 Runs [a very long ...] 3 ╮") << top;
}

TEST(Filter, RejectedExpressionShowsTheServersWordsAndKeepsTheList) {
  auto api = demoAPI();
  App a = type(started(api), {"/", "a", "enter"});
  ASSERT_EQ(runNames(a.main), (std::vector<std::string>{"alpha", "beta", "gamma"}));

  api->failures["GetRuns"] = client::APIError{400, R"({"error":"invalid filter: unexpected end of expression"})"}.toError();
  a = type(a, {"/", " ", "<", "enter"});
  ASSERT_TRUE(a.err);
  EXPECT_EQ(a.err->message(), "invalid filter: unexpected end of expression");
  EXPECT_EQ(a.main.filter.applied, "a");  // the list and title stay those of the last good filter
  EXPECT_EQ(runNames(a.main), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_FALSE(a.main.runs.loading);
  // The prompt reopens with the rejected text, to be mended.
  a = type(a, {"/"});
  EXPECT_EQ(a.main.filter.prompt.Text(), "a <");

  // Any other failure shows its own message.
  api->failures["GetRuns"] = Error("connection refused", ErrorKind::Io);
  a = type(a, {"enter"});
  EXPECT_EQ(a.err->message(), "connection refused");
}

TEST(Filter, OpenRunStaysWhileListedOtherwiseTheFirstMatchOpens) {
  struct Case {
    std::string expr;
    int openBefore;  // row selected before filtering
    std::string openAfter;  // empty: no run open
  };
  const std::vector<Case> cases = {
      {"a", 1, "beta"},   // beta still listed: stays open and selected
      {"gam", 0, "gamma"},  // alpha filtered out: the first match opens
      {"zzz", 0, ""},     // nothing matches: the graph empties
  };
  for (const auto& c : cases) {
    auto api = demoAPI();
    App a = started(api);
    a = type(a, {"3"});
    for (int i = 0; i < c.openBefore; ++i) a = type(a, {"down"});
    a = type(a, {"/"});
    for (char ch : c.expr) a = type(a, {std::string(1, ch)});
    a = type(a, {"enter"});
    if (c.openAfter.empty()) {
      EXPECT_FALSE(a.main.selectedRun) << c.expr;
      EXPECT_TRUE(a.main.runs.items.empty()) << c.expr;
      continue;
    }
    ASSERT_TRUE(a.main.selectedRun) << c.expr;
    EXPECT_EQ(a.main.selectedRun->Name, c.openAfter) << c.expr;
    EXPECT_EQ(a.main.runs.current()->Name, c.openAfter) << c.expr;
  }
}

TEST(Filter, RefreshKeepsTheFilterAndAStaleListIsIgnored) {
  auto api = demoAPI();
  App a = type(started(api), {"/", "e", "t", "enter"});
  ASSERT_EQ(runNames(a.main), std::vector<std::string>{"beta"});
  api->clearCalls();
  for (int i = 0; i < 3; ++i) a = settle(a, TickMsg{});
  bool refreshed = false;
  for (const auto& c : api->calls()) refreshed |= c == "GetRuns acme vision filter=et";
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(runNames(a.main), std::vector<std::string>{"beta"});
  // A refresh read before the filter changed does not bring the other runs back.
  a = settle(a, RunsRefreshedMsg{.Runs = api->runs["acme/vision"], .Filter = "", .Err = std::nullopt});
  EXPECT_EQ(runNames(a.main), std::vector<std::string>{"beta"});
}

TEST(Filter, ANewProjectStartsUnfiltered) {
  auto api = demoAPI();
  App a = type(started(api), {"/", "e", "t", "enter", "2", "down"});
  EXPECT_EQ(a.main.filter.applied, "");
  EXPECT_EQ(api->calls().back().find("filter="), std::string::npos);
  EXPECT_EQ(runNames(a.main), std::vector<std::string>{"delta"});
}

TEST(Smoothing, KeyCyclesTheWeightOfEveryChartIncludingLaterOnes) {
  AsciiProfile ascii;
  auto api = demoAPI();
  App a = started(api);
  for (double want : {0.6, 0.9, 0.99, 0.0, 0.6}) {
    a = type(a, {"s"});
    EXPECT_EQ(a.main.smoothing, want);
    for (auto& [name, c] : a.main.charts) EXPECT_EQ(c.Smoothing(), want) << name;
  }
  EXPECT_NE(a.View().Text.find("[smoothing 0.6]"), std::string::npos);
  // A metric first seen after the key was pressed is smoothed too.
  api->metricNames[id(2)] = {"loss", "acc", "lr"};
  api->points[{id(2), "lr"}] = series(4);
  a = type(a, {"3", "down"});
  ASSERT_TRUE(a.main.charts.contains("lr"));
  EXPECT_EQ(a.main.charts.at("lr").Smoothing(), 0.6);
}

}  // namespace
}  // namespace ovk::tui
