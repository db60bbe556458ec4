// Frame cost of the terminal browser: a 200x60 screen with five compared runs of 1,000
// points each, drawn (View) and diffed against the previous frame (Renderer), plus the cost
// of an unchanged frame and of a frame where only the status line changes.
#include <benchmark/benchmark.h>

#include "fake_api.h"
#include "termui/renderer.h"
#include "termui/zone.h"
#include "tui/app.h"

namespace {

using namespace ovk;
using namespace ovk::tui;
using namespace ovk::tui::testing;

// An app at 200x60 with five runs of 1,000 points compared on the selected metric.
App comparedApp() {
  auto api = std::make_shared<FakeAPI>();
  client::Team t;
  t.Name = "Local";
  t.Slug = "local";
  api->teams = {t};
  client::App a;
  a.Name = "bench";
  a.Slug = "bench";
  a.RunCount = 5;
  api->apps["local"] = {a};
  std::vector<client::Run> runs;
  for (int i = 1; i <= 5; ++i) {
    runs.push_back(makeRun(i, "run-" + std::to_string(i)));
    api->metricNames[id(i)] = {"loss"};
    std::vector<client::Metric> pts;
    for (int s = 0; s < 1000; ++s) {
      client::Metric m;
      m.Step = s;
      m.Value = 10.0 / (1 + s * 0.01 * i) + 0.1 * ((s * 7919 + i * 104729) % 100) / 100.0;
      m.Time = Time::fromUnix(1700000000 + s);
      pts.push_back(m);
    }
    api->points[{id(i), "loss"}] = pts;
  }
  api->runs["local/bench"] = runs;

  App app = New(api, "");
  app = settle(app, termui::WindowSizeMsg{200, 60});
  app = settleCmd(app, app.main.loadTeams());
  app.main.focus = Panel::Runs;
  for (int i = 0; i < 5; ++i) {
    app.main.runs.selected = i;
    app = settle(app, termui::KeyMsg{" "});
  }
  app.main.runs.selected = 0;
  return app;
}

void BM_FullFrame(benchmark::State& state) {
  App app = comparedApp();
  termui::Renderer r;
  r.Resize(200, 60);
  size_t bytes = 0;
  for (auto _ : state) {
    r.Invalidate();  // every line repainted
    std::string out = r.Render(app.View().Text);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMicrosecond);

void BM_CursorMoveFrame(benchmark::State& state) {
  // The common interactive frame: the pointer moved over the chart, so the chart's cursor
  // column changes and the renderer repaints only the lines that differ.
  App app = comparedApp();
  termui::Renderer r;
  r.Resize(200, 60);
  termui::Frame frame = app.View();
  r.Render(frame.Text);
  auto zone = frame.Zones.Get(app.main.zoneID + "graph-area");
  int x = zone ? zone->StartX + 10 : 60;
  int lines = 0;
  for (auto _ : state) {
    termui::MouseMsg m;
    m.Zones = std::make_shared<const termui::ZoneMap>(std::move(frame.Zones));
    m.X = x;
    m.Y = 20;
    m.Action = termui::MouseAction::Motion;
    m.Button = termui::MouseButton::None;
    app = std::move(app).Update(m).first;
    frame = app.View();
    std::string out = r.Render(frame.Text);
    lines = r.LastRepainted();
    benchmark::DoNotOptimize(out);
    x = zone ? zone->StartX + 10 + (x - zone->StartX - 9) % 120 : 60;
  }
  state.counters["lines"] = lines;
}
BENCHMARK(BM_CursorMoveFrame)->Unit(benchmark::kMicrosecond);

void BM_UnchangedFrame(benchmark::State& state) {
  App app = comparedApp();
  termui::Renderer r;
  r.Resize(200, 60);
  r.Render(app.View().Text);
  for (auto _ : state) {
    std::string out = r.Render(app.View().Text);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
