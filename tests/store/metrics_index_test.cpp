// The metrics index against a plain computation over every row, while a real writer appends,
// updates, deletes, replaces the file and switches between rollback-journal and WAL mode.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "logdir_fixture.h"
#include "store/metrics_index.h"
#include "store/storage.h"
#include "support/system.h"

namespace ovk::store {
namespace {

namespace fs = std::filesystem;
using testing::makeRun;
using testing::TempDir;

constexpr const char* kId = "5a1e0c2d-0000-4000-8000-000000000001";

// One row of the metrics table as the writer reads it back. The plain functions below expect these
// in rowid order, because that order settles ties between equal steps.
struct Row {
  int64_t rowid;
  std::string name;
  int64_t step;
  double value;
  double time;
};

// A writer connection kept open, as a training process keeps it.
class Writer {
 public:
  // The work sits in open() because ASSERT macros return from the function and cannot be used in a
  // constructor.
  explicit Writer(const std::string& path) : path_(path) { open(); }
  ~Writer() { sqlite3_close(db_); }
  void open() {
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
    // IF NOT EXISTS lets open() run again on a file that already has rows, as happens after the
    // file is replaced in the random test.
    exec("CREATE TABLE IF NOT EXISTS metrics (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, step INTEGER, "
         "value REAL, time REAL)");
  }
  void close() {
    sqlite3_close(db_);
    // With the pointer cleared, the destructor's sqlite3_close gets null, which does nothing,
    // instead of a handle already closed.
    db_ = nullptr;
  }
  void reopen() {
    close();
    open();
  }
  void exec(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << msg;
  }
  // Outside a transaction each insert would be a commit of its own, so callers adding many rows
  // wrap the calls in BEGIN and COMMIT.
  void insert(const std::string& name, int64_t step, double value, double time) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO metrics (name, step, value, time) VALUES (?, ?, ?, ?)", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, step);
    sqlite3_bind_double(st, 3, value);
    sqlite3_bind_double(st, 4, time);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  }
  // Reads the whole table through the writer's own connection, so the expected results do not
  // depend on the store. Names must not be NULL: sqlite3_column_text would then return a null
  // pointer, from which no std::string can be built.
  std::vector<Row> rows() {
    std::vector<Row> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT rowid, name, step, value, time FROM metrics ORDER BY rowid", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      out.push_back({sqlite3_column_int64(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                     sqlite3_column_int64(st, 2), sqlite3_column_double(st, 3), sqlite3_column_double(st, 4)});
    sqlite3_finalize(st);
    return out;
  }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

// ---- the plain computation ---------------------------------------------------------------

std::string plainNames(const std::vector<Row>& rows) {
  // The map removes duplicates and sorts names by their bytes, which is the order the store's list
  // is compared in.
  std::map<std::string, int> names;
  for (const auto& r : rows) names[r.name];
  // Stays unset when there are no rows, so that the result is JSON null and not an empty array.
  NullableList<std::string> out;
  for (const auto& [n, _] : names) {
    if (!out) out.emplace();
    out->push_back(n);
  }
  JsonWriter w;
  if (!out) w.null();
  else {
    w.beginArray();
    for (const auto& n : *out) w.value(n);
    w.endArray();
  }
  return w.take();
}

// Groups the rows by name, keeping rowid order within each group, and folds each group in one
// pass. The groups hold pointers into rows, so rows must outlive them. With no rows only RunID is
// filled in and Metrics stays unset.
MetricsSummary plainSummary(const std::vector<Row>& rows) {
  std::map<std::string, std::vector<const Row*>> byName;
  for (const auto& r : rows) byName[r.name].push_back(&r);
  MetricsSummary sum;
  sum.RunID = kId;
  if (byName.empty()) return sum;
  std::vector<MetricSummary> list;
  for (const auto& [name, rs] : byName) {
    MetricSummary m;
    m.Name = name;
    m.Count = int64_t(rs.size());
    double total = 0, tmin = rs[0]->time, tmax = rs[0]->time;
    const Row *first = rs[0], *last = rs[0];
    m.MinValue = m.MaxValue = rs[0]->value;
    for (const Row* r : rs) {
      // Added up in rowid order. Floating-point sums depend on the order of addition, and check()
      // compares the resulting average exactly.
      total += r->value;
      m.MinValue = std::min(m.MinValue, r->value);
      m.MaxValue = std::max(m.MaxValue, r->value);
      // Both step comparisons are strict, so among equal steps the lowest rowid wins for first and
      // for last. Steps 9, 9, 2 with values 1, 2, 3 give a first value of 3 and a last value of 1.
      if (r->step < first->step) first = r;
      if (r->step > last->step) last = r;
      tmin = std::min(tmin, r->time);
      tmax = std::max(tmax, r->time);
    }
    m.AvgValue = total / double(rs.size());
    m.FirstValue = first->value;
    m.LastValue = last->value;
    m.FirstStep = first->step;
    m.LastStep = last->step;
    // The times are the smallest and largest of the group, not those of the first and last step,
    // and they lose their fraction: 1700000000.37 becomes 1700000000.
    m.FirstTime = Time::fromUnixLocal(int64_t(std::trunc(tmin)));
    m.LastTime = Time::fromUnixLocal(int64_t(std::trunc(tmax)));
    sum.TotalPoints += m.Count;
    list.push_back(m);
  }
  sum.MetricCount = int64_t(list.size());
  sum.Metrics = std::move(list);
  return sum;
}

// Buckets by the rule's own formula: sample s is in bucket floor((s - lo) * b / (hi - lo + 1)).
std::vector<std::pair<int64_t, double>> plainMinMax(const std::vector<Row>& rows, const std::string& name,
                                                    std::optional<int64_t> minStep, std::optional<int64_t> maxStep,
                                                    int64_t maxPoints) {
  // Both step bounds are inclusive, and a missing bound leaves that side open.
  std::vector<const Row*> s;
  for (const auto& r : rows)
    if (r.name == name && (!minStep || r.step >= *minStep) && (!maxStep || r.step <= *maxStep)) s.push_back(&r);
  // A stable sort keeps samples of the same step in rowid order, so positions in s are well
  // defined even when steps repeat.
  std::stable_sort(s.begin(), s.end(), [](const Row* a, const Row* b) { return a->step < b->step; });
  std::vector<size_t> keep;
  size_t n = s.size();
  if (n == 0) return {};
  // Zero or a negative maxPoints means no thinning, as does a series that already fits.
  if (maxPoints <= 0 || n <= size_t(maxPoints)) {
    for (size_t i = 0; i < n; i++) keep.push_back(i);
  } else if (maxPoints == 1) {
    keep.push_back(n - 1);
  } else {
    // Two points are set aside for the ends and each bucket may add two more. So 60 points give 29
    // buckets and at most 2 + 58 samples, 5 points give one bucket, and 2 or 3 points give none,
    // leaving just the ends.
    int64_t b = (maxPoints - 2) / 2;
    keep.push_back(0);
    keep.push_back(n - 1);
    if (b > 0) {
      // The 128-bit type keeps the step range and the product with b from overflowing. The added 1
      // holds the last step inside the last bucket: for steps 0 to 9 and b = 2 the width is 10, so
      // step 4 goes to bucket 0 (8 / 10) and step 9 to bucket 1 (18 / 10).
      __int128 lo = s[0]->step, width = __int128(s[n - 1]->step) - lo + 1;
      std::map<int64_t, std::pair<size_t, size_t>> ext;  // bucket -> (min, max)
      for (size_t i = 0; i < n; i++) {
        int64_t k = int64_t((__int128(s[i]->step) - lo) * b / width);
        // The first sample of a bucket starts as both its minimum and its maximum. The strict
        // comparisons below then keep the earliest position among equal values.
        auto [it, fresh] = ext.try_emplace(k, i, i);
        if (fresh) continue;
        if (s[i]->value < s[it->second.first]->value) it->second.first = i;
        if (s[i]->value > s[it->second.second]->value) it->second.second = i;
      }
      for (const auto& [k, e] : ext) {
        keep.push_back(e.first);
        keep.push_back(e.second);
      }
    }
    // Back to step order, with each position once. One sample can be an end, a minimum and a
    // maximum together, so fewer than maxPoints may remain.
    std::sort(keep.begin(), keep.end());
    keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
  }
  std::vector<std::pair<int64_t, double>> out;
  for (size_t i : keep) out.emplace_back(s[i]->step, s[i]->value);
  return out;
}

// The first `limit` samples in step order after `offset`, thinned: output j is row floor(j * n / m).
std::vector<std::pair<int64_t, double>> plainStride(const std::vector<Row>& rows, const std::string& name,
                                                    std::optional<int64_t> minStep, int64_t limit, int64_t offset,
                                                    int64_t maxPoints) {
  std::vector<const Row*> s;
  for (const auto& r : rows)
    if (r.name == name && (!minStep || r.step >= *minStep)) s.push_back(&r);
  std::stable_sort(s.begin(), s.end(), [](const Row* a, const Row* b) { return a->step < b->step; });
  // An offset past the end is cut to the size and leaves nothing. The offset is applied before the
  // limit, and both before thinning, so n below counts only the samples they leave.
  s.erase(s.begin(), s.begin() + std::min<ptrdiff_t>(offset, ptrdiff_t(s.size())));
  // A limit of 0 means no limit.
  if (limit > 0 && size_t(limit) < s.size()) s.resize(size_t(limit));
  std::vector<std::pair<int64_t, double>> out;
  size_t n = s.size();
  if (maxPoints > 0 && size_t(maxPoints) < n) {
    for (int64_t j = 0; j < maxPoints; j++) {
      // For n = 10 and maxPoints = 4 the stride is 2.5, which picks positions 0, 2, 5 and 7. The
      // product is formed in doubles, so the min guards against rounding up to n.
      size_t i = std::min(size_t(double(j) * (double(n) / double(maxPoints))), n - 1);
      out.emplace_back(s[i]->step, s[i]->value);
    }
  } else {
    for (const Row* r : s) out.emplace_back(r->step, r->value);
  }
  return out;
}

// ---- the test ----------------------------------------------------------------------------

class IndexEquivalence : public ::testing::Test {
 protected:
  void SetUp() override {
    // The summary's times are made in the local zone, so the zone is fixed before any of them are
    // computed.
    ovk::testing::setTimeZone("UTC");
    dir_ = makeRun(tmp_.path(), "p", "r", kId);
  }
  std::string db() const { return dir_ + "/run.db"; }

