// FindRuns against the plain computation on real log directories: random runs, random
// filters and sort keys, and the files changing between rounds (appended samples, rewritten
// meta.json and config.json, runs removed and added).
#include <algorithm>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "logdir_fixture.h"
#include "store/storage.h"

namespace ovk::store {
namespace {

using namespace testing;

// Builds a random log directory, keeps changing it, and checks that FindRuns agrees with a simple
// computation over the same files. RandomLogDir writes the runs and also supplies random filters
// and sort keys. For each query, foundAnswer asks FindRuns while plainAnswer filters, sorts and
// pages the lists itself; both turn runs into text lines with describe, so the answers compare as
// string vectors. The files must stay still while the two answers are taken, so changes happen
// between rounds. Two smaller tests cover the recheck time and appended rows.
class RandomLogDir {
 public:
  explicit RandomLogDir(const std::string& root) : root_(root) {}

  void addRun() {
    // The counter never goes back, so directory names and IDs stay unique even after removals.
    // Multiples of 3 go to p2 and the rest to p1: k = 4 gives p1, run-004 and an ID ending in 4.
    int k = next_++;
    std::string project = k % 3 ? "p1" : "p2";
    std::string id = fmt::format("{:08x}-0000-4000-8000-{:012x}", rng_(), k);
    static const char* names[] = {"resnet", "vit", "mlp", "ResNet-big", "cnn"};
    static const char* statuses[] = {"completed", "failed", "running"};
    // Half the runs get base, a quarter get deep and Base, and a quarter get no tags. The two
    // spellings make both answers agree on how letter case is treated.
    std::string tags = rng_() % 2 ? R"(["base"])" : rng_() % 2 ? R"(["deep","Base"])" : "[]";
    std::string dir = makeRun(root_, project, fmt::format("run-{:03d}", k), id,
                              fmt::format(R"("name":"{}-{}","status":"{}","tags":{},"started_at":"2026-11-{:02d}T10:00:00Z")",
                                          names[rng_() % 5], k, statuses[rng_() % 3], tags, 1 + rng_() % 28));
    if (rng_() % 5) writeConfig(dir);
    // About one run in six gets no run.db, so queries also meet runs without any metric.
    if (rng_() % 6) {
      makeMetricsDb(dir + "/run.db");
      appendRows(dir, 1 + int(rng_() % 20));
    }
    dirs_.push_back(dir);
  }

  void writeConfig(const std::string& dir) {
    static const char* opts[] = {"adam", "sgd"};
    // The batch is the number 32, 64 or 128, or else the string "64", so filters and sorting on
    // config.batch meet mixed types.
    std::string batch = rng_() % 2 ? std::to_string(32 << (rng_() % 3)) : "\"64\"";
    writeFile(dir + "/config.json", fmt::format(R"({{"lr":{},"opt":{{"name":"{}"}},"batch":{}}})",
                                                lrs[rng_() % 4], opts[rng_() % 2], batch));
  }

  // Needs a run.db that already has the metrics table. Steps are drawn from 0 to 49 and may repeat
  // or go backwards, and times start again at 1.7e9 on each call, so later rows need not be newer.
  // Values are thousandths below 1, such as 417 giving 0.417.
  void appendRows(const std::string& dir, int n) {
    static const char* metrics[] = {"loss", "acc", "val/loss"};
    std::string sql;
    for (int i = 0; i < n; i++)
      sql += fmt::format("INSERT INTO metrics(name, step, value, time) VALUES ('{}', {}, {}, {});",
                         metrics[rng_() % 3], rng_() % 50, double(rng_() % 1000) / 1000, 1.7e9 + i);
    sqlExec(dir + "/run.db", sql);
  }

