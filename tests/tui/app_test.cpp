/*
 * Drives the whole app without a terminal or a server: a fake API stands behind New, and messages
 * go in through update or settle. With update the test gets the new model and its command still
 * unrun, and runCmd then gathers the command's messages and timers. With settle the follow-up
 * messages flow back into the model. Timers are collected rather than waited for, and a test fires
 * them by hand.
 */
#include "tui/app.h"

#include <gtest/gtest.h>

#include "ascii_profile.h"
#include "fake_api.h"
#include "termui/style.h"
#include "termui/width.h"

namespace ovk::tui {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using termui::KeyMsg;

TEST(App, LoadingUntilTheFirstWindowSize) {
  App a = New(demoAPI(), "");
  EXPECT_EQ(a.View().Text, "Loading...");
}

TEST(App, InitEntersAltScreenLoadsTeamsAndStartsTheTick) {
  auto api = demoAPI();
  App a = New(api, "");
  std::vector<termui::TimerMsg> timers;
  auto msgs = runCmd(a.Init(), &timers);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_TRUE(std::any_cast<termui::EnterAltScreenMsg>(&msgs[0]));
  EXPECT_TRUE(std::any_cast<TeamsLoadedMsg>(&msgs[1]));
  // The tick comes back as a timer and not among the messages, which is why msgs holds two
  // entries. Fire yields the timer's message without the two seconds passing.
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].After, 2000ms);
  auto fired = timers[0].Fire();
  EXPECT_TRUE(std::any_cast<TickMsg>(&fired));
}

TEST(App, QuitKeysEndAtOnce) {
  for (std::string key : {"q", "ctrl+c"}) {
    App a = New(demoAPI(), "");
    a.main.focus = Panel::Runs;
    auto [b, cmd] = update(a, KeyMsg{key});
    auto msgs = runCmd(cmd);
    ASSERT_EQ(msgs.size(), 1u) << key;
    EXPECT_TRUE(std::any_cast<termui::QuitMsg>(&msgs[0])) << key;
  }
}

TEST(App, OpenKeyUsesTheDashboardURLWhenThereIsOne) {
  std::vector<std::string> opened;
  App a = New(demoAPI(), "");
  // The opener is replaced so that URLs are recorded and no browser starts. While dashboardURL is
  // empty the key does nothing at all: no call, no command and no error.
  a.opener = [&](const std::string& u) { opened.push_back(u); };
  auto [b, cmd] = update(a, KeyMsg{"o"});
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(cmd);
  EXPECT_FALSE(b.err);
  a.dashboardURL = "http://127.0.0.1:1234";
  update(a, KeyMsg{"o"});
  EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:1234"});
}

TEST(App, WindowSizeLeavesTwoRowsForHeaderAndStatusBar) {
  App a = New(demoAPI(), "");
  auto [b, cmd] = update(a, termui::WindowSizeMsg{100, 30});
  EXPECT_EQ(b.width, 100);
  EXPECT_EQ(b.main.width, 100);
  EXPECT_EQ(b.main.height, 28);
  auto [c, cmd2] = update(b, termui::WindowSizeMsg{100, 2});
  EXPECT_EQ(c.main.height, 0);
}

TEST(App, ErrorsShowForFourSecondsAndTheFirstTimerClears) {
  // The ASCII profile matters for the substr below: an escape sequence before the text would shift
  // its first 13 characters, the length of "Error: second".
  AsciiProfile ascii;
  App a = settle(New(demoAPI(), ""), termui::WindowSizeMsg{100, 30});
  auto [b, cmd] = update(a, ErrorMsg{Error("first")});
  std::vector<termui::TimerMsg> timers;
  runCmd(cmd, &timers);
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].After, 4000ms);
  auto [c, cmd2] = update(b, ErrorMsg{Error("second")});
  std::string screen = c.View().Text;
  auto lines = termui::splitLines(screen);
  // The error stands in the status bar's row, so the screen keeps its height.
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(std::string(lines.back()).substr(0, 13), "Error: second");
  // The first timer fires and clears whatever is shown.
  auto [d, cmd3] = update(c, timers[0].Fire());
  EXPECT_FALSE(d.err);
  EXPECT_EQ(d.View().Text.find("Error:"), std::string::npos);
}

TEST(App, TickRearmsItself) {
  App a = New(demoAPI(), "");
  auto [b, cmd] = update(a, TickMsg{});
  std::vector<termui::TimerMsg> timers;
  runCmd(cmd, &timers);
  // The handler has to return a new timer each time it gets a tick, or the periodic refresh would
  // end here.
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].After, 2000ms);
  EXPECT_EQ(b.main.tickCount, 1);
}

TEST(App, HeaderAndStatusBarText) {
  AsciiProfile ascii;
  App a = settle(New(demoAPI(), ""), termui::WindowSizeMsg{120, 30});
  // The padded name takes 2 + 5 + 2 = 9 columns, and 111 blanks fill the row to 120.
  EXPECT_EQ(a.renderHeader(), "  orvik  " + std::string(111, ' '));
  // Each hint once: smoothing and the filter are the browser's help bar's.
  std::string bar = "q quit  r refresh  t switch style  space compare run  c clear compare  o open web  ? keys";
  EXPECT_EQ(a.renderStatusBar(), bar + std::string(120 - bar.size(), ' '));
  // "?" lists every key in place of the panels; any key closes the list.
  App shown = update(a, termui::KeyMsg{"?"}).first;
  EXPECT_NE(shown.View().Text.find("search the metrics by name"), std::string::npos);
  EXPECT_EQ(update(shown, termui::KeyMsg{"x"}).first.View().Text.find("search the metrics by name"), std::string::npos);
}

TEST(App, FullScreenFillsTheTerminal) {
  AsciiProfile ascii;
  for (auto [w, h] : {std::pair{120, 40}, std::pair{200, 60}, std::pair{80, 24}}) {
    auto api = demoAPI();
    App a = settle(New(api, ""), termui::WindowSizeMsg{w, h});
    // Init is not run here, so the teams are loaded by hand; the screen is then measured with data
    // in its panels.
    a = settleCmd(a, a.main.loadTeams());
    std::string screen = a.View().Text;
    auto lines = termui::splitLines(screen);
    EXPECT_EQ(int(lines.size()), h) << w;
    // Columns are compared and not bytes, since a non-ASCII character may take several bytes for
    // one cell.
    for (auto l : lines) EXPECT_EQ(termui::stringWidth(l), w) << w << ": " << l;
  }
}

TEST(App, TinyAndHugeTerminalsDoNotBreak) {
  // At 2x2 the header and the status bar already use both rows, so the panels get height 0;
  // 1000x300 tries the other extreme.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{5, 3}, std::pair{1000, 300}}) {
    auto api = demoAPI();
    App a = settle(New(api, ""), termui::WindowSizeMsg{w, h});
    a = settleCmd(a, a.main.loadTeams());
    EXPECT_FALSE(a.View().Text.empty());
    a = settle(a, KeyMsg{"down"});
    // The same size is sent again after a key press, so the layout is also worked out from a state
    // that the key may have changed.
    a = settle(a, termui::WindowSizeMsg{w, h});
    EXPECT_FALSE(a.View().Text.empty());
  }
}

}  // namespace
}  // namespace ovk::tui
