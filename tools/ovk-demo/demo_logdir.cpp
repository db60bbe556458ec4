/*
 * Generates whole log directories of synthetic runs, and can also keep one run folder growing in
 * real time. For a generated directory, writeDemoLogDir fixes "now" and picks a writer by size;
 * that writer fills a RunPlan per run and hands it to writeRun, which produces the database and
 * JSON files and returns the id, folder and last value that sweeps and continuations refer to.
 * Each writer passes a single random generator through all its runs, so inserting a run or an
 * extra draw changes every later id and curve. runLive works apart from this, reading its starting
 * point from the existing database.
 */
#include "demo_logdir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/time.h"
#include "curves.h"
#include "log_writer.h"

namespace ovk::demo {

namespace {

// Builds a version 4 UUID from two draws. The masks fix the 13th hex digit to 4 and the 17th to 8,
// 9, a or b; zero padding keeps the string at 32 digits, which the 8-4-4-4-12 split relies on.
std::string uuidFrom(std::mt19937_64& rng) {
  uint64_t hi = rng(), lo = rng();
  hi = (hi & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;  // version 4
  lo = (lo & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;  // RFC 4122 variant
  std::string h = fmt::format("{:016x}{:016x}", hi, lo);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// RFC 3339 in a fixed offset, as the SDK records it.
std::string stamp(double unixSeconds, int offsetSeconds = 0) {
  // Splits the time into whole seconds and milliseconds, dropping finer digits: 12.25 becomes 12 s
  // and 250 ms, passed on as 250000000 ns.
  int64_t sec = int64_t(unixSeconds);
  int64_t ms = int64_t((unixSeconds - double(sec)) * 1000.0);
  return Time::fromUnix(sec, ms * 1000000, offsetSeconds).rfc3339();
}

struct MetricPlan {
  std::string name;
  // Must be at least 1, because writeRun uses it as the increment of its sampling loop; 5 gives
  // steps 0, 5, 10 and so on.
  int64_t every = 1;  // logged every N steps
};

struct RunPlan {
  std::string project;
  std::string name;
  std::string status;
  std::vector<std::string> tags;
  // Left empty, it makes writeRun skip config.json altogether.
  Json config = Json::object();
  double startedAt = 0;     // Unix seconds
  double secondsPerStep = 1;
  int64_t steps = 0;        // steps logged (the run stopped after these)
  std::vector<MetricPlan> metrics;
  std::string errorMessage;
  int offset = 0;           // recorded UTC offset of the run's times
  bool withInfo = true;     // git and system info
  double accuracyShift = 0; // added to where accuracy curves settle: how well the settings suit
};

RunPlan plan(std::string project, std::string name, std::string status, std::vector<std::string> tags) {
  RunPlan p;
  p.project = std::move(project);
  p.name = std::move(name);
  p.status = std::move(status);
  p.tags = std::move(tags);
  return p;
}

// What later steps need to know of a run already on disk: sweeps list its id and rank by its final
// value, and continuations go into its folder.
struct WrittenRun {
  std::string id;
  std::string folder;
  double endedAt = 0;
  double finalValue = 0;  // of the first metric
};

// Takes two draws from the shared generator, so a run written without git info shifts the ids and
// curves of the runs after it.
Json gitInfo(std::mt19937_64& rng, const std::string& branch, bool dirty) {
  return Json{{"commit", fmt::format("{:016x}{:08x}", rng(), uint32_t(rng()))},
              {"branch", branch},
              {"remote", "git@github.com:orvik-labs/experiments.git"},
              {"dirty", dirty},
              {"message", "Tune data pipeline and schedule"}};
}

// A count of zero switches the whole description to a laptop: empty GPU list, 8 CPUs and less
// memory.
Json systemInfo(int gpus) {
  Json gpu = Json::array();
  for (int i = 0; i < gpus; i++) gpu.push_back("NVIDIA A100-SXM4-40GB");
  return Json{{"hostname", gpus ? "gpu-node-07" : "laptop"},
              {"os", "Linux-6.1.0-18-amd64-x86_64-with-glibc2.36"},
              {"python_version", "3.11.2"},
              {"gpu_info", gpu},
              {"cpu_count", gpus ? 64 : 8},
              {"memory_gb", gpus ? 503.6 : 31.2}};
}

// Writes one run in a fixed order: id and folder, samples, meta.json, then config.json if there is
// one. The first failure returns at once and leaves what was already written in place. With
// fastWrites the database gets no rollback journal, which suits only files that can be generated
// again.
Result<WrittenRun> writeRun(const std::string& logdir, const RunPlan& p, std::mt19937_64& rng,
                            bool fastWrites) {
  WrittenRun w;
  w.id = uuidFrom(rng);
  w.folder = fmt::format("{}/{}/{}-{}", logdir, p.project, p.name, w.id.substr(0, 8));
  if (auto s = makeDirs(w.folder); !s) return fail(s.error());

  // Samples.
  auto db = MetricsWriter::open(w.folder + "/run.db");
  if (!db) return fail(db.error());
  // Has to come before begin(), since SQLite does not change the journal mode inside a
  // transaction.
  if (fastWrites)
    if (auto s = db->skipJournal(); !s) return fail(s.error());
  // One transaction covers all the samples of the run; without it SQLite would commit each insert
  // separately, which is far slower for a long series.
  if (auto s = db->begin(); !s) return fail(s.error());
  std::normal_distribution<double> jitter(0.0, 0.05);
  for (size_t mi = 0; mi < p.metrics.size(); mi++) {
    const auto& m = p.metrics[mi];
    // Each metric takes two seeds from the shared generator, one for its curve and one for its
    // noise. The number of samples in one metric therefore does not disturb the curve of the next.
    Curve c = curveForMetric(m.name, p.steps, rng());
    // The clamp keeps a shifted target a plausible accuracy: 0.93 + 0.15 would be 1.08 and is cut
    // to 0.99.
    if (c.kind == CurveKind::Accuracy) c.end = std::clamp(c.end + p.accuracyShift, 0.1, 0.99);
    std::mt19937_64 noise(rng());
    for (int64_t step = 0; step < p.steps; step += m.every) {
      // The absolute value makes the jitter a delay only, so no sample is dated before its nominal
      // time or before the run's start.
      double t = p.startedAt + double(step) * p.secondsPerStep + std::abs(jitter(noise));
      double v = curveValue(c, step, noise);
      if (auto s = db->add(m.name, step, v, t); !s) return fail(s.error());
      // Overwritten at each sample, so the last one stays. The first entry of p.metrics is thus
      // the value that runs are compared by.
      if (mi == 0) w.finalValue = v;
    }
  }
  if (auto s = db->commit(); !s) return fail(s.error());
  w.endedAt = p.startedAt + double(p.steps) * p.secondsPerStep;

  // Metadata.
  Json meta{{"id", w.id}, {"name", p.name}, {"project", p.project}, {"status", p.status},
            {"tags", p.tags}, {"started_at", stamp(p.startedAt, p.offset)}};
  if (p.withInfo) {
    meta["git_info"] = gitInfo(rng, p.tags.empty() ? "main" : "exp/" + p.tags[0], p.status == "running");
    meta["system_info"] = systemInfo(p.project.starts_with("rl") ? 0 : 8);
  }
  // A running run gets a null ended_at and no duration_seconds key at all.
  if (p.status != "running") {
    meta["ended_at"] = stamp(w.endedAt, p.offset);
    meta["duration_seconds"] = w.endedAt - p.startedAt;
  } else {
    meta["ended_at"] = nullptr;
  }
  meta["error_message"] = p.errorMessage.empty() ? Json(nullptr) : Json(p.errorMessage);
  if (auto s = writeJsonFile(w.folder + "/meta.json", meta); !s) return fail(s.error());
  // The SDK rewrites meta.json as a run goes on: date it at the run's last activity so
  // project lists order the way a real log directory would.
  double touched = std::min(w.endedAt, double(time(nullptr)));
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = time_t(touched);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  // Must follow the write of meta.json, which would otherwise set the time back to the present.
  // The result is not checked, so a failure costs only the date and the run still counts as
  // written.
  utimensat(AT_FDCWD, (w.folder + "/meta.json").c_str(), times, 0);
  if (!p.config.empty())
    if (auto s = writeJsonFile(w.folder + "/config.json", p.config); !s) return fail(s.error());
  return w;
}

std::vector<MetricPlan> visionMetrics() {
  return {{"train/loss", 5}, {"train/accuracy", 5}, {"val/loss", 50}, {"val/accuracy", 50}, {"lr", 5}};
}

// Lays the runs out on a six-day timeline ending at now: vision runs from day 0, the sweep on day
// 2, the language model on days 3 and 4, reinforcement learning on day 5, and one run still in
// progress.
Status writeSmall(const DemoOptions& o, int64_t now) {
  std::mt19937_64 rng(o.seed);
  const double day = 86400;
  double t0 = double(now) - 6 * day;

  // Project 1: image classification, with a sweep.
  std::vector<WrittenRun> sweepRuns;
  struct Spec {
    const char* name;
    const char* status;
    std::vector<std::string> tags;
    double lr;
    int batch;
    int64_t steps;
    const char* error;
  };
  std::vector<Spec> vision = {
      {"resnet50-baseline", "completed", {"baseline", "resnet50"}, 1e-3, 128, 2000, ""},
      {"resnet50-mixup", "completed", {"resnet50", "mixup"}, 1e-3, 128, 2000, ""},
      {"resnet18-quick", "failed", {"resnet18"}, 3e-3, 256, 740,
       "CUDA out of memory. Tried to allocate 2.00 GiB (GPU 0; 39.59 GiB total capacity)"},
  };
  for (size_t i = 0; i < vision.size(); i++) {
    const auto& s = vision[i];
    RunPlan p = plan("vision-resnet", s.name, s.status, s.tags);
    // The first eight characters of these names are the model, such as resnet50 from
    // resnet50-baseline, so a new entry in the list has to keep that form.
    p.config = Json{{"model", std::string(s.name).substr(0, 8)}, {"lr", s.lr}, {"batch_size", s.batch},
                    {"optimizer", {{"name", "adamw"}, {"weight_decay", 0.05}}}, {"epochs", 90},
                    {"augment", Json::array({"flip", "crop"})}};
    p.startedAt = t0 + double(i) * 0.4 * day;
    p.secondsPerStep = 9.5;
    p.steps = s.steps;
    p.metrics = visionMetrics();
    p.errorMessage = s.error;
    p.offset = 7200;  // recorded on a machine at UTC+2
    auto w = writeRun(o.out, p, rng, false);
    if (!w) return fail(w.error());
  }
  // A learning-rate search whose accuracy is best near lr = 1e-3 and worse a decade either
  // side, whatever the batch size: enough runs for parameter importance to single lr out.
  const char* sweepStatus[] = {"completed", "completed", "aborted", "canceled"};
  const double sweepLr[] = {3e-4, 1e-3, 3e-3, 1e-2, 1.5e-4, 6e-4, 2e-3, 5e-3, 1e-4, 8e-4, 1.2e-3, 4e-4};
  const int sweepBatch[] = {64, 128, 64, 128, 128, 64, 128, 64, 64, 128, 64, 128};
  for (int i = 0; i < 12; i++) {
    RunPlan p = plan("vision-resnet", fmt::format("lr-search-{}", i + 1), i < 4 ? sweepStatus[i] : "completed",
                     {"sweep", "lr-search"});
    p.config = Json{{"lr", sweepLr[i]}, {"batch_size", sweepBatch[i]}, {"epochs", 20}};
    // The shift peaks at +0.15 for lr = 1e-3 and falls by 0.3 per decade: log10(1e-2) + 3 is 1,
    // giving 0.3 * 0 - 0.15 = -0.15, and 1e-4 gives the same.
    p.accuracyShift = 0.3 * (1 - std::abs(std::log10(sweepLr[i]) + 3)) - 0.15;
    // Starts are an hour apart, and 600 steps of 6 s last exactly an hour, so a full-length run
    // ends as the next one begins.
    p.startedAt = t0 + 2 * day + double(i) * 3600;
    p.secondsPerStep = 6;
    // The aborted and canceled entries of sweepStatus, at indexes 2 and 3, stop early at 250
    // steps.
    p.steps = i == 2 || i == 3 ? 250 : 600;
    // val/accuracy has to stay first, because writeRun reports the last value of the first metric
    // and the sweep's best run is chosen by it.
    p.metrics = {{"val/accuracy", 10}, {"train/loss", 5}, {"lr", 5}};
    p.withInfo = i == 0;
    auto w = writeRun(o.out, p, rng, false);
    if (!w) return fail(w.error());
    sweepRuns.push_back(*w);
  }
  // The running run: sampled every 5 s up to two seconds ago.
  {
    RunPlan p = plan("vision-resnet", "resnet50-long", "running", {"resnet50", "long"});
    p.config = Json{{"model", "resnet50"}, {"lr", 5e-4}, {"batch_size", 256}, {"epochs", 300}};
    p.secondsPerStep = 5;
    p.steps = 360;
    // Places the last sample, step 359, at 2.5 s before now; the extra half second leaves room for
    // the jitter, whose standard deviation is 0.05 s.
    p.startedAt = double(now) - 2 - double(p.steps - 1) * p.secondsPerStep - 0.5;
    p.metrics = {{"train/loss", 1}, {"train/accuracy", 1}, {"val/loss", 10}, {"lr", 1}, {"gpu/util", 1}};
    auto w = writeRun(o.out, p, rng, false);
    if (!w) return fail(w.error());
  }

  // Sweeps. The best run is the one the sweep's own metric and goal choose (val/accuracy,
  // the first metric written, highest last value), so every page that shows it agrees.
  Json runs = Json::array();
  for (const auto& r : sweepRuns) runs.push_back({{"run_id", r.id}});
  // The loop above always adds twelve runs, so the range is not empty. The reference points into
  // sweepRuns, which must not grow while best is in use.
  const WrittenRun& best = *std::max_element(sweepRuns.begin(), sweepRuns.end(), [](const auto& a, const auto& b) {
    return a.finalValue < b.finalValue;
  });
  // The counts and settings here are written by hand, so run_count, the search space and the
  // config have to be kept in step with the loop that made the runs.
  Json sweep{{"id", "lr-search"},
             {"name", "ResNet learning-rate search"},
             {"status", "running"},
             {"method", "random"},
             {"metric_name", "val/accuracy"},
             {"metric_goal", "maximize"},
             {"search_space",
              {{"parameters",
                Json::array({Json{{"name", "lr"}, {"type", "log_uniform"}, {"min", 1e-4}, {"max", 1e-2}},
                             Json{{"name", "batch_size"}, {"type", "categorical"}, {"values", {64, 128}}}})}}},
             {"config", {{"epochs", 20}, {"model", "resnet50"}}},
             {"max_runs", 16},
             {"early_stopping", {{"method", "median"}, {"min_steps", 200}, {"warmup", 2}}},
             {"best_run_id", best.id},
             {"best_value", best.finalValue},
             {"run_count", 12},
             {"grid_index", 0},
             {"started_at", stamp(t0 + 2 * day)},
             {"created_at", stamp(t0 + 2 * day - 60)},
             {"runs", runs}};
  if (auto s = makeDirs(o.out + "/vision-resnet/.sweeps/lr-search"); !s) return s;
  if (auto s = writeJsonFile(o.out + "/vision-resnet/.sweeps/lr-search/sweep.json", sweep); !s) return s;
  // Lists two runs of the learning-rate search again, so those run ids appear in both sweeps.
  Json grid{{"id", "batch-grid"},
            {"name", "Batch-size grid"},
            {"status", "completed"},
            {"method", "grid"},
            {"metric_name", "val/loss"},
            {"metric_goal", "minimize"},
            {"search_space",
             {{"parameters", Json::array({Json{{"name", "batch_size"}, {"type", "categorical"},
                                                {"values", {32, 64, 128, 256}}}})}}},
            {"max_runs", nullptr},
            {"run_count", 2},
            {"grid_index", 2},
            {"created_at", stamp(t0 + day)},
            {"runs", Json::array({Json{{"run_id", sweepRuns[0].id}}, Json{{"run_id", sweepRuns[2].id}}})}};
  if (auto s = makeDirs(o.out + "/vision-resnet/.sweeps/batch-grid"); !s) return s;
  if (auto s = writeJsonFile(o.out + "/vision-resnet/.sweeps/batch-grid/sweep.json", grid); !s) return s;

  // Project 2: a language model with a continuation.
  {
    RunPlan p = plan("gpt-small", "gpt-small-pretrain", "completed", {"pretrain"});
    p.config = Json{{"n_layer", 12}, {"n_head", 12}, {"d_model", 768}, {"lr", 3e-4}, {"batch_size", 32},
                    {"dropout", 0.1}, {"dataset", "openwebtext"}, {"max_steps", 3000}};
    p.startedAt = t0 + 3 * day;
    p.secondsPerStep = 4;
    p.steps = 3000;
    p.metrics = {{"train/loss", 5}, {"val/loss", 100}, {"perplexity", 100}, {"lr", 5}, {"grad_norm", 5},
                 {"throughput/tokens_per_sec", 25}};
    p.offset = -5 * 3600;
    auto w = writeRun(o.out, p, rng, false);
    if (!w) return fail(w.error());
    // Built only after writeRun, since the entries need the run's id. Timestamps follow from the
    // step: 1200 steps of 4 s put the first one 4800 s after the start, in the run's own UTC
    // offset.
    Json cont = Json::array(
        {Json{{"id", uuidFrom(rng)},
              {"run_id", w->id},
              {"step", 1200},
              {"timestamp", stamp(p.startedAt + 1200 * p.secondsPerStep, p.offset)},
              {"config_before", {{"lr", 3e-4}, {"batch_size", 32}}},
              {"config_after", {{"lr", 1e-4}, {"batch_size", 64}}},
              {"note", "Lowered the learning rate after the loss plateaued; resumed from checkpoint 1200"},
              {"git_info", gitInfo(rng, "exp/pretrain", false)},
              {"system_info", systemInfo(8)}},
         Json{{"id", uuidFrom(rng)},
              {"run_id", w->id},
              {"step", 2400},
              {"timestamp", stamp(p.startedAt + 2400 * p.secondsPerStep, p.offset)},
              {"config_before", {{"dropout", 0.1}}},
              {"config_after", {{"dropout", 0.0}}},
              {"note", nullptr}}});
    if (auto s = writeJsonFile(w->folder + "/continuations.json", cont); !s) return s;
  }
  struct LmSpec {
    const char* name;
    const char* status;
    int64_t steps;
  };
  LmSpec lm[] = {{"gpt-small-finetune-qa", "canceled", 420}, {"gpt-small-no-dropout", "aborted", 900}};
  for (int i = 0; i < 2; i++) {
    RunPlan p = plan("gpt-small", lm[i].name, lm[i].status, {"ablation"});
    p.config = Json{{"lr", 1e-4}, {"dropout", i == 0 ? 0.1 : 0.0}, {"batch_size", 16}};
    p.startedAt = t0 + 4 * day + double(i) * 7200;
    p.secondsPerStep = 4;
    p.steps = lm[i].steps;
    p.metrics = {{"train/loss", 5}, {"val/loss", 50}, {"lr", 5}};
    p.offset = -5 * 3600;
    auto w = writeRun(o.out, p, rng, false);
    if (!w) return fail(w.error());
  }

  // Project 3: reinforcement learning, no GPU, no configuration file for one run.
  const char* rl[] = {"ppo-cartpole", "dqn-cartpole"};
  for (int i = 0; i < 2; i++) {
    RunPlan p = plan("rl-cartpole", rl[i], "completed", {i == 0 ? "ppo" : "dqn"});
    if (i == 0) p.config = Json{{"gamma", 0.99}, {"clip_range", 0.2}, {"n_envs", 8}};
    p.startedAt = t0 + 5 * day + double(i) * 1800;
    p.secondsPerStep = 2;
    p.steps = 500;
    p.metrics = {{"episode/reward", 1}, {"policy/entropy", 5}, {"value/loss", 5}, {"lr", 5}};
    auto w = writeRun(o.out, p, rng, false);
    if (!w) return fail(w.error());
  }
  return {};
}

// Writes 200 runs whose settings cycle with the overall index k. For k = 13 the status is entry 6,
// canceled, the learning rate 1e-4 * 4 and the batch size 32 << 1 = 64. Each run lasts 2500 s and
// starts an hour after the one before, so they do not overlap.
Status writeBenchRuns(const DemoOptions& o, int64_t now) {
  // The bench writers offset the seed by 1, 2 and 3, which gives each its own ids and curves when
  // one seed serves several of them.
  std::mt19937_64 rng(o.seed + 1);
  const std::vector<MetricPlan> metrics = {
      {"train/loss", 1}, {"train/accuracy", 1}, {"val/loss", 1}, {"val/accuracy", 1}, {"lr", 1},
      {"grad_norm", 1}, {"gpu/util", 1}, {"gpu/memory_gb", 1}, {"throughput/samples_per_sec", 1}, {"epoch", 1}};
  const char* statuses[] = {"completed", "completed", "completed", "failed", "running", "aborted", "canceled"};
  for (int p = 0; p < 4; p++) {
    for (int r = 0; r < 50; r++) {
      int k = p * 50 + r;
      RunPlan run = plan(fmt::format("bench-{}", p), fmt::format("run-{:03d}", k), statuses[k % 7], {"bench"});
      run.config = Json{{"lr", 1e-4 * (1 + k % 10)}, {"batch_size", 32 << (k % 4)}, {"seed", k}};
      run.startedAt = double(now) - 30 * 86400 + double(k) * 3600;
      run.secondsPerStep = 0.5;
      run.steps = 5000;
      run.metrics = metrics;
      auto w = writeRun(o.out, run, rng, true);
      if (!w) return fail(w.error());
    }
  }
  return {};
}

// Many small runs in one project, as a large sweep leaves them: 10,000 runs with a nested
// optimizer configuration and three short metrics each.
Status writeBenchMany(const DemoOptions& o, int64_t now) {
  std::mt19937_64 rng(o.seed + 3);
  const char* statuses[] = {"completed", "completed", "completed", "failed", "running"};
  const char* optimizers[] = {"adam", "sgd", "adamw"};
  // Status repeats every 5 runs and optimizer every 3, so all 15 pairs occur. The seed also
  // follows k % 3 and is therefore tied to the optimizer: adam goes with seed 0.
  for (int k = 0; k < 10000; k++) {
    RunPlan run = plan("bench-many", fmt::format("trial-{:05d}", k), statuses[k % 5],
                       {"sweep", fmt::format("seed-{}", k % 3)});
    run.config = Json{{"optimizer", {{"name", optimizers[k % 3]}, {"lr", 1e-4 * (1 + k % 50)}}},
                      {"batch_size", 32 << (k % 4)}, {"seed", k % 3}};
    run.startedAt = double(now) - 30 * 86400 + double(k) * 60;
    run.secondsPerStep = 1;
    run.steps = 20;
    run.metrics = {{"train/loss", 1}, {"val/loss", 5}, {"val/accuracy", 5}};
    run.withInfo = false;
    auto w = writeRun(o.out, run, rng, true);
    if (!w) return fail(w.error());
  }
  return {};
}

// One run with a million train/loss samples, all in a single transaction, beside only a thousand
// lr samples. At 0.25 s per step it spans 250,000 s, just under three days, and so ends well
// before now.
Status writeBenchBig(const DemoOptions& o, int64_t now) {
  std::mt19937_64 rng(o.seed + 2);
  RunPlan run = plan("bench-big", "long-run", "completed", {"bench", "big"});
  run.config = Json{{"lr", 3e-4}};
  run.startedAt = double(now) - 20 * 86400;
  run.secondsPerStep = 0.25;
  run.steps = 1000000;
  run.metrics = {{"train/loss", 1}, {"lr", 1000}};
  auto w = writeRun(o.out, run, rng, true);
  if (!w) return fail(w.error());
  return {};
}

std::atomic<bool> gStop{false};
// Only sets the atomic flag; the loop in runLive polls it and does the stopping, so no database
// work happens inside the handler.
void onSignal(int) { gStop = true; }

}  // namespace

// Creates the output folder before looking at the size, so an unknown size still leaves that
// folder behind. The size "bench" stops at the first part that fails and does not include
// bench-many.
Status writeDemoLogDir(const DemoOptions& o) {
  int64_t now = o.now > 0 ? o.now : int64_t(std::time(nullptr));
  if (auto s = makeDirs(o.out); !s) return s;
  if (o.size == "small") return writeSmall(o, now);
  if (o.size == "bench-runs") return writeBenchRuns(o, now);
  if (o.size == "bench-big") return writeBenchBig(o, now);
  if (o.size == "bench-many") return writeBenchMany(o, now);
  if (o.size == "bench") {
    if (auto s = writeBenchRuns(o, now); !s) return s;
    return writeBenchBig(o, now);
  }
  return fail("unknown size '" + o.size + "' (want small, bench, bench-runs, bench-big or bench-many)");
}

Status runLive(const std::string& runDir, int64_t intervalMs, int64_t ticks) {
  auto db = MetricsWriter::open(runDir + "/run.db");
  if (!db) return fail(db.error());
  auto names = db->names();
  if (!names) return fail(names.error());
  if (names->empty()) *names = {"train/loss", "lr"};
  auto last = db->maxStep();
  if (!last) return fail(last.error());
  // An empty table reports -1, so numbering starts at 0; a run that ends at step 359 goes on at
  // 360.
  int64_t step = *last + 1;
  std::vector<Curve> curves;
  // Keeps curves in the same order as names, since the loop pairs them by index. The horizon lies
  // 2000 steps ahead, after which a learning rate stays at its final value.
  for (const auto& n : *names) curves.push_back(curveForMetric(n, step + 2000, std::hash<std::string>{}(n)));
  std::mt19937_64 noise{uint64_t(step)};
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  for (int64_t tick = 0; !gStop && (ticks <= 0 || tick < ticks); tick++) {
    double now = double(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count()) /
                 1e6;
    // All metrics of a tick share one time and one transaction, so a reader sees either the whole
    // step or none of it. If an add fails, the early return destroys db, and closing the
    // connection rolls the step back.
    if (auto s = db->begin(); !s) return s;
    for (size_t i = 0; i < names->size(); i++)
      if (auto s = db->add((*names)[i], step, curveValue(curves[i], step, noise), now); !s) return s;
    if (auto s = db->commit(); !s) return s;
    std::printf("step %lld\n", static_cast<long long>(step));
    // Stdout is buffered when piped, so without the flush a program watching the output would see
    // steps late and in batches.
    std::fflush(stdout);
    step++;
    // Leaves before the wait, so the last tick does not cost one more interval.
    if (ticks > 0 && tick + 1 >= ticks) break;
    // Sleeps in slices of at most 50 ms so that a signal is noticed quickly even with a long
    // interval; 120 ms becomes 50, 50 and 20.
    for (int64_t waited = 0; waited < intervalMs && !gStop; waited += 50)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(50, intervalMs - waited)));
  }
  return {};
}

}  // namespace ovk::demo
