// The metrics store: open run databases, their indexes, and the metric queries.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "store/index_set.h"
#include "store/series_chunks.h"
#include "store/run_db.h"
#include "store/metrics_store.h"
#include "store/db_files.h"

namespace ovk::store::detail {

namespace {

// Converts run.db times (real seconds since the epoch) to local times. The local offset is
// looked up once per quarter hour of samples instead of once per sample: every time-zone
// change of the modern era happens on a quarter-hour boundary, and a quarter whose two ends
// disagree is resolved sample by sample.
class LocalTimes {
 public:
  // The range check comes first because the casts to int64_t below are defined only for finite
  // values that fit. Anything else becomes a default Time instead of an error, so one odd row does
  // not fail a whole query.
  Time at(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.2e12) return Time();
    double whole = std::trunc(seconds);
    int64_t sec = int64_t(whole);
    int64_t nanos = int64_t(std::trunc((seconds - whole) * 1e9));
    // For times before the epoch, trunc leaves a negative fraction: -1.25 gives sec -1 and nanos
    // -250000000. That instant lies inside second -2, so the offset is looked up at sec - 1.
    return Time::fromUnix(sec, nanos, offsetAt(nanos < 0 ? sec - 1 : sec));
  }
  // Drops the fraction towards zero, so 12.9 becomes 12 and -1.5 becomes -1. The summary's first
  // and last times go through here, from the index and from SQL alike, so both paths give the same
  // seconds.
  Time wholeSecond(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.2e12) return Time();
    int64_t sec = int64_t(std::trunc(seconds));
    return Time::fromUnix(sec, 0, offsetAt(sec));
  }

 private:
  int offsetAt(int64_t sec) {
    // Division rounded down, since C++ rounds towards zero: second -1 gives (-1 - 899) / 900 = -1,
    // and so does -900, while -901 gives -2. A plain division would put -1 in quarter 0 together
    // with the seconds after the epoch.
    int64_t q = sec >= 0 ? sec / 900 : (sec - 899) / 900;
    if (q != quarter_) {
      quarter_ = q;
      // Compares the first and last second of the quarter. If they differ, offset_ holds only for
      // part of it, and the return below looks up the exact second.
      int a = localOffsetAt(q * 900), b = localOffsetAt(q * 900 + 899);
      uniform_ = a == b;
      offset_ = a;
    }
    return uniform_ ? offset_ : localOffsetAt(sec);
  }
  // No quarter number computed from an accepted time reaches this value, so the first call fills
  // the cache.
  int64_t quarter_ = INT64_MIN;
  bool uniform_ = false;
  int offset_ = 0;
};

// A row as stored, with time still in real seconds. Conversion to local time waits until the rows
// to return are chosen, so rows dropped by a reduction cost no time-zone work.
struct RawPoint {
  double time;
  int64_t step;
  double value;
};

// One row of "time, step, value", converted strictly (a NULL is an error).
Result<RawPoint> readPoint(const Stmt& s) {
  // Rows whose columns already have the expected storage types take the raw accessors. Others go
  // through the checked ones below, which convert or report an error. The columns must be selected
  // in the order time, step, value; visit() adds the name as column 3.
  if (s.type(0) == SQLITE_FLOAT && s.type(1) == SQLITE_INTEGER && s.type(2) == SQLITE_FLOAT)
    return RawPoint{s.rawReal(0), s.rawInteger(1), s.rawReal(2)};
  auto t = s.real(0);
  if (!t) return fail(t.error());
  auto step = s.integer(1);
  if (!step) return fail(step.error());
  auto v = s.real(2);
  if (!v) return fail(v.error());
  return RawPoint{*t, *step, *v};
}

}  // namespace

// A slice of zero means queries wait for the index however long the reading takes (see
// indexedRun). The progress callback may be empty and is tested before use.
MetricsStore::MetricsStore(std::unique_ptr<IndexSet> indexes, const StorageOptions& opts)
    : indexes_(std::move(indexes)),
      slice_(opts.IndexSlice),
      onProgress_(opts.OnIndexProgress),
      seriesAlways_(opts.StoreSeriesOnFirstRead) {}

// Returns the run's shared handle with a signature of its files. A cached handle is reused only if
// a signature read just now shows it to be current; otherwise the database is opened again and the
// new handle replaces the old one. Queries holding the old handle keep it alive through their
// shared_ptr.
Result<MetricsStore::OpenRun> MetricsStore::openRun(const std::string& folder) {
  std::shared_ptr<RunDb> cached;
  {
    // The shared lock covers only the copy of the pointer. Reading the signature touches the file
    // system and happens after it is released.
    std::shared_lock lock(dbsMu_);
    if (auto it = dbs_.find(folder); it != dbs_.end()) cached = it->second;
  }
  std::string path = joinPath(folder, "run.db");
  if (cached) {
    cached->lastUse = ++tick_;
    // The signature handed back is this fresh one, not the one from when the handle was opened,
    // since the refresh compares it with what the index last saw.
    auto sig = readDbSignature(cached->path);
    if (sig && stillCurrent(*cached, *sig)) return OpenRun{cached, *sig};
  }
  // Opened outside the lock: running out of descriptors there closes idle connections.
  auto db = openRunDb(path);
  // Two threads may have opened the same run at once. The later one to get here replaces the map
  // entry, and the other's handle lives as long as its query uses it.
  std::unique_lock lock(dbsMu_);
  if (!db) {
    // Forgets a handle that was found not to be current, so that a run which can no longer be
    // opened does not stay in the map.
    dbs_.erase(folder);
    return fail(db.error());
  }
  (*db)->lastUse = ++tick_;
  dbs_[folder] = *db;
  // A call adds at most one entry, so removing one is enough to return to the limit. The scan is
  // linear, over a map this limit keeps small.
  if (dbs_.size() > kMaxOpenRuns) {
    auto oldest = std::min_element(dbs_.begin(), dbs_.end(),
                                   [](const auto& a, const auto& b) { return a.second->lastUse < b.second->lastUse; });
    // This drops only the map's reference; a query still using the evicted run keeps its handle.
    dbs_.erase(oldest);
  }
  return OpenRun{*db, (*db)->opened};
}