  // Compares names, summary, latest values and two kinds of series from the store with the plain
  // results for rows, which must be the table's present content. The query options come from the
  // caller's rng, so the number of draws here also shapes the writes that follow. A failed ASSERT
  // leaves only this function.
  void check(Storage& s, const std::vector<Row>& rows, std::mt19937_64& rng, const std::string& what) {
    SCOPED_TRACE(what);
    Deadline ctx;
    // A store that reads in slices says how far it is until it has read every row.
    for (int tries = 0;; tries++) {
      auto names = s.GetMetricNames(ctx, kId);
      // An error other than Pending also ends the loop; the call after the loop then reports it.
      // Once the names are served, the queries below are expected to succeed without another wait.
      if (names || !names.error().is(ErrorKind::Pending)) break;
      ASSERT_GT(names.error().progress().total, 0);
      ASSERT_LT(tries, 100000);
    }
    auto names = s.GetMetricNames(ctx, kId);
    ASSERT_TRUE(names.has_value()) << names.error().message();
    JsonWriter w;
    if (!*names) w.null();
    else {
      w.beginArray();
      for (const auto& n : **names) w.value(n);
      w.endArray();
    }
    EXPECT_EQ(w.take(), plainNames(rows));
    auto sum = s.GetMetricsSummary(ctx, kId);
    ASSERT_TRUE(sum.has_value()) << sum.error().message();
    auto want = plainSummary(rows);
    // Comparing the JSON text covers all written fields at once. It also copes with a metric
    // holding both infinities, whose average is NaN and would not equal itself as a double.
    EXPECT_EQ(toJson(*sum), toJson(want));
    auto latest = s.GetLatestMetrics(ctx, kId);
    ASSERT_TRUE(latest.has_value());
    std::map<std::string, double> wantLatest;
    if (want.Metrics)
      for (const auto& m : *want.Metrics) wantLatest[m.Name] = m.LastValue;
    EXPECT_EQ(*latest, wantLatest);
    for (const char* name : {"loss", "acc", "lr/x y"}) {
      MetricSeriesOptions o;
      o.Downsample = Downsample::MinMax;
      // From 0 to 60, so that every branch of plainMinMax can be drawn: no thinning, only the last
      // sample, only the ends, and buckets.
      o.MaxPoints = std::uniform_int_distribution<int64_t>(0, 60)(rng);
      if (rng() % 3 == 0) o.MinStep = int64_t(rng() % 500);
      // The bounds are drawn independently, so MaxStep can lie below MinStep; both sides must then
      // give an empty series.
      if (rng() % 3 == 0) o.MaxStep = int64_t(rng() % 2000);
      auto pts = s.GetMetricSeries(ctx, kId, name, o);
      ASSERT_TRUE(pts.has_value()) << pts.error().message();
      std::vector<std::pair<int64_t, double>> got;
      for (const auto& p : *pts) got.emplace_back(p.Step, p.Value);
      EXPECT_EQ(got, plainMinMax(rows, name, o.MinStep, o.MaxStep, o.MaxPoints)) << name << " max_points " << o.MaxPoints;
      // The same start and point count again, but with the default downsampling plus a limit and
      // an offset. MaxStep is left unset because plainStride has no upper bound.
      MetricSeriesOptions t;
      t.MinStep = o.MinStep;
      t.Limit = int64_t(rng() % 3000);
      t.Offset = int64_t(rng() % 50);
      t.MaxPoints = o.MaxPoints;
      auto thin = s.GetMetricSeries(ctx, kId, name, t);
      ASSERT_TRUE(thin.has_value());
      got.clear();
      for (const auto& p : *thin) got.emplace_back(p.Step, p.Value);
      EXPECT_EQ(got, plainStride(rows, name, t.MinStep, t.Limit, t.Offset, t.MaxPoints)) << name;
    }
  }