  // One random change to the files.
  void change() {
    // Removed directories stay in dirs_ and can be drawn again, which is one reason the append
    // case first checks for run.db.
    const std::string& dir = dirs_[rng_() % dirs_.size()];
    switch (rng_() % 5) {
      case 0:
        if (exists(dir + "/run.db")) appendRows(dir, 1 + int(rng_() % 5));
        break;
      case 1: writeConfig(dir); break;
      case 2: {
        std::string meta = readFile(dir + "/meta.json");
        // The status always ends as failed. From completed the text shrinks by 3 bytes and from
        // running by 1, while a run that had already failed is rewritten with the same bytes.
        for (const char* s : {"completed", "failed", "running"})
          if (auto at = meta.find(s); at != std::string::npos) meta.replace(at, strlen(s), "failed");
        writeFile(dir + "/meta.json", meta);
        break;
      }
      case 3: removeAll(dir); break;
      default: addRun(); break;
    }
  }

  // Joins one to three terms with "and" or "or" and no parentheses, so precedence is left to the
  // parser. About a quarter of the calls return an empty string, which the test parses like any
  // other filter.
  std::string randomFilter() {
    static const char* terms[] = {"min(loss) < {x}", "config.lr >= {lr}", "status = failed", "tag = base",
                                  "not val/loss > {x}", "count(acc) > 2", "config.opt.name = sgd",
                                  "config.batch = 64", "resnet", "max(val/loss) <= {x}", "acc != {x}", "base"};
    std::string expr;
    int n = 1 + int(rng_() % 3);
    for (int i = 0; i < n; i++) {
      if (i) expr += rng_() % 2 ? " and " : " or ";
      std::string t = terms[rng_() % std::size(terms)];
      // The threshold comes from the same range as the metric values, 0 to 0.999, so comparisons
      // can go either way.
      if (auto at = t.find("{x}"); at != std::string::npos) t.replace(at, 3, fmt::format("{}", double(rng_() % 1000) / 1000));
      if (auto at = t.find("{lr}"); at != std::string::npos) t.replace(at, 4, lrs[rng_() % 4]);
      expr += t;
    }
    return rng_() % 4 ? expr : "";
  }

  // The keys mix run fields, metrics, aggregates and config values, which not all runs have, so
  // sorting also has to place runs that lack the key.
  std::string randomKey() {
    static const char* keys[] = {"name", "-min(loss)", "acc", "-config.lr", "started", "count(val/loss)",
                                 "-config.batch", "status"};
    return keys[rng_() % std::size(keys)];
  }

  // Public because the test draws its limits, offsets and projects from it too. With a fixed seed,
  // an added or removed draw shifts all later choices.
  std::mt19937 rng_{11};