namespace {

// Reads the two atomic counters without the run's lock, as it must: one caller gets here precisely
// because another query holds that lock.
Error stillReading(const RunIndex& idx) {
  return Error::pending("reading the run's samples", Progress{idx.rowsRead, idx.rowsTotal});
}

}  // namespace

// Brings the run's index up to date and returns it with its mutex still held. `stats` in the
// result points into the index, so it is valid only while that lock is kept. It stays null for an
// irregular run, which tells the caller to ask the database.
Result<MetricsStore::IndexedRun> MetricsStore::indexedRun(const Deadline& deadline, const std::string& folder,
                                                          Series series) {
  auto start = Deadline::Clock::now();
  RefreshOptions o;
  o.wantSeries = series == Series::Want;
  o.seriesBudget = kSeriesBudget;
  o.cache = indexes_->cache();
  // Only Usual queries follow the store's setting for keeping series on a first read. Want asks
  // for them outright, and Skip asks for none.
  o.seriesAlways = series == Series::Usual && seriesAlways_;
  // Set once, before the loop, so waiting for the lock, reading rows and a second attempt all
  // share one slice.
  if (slice_.count() > 0) o.stopAt = start + slice_;
  if (onProgress_) o.progress = [this](int64_t done, int64_t total) { onProgress_(Progress{done, total}); };
  for (int attempt = 0;; attempt++) {
    // Must be taken before openRun reads the signature. unchangedSince compares file times with
    // this moment, and a later one would make a write that fell close to the signature look older
    // than it was.
    o.sigReadNs = Time::now().unixNanos();
    auto run = openRun(folder);
    if (!run) return fail(run.error());
    auto idx = indexes_->entry(run->db->path);
    // Deferred so that the wait can be bounded. With a slice, the lock is tried until stopAt;
    // without one, the comma expression blocks until it has the lock and then yields false, so
    // execution goes on.
    std::unique_lock lock(idx->mu, std::defer_lock);
    // Another query reading this run's rows for longer than a slice: say how far it is.
    if (slice_.count() > 0 ? !lock.try_lock_until(o.stopAt) : (lock.lock(), false)) return fail(stillReading(*idx));
    // Remembered so that the set is trimmed only when this refresh made the run's series larger.
    size_t seriesBefore = idx->seriesBytes;
    auto st = refreshRunIndex(*idx, run->db, run->sig, deadline, o);
    if (!st) return fail(st.error());
    // An immutable database is read without locks: a writer that turned up meanwhile may
    // have changed the file under the reads, so they are done again.
    if (run->db->immutable && attempt == 0) {
      // A signature that differs, or cannot be read, throws away both statistics and series,
      // because either may mix old and new content. The `continue` releases the run's lock and
      // starts over from openRun. This happens once at most; the second attempt's result is used
      // as it is.
      auto after = readDbSignature(run->db->path);
      if (!after || !(*after == run->sig)) {
        idx->stats.reset();
        idx->series.reset();
        continue;
      }
    }
    // The rows read so far stay in the index, so a caller that asks again after this pending error
    // continues from there rather than from the first row.
    if (idx->stats && idx->stats->unfinished) return fail(stillReading(*idx));
    if (idx->seriesBytes > seriesBefore) {
      // The run's lock is dropped while the set is trimmed. Meanwhile another query may refresh
      // this run, or its series may go, so `stats` is taken only after relocking and callers test
      // `idx->series` even when they asked for it.
      lock.unlock();
      indexes_->trim();
      lock.lock();
    }
    IndexedRun out{idx, std::move(lock), run->db};
    if (idx->stats && !idx->stats->irregular) out.stats = &*idx->stats;
    return out;
  }
}

// Frees file descriptors by closing pooled connections that no query is using. The map itself does
// not change, so a shared lock is enough, while each run's own mutex guards its idle list. The
// runs stay cached and can open connections again.
void MetricsStore::closeIdle() {
  std::shared_lock lock(dbsMu_);
  for (auto& [folder, db] : dbs_) {
    std::lock_guard dbLock(db->mu);
    for (sqlite3* h : db->idle) sqlite3_close(h);
    db->idle.clear();
  }
}