  TempDir tmp_;
  std::string dir_;
};

// Where the index lives: in memory; in a persistent cache; in one cache shared by two stores
// that take turns (as two processes would); in a cache, read in slices of a millisecond.
enum class Keeping { Memory, Cache, SharedCache, Sliced };

class IndexKept : public IndexEquivalence, public ::testing::WithParamInterface<Keeping> {};

// Each round makes one change through the writer and then compares a store with the rows the
// writer sees. The stores live through all rounds, so what they keep has to follow every kind of
// change instead of being built afresh.
TEST_P(IndexKept, RandomWritesAgainstAPlainComputation) {
  // A fixed seed makes a failing round repeatable, and SCOPED_TRACE in check() names the round and
  // its operation.
  std::mt19937_64 rng(20261215);
  auto writer = std::make_unique<Writer>(db());
  TempDir cacheDir;
  StorageOptions opts;
  if (GetParam() != Keeping::Memory) opts.IndexCacheDir = cacheDir.path();
  if (GetParam() == Keeping::Sliced) opts.IndexSlice = std::chrono::milliseconds(1);
  std::vector<std::unique_ptr<Storage>> stores;
  stores.push_back(std::move(*Storage::New(tmp_.path(), opts)));
  // The second store keeps series from the first read on, as the viewer does.
  opts.StoreSeriesOnFirstRead = true;
  if (GetParam() == Keeping::SharedCache) stores.push_back(std::move(*Storage::New(tmp_.path(), opts)));
  const std::vector<std::string> names = {"loss", "acc", "lr/x y"};
  double clock = 1.7e9;
  int64_t step = 0;
  auto appendBatch = [&](int count) {
    writer->exec("BEGIN");
    for (int i = 0; i < count; i++) {
      // Mostly rising steps; a resumed run logs earlier steps again; some duplicates.
      int64_t st = rng() % 10 == 0 ? int64_t(rng() % uint64_t(step + 1)) : step++;
      double v = std::uniform_real_distribution<double>(-3, 3)(rng);
      // Infinities have to pass through minimum, maximum and average like other values. The spike
      // on the next line may overwrite one.
      if (rng() % 200 == 0) v = rng() % 2 ? INFINITY : -INFINITY;
      if (rng() % 50 == 0) v = 1000;  // a one-sample spike
      // The clock moves 0.37 seconds a sample, so the times carry fractions that the summary has
      // to drop.
      writer->insert(names[rng() % names.size()], st, v, clock += 0.37);
    }
    writer->exec("COMMIT");
  };
  // A few blocks of rows, staying under the rows checked whole at every look.
  appendBatch(6000);
  for (int round = 0; round < 160; round++) {
    // Operations 0 to 6 are the special cases below; 7 to 11 append, so about five rounds in
    // twelve add rows.
    int op = int(rng() % 12);
    std::string what = "round " + std::to_string(round) + " op " + std::to_string(op);
    switch (op) {
      case 0:
        // The row may have been deleted in an earlier round, in which case the statement changes
        // nothing and the store must still agree.
        writer->exec(fmt::format("UPDATE metrics SET value = value + 1 WHERE rowid = {}", 1 + rng() % 6000));
        break;
      case 1:
        writer->exec(fmt::format("DELETE FROM metrics WHERE rowid = {}", 1 + rng() % 6000));
        break;
      case 2: writer->exec("DELETE FROM metrics WHERE rowid = (SELECT MAX(rowid) FROM metrics)"); break;
      case 3: {
        // Replaced by another file: a copy with one value changed, renamed over it.
        std::string tmp = db() + ".new";
        // VACUUM INTO refuses a target that already has content. The rename below moves the copy
        // away, which frees the name for the next time.
        writer->exec("VACUUM INTO '" + tmp + "'");
        testing::sqlExec(tmp, "UPDATE metrics SET step = step + 1 WHERE rowid = (SELECT MIN(rowid) FROM metrics)");
        writer->close();  // a file held open cannot be renamed over on Windows
        fs::rename(tmp, db());
        writer->open();
        break;
      }
      case 4: writer->exec("PRAGMA journal_mode=WAL"); break;
      case 5: writer->exec("PRAGMA journal_mode=DELETE"); break;
      // Rewrites the whole file while the rows stay the same. The rowids survive because id is an
      // INTEGER PRIMARY KEY.
      case 6: writer->exec("VACUUM"); break;
      default: appendBatch(1 + int(rng() % 100)); break;
    }
    // With two stores they alternate, so each one meets the changes of two rounds at its next
    // look, including those the other has already seen.
    check(*stores[size_t(round) % stores.size()], writer->rows(), rng, what);
    // Assertions in check() do not leave this test, so the loop stops here at the first failing
    // round instead of reporting the same difference again and again.
    if (HasFailure()) return;
  }
}

std::string keepingName(const ::testing::TestParamInfo<Keeping>& info) {
  // Indexed by the enum's value, so the order must match Keeping.
  constexpr std::array<const char*, 4> kNames{"Memory", "Cache", "SharedCache", "Sliced"};
  return kNames[size_t(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Keepings, IndexKept,
                         ::testing::Values(Keeping::Memory, Keeping::Cache, Keeping::SharedCache, Keeping::Sliced),
                         keepingName);

// The min/max pyramid over long series (several levels), samples added out of step order
// among them, against the plain bucket computation.
TEST(SeriesMinMax, LongSeriesAgainstThePlainComputation) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 6; trial++) {
    detail::Series series;
    std::vector<Row> rows;
    // Three short series of 300 samples, then three of 300000.
    int n = trial < 3 ? 300 : 300000;
    int64_t step = 0;
    for (int i = 0; i < n; i++) {
      // About one sample in twenty goes back to a random earlier step. The others advance by 0, 1
      // or 2, so steps also repeat; the + 1 avoids a modulus by zero while step is 0.
      int64_t st = rng() % 20 == 0 ? int64_t(rng() % uint64_t(step + 1)) : (step += int64_t(rng() % 3));
      double v = std::normal_distribution<double>(0, 1)(rng);
      if (rng() % 5000 == 0) v = 1e6;
      rows.push_back({i + 1, "m", st, v, 0});
      // Series and rows get the same rowids in the same order, so ties between equal steps must
      // resolve alike on both sides.
      series.add({i + 1, st, v, 0});
      // Reached in the long trials only. Querying between additions means that later samples, some
      // with earlier steps, arrive after the series has already answered once.
      if (i % 50000 == 49999) detail::minmaxPositions(series, std::nullopt, std::nullopt, 100);  // settles part way
    }
    for (int q = 0; q < 40; q++) {
      std::optional<int64_t> lo, hi;
      // Query 0 has no bounds, query 2 only an upper one, query 3 only a lower one and query 1
      // both. The lower bound may exceed the upper, which must select nothing.
      if (q % 2) lo = int64_t(rng() % uint64_t(step + 1));
      if (q % 3) hi = int64_t(rng() % uint64_t(step + 1));
      int64_t points = std::vector<int64_t>{1, 2, 3, 4, 5, 1000, 2001}[size_t(q) % 7];
      std::vector<std::pair<int64_t, double>> got;
      for (size_t i : detail::minmaxPositions(series, lo, hi, points)) got.emplace_back(series.at(i).step, series.at(i).value);
      ASSERT_EQ(got, plainMinMax(rows, "m", lo, hi, points)) << "trial " << trial << " query " << q;
    }
  }
}

// A run longer than a slice is read a slice at a time, each query saying how far reading
// has come; the answer then equals the plain computation, and another store on the same
// cache answers at once. The last quarter logs earlier steps again, as a resumed run does.
TEST_F(IndexEquivalence, ALongRunIsReadInSlicesThatSayHowFarTheyAre) {
  Writer writer(db());
  writer.exec("BEGIN");
  // Rows from 150000 on step back by 50000, so steps 100000 to 149999 occur twice. The spike at
  // step 120000 is the series' maximum and has to survive min/max thinning.
  for (int i = 0; i < 200000; i++)
    writer.insert("loss", i < 150000 ? i : i - 50000, std::sin(i) + (i == 120000 ? 100 : 0), 1.7e9 + i);
  writer.exec("COMMIT");
  TempDir cache;
  StorageOptions opts;
  opts.IndexCacheDir = cache.path();
  opts.IndexSlice = std::chrono::milliseconds(1);
  MetricSeriesOptions o;
  o.MaxPoints = 1000;
  o.Downsample = Downsample::MinMax;
  auto want = plainMinMax(writer.rows(), "loss", std::nullopt, std::nullopt, 1000);
  auto points = [](const std::vector<MetricPoint>& pts) {
    std::vector<std::pair<int64_t, double>> out;
    for (const auto& p : pts) out.emplace_back(p.Step, p.Value);
    return out;
  };
  auto store = std::move(*Storage::New(tmp_.path(), opts));
  int pending = 0;
  int64_t done = 0;
  auto pts = store->GetMetricSeries(Deadline(), kId, "loss", o);
  // The count is capped so that a store that never finishes fails the test instead of hanging it.
  // Progress may stand still between queries but must not go back, and the total is the row count
  // from the first answer on.
  for (; !pts && pts.error().is(ErrorKind::Pending) && pending < 100000; pending++) {
    EXPECT_GE(pts.error().progress().done, done);
    EXPECT_EQ(pts.error().progress().total, 200000);
    done = pts.error().progress().done;
    pts = store->GetMetricSeries(Deadline(), kId, "loss", o);
  }
  ASSERT_TRUE(pts.has_value()) << pts.error().message();
  // At least three Pending answers, which shows that the run really was read in slices.
  EXPECT_GT(pending, 2);
  EXPECT_EQ(points(*pts), want);
  auto other = std::move(*Storage::New(tmp_.path(), opts));
  // There is no retry loop here: a Pending answer from the second store would fail the assertion
  // that follows.
  auto again = other->GetMetricSeries(Deadline(), kId, "loss", o);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(points(*again), want);
}

// A larger run is checked a share at a time: an edit inside old rows is found within
// size / (rows checked per look) looks, even when nothing is written after it.
TEST_F(IndexEquivalence, EditsInsideALargeRunAreFoundWithinABoundedNumberOfLooks) {
  Writer writer(db());
  writer.exec("BEGIN");
  // The two names take turns, so each has 20000 samples at steps 0 to 19999, all with value 1. Row
  // i gets rowid i + 1.
  for (int i = 0; i < 40000; i++) writer.insert(i % 2 ? "loss" : "acc", i / 2, 1.0, 1.7e9 + i);
  writer.exec("COMMIT");
  auto store = std::move(*Storage::New(tmp_.path()));
  // Returns the number of the first query whose summary matches the table, or 99 if eight queries
  // do not get there, which fails both expectations below. A query that returns an error counts as
  // a look.
  auto looks = [&] {
    for (int look = 1; look <= 8; look++) {
      auto sum = store->GetMetricsSummary(Deadline(), kId);
      if (sum && toJson(*sum) == toJson(plainSummary(writer.rows()))) return look;
    }
    return 99;
  };
  EXPECT_EQ(looks(), 1);
  // Rowid 24581 belongs to "acc" (i = 24580 is even). Its maximum goes from 1 to 5 and its average
  // to 1.0002, so a stale summary cannot match.
  writer.exec("UPDATE metrics SET value = 5 WHERE rowid = 24581");  // in the seventh block of ten
  // Ten blocks at four a look need three looks, so the bound leaves one to spare.
  EXPECT_LE(looks(), 4);  // ten blocks, four checked per look
}

}  // namespace
}  // namespace ovk::store
