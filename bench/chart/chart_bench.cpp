// Frame cost of the metric chart: a 200 x 50 chart, one series or 5 compared series of 1,000
// points each, in each drawing mode, with continuation markers and a visible cursor. The floor
// is the rendering of an already filled canvas of the same size to terminal text, the part no
// drawing can avoid. Heap allocations per frame are counted to show they do not grow with the
// number of frames drawn.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "chart/canvas.h"
#include "chart/chart.h"

namespace {
std::atomic<long long> gAllocs{0};
std::atomic<long long> gBytes{0};
}  // namespace

void* operator new(std::size_t n) {
  gAllocs.fetch_add(1, std::memory_order_relaxed);
  gBytes.fetch_add(static_cast<long long>(n), std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using ovk::chart::Chart;
using ovk::chart::DataPoint;

std::vector<DataPoint> curve(int seed, int n) {
  std::vector<DataPoint> pts;
  pts.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double v = 2.0 * std::exp(-i / (150.0 + 40 * seed)) + 0.05 * std::sin(i * 0.37 + seed) + 0.1 * seed;
    pts.push_back({i * 10, v, 1'700'000'000'000 + int64_t(i) * 1500});
  }
  return pts;
}

Chart makeChart(int series, int mode) {
  Chart c = ovk::chart::NewChart("train/loss");
  c.SetSize(200, 50);
  c.SetData(curve(0, 1000));
  for (int s = 0; s < series; ++s) {
    static const char* kColors[] = {"208", "114", "75", "213", "222"};
    c.AddSeries("run-" + std::to_string(s), kColors[s % 5], curve(s, 1000));
  }
  c.SetContinuations({{2500, 0, "lr"}, {5000, 0, "resume"}, {7500, 0, "bs"}});
  c.SetRenderMode(static_cast<ovk::chart::RenderMode>(mode));
  c.SetCursorByRatio(0.42);
  return c;
}

void BM_Frame(benchmark::State& state) {
  const int series = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  Chart c = makeChart(series, mode);
  benchmark::DoNotOptimize(draw(c).text);  // warm the reused buffers
  const long long a0 = gAllocs.load(), b0 = gBytes.load();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string v = draw(c).text;
    bytes = v.size();
    benchmark::DoNotOptimize(v);
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["allocs/frame"] = static_cast<double>(gAllocs.load() - a0) / frames;
  state.counters["heapB/frame"] = static_cast<double>(gBytes.load() - b0) / frames;
  state.counters["outB"] = static_cast<double>(bytes);
  static const char* kModes[] = {"braille", "linechart", "graphlines"};
  state.SetLabel(std::string(kModes[mode]) + (series ? " x5 series" : " single"));
}
BENCHMARK(BM_Frame)->ArgsProduct({{0, 5}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// Allocation count of frame 10 vs frame 10,000: equal when nothing grows with frames drawn.
void BM_AllocGrowth(benchmark::State& state) {
  Chart c = makeChart(5, 0);
  auto allocsOfOneFrame = [&] {
    const long long a = gAllocs.load();
    benchmark::DoNotOptimize(draw(c).text);
    return gAllocs.load() - a;
  };
  long long early = 0, late = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) early = allocsOfOneFrame();
    for (int i = 0; i < 10000; ++i) {
      c.ToggleRenderMode();
      late = allocsOfOneFrame();
    }
  }
  state.counters["allocs_frame10"] = static_cast<double>(early);
  state.counters["allocs_frame10010"] = static_cast<double>(late);
}
BENCHMARK(BM_AllocGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

// Floor: rendering a filled canvas of the chart's size (200 x 49 cells) to text.
void BM_FloorRenderCanvas(benchmark::State& state) {
  ovk::chart::Canvas cv(200, 49);
  const uint16_t styles[] = {cv.styleId(ovk::termui::Style().foreground("208")),
                             cv.styleId(ovk::termui::Style().foreground("75")), 0};
  for (int y = 0; y < 49; ++y)
    for (int x = 0; x < 200; ++x) cv.set(x, y, (x + y) % 3 ? char32_t(0x2800 + (x * 7 + y) % 256) : 0, styles[(x / 9) % 3]);
  std::string out;
  for (auto _ : state) {
    out.clear();
    cv.renderTo(out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FloorRenderCanvas)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