void MetricsStore::close() {
  std::unordered_map<std::string, std::shared_ptr<RunDb>> old;
  {
    std::unique_lock lock(dbsMu_);
    // Swapping the map out lets the handles be destroyed at the end of the function, after dbsMu_
    // is released, so closing files holds up no other query.
    old.swap(dbs_);
  }
  // Connections still serving a query close when that query returns them.
}

namespace {

// Runs `body` with a connection to the run's database.
template <class F>
auto withConn(Result<std::shared_ptr<RunDb>> db, F&& body) -> decltype(body(std::declval<Conn&>())) {
  // Taking a Result lets callers pass openRun's outcome straight in: a failure to open, or to get
  // a connection, is returned as the query's own error and `body` does not run.
  if (!db) return fail(db.error());
  auto conn = Conn::acquire(std::move(*db));
  if (!conn) return fail(conn.error());
  return body(*conn);
}

}  // namespace

// Opens the run without touching its index, for queries that read rows directly.
Result<std::shared_ptr<RunDb>> MetricsStore::database(const std::string& folder) {
  return OVK_TRY(openRun(folder)).db;
}

// The common path of the queries that have both an index and an SQL form. `fromIndex` runs while
// the run's lock is held and has to return its own copies, since the statistics may change once
// `run` goes away.
template <class T, class FromIndex, class FromSql>
Result<T> MetricsStore::answer(const Deadline& deadline, const std::string& folder, Series series, FromIndex fromIndex,
                               FromSql fromSql) {
  if (deadline.expired()) return fail(deadline.error());
  auto run = OVK_TRY(indexedRun(deadline, folder, series));
  if (run.stats) return fromIndex(*run.stats);
  // Released before the SQL runs, so a slow scan does not block other queries of this run. facts()
  // depends on it too: its SQL form calls latest() and summary(), which take this same
  // non-recursive mutex and would otherwise wait for themselves.
  run.lock.unlock();
  return withConn(std::move(run.db), fromSql);
}

// A run without samples gives a null list, not an empty one, on both paths: the list is created
// only once there is a name to put in it. From the index, the order comes from the map's sorted
// keys.
Result<NullableList<std::string>> MetricsStore::names(const Deadline& deadline, const std::string& folder) {
  auto fromIndex = [](const RunStats& stats) -> Result<NullableList<std::string>> {
    NullableList<std::string> names;
    if (!stats.names.empty()) names.emplace();
    for (const auto& [name, st] : stats.names) names->push_back(name);
    return names;
  };
  return answer<NullableList<std::string>>(deadline, folder, Series::Usual, fromIndex, [&](Conn& c) -> Result<NullableList<std::string>> {
    auto st = Stmt::prepare(c, "SELECT DISTINCT name FROM metrics ORDER BY name", deadline);
    if (!st) return fail(st.error());
    NullableList<std::string> names;
    for (;;) {
      auto row = (*st)->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      auto name = (*st)->text(0);
      if (!name) return fail(name.error());
      if (!names) names.emplace();
      names->push_back(std::move(*name));
    }
    return names;
  });
}

namespace {

// A series in step order (in memory or chunked) reduced as `opts` asks.
template <class V>
std::vector<MetricPoint> reduced(const V& series, const MetricSeriesOptions& opts) {
  // MinMax does not use Limit or Offset. As an example of the other branch, 10 samples with Offset
  // 2, Limit 6 and MaxPoints 3 leave positions 2 to 7, thinned to 2, 4 and 6.
  auto positions = opts.Downsample == Downsample::MinMax
                       ? minmaxPositions(series, opts.MinStep, opts.MaxStep, opts.MaxPoints)
                       : stridePositions(series, opts.MinStep, opts.MaxStep, opts.Limit, opts.Offset,
                                                 opts.MaxPoints);
  std::vector<MetricPoint> out;
  out.reserve(positions.size());
  // One clock for the whole result, so neighbouring samples within a quarter hour share an offset
  // lookup.
  LocalTimes clock;
  for (size_t i : positions) {
    auto s = series.at(i);
    out.push_back(MetricPoint{clock.at(s.time), s.step, s.value});
  }
  return out;
}

}  // namespace

// Failures are folded into "no time": a caller cannot tell an empty run from one that could not be
// opened or whose samples are still being read.
std::optional<double> MetricsStore::lastSampleTime(const std::string& folder) {
  Deadline never;
  auto fromIndex = [](const RunStats& stats) -> Result<std::optional<double>> {
    if (stats.names.empty()) return std::nullopt;
    return stats.maxTime;
  };
  auto t = answer<std::optional<double>>(never, folder, Series::Skip, fromIndex, [&](Conn& c) -> Result<std::optional<double>> {
    auto st = OVK_TRY(Stmt::prepare(c, "SELECT MAX(time) FROM metrics", never));
    // An aggregate without GROUP BY gives one row even for an empty table. MAX(time) is then NULL,
    // which real() refuses, and the error becomes nullopt at the end.
    if (!OVK_TRY(st->step())) return fail(Error("no rows"));
    return OVK_TRY(st->real(0));
  });
  return t ? *t : std::nullopt;
}

