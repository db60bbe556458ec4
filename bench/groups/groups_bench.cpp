// Grouped curves and parameter importance over a sweep of 10,000 runs of 10 configuration
// keys, warm (the metrics index read, the run records kept), on a store set up as
// `ovk serve` sets it up, against their floor measured in the same run: FindRuns selecting
// the same runs, which both must do first.
// Environment: OVK_BENCH_SWEEP (the log directory, generated when missing), OVK_BENCH_CACHE
// (the index cache folder). run.sh sets them.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "store/storage.h"

namespace fs = std::filesystem;
using namespace ovk;
using namespace ovk::store;

namespace {

constexpr int kRuns = 10000;
constexpr const char* kProject = "sweep";

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// One run: ten keys (lr log-uniform, an optimizer, eight numbers) and val/loss logged every
// 10 or 50 steps over 200 to 1,000 steps, falling towards a floor set by lr.
bool writeRun(const fs::path& dir, int k, std::mt19937_64& rng) {
  auto unit = [&] { return double(rng() >> 11) * 0x1.0p-53; };
  fs::create_directories(dir);
  double lr = std::pow(10.0, -5 + 4 * unit());
  const char* optimizers[] = {"adam", "sgd", "adamw"};
  writeText(dir / "meta.json",
            fmt::format(R"({{"id":"00000000-0000-4000-8000-{:012d}","name":"trial-{}","status":"completed",)"
                        R"("started_at":"2026-11-01T00:00:00Z"}})",
                        k, k));
  writeText(dir / "config.json",
            fmt::format(R"({{"lr":{:.6g},"optimizer":"{}","batch_size":{},"dropout":{:.3f},"width":{},"depth":{},)"
                        R"("warmup":{},"weight_decay":{:.6g},"label_smoothing":{:.3f},"grad_clip":{:.3f}}})",
                        lr, optimizers[rng() % 3], 32 << (rng() % 4), unit() * 0.5, 64 << (rng() % 4), 2 + rng() % 10,
                        100 * (rng() % 10), std::pow(10.0, -6 + 3 * unit()), unit() * 0.2, 0.5 + unit()));
  sqlite3* db = nullptr;
  if (sqlite3_open((dir / "run.db").c_str(), &db) != SQLITE_OK) return false;
  std::string sql =
      "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE metrics (id INTEGER PRIMARY KEY "
      "AUTOINCREMENT, name TEXT, step INTEGER, value REAL, time REAL); BEGIN;";
  int64_t every = rng() % 2 ? 10 : 50, last = 200 + int64_t(rng() % 801);
  double floor = -0.5 * std::log10(lr);
  for (int64_t step = 0; step <= last; step += every)
    sql += fmt::format("INSERT INTO metrics(name, step, value, time) VALUES ('val/loss', {}, {:.6g}, {});", step,
                       floor + 2 * std::exp(-double(step) / 300) + 0.05 * unit(), 1.7e9 + double(step));
  sql += "COMMIT;";
  bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The log directory, written once; a finished one carries a .complete marker.
bool sweepLogDir(const std::string& logdir) {
  if (fs::exists(fs::path(logdir) / ".complete")) return true;
  fs::remove_all(logdir);
  std::mt19937_64 rng(23);
  for (int k = 0; k < kRuns; k++)
    if (!writeRun(fs::path(logdir) / kProject / fmt::format("trial-{:05d}", k), k, rng)) return false;
  writeText(fs::path(logdir) / ".complete", "");
  return true;
}

// A store as `ovk serve` opens it, warmed by one call of `work`.
template <class Work>
std::unique_ptr<Storage> warmStore(benchmark::State& state, Work work) {
  std::string logdir = env("OVK_BENCH_SWEEP");
  if (!sweepLogDir(logdir)) {
    state.SkipWithError("generating the log directory failed");
    return nullptr;
  }
  StorageOptions opts;
  opts.IndexCacheDir = env("OVK_BENCH_CACHE");
  opts.StoreSeriesOnFirstRead = true;
  auto s = Storage::New(logdir, opts);
  if (!s) {
    state.SkipWithError(s.error().message().c_str());
    return nullptr;
  }
  if (auto first = work(**s); !first) {
    state.SkipWithError(first.error().message().c_str());
    return nullptr;
  }
  return std::move(*s);
}

template <class Work>
void run(benchmark::State& state, Work work) {
  auto s = warmStore(state, work);
  if (!s) return;
  for (auto _ : state) {
    auto r = work(*s);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(r->Runs);
  }
}

struct Counted {
  int64_t Runs = 0;
};

void BM_Importance(benchmark::State& state) {
  run(state, [](Storage& s) -> Result<Counted> {
    auto r = s.GetParamImportance(Deadline(), kProject, {"val/loss", MetricAgg::Min, ""});
    if (!r) return std::unexpected(r.error());
    return Counted{r->Runs};
  });
}

void BM_Groups(benchmark::State& state) {
  run(state, [&](Storage& s) -> Result<Counted> {
    auto r = s.GetRunGroups(Deadline(), kProject, {"val/loss", "config.optimizer", "", state.range(0)});
    if (!r) return std::unexpected(r.error());
    return Counted{int64_t(r->Groups.size())};
  });
}

// The floor: the same runs selected, with their metrics, as the run list does it.
void BM_Floor_FindRuns(benchmark::State& state) {
  run(state, [](Storage& s) -> Result<Counted> {
    RunQuery q;
    q.Filter = *RunFilter::Parse("min(val/loss) > -1");
    q.Limit = 100;
    auto r = s.FindRuns(Deadline(), kProject, q);
    if (!r) return std::unexpected(r.error());
    return Counted{int64_t(r->total)};
  });
}

}  // namespace

BENCHMARK(BM_Importance)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Groups)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_FindRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