 private:
  // Shared by writeConfig and randomFilter, so the filter on config.lr often meets exactly equal
  // values.
  static constexpr const char* lrs[] = {"0.001", "0.01", "1e-4", "0.1"};
  std::string root_;
  std::vector<std::string> dirs_;
  int next_ = 0;
};

// Gives a run as one comparable line. Name, tags and start time are left out, so differences there
// show up only through filtering, sorting or columns.
std::string describe(const Run& r) {
  std::string line = r.ID.str() + " " + r.Status + " " + Json(r.Config).dump();
  for (const auto& [k, v] : r.LatestMetrics) line += fmt::format(" {}={}", k, v);
  if (r.LastMetricTime) line += " last " + r.LastMetricTime->rfc3339();
  return line;
}

// The plain computation: every run as ListRuns and GetMetricFacts give it, filtered,
// sorted and paged here.
std::vector<std::string> plainAnswer(Storage& st, const std::vector<std::string>& projects, const RunQuery& q) {
  std::vector<Run> runs;
  for (const auto& p : projects) {
    auto list = st.ListRuns(Deadline(), p, RunListOptions{});
    EXPECT_TRUE(list);
    for (auto& r : list->value_or(std::vector<Run>{})) runs.push_back(std::move(r));
  }
  // Newest first is the base order. The sort is stable, so runs with equal start times keep the
  // order in which their projects were listed.
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return b.StartedAt < a.StartedAt; });
  // Runs parallel to the sorted runs: facts[i] belongs to runs[i], so runs must not be reordered
  // from here on. A failed lookup counts as no metrics.
  std::vector<std::map<std::string, MetricFacts>> facts;
  for (const auto& r : runs) facts.push_back(st.GetMetricFacts(Deadline(), r.ID.str()).value_or(std::map<std::string, MetricFacts>{}));
  // One moment serves the whole answer, so filter, sort and columns cannot disagree about the
  // current time.
  Time now = Time::now();
  std::vector<size_t> keep;
  for (size_t i = 0; i < runs.size(); i++)
    if (!q.Filter || q.Filter->matches(RunFacts{&runs[i], &facts[i], now})) keep.push_back(i);
  // Sorts indexes, not runs, to keep both vectors aligned. The first key that differs decides, and
  // full ties stay newest first.
  std::stable_sort(keep.begin(), keep.end(), [&](size_t a, size_t b) {
    for (const auto& k : q.Sort)
      if (int c = k.compare(RunFacts{&runs[a], &facts[a], now}, RunFacts{&runs[b], &facts[b], now})) return c < 0;
    return false;
  });
  std::vector<std::string> out;
  // The offset counts matching runs. With 7 matches, offset 3 and limit 5, entries 3 to 6 come
  // out, which is 4 lines. A limit of 0 or less means no limit.
  for (size_t i = size_t(q.Offset); i < keep.size() && (q.Limit <= 0 || out.size() < size_t(q.Limit)); i++) {
    const Run& r = runs[keep[i]];
    std::string line = describe(r);
    for (const auto& c : q.Columns) line += " " + c.value(RunFacts{&r, &facts[keep[i]], now}).dump();
    out.push_back(line);
  }
  // The total counts matches before paging, so it is checked even when the page is empty.
  out.push_back("total " + std::to_string(keep.size()));
  return out;
}

std::vector<std::string> foundAnswer(Storage& st, const std::string& project, const RunQuery& q) {
  auto page = st.FindRuns(Deadline(), project, q);
  EXPECT_TRUE(page) << (page ? "" : page.error().message());
  std::vector<std::string> out;
  for (const auto& f : page->runs) {
    const Run& r = f.run;
    std::string line = describe(r);
    for (const auto& c : f.columns) line += " " + c.dump();
    out.push_back(line);
  }
  out.push_back("total " + std::to_string(page->total));
  return out;
}

TEST(FindRuns, AnswersAsThePlainComputationWhileTheFilesChange) {
  TempDir dir;
  RandomLogDir logdir(dir.path());
  for (int i = 0; i < 40; i++) logdir.addRun();
  StorageOptions opts;
  // With no recheck delay, a change made between rounds has to show in the next query. The same
  // Storage serves all 25 rounds, so anything it kept from earlier ones must give way.
  opts.RunRecheck = std::chrono::milliseconds(0);
  auto st = Storage::New(dir.path(), opts);
  ASSERT_TRUE(st);
  for (int round = 0; round < 25; round++) {
    for (int q = 0; q < 8; q++) {
      RunQuery query;
      std::string expr = logdir.randomFilter(), key = logdir.randomKey();
      query.Filter = RunFilter::Parse(expr).value();
      query.Sort.push_back(RunField::Parse(key, true).value());
      query.Columns.push_back(RunField::Parse("max(loss)").value());
      query.Columns.push_back(RunField::Parse("config.opt").value());
      query.Columns.push_back(RunField::Parse("count(acc)").value());
      query.Columns.push_back(RunField::Parse("min(val/loss)").value());
      query.Limit = logdir.rng_() % 3 ? 0 : 5;
      query.Offset = logdir.rng_() % 3 ? 0 : 3;
      std::string project = logdir.rng_() % 2 ? "p1" : "";
      // An empty project name asks FindRuns about all projects, which for the plain computation
      // means listing p1 and p2.
      auto projects = project.empty() ? std::vector<std::string>{"p1", "p2"} : std::vector<std::string>{project};
      ASSERT_EQ(foundAnswer(**st, project, query), plainAnswer(**st, projects, query))
          << "round " << round << " filter '" << expr << "' sort " << key;
    }
    for (int c = 0; c < 3; c++) logdir.change();
  }
}