namespace {

// The WHERE clause of one metric's samples within the step bounds, and its binding.
std::string whereName(const MetricSeriesOptions& opts) {
  // The placeholders come in the order name, lowest step, highest step, with absent bounds left
  // out. bindName numbers its parameters the same way, so the two must change together.
  std::string sql = " WHERE name = ?";
  if (opts.MinStep) sql += " AND step >= ?";
  if (opts.MaxStep) sql += " AND step <= ?";
  return sql;
}

void bindName(Stmt& s, std::string_view name, const MetricSeriesOptions& opts) {
  int i = 1;
  s.bind(i++, name);
  if (opts.MinStep) s.bind(i++, *opts.MinStep);
  if (opts.MaxStep) s.bind(i++, *opts.MaxStep);
}

// One sample of a min/max bucket, with its position in step order.
struct Placed {
  size_t pos = 0;
  RawPoint p{};
};

// The min/max reduction of rows arriving in step order, holding one bucket's extremes at a
// time: the same buckets and choices as minmaxPositions (metrics_index.h).
class StreamingMinMax {
 public:
  // `lo` and `hi` are the lowest and highest step, both included. The width needs 128 bits because
  // hi - lo can exceed int64_t. Two points are set aside for the first and last samples and each
  // bucket may give two more: maxPoints 10 makes 4 buckets and at most 10 points.
  StreamingMinMax(int64_t lo, int64_t hi, int64_t maxPoints)
      : lo_(lo), width_(__int128(hi) - lo + 1), buckets_((maxPoints - 2) / 2) {}
  void add(const RawPoint& p) {
    size_t pos = n_++;
    // The first sample is kept whatever its value. If it is also its bucket's lowest or highest,
    // emit drops the repeat.
    if (pos == 0) emit({0, p});
    // With steps 0 to 99 and 4 buckets, step 24 gives 96 / 100 = 0 and step 25 gives 1, the same
    // boundary minmaxPositions computes. The product is taken in 128 bits to avoid overflow. Rows
    // must arrive in ascending step order, since a bucket is closed as soon as the number changes.
    int64_t b = int64_t((__int128(p.step) - lo_) * buckets_ / width_);
    if (b != bucket_) close();
    bucket_ = b;
    // Strict comparisons keep the earliest of equal values, which is also the choice
    // Series::extremes makes.
    if (!min_ || p.value < min_->p.value) min_ = Placed{pos, p};
    if (!max_ || p.value > max_->p.value) max_ = Placed{pos, p};
    last_ = Placed{pos, p};
  }
  // Closes the last bucket before emitting the last sample, because emit accepts only rising
  // positions. The result is moved out, so the object is used up afterwards.
  std::vector<RawPoint> finish() {
    close();
    if (last_) emit(*last_);
    return std::move(out_);
  }

 private:
  void close() {
    // Nothing is pending on the first call from add, when bucket_ is still -1, or when finish
    // follows no rows at all.
    if (!min_) return;
    // The two extremes go out in step order, whichever comes first. In a bucket of equal values
    // both are the same sample, and emit keeps it once.
    bool minFirst = min_->pos <= max_->pos;
    emit(minFirst ? *min_ : *max_);
    emit(minFirst ? *max_ : *min_);
    min_.reset();
    max_.reset();
  }
  void emit(const Placed& x) {
    // Accepts only positions after the last one kept, which removes repeats. The test for an empty
    // list is needed because lastPos_ starts at 0 and the first sample's position is 0 as well.
    if (out_.empty() || x.pos > lastPos_) {
      out_.push_back(x.p);
      lastPos_ = x.pos;
    }
  }
  int64_t lo_;
  __int128 width_;
  int64_t buckets_;
  int64_t bucket_ = -1;
  size_t n_ = 0, lastPos_ = 0;
  std::optional<Placed> min_, max_, last_;
  std::vector<RawPoint> out_;
};

}  // namespace

// The fallback when neither series in memory nor stored ones can answer. A first query finds the
// count and step range that the bucket boundaries need; a second streams the rows through the
// reduction in step order.
Result<std::vector<MetricPoint>> MetricsStore::minmaxFromDatabase(const Deadline& deadline, const std::string& folder,
                                                                  std::string_view name,
                                                                  const MetricSeriesOptions& opts) {
  MetricSeriesOptions all;
  all.MinStep = opts.MinStep;
  all.MaxStep = opts.MaxStep;
  return withConn(database(folder), [&](Conn& c) -> Result<std::vector<MetricPoint>> {
    auto range = OVK_TRY(Stmt::prepare(c, "SELECT COUNT(*), MIN(step), MAX(step) FROM metrics" + whereName(all), deadline));
    bindName(*range, name, all);
    // An aggregate query without GROUP BY has one row, so whether there is a row is not tested.
    OVK_TRY(range->step());
    int64_t count = OVK_TRY(range->integer(0));
    // Nothing to reduce, so all rows in the step range are returned. An empty series also leaves
    // here, before MIN(step) and MAX(step), which would be NULL, are read as integers.
    if (opts.MaxPoints <= 0 || count <= opts.MaxPoints) return seriesFromDatabase(deadline, folder, name, all);
    int64_t lo = OVK_TRY(range->integer(1)), hi = OVK_TRY(range->integer(2));
    range.reset();
    // Memory stays within one bucket's extremes, whatever the series' length.
    auto rows = OVK_TRY(
        Stmt::prepare(c, "SELECT time, step, value FROM metrics" + whereName(all) + " ORDER BY step, rowid", deadline));
    bindName(*rows, name, all);
    StreamingMinMax reduce(lo, hi, std::max<int64_t>(opts.MaxPoints, 4));
    std::optional<RawPoint> last;
    while (OVK_TRY(rows->step())) {
      RawPoint p = OVK_TRY(readPoint(*rows));
      reduce.add(p);
      last = p;
    }
    std::vector<RawPoint> kept = reduce.finish();
    // One point means the last sample in step order, as in minmaxPositions.
    if (opts.MaxPoints == 1) kept = {*last};
    std::vector<MetricPoint> out;
    LocalTimes clock;
    for (const auto& p : kept) out.push_back(MetricPoint{clock.at(p.time), p.step, p.value});
    return out;
  });
}

