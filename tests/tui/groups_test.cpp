// Grouped curves in the browser: the "g" prompt, the groups asked of the server for the open
// metric and the runs filter, the legend, a rejected key and esc, through the App as the
// loop drives it.
#include <gtest/gtest.h>

#include <algorithm>

#include "ascii_profile.h"
#include "fake_api.h"
#include "termui/width.h"
#include "tui/app.h"
#include "tui/key_hints.h"

namespace ovk::tui {
namespace {

using namespace testing;
using termui::KeyMsg;

// Five points whose mean climbs by one per step inside a band of one either side: base 5 gives
// means 5 to 9, minima 4 to 8 and maxima 6 to 10. N is 2 whatever the length of runs, so the run
// count in the legend has to come from Runs.
client::RunGroup group(Json key, std::vector<std::string> runs, double base) {
  client::RunGroup g{.Key = std::move(key), .Runs = std::move(runs), .Points = {}};
  for (int64_t step = 0; step < 5; ++step)
    g.Points.push_back({.Step = step, .Mean = base + double(step), .Median = base, .Min = base - 1 + double(step),
                        .Max = base + 1 + double(step), .Std = 0.5, .N = 2});
  return g;
}

// config.optimizer is the only key the fake knows here, and it answers with the same two groups
// for every metric; another key gets the 400. One group key is a string and the other a number, so
// both kinds of label are drawn.
std::shared_ptr<FakeAPI> groupedAPI() {
  auto api = demoAPI();
  api->groups["config.optimizer"] = {group("adam", {"r1", "r2"}, 1), group(Json(0.5), {"r3"}, 5)};
  return api;
}

App started(std::shared_ptr<FakeAPI> api) {
  App a = settle(New(api, "http://dash"), termui::WindowSizeMsg{120, 40});
  return settleCmd(a, a.main.loadTeams());
}

// Presses each key and runs its commands until nothing is left, but also hands the first messages
// a key produces to out. Messages that follow from those are not recorded, and timers are dropped.
// The copy into out must come before the move into settle.
App type(App a, const std::vector<std::string>& keys, std::vector<termui::Msg>* out = nullptr) {
  for (const auto& k : keys) {
    auto [next, cmd] = std::move(a).Update(KeyMsg{k});
    a = std::move(next);
    for (auto& m : runCmd(cmd)) {
      if (out) out->push_back(m);
      a = settle(std::move(a), std::move(m));
    }
  }
  return a;
}

// Sends one key press per character, so named keys such as enter have to go through type.
App typeText(App a, const std::string& text) {
  for (char c : text) a = type(std::move(a), {std::string(1, c)});
  return a;
}

std::string screen(const App& a) { return a.View().Text; }

std::vector<std::string> callsStarting(const FakeAPI& api, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : api.calls())
    if (c.starts_with(prefix)) out.push_back(c);
  return out;
}

TEST(Groups, KeyPromptDrawsTheGroupsWithALegendAndEscClearsThem) {
  AsciiProfile ascii;
  auto api = groupedAPI();
  App a = type(started(api), {"g"});
  ASSERT_TRUE(a.main.grouping.editing);
  EXPECT_EQ(a.main.focus, Panel::Graph);
  EXPECT_NE(screen(a).find("group by: "), std::string::npos);
  EXPECT_NE(screen(a).find("enter group"), std::string::npos);

  // Letters are text while the prompt is open: "q" does not quit.
  a = typeText(std::move(a), "config.optimizerq");
  a = type(std::move(a), {"backspace"});
  api->clearCalls();
  a = type(std::move(a), {"enter"});
  EXPECT_FALSE(a.main.grouping.editing);
  EXPECT_EQ(a.main.grouping.by, "config.optimizer");
  // Two points are asked for per plot column, not counting the columns left of the plot. The log
  // was cleared just before enter, so comparing all of it also shows that enter makes this one
  // call and no other.
  const int budget = 2 * (a.main.chartSize().Width - chart::kPlotLeftColumns);
  EXPECT_EQ(api->calls(), std::vector<std::string>{fmt::format("GetRunGroups acme vision acc by=config.optimizer {}",
                                                               budget)});
  const std::string s = screen(a);
  EXPECT_NE(s.find("■ config.optimizer=adam (2 runs)"), std::string::npos) << s;
  EXPECT_NE(s.find("■ config.optimizer=0.5 (1 run)"), std::string::npos) << s;
  EXPECT_NE(s.find("acc by config.optimizer"), std::string::npos) << s;
  EXPECT_NE(s.find("esc clear grouping"), std::string::npos) << s;

  // Another metric asks again for the same key.
  api->clearCalls();
  a.main.focus = Panel::Graph;
  a = type(std::move(a), {"down"});
  // Only the grouped calls are compared, so a plain series read for the new metric would not
  // matter.
  EXPECT_EQ(callsStarting(*api, "GetRunGroups"),
            std::vector<std::string>{fmt::format("GetRunGroups acme vision loss by=config.optimizer {}", budget)});
  EXPECT_NE(screen(a).find("loss by config.optimizer"), std::string::npos);

  a = type(std::move(a), {"esc"});
  EXPECT_FALSE(a.main.grouped());
  EXPECT_EQ(screen(a).find("config.optimizer=adam"), std::string::npos);
  EXPECT_EQ(screen(a).find(" by config.optimizer"), std::string::npos);
}

TEST(Groups, AskedForTheFilteredRunsAndARejectedKeyIsANotice) {
  AsciiProfile ascii;
  auto api = groupedAPI();
  // All three run names contain an "a", so this filter hides nothing; what counts is that its text
  // goes along with the group request.
  App a = type(started(api), {"/", "a", "enter"});
  a = typeText(type(std::move(a), {"g"}), "confg.lr");
  api->clearCalls();
  std::vector<termui::Msg> seen;
  a = type(std::move(a), {"enter"}, &seen);
  ASSERT_EQ(api->calls().size(), 1u);
  EXPECT_TRUE(api->calls()[0].ends_with(" filter=a")) << api->calls()[0];
  EXPECT_FALSE(a.main.grouped());
  EXPECT_EQ(a.main.grouping.prompt.Text(), "confg.lr");  // kept for mending
  ASSERT_TRUE(a.notice);
  EXPECT_EQ(*a.notice, "unknown field 'confg.lr'");
  EXPECT_NE(screen(a).find("unknown field 'confg.lr'"), std::string::npos);
}

// Esc undoes one layer per press: the first takes away the grouping and leaves the filter "a" in
// force, the second clears the filter.
TEST(Groups, EscClearsTheGroupingBeforeTheFilterAndAnEmptyKeyClears) {
  auto api = groupedAPI();
  App a = type(started(api), {"/", "a", "enter", "g"});
  a = type(typeText(std::move(a), "config.optimizer"), {"enter"});
  ASSERT_TRUE(a.main.grouped());
  a = type(std::move(a), {"esc"});
  EXPECT_FALSE(a.main.grouped());
  EXPECT_EQ(a.main.filter.applied, "a");
  a = type(std::move(a), {"esc"});
  EXPECT_EQ(a.main.filter.applied, "");

  // Esc in the open prompt closes it without grouping by the typed text.
  a = type(std::move(a), {"g"});
  a = type(typeText(std::move(a), "tag"), {"esc"});
  EXPECT_FALSE(a.main.grouping.editing);
  EXPECT_FALSE(a.main.grouped());
  a = type(std::move(a), {"g", "enter"});
  EXPECT_FALSE(a.main.grouped());
}

TEST(Groups, StillReadingShowsProgressAndAsksAgain) {
  AsciiProfile ascii;
  auto api = groupedAPI();
  App a = started(api);
  api->failures["GetRunGroups"] = Error::pending("reading", Progress{1200000, 5000000});
  a = type(a, {"g"});
  a = typeText(std::move(a), "config.optimizer");
  // Enter is stepped by hand because type would run everything at once and drop the timer. This
  // way StillReadingMsg can be checked before the model handles it.
  auto [next, cmd] = std::move(a).Update(KeyMsg{"enter"});
  a = std::move(next);
  std::vector<termui::TimerMsg> timers;
  auto msgs = runCmd(cmd, &timers);
  ASSERT_EQ(msgs.size(), 1u);
  ASSERT_TRUE(std::any_cast<StillReadingMsg>(&msgs[0]));
  a = settle(std::move(a), msgs[0], &timers);
  EXPECT_NE(screen(a).find("reading 1.2M of 5.0M samples"), std::string::npos) << screen(a);
  ASSERT_EQ(timers.size(), 1u);
  // runCmd never fires timers, so ReadAgainMsg is sent by hand. The failure has to be cleared
  // first, or the fake would answer pending again.
  api->failures.clear();
  a = settle(std::move(a), ReadAgainMsg{Reading::Groups});
  EXPECT_NE(screen(a).find("config.optimizer=adam (2 runs)"), std::string::npos) << screen(a);
}

TEST(Groups, KeyListAndHelpBarKnowG) {
  const auto& keys = everyKey();
  EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const KeyHint& k) { return k.key == "g"; }));
  AsciiProfile ascii;
  App a = started(groupedAPI());
  a = settle(std::move(a), termui::WindowSizeMsg{220, 40});
  EXPECT_NE(screen(a).find("g group"), std::string::npos) << screen(a);
}

}  // namespace
}  // namespace ovk::tui