TEST(FindRuns, UsesWhatItReadWithinTheRecheckTime) {
  TempDir dir;
  std::string run = makeRun(dir.path(), "p", "a", "11111111-0000-4000-8000-000000000001", R"("name":"a","status":"running")");
  StorageOptions opts;
  // The hour far outlasts the test, so FindRuns may keep answering from its first look.
  opts.RunRecheck = std::chrono::hours(1);
  auto st = Storage::New(dir.path(), opts);
  ASSERT_TRUE(st);
  RunQuery q;
  q.Filter = RunFilter::Parse("status = running").value();
  EXPECT_EQ((*st)->FindRuns(Deadline(), "p", q)->total, 1u);
  writeFile(run + "/meta.json", R"({"id":"11111111-0000-4000-8000-000000000001","name":"a","status":"failed"})");
  EXPECT_EQ((*st)->FindRuns(Deadline(), "p", q)->total, 1u);
  // ListRuns already reports the new status, which shows that the unchanged count above comes from
  // what FindRuns had kept.
  EXPECT_EQ((*st)->ListRuns(Deadline(), "p", {})->value()[0].Status, "failed");
  // A project that does not exist, or a name that steps up out of the directory, gives an empty
  // page and not an error.
  EXPECT_EQ((*st)->FindRuns(Deadline(), "missing", q)->total, 0u);
  EXPECT_EQ((*st)->FindRuns(Deadline(), "../p", q)->total, 0u);
}

// Samples appended after a look are counted at the next look.
TEST(FindRuns, SeesAppendedRows) {
  TempDir dir;
  std::string run = makeRun(dir.path(), "p", "a", "11111111-0000-4000-8000-000000000001", R"("name":"a","status":"running")");
  makeMetricsDb(run + "/run.db", "INSERT INTO metrics(name, step, value, time) VALUES ('loss', 1, 0.5, 1.7e9);");
  StorageOptions opts;
  opts.RunRecheck = std::chrono::milliseconds(0);
  auto st = Storage::New(dir.path(), opts);
  RunQuery q;
  q.Columns.push_back(RunField::Parse("count(loss)").value());
  EXPECT_EQ((*st)->FindRuns(Deadline(), "p", q)->runs[0].columns[0], 1);
  // The new row repeats the value and time of the first and differs only in step, yet it must be
  // counted.
  sqlExec(run + "/run.db", "INSERT INTO metrics(name, step, value, time) VALUES ('loss', 2, 0.5, 1.7e9);");
  EXPECT_EQ((*st)->FindRuns(Deadline(), "p", q)->runs[0].columns[0], 2);
  // A file whose time lies well in the past is trusted by its identity, size and time; a
  // write that kept the size is still seen, by its time.
  int64_t old = Time::now().unixSeconds() - 3600;
  setModTime(run + "/run.db", old);
  // This look also makes the store meet the file with its old time, so the next step compares
  // against that and not against a fresh one.
  EXPECT_EQ((*st)->FindRuns(Deadline(), "p", q)->runs[0].columns[0], 2);
  sqlExec(run + "/run.db", "INSERT INTO metrics(name, step, value, time) VALUES ('loss', 3, 0.5, 1.7e9);");
  // Writing set the file time to the present. Moving it back to one second after the old time
  // leaves a small difference, still well in the past, to reveal the write.
  setModTime(run + "/run.db", old + 1);
  EXPECT_EQ((*st)->FindRuns(Deadline(), "p", q)->runs[0].columns[0], 3);
}

}  // namespace
}  // namespace ovk::store