// Tries the cheapest source first: series in memory, then series stored in the persistent cache,
// then the database. The index is skipped altogether when a time bound is given.
Result<std::vector<MetricPoint>> MetricsStore::series(const Deadline& deadline, const std::string& folder,
                                                      std::string_view name, const MetricSeriesOptions& opts) {
  if (deadline.expired()) return fail(deadline.error());
  bool minmax = opts.Downsample == Downsample::MinMax;
  // The index holds whole series in step order; time bounds are left to the database.
  if (!opts.StartTime && !opts.EndTime) {
    auto run = OVK_TRY(indexedRun(deadline, folder, Series::Want));
    // A usable index knows every name in the run, so a missing name is an empty answer without a
    // query. It also means the find below has an entry to return.
    if (run.stats && !run.stats->names.contains(name)) return std::vector<MetricPoint>{};
    if (run.stats && run.idx->series) {
      return reduced(run.idx->series->find(name)->second, opts);
    }
    // Stored series that stop short of the last row read would leave out the newest samples, so
    // they are passed over. When storedSeries has no answer, control falls through to the
    // database.
    if (run.stats && run.stats->seriesCurrent())
      if (auto stored = storedSeries(*run.idx, run.db->path, name, opts)) return std::move(*stored);
  }
  // `run` ended with the block above, so the run's index lock is no longer held while the database
  // is queried.
  if (minmax) return minmaxFromDatabase(deadline, folder, name, opts);
  return seriesFromDatabase(deadline, folder, name, opts);
}

// The caller must hold the index's lock, because this fills `idx.stored`. nullopt means the cache
// could not answer and another source should be tried; it does not mean that the series is empty.
std::optional<std::vector<MetricPoint>> MetricsStore::storedSeries(RunIndex& idx, const std::string& dbPath,
                                                                   std::string_view name,
                                                                   const MetricSeriesOptions& opts) {
  IndexCache* cache = indexes_->cache();
  if (!cache) return std::nullopt;
  // A directory is used while the run's stored generation stays the one it was read at.
  for (int attempt = 0; attempt < 2; attempt++) {
    auto gen = cache->generation(dbPath);
    if (!gen || *gen == 0) return std::nullopt;
    // Creates an empty slot on the first request for a name. Later requests reuse the directory in
    // it while its generation matches the cache's, which saves reading it again.
    auto& slot = idx.stored[std::string(name)];
    if (!slot || slot->gen != *gen) {
      auto read = cache->series(dbPath, name, slot.get());
      if (!read || read->id == 0) return std::nullopt;
      slot = std::make_shared<const StoredSeries>(std::move(*read));
    }
    // A copy of the pointer keeps this directory alive for the view and its chunk loader,
    // independent of the slot.
    auto dir = slot;
    ChunkedSeries view(dir->dir, [&](size_t k) { return cache->chunk(dir->id, k); });
    auto out = reduced(view, opts);
    // Once a chunk could not be read, the positions and values may rest on missing data, so the
    // whole result is dropped.
    if (view.failed()) return std::nullopt;
    // The generation is read again after the chunks. If another process stored a new one in
    // between, directory and chunks may not belong together, so the result is discarded and the
    // second attempt starts with a fresh directory. After that the caller turns to the database.
    if (dir->gen == *gen && cache->generation(dbPath) == gen) return out;
  }
  return std::nullopt;
}

