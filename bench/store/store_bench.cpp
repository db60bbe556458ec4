// The store's two heavy paths against their floors, measured in the same run:
//   - what `ovk ls` does (ListProjects, then ListRuns with limit 100 per project, on a fresh
//     store) vs one sqlite3 process running the single-pass latest-metrics query on every
//     run.db and reading every meta.json;
//   - GetMetricSeries on a 1,000,000-sample series vs the sqlite3 tool running the same
//     statement.
// Environment: OVK_BENCH_RUNS (log dir of 200 runs), OVK_BENCH_BIG (log dir with the big
// run), OVK_BENCH_TMP (scratch folder for the sqlite3 scripts). run.sh sets them.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/storage.h"

namespace fs = std::filesystem;
using ovk::Deadline;
using ovk::store::MetricSeriesOptions;
using ovk::store::RunListOptions;
using ovk::store::Storage;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string quoteSql(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

double childCpuSeconds() {
  struct rusage ru;
  ::getrusage(RUSAGE_CHILDREN, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Wall time of one shell command, reported as the iteration's manual time; the command's
// CPU time goes into the counter "cpu_ms" (a loaded machine distorts wall times).
void timeCommand(benchmark::State& state, const std::string& cmd) {
  double cpu = 0;
  for (auto _ : state) {
    double cpuStart = childCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto end = std::chrono::steady_clock::now();
    if (rc != 0) {
      state.SkipWithError(("command failed: " + cmd).c_str());
      return;
    }
    cpu += childCpuSeconds() - cpuStart;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

// The process CPU time of the store's iterations, in the same counter as the floors.
struct CpuCounter {
  explicit CpuCounter(benchmark::State& s) : state(s), start(std::clock()) {}
  ~CpuCounter() {
    double ms = double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
    state.counters["cpu_ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
  }
  benchmark::State& state;
  std::clock_t start;
};

// One sqlite3 script that opens every run.db read-only, runs the latest-metrics query and
// reads the run's meta.json: the least work any `ls` can do.
std::string writeLsFloorScript(const std::string& logdir, const std::string& tmp) {
  std::string path = tmp + "/ls_floor.sql";
  std::ofstream out(path);
  out << ".output /dev/null\n";
  std::vector<fs::path> runs;
  for (const auto& p : fs::directory_iterator(logdir))
    if (p.is_directory())
      for (const auto& r : fs::directory_iterator(p.path()))
        if (r.is_directory() && fs::exists(r.path() / "meta.json")) runs.push_back(r.path());
  std::sort(runs.begin(), runs.end());
  for (const auto& r : runs) {
    out << ".open --readonly " << quoteSql((r / "run.db").string()) << "\n";
    out << "SELECT name, value, MAX(step) FROM metrics GROUP BY name;\n";
    out << "SELECT length(readfile(" << quoteSql((r / "meta.json").string()) << "));\n";
  }
  return path;
}

std::string findRunId(const std::string& logdir, std::string& dbPath) {
  auto s = std::move(*Storage::New(logdir));
  auto projects = s->ListProjects(Deadline());
  if (!projects) return "";
  for (const auto& p : *projects) {
    auto runs = s->ListRuns(Deadline(), p.Slug, {});
    if (runs && *runs && !(*runs)->empty()) {
      std::string id = (**runs)[0].ID.str();
      for (const auto& r : fs::directory_iterator(logdir + "/" + p.Slug))
        if (fs::exists(r.path() / "run.db")) dbPath = (r.path() / "run.db").string();
      return id;
    }
  }
  return "";
}

void BM_Ls_Store(benchmark::State& state) {
  std::string logdir = env("OVK_BENCH_RUNS");
  size_t runs = 0;
  CpuCounter cpu(state);
  for (auto _ : state) {
    auto s = std::move(*Storage::New(logdir));
    auto projects = s->ListProjects(Deadline());
    runs = 0;
    for (const auto& p : *projects) {
      RunListOptions o;
      o.Limit = 100;
      auto list = s->ListRuns(Deadline(), p.Slug, o);
      if (list && *list) runs += (*list)->size();
    }
    s->Close();
    benchmark::DoNotOptimize(runs);
  }
  state.counters["runs"] = double(runs);
}

void BM_Ls_Floor_Sqlite3(benchmark::State& state) {
  std::string script = writeLsFloorScript(env("OVK_BENCH_RUNS"), env("OVK_BENCH_TMP"));
  timeCommand(state, "sqlite3 < '" + script + "'");
}

// Series options: 0 = the HTTP API's defaults (limit 10,000, 1,000 points); 1 = the whole
// series thinned to 1,000 points; 2 = the whole series.
MetricSeriesOptions seriesOptions(int64_t variant) {
  MetricSeriesOptions o;
  if (variant == 0) o.Limit = 10000;
  if (variant <= 1) o.MaxPoints = 1000;
  return o;
}

std::string seriesSql(int64_t variant) {
  std::string sql = "SELECT time, step, value FROM metrics WHERE name = 'train/loss' ORDER BY step ASC";
  if (variant == 0) sql += " LIMIT 10000";
  return sql + ";";
}

void BM_Series_Store(benchmark::State& state) {
  std::string db;
  std::string id = findRunId(env("OVK_BENCH_BIG"), db);
  auto s = std::move(*Storage::New(env("OVK_BENCH_BIG")));
  auto opts = seriesOptions(state.range(0));
  size_t n = 0;
  CpuCounter cpu(state);
  for (auto _ : state) {
    auto pts = s->GetMetricSeries(Deadline(), id, "train/loss", opts);
    if (!pts) {
      state.SkipWithError(pts.error().message().c_str());
      return;
    }
    n = pts->size();
    benchmark::DoNotOptimize(pts->data());
  }
  state.counters["points"] = double(n);
}

void BM_Series_Floor_Sqlite3(benchmark::State& state) {
  std::string db;
  findRunId(env("OVK_BENCH_BIG"), db);
  std::string script = env("OVK_BENCH_TMP") + "/series_floor_" + std::to_string(state.range(0)) + ".sql";
  std::ofstream(script) << ".output /dev/null\n" << seriesSql(state.range(0)) << "\n";
  timeCommand(state, "sqlite3 -readonly '" + db + "' < '" + script + "'");
}

}  // namespace

BENCHMARK(BM_Ls_Store)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ls_Floor_Sqlite3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Series_Store)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Series_Floor_Sqlite3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