Result<std::vector<MetricPoint>> MetricsStore::seriesFromDatabase(const Deadline& deadline, const std::string& folder,
                                                                  std::string_view name,
                                                                  const MetricSeriesOptions& opts) {
  std::string sql = "SELECT time, step, value FROM metrics WHERE name = ?";
  if (opts.MinStep) sql += " AND step >= ?";
  if (opts.MaxStep) sql += " AND step <= ?";
  if (opts.StartTime) sql += " AND time >= ?";
  if (opts.EndTime) sql += " AND time <= ?";
  sql += " ORDER BY step ASC";
  // SQLite applies the limit and offset first and thinning follows on what is left, the same order
  // as in stridePositions.
  if (opts.Limit > 0) sql += fmt::format(" LIMIT {}", opts.Limit);
  // SQLite takes OFFSET only after a LIMIT; -1 means no limit.
  if (opts.Offset > 0) sql += fmt::format("{} OFFSET {}", opts.Limit > 0 ? "" : " LIMIT -1", opts.Offset);

  return withConn(database(folder), [&](Conn& c) -> Result<std::vector<MetricPoint>> {
    auto st = Stmt::prepare(c, sql, deadline);
    if (!st) return fail(st.error());
    Stmt& s = **st;
    // Numbers follow the clauses actually present: without MinStep, MaxStep is parameter 2. The
    // binds must keep the order in which the clauses were added above.
    int i = 1;
    s.bind(i++, name);
    if (opts.MinStep) s.bind(i++, *opts.MinStep);
    if (opts.MaxStep) s.bind(i++, *opts.MaxStep);
    if (opts.StartTime) s.bind(i++, opts.StartTime->unixSeconds());
    if (opts.EndTime) s.bind(i++, opts.EndTime->unixSeconds());

    // The rows are collected before thinning because the choice depends on how many there are.
    std::vector<RawPoint> rows;
    for (;;) {
      auto row = s.step();
      if (!row) return fail(row.error());
      if (!*row) break;
      auto p = readPoint(s);
      if (!p) return fail(p.error());
      rows.push_back(*p);
    }

    std::vector<MetricPoint> out;
    LocalTimes clock;
    // With 10 rows and MaxPoints 4 this keeps rows 0, 2, 5 and 7. Only those kept are converted to
    // local times.
    for (size_t i : thinEvenly(rows.size(), opts.MaxPoints))
      out.push_back(MetricPoint{clock.at(rows[i].time), rows[i].step, rows[i].value});
    return out;
  });
}

// Latest means the value at the highest step, not the row written last: for steps 5, 9 and 7 in
// writing order, the value at step 9 is returned. A run without samples gives an empty map.
Result<std::map<std::string, double>> MetricsStore::latest(const Deadline& deadline, const std::string& folder) {
  auto fromIndex = [](const RunStats& stats) -> Result<std::map<std::string, double>> {
    std::map<std::string, double> latest;
    for (const auto& [name, st] : stats.names) latest.emplace(name, st.lastValue);
    return latest;
  };
  return answer<std::map<std::string, double>>(deadline, folder, Series::Usual, fromIndex, [&](Conn& c) -> Result<std::map<std::string, double>> {
    // One pass: SQLite takes the bare `value` from the row holding each name's MAX(step).
    // Names and steps that are NULL have no latest value.
    auto st = Stmt::prepare(c,
                            "SELECT name, value, MAX(step) FROM metrics WHERE name IS NOT NULL "
                            "GROUP BY name HAVING MAX(step) IS NOT NULL",
                            deadline);
    if (!st) return fail(st.error());
    std::map<std::string, double> latest;
    for (;;) {
      auto row = (*st)->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      auto name = (*st)->text(0);
      if (!name) return fail(name.error());
      auto value = (*st)->real(1);
      // A value that cannot be read fails the whole call here, whereas endValues counts it as 0.
      if (!value) return fail(value.error());
      latest[std::move(*name)] = *value;
    }
    return latest;
  });
}

namespace {

// The values at each name's lowest and highest step, from one scan of the table in storage
// order (no sort, whatever the number of names). On equal steps the first row seen wins.
// A value that cannot be read counts as 0, as does every value when the scan fails.
struct EndValues {
  int64_t firstStep = 0, lastStep = 0;
  double first = 0, last = 0;
};

Result<std::unordered_map<std::string, EndValues>> endValues(Conn& c, const Deadline& deadline) {
  std::unordered_map<std::string, EndValues> out;
  auto st = Stmt::prepare(c, "SELECT name, step, value FROM metrics", deadline);
  // A failed prepare gives an empty map, not an error, so the summary still appears, with its
  // first and last values left at their defaults.
  if (!st) return out;
  Stmt& s = **st;
  std::string name;
  // Points at the entry of the name seen last, so consecutive rows of one metric need no hash
  // lookup. Growth of the map does not move its elements, so the pointer stays valid.
  EndValues* cur = nullptr;
  for (;;) {
    auto row = s.step();
    if (!row) {
      // Running out of time is reported as an error. Other failures return an empty map, dropping
      // what was gathered, so that no metric shows ends taken from half a scan.
      if (deadline.expired()) return fail(row.error());
      return std::unordered_map<std::string, EndValues>{};
    }
    if (!*row) break;
    if (s.isNull(0)) continue;
    auto step = s.integer(1);
    if (!step) continue;
    auto text = s.text(0);
    if (!text) continue;
    auto value = s.real(2);
    double v = value ? *value : 0;
    if (!cur || *text != name) {
      name = std::move(*text);
      auto [it, fresh] = out.try_emplace(name, EndValues{*step, *step, v, v});
      cur = &it->second;
      // A new entry already has this row as both its first and last sample.
      if (fresh) continue;
    }
    // For rows (step 3, 0.5), (3, 0.7), (1, 0.9) in storage order, the first value becomes 0.9 and
    // the last stays 0.5, because an equal step does not replace an earlier row.
    if (*step < cur->firstStep) {
      cur->firstStep = *step;
      cur->first = v;
    }
    if (*step > cur->lastStep) {
      cur->lastStep = *step;
      cur->last = v;
    }
  }
  return out;
}

}  // namespace

namespace {

// The summary from the index. An average of +inf and -inf values is not a number (written as
// null), where the database's AVG would give a NULL that fails the whole summary.
MetricsSummary summaryFromIndex(const RunStats& stats, std::string_view runId) {
  MetricsSummary sum;
  sum.RunID = std::string(runId);
  // Leaves the metric list unset for a run without samples, as the SQL form does when it finds no
  // groups.
  if (stats.names.empty()) return sum;
  LocalTimes clock;
  std::vector<MetricSummary> list;
  for (const auto& [name, st] : stats.names) {
    MetricSummary m{name, st.count, st.minValue, st.maxValue, st.sum / double(st.count), st.firstValue,
                    st.lastValue, st.firstStep, st.lastStep, clock.wholeSecond(st.firstTime),
                    clock.wholeSecond(st.lastTime)};
    sum.TotalPoints += m.Count;
    list.push_back(std::move(m));
  }
  sum.MetricCount = int64_t(list.size());
  sum.Metrics = std::move(list);
  return sum;
}

}  // namespace

Result<MetricsSummary> MetricsStore::summary(const Deadline& deadline, const std::string& folder, std::string_view runId) {
  auto fromIndex = [&](const RunStats& stats) -> Result<MetricsSummary> { return summaryFromIndex(stats, runId); };
  return answer<MetricsSummary>(deadline, folder, Series::Usual, fromIndex, [&](Conn& c) -> Result<MetricsSummary> {
    auto st = Stmt::prepare(c, R"(
		SELECT
			name,
			COUNT(*) as count,
			MIN(value) as min_value,
			MAX(value) as max_value,
			AVG(value) as avg_value,
			MIN(step) as first_step,
			MAX(step) as last_step,
			MIN(time) as first_time,
			MAX(time) as last_time
		FROM metrics
		GROUP BY name
		ORDER BY name
	)",
                            deadline);
    if (!st) return fail(st.error());
    Stmt& s = **st;
    MetricsSummary sum;
    sum.RunID = std::string(runId);
    std::vector<MetricSummary> list;
    LocalTimes clock;
    for (;;) {
      auto row = s.step();
      if (!row) return fail(row.error());
      if (!*row) break;
      MetricSummary m;
      auto name = s.text(0);
      if (!name) return fail(name.error());
      m.Name = std::move(*name);
      auto count = s.integer(1);
      if (!count) return fail(count.error());
      m.Count = *count;
      // Pairs each result column with the field it fills, so the column numbers must follow the
      // SELECT list above. A NULL in one of them fails the whole summary.
      for (auto [col, out] : {std::pair{2, &m.MinValue}, {3, &m.MaxValue}, {4, &m.AvgValue}}) {
        auto v = s.real(col);
        if (!v) return fail(v.error());
        *out = *v;
      }
      for (auto [col, out] : {std::pair{5, &m.FirstStep}, {6, &m.LastStep}}) {
        auto v = s.integer(col);
        if (!v) return fail(v.error());
        *out = *v;
      }
      auto first = s.real(7);
      if (!first) return fail(first.error());
      auto last = s.real(8);
      if (!last) return fail(last.error());
      m.FirstTime = clock.wholeSecond(*first);
      m.LastTime = clock.wholeSecond(*last);
      sum.TotalPoints += m.Count;
      list.push_back(std::move(m));
    }
    // Finishes with the grouped query before endValues starts its own scan on the same connection.
    st->reset();
    if (list.empty()) return sum;

    // First and last values from one scan, not two queries per name.
    auto ends = endValues(c, deadline);
    if (!ends) return fail(ends.error());
    for (auto& m : list) {
      // A name the scan did not report keeps the default first and last values.
      if (auto it = ends->find(m.Name); it != ends->end()) {
        m.FirstValue = it->second.first;
        m.LastValue = it->second.last;
      }
    }
    sum.MetricCount = int64_t(list.size());
    sum.Metrics = std::move(list);
    return sum;
  });
}

// Streams samples in rowid order, so metrics come interleaved as they were written, in chunks of
// at most ChunkRows. Five rows with ChunkRows 2 arrive as 2, 2 and 1. The connection stays in use
// while the visitor runs.
Status MetricsStore::visit(const Deadline& deadline, const std::string& folder, const SampleVisitOptions& opts,
                           const SampleVisitor& visit) {
  std::string sql = "SELECT time, step, value, name FROM metrics";
  if (!opts.Names.empty()) {
    // Three names give "(?, ?, ?)". With no names the clause is left out and all metrics are
    // visited.
    sql += " WHERE name IN (?";
    for (size_t i = 1; i < opts.Names.size(); i++) sql += ", ?";
    sql += ")";
  }
  sql += " ORDER BY rowid";
  // With 0, the test for a full chunk would match only an empty one, and all rows would pile up
  // until the end.
  size_t chunkRows = std::max<size_t>(opts.ChunkRows, 1);
  return withConn(database(folder), [&](Conn& c) -> Status {
    auto st = Stmt::prepare(c, sql, deadline);
    if (!st) return fail(st.error());
    Stmt& s = **st;
    for (size_t i = 0; i < opts.Names.size(); i++) s.bind(int(i + 1), opts.Names[i]);
    std::vector<store::Sample> chunk;
    chunk.reserve(chunkRows);
    LocalTimes clock;
    for (;;) {
      // Steps before testing the chunk, so one place delivers both full chunks and the remainder
      // after the last row. The new row's columns are read only after the visitor returns.
      bool more = OVK_TRY(s.step());
      if (!more || chunk.size() == chunkRows) {
        // An error from the visitor ends the scan and is returned. The vector is cleared and
        // reused right after the call.
        if (!chunk.empty()) OVK_TRY(visit(chunk));
        chunk.clear();
      }
      if (!more) return {};
      RawPoint p = OVK_TRY(readPoint(s));
      chunk.push_back(store::Sample{OVK_TRY(s.text(3)), p.step, p.value, clock.at(p.time)});
    }
  });
}

namespace {

std::map<std::string, MetricFacts> factsOfStats(const RunStats& stats) {
  std::map<std::string, MetricFacts> out;
  for (const auto& [name, st] : stats.names)
    out.emplace(name, MetricFacts{st.lastValue, st.minValue, st.maxValue, st.count});
  return out;
}

}  // namespace

Result<std::map<std::string, MetricFacts>> MetricsStore::facts(const Deadline& deadline, const std::string& folder) {
  using Facts = std::map<std::string, MetricFacts>;
  // Combines latest() and summary(), which take their own connections, so the one passed in is not
  // used. They run one after the other, so a name may be in the second and not in the first; its
  // last value is then left empty.
  auto fromSql = [&](Conn&) -> Result<Facts> {
    auto latest = OVK_TRY(this->latest(deadline, folder));
    auto sum = OVK_TRY(summary(deadline, folder, ""));
    Facts out;
    for (const auto& s : sum.Metrics.value_or(std::vector<MetricSummary>{})) {
      auto l = latest.find(s.Name);
      auto at = l == latest.end() ? std::nullopt : std::optional<double>(l->second);
      out.emplace(s.Name, MetricFacts{at, s.MinValue, s.MaxValue, s.Count});
    }
    return out;
  };
  return answer<Facts>(deadline, folder, Series::Skip, [](const RunStats& stats) -> Result<Facts> { return factsOfStats(stats); }, fromSql);
}

namespace {

// True when a run's index is whole and matches its files at `path` stat'ed as `db`, `wal`.
bool settledIndex(const std::optional<RunStats>& stats, const std::string& path, const std::optional<FileStat>& db,
                  const std::optional<FileStat>& wal) {
  // Rejects an index that is absent, irregular, partly read, or still has older blocks to check
  // since the files last changed.
  if (!stats || stats->irregular || stats->unfinished || stats->verifyLeft > 0) return false;
  // The file times given by the caller usually decide without opening anything. Only when they are
  // not conclusive is the full signature read and compared.
  if (stats->unchangedSince(db, wal)) return true;
  auto sig = readDbSignature(path);
  return sig && *sig == stats->sig;
}

}  // namespace

// Answers from the index as it stands, without reading rows or refreshing. nullopt means that it
// cannot vouch for the files' present state and the caller has to use the ordinary queries.
std::optional<MetricsStore::Settled> MetricsStore::settled(const std::string& folder,
                                                           const std::optional<FileStat>& db,
                                                           const std::optional<FileStat>& wal) {
  std::string path = joinPath(folder, "run.db");
  auto idx = indexes_->entry(path);
  // Held to the end, because the facts are copied out of statistics that a refresh may replace.
  std::lock_guard lock(idx->mu);
  if (!settledIndex(idx->stats, path, db, wal)) return std::nullopt;
  const auto& stats = idx->stats;
  Settled out{factsOfStats(*stats), std::nullopt};
  if (!stats->names.empty()) out.lastTime = stats->maxTime;
  return out;
}

// The two empty answers differ: nullopt means the index cannot tell, while an empty vector means
// that the run has no samples of this metric.
std::optional<std::vector<MetricPoint>> MetricsStore::settledSeries(const std::string& folder,
                                                                    const std::optional<FileStat>& db,
                                                                    const std::optional<FileStat>& wal,
                                                                    std::string_view name,
                                                                    const MetricSeriesOptions& opts) {
  if (opts.StartTime || opts.EndTime) return std::nullopt;
  std::string path = joinPath(folder, "run.db");
  auto idx = indexes_->entry(path);
  std::lock_guard lock(idx->mu);
  if (!settledIndex(idx->stats, path, db, wal)) return std::nullopt;
  if (!idx->stats->names.contains(name)) return std::vector<MetricPoint>{};
  // The name was found in the statistics just above, and series in memory cover every name there,
  // so the find succeeds.
  if (idx->series) return reduced(idx->series->find(name)->second, opts);
  if (idx->stats->seriesCurrent()) return storedSeries(*idx, path, name, opts);
  return std::nullopt;
}

}  // namespace ovk::store::detail
