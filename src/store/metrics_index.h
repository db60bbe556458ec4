#pragma once
// The metrics index: for each run database, what the metric queries need, kept so that a
// long-lived store answers from memory and brings it up to date by reading only the rows
// added since it last looked.
//
// Rules:
// - Rows are read in rowid order, and every statistic is updated row by row in that order,
//   so an index brought up to date by appends is identical to one computed afresh (sums
//   included: they add in the same order).
// - Equal file signatures (files.h) mean nothing changed: no row is read.
// - Otherwise the index checks, before reading the new rows, that what it saw is still there:
//   the same file, the same `metrics` table definition, the last row it read unchanged, and
//   a share of the older rows (blocks of kBlockRows rows, each with a digest of its rows;
//   up to kVerifyRows rows per look, round robin). Looks go on checking, even while the files
//   stay unchanged, until every block has been checked since the last change: a run of up to
//   kVerifyRows rows is checked whole at the first look, a larger one within
//   size / kVerifyRows looks. A failed check means a change that is not an append: the index
//   is computed afresh.
// - A row the index cannot represent (a NULL or text where a number belongs, a table
//   without rowids) marks the run irregular: its queries go to the database, as without an
//   index, until the file changes.
// - Reads are short: rows are read in chunks of kChunkRows, each its own read transaction,
//   so a writer never waits long on our lock. With a persistent cache, what a refresh reads
//   is written there every kWriteSlice, so another process never waits long on that either.
// - A refresh may stop part way (RefreshOptions::stopAt): what it read is kept, and the next
//   one goes on from there.
//
// Threading: a RunIndex is guarded by its own mutex, held by the caller (Index in
// metrics_index.cpp) for refreshes and reads alike.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/deadline.h"
#include "common/error.h"
#include "store/files.h"
#include "store/records.h"
#include "store/run_db.h"
#include "store/db_files.h"

namespace ovk::store::detail {

constexpr int64_t kBlockRows = 4096;
constexpr int64_t kVerifyRows = 16384;
constexpr int64_t kChunkRows = 16384;
constexpr std::chrono::milliseconds kWriteSlice{500};

// One row of the metrics table as the index reads it.
struct Sample {
  int64_t rowid;
  int64_t step;
  double value;
  double time;
};

// Statistics of one metric name, updated row by row in rowid order.
struct NameStats {
  int64_t count = 0;
  double minValue = 0, maxValue = 0, sum = 0;
  int64_t firstStep = 0, lastStep = 0;   // lowest and highest step
  double firstValue = 0, lastValue = 0;  // at those steps; on equal steps the first row wins
  double firstTime = 0, lastTime = 0;    // earliest and latest time
  void add(const Sample& s);
  bool operator==(const NameStats&) const = default;
};

// A run of consecutive rows (in rowid order) and a digest of their content.
struct Block {
  int64_t lastRowid = 0;  // the block holds rows after the previous block's last rowid up to this
  int64_t rows = 0;
  uint64_t digest = 0;
  bool operator==(const Block&) const = default;
};

// The part of a run's index that is small and stored between commands.
struct RunStats {
  DbSignature sig;         // the files as they were before the rows were last read
  int64_t sigReadNs = 0;   // wall time, Unix nanoseconds, just before `sig` was read
  std::string tableSql;    // the `metrics` table's definition
  bool irregular = false;  // see the rules above
  std::vector<Block> blocks;
  size_t verifyNext = 0;  // the block the next round-robin check starts at
  size_t verifyLeft = 0;  // blocks still to check since the files last changed
  bool unfinished = false;  // reading stopped before the last row: the next refresh goes on
  // With a persistent cache: whether the run's series are stored, and the last rowid they
  // hold (INT64_MIN before any); they answer queries once they hold every row read.
  bool seriesStored = false;
  int64_t seriesRowid = INT64_MIN;
  std::map<std::string, NameStats, std::less<>> names;
  double maxTime = 0;  // the latest time of any row; meaningful when `names` is not empty
  int64_t lastRowid() const { return blocks.empty() ? 0 : blocks.back().lastRowid; }
  // The last rowid read (INT64_MIN before any), and whether the stored series hold up to it.
  int64_t rowsEnd() const { return blocks.empty() ? INT64_MIN : blocks.back().lastRowid; }
  bool seriesCurrent() const { return seriesStored && seriesRowid == rowsEnd(); }
  // True when files stat'ed now as `db` and `wal` cannot have changed since `sig`: the same
  // identity, size and time, and times well before the signature was read, so that no
  // write fell into the same tick of the file system's clock.
  bool unchangedSince(const std::optional<FileStat>& db, const std::optional<FileStat>& wal) const;
  bool operator==(const RunStats&) const = default;
};

// One metric's samples in step order (rowid order within a step), with the lowest and the
// highest sample of every block of kFan^(l+1) samples at level l, so the extremes of any range
// are found in time proportional to kFan times the number of levels.
class Series {
 public:
  static constexpr size_t kFan = 64;
  // Adds a sample read after every sample already held.
  void add(const Sample& s);
  size_t size() const {
    settle();
    return steps_.size();
  }
  size_t bytes() const;
  // The first position whose step is >= step (> step with `upper`); size() when none.
  size_t bound(int64_t step, bool upper) const;
  // The positions of the lowest and highest samples in [from, to), from < to (the first in
  // step order on equal values).
  std::pair<size_t, size_t> extremes(size_t from, size_t to) const;
  // The sample at a position in step order; its rowid is not kept (0).
  Sample at(size_t i) const { return {0, steps_[i], values_[i], times_[i]}; }

 private:
  struct Extremes {
    uint32_t lo = UINT32_MAX, hi = UINT32_MAX;  // sample indexes; UINT32_MAX when empty
  };
  void settle() const;  // merges samples added out of step order, brings the pyramid up to date
  void mergePending() const;
  Extremes range(size_t from, size_t to) const;
  void merge(Extremes& e, uint32_t i) const;
  void merge(Extremes& e, const Extremes& o) const;

  mutable std::vector<int64_t> steps_;
  mutable std::vector<double> values_, times_;
  mutable std::vector<Sample> pending_;  // added with a step below the last one held
  mutable std::vector<std::vector<Extremes>> levels_;
  mutable size_t built_ = 0;  // samples the pyramid reflects
};

// The reductions of a series in step order (Downsample in storage.h) as positions, over any
// view V with size(), bound() and extremes() as Series has them.
// MinMax: the samples of steps in [minStep, maxStep] reduced to at most `maxPoints` by
// min/max buckets; samples added in step order keep their position.
template <class V>
std::vector<size_t> minmaxPositions(const V& v, std::optional<int64_t> minStep, std::optional<int64_t> maxStep,
                                    int64_t maxPoints);
// Stride: the samples of steps in [minStep, maxStep] after skipping `offset` and keeping at
// most `limit` (when positive), thinned evenly to `maxPoints` (thinEvenly).
template <class V>
std::vector<size_t> stridePositions(const V& v, std::optional<int64_t> minStep, std::optional<int64_t> maxStep,
                                    int64_t limit, int64_t offset, int64_t maxPoints);

// Even thinning of n rows to at most `maxPoints`: output j is row floor(j * n / maxPoints), so
// the first row is always kept and the last need not be. Every row when maxPoints <= 0 or n
// is no larger.
std::vector<size_t> thinEvenly(size_t n, int64_t maxPoints);

// The positions [i0, i1) of the samples of steps in [minStep, maxStep].
template <class V>
std::pair<size_t, size_t> stepRange(const V& v, std::optional<int64_t> minStep, std::optional<int64_t> maxStep) {
  size_t i0 = minStep ? v.bound(*minStep, false) : 0;
  size_t i1 = maxStep ? v.bound(*maxStep, true) : v.size();
  return {i0, std::max(i0, i1)};
}

template <class V>
std::vector<size_t> stridePositions(const V& v, std::optional<int64_t> minStep, std::optional<int64_t> maxStep,
                                    int64_t limit, int64_t offset, int64_t maxPoints) {
  auto [i0, i1] = stepRange(v, minStep, maxStep);
  size_t from = std::min(i1, i0 + size_t(std::max<int64_t>(offset, 0)));
  size_t to = limit > 0 ? std::min(i1, from + size_t(limit)) : i1;
  auto out = thinEvenly(to - from, maxPoints);
  for (auto& i : out) i += from;
  return out;
}

template <class V>
std::vector<size_t> minmaxPositions(const V& v, std::optional<int64_t> minStep, std::optional<int64_t> maxStep,
                                    int64_t maxPoints) {
  auto [i0, i1] = stepRange(v, minStep, maxStep);
  std::vector<size_t> out;
  if (i1 <= i0) return out;
  size_t count = i1 - i0;
  if (maxPoints <= 0 || count <= size_t(maxPoints)) {
    out.reserve(count);
    for (size_t i = i0; i < i1; i++) out.push_back(i);
    return out;
  }
  if (maxPoints == 1) return {i1 - 1};
  auto emit = [&](size_t i) {
    if (out.empty() || i > out.back()) out.push_back(i);
  };
  emit(i0);
  int64_t buckets = (maxPoints - 2) / 2;
  __int128 lo = v.at(i0).step, width = __int128(v.at(i1 - 1).step) - lo + 1;
  size_t a = i0;
  for (int64_t b = 0; b < buckets; b++) {
    // Bucket b holds the steps s with floor((s - lo) * buckets / width) == b.
    size_t e = i1;
    if (b + 1 < buckets) {
      __int128 num = __int128(b + 1) * width;
      int64_t next = int64_t(lo + (num + buckets - 1) / buckets);
      e = std::clamp(v.bound(next, false), a, i1);
    }
    if (e > a) {
      auto [l, h] = v.extremes(a, e);
      emit(std::min(l, h));
      emit(std::max(l, h));
    }
    a = e;
  }
  emit(i1 - 1);
  return out;
}

struct StoredSeries;  // index_cache.h
class IndexCache;
struct SeriesTails;  // series_writer.h

// Everything the index holds for one run database.
struct RunIndex {
  std::timed_mutex mu;
  std::optional<RunStats> stats;
  // Whole series of every name kept in memory (without a persistent cache), present only
  // while the series budget holds them; `seriesTooLarge` once they did not fit.
  std::optional<std::map<std::string, Series, std::less<>>> series;
  bool seriesTooLarge = false;
  std::atomic<size_t> seriesBytes{0};  // read by the set's trimming without this entry's lock
  // With a persistent cache: the generation of the stored entry `stats` was read or written
  // as (0 for none, -1 when unknown), and the directories of series read from it.
  int64_t gen = 0;
  std::map<std::string, std::shared_ptr<const StoredSeries>, std::less<>> stored;
  // What the last write left open for the next one (series_writer.h); null when none.
  std::shared_ptr<SeriesTails> tails;
  // How far the current read has come: the last rowid read and the highest rowid there is.
  // Read without the lock.
  std::atomic<int64_t> rowsRead{0}, rowsTotal{0};
  uint64_t lastUse = 0;
};

// How refreshRunIndex reads.
struct RefreshOptions {
  // Without a cache: build the series in memory too, unless they exceed `seriesBudget`.
  bool wantSeries = false;
  size_t seriesBudget = 0;
  // With one, series are kept there: brought up to date with the statistics when
  // `wantSeries`, or whenever rows are read with `seriesAlways`.
  IndexCache* cache = nullptr;
  bool seriesAlways = false;
  // Reading stops between chunks once this passes; the next refresh goes on from there.
  Deadline::Clock::time_point stopAt = Deadline::Clock::time_point::max();
  // Wall time, Unix nanoseconds, just before the signature given to the refresh was read.
  int64_t sigReadNs = 0;
  // Told how far reading has come (last rowid read, highest rowid) after every chunk.
  std::function<void(int64_t, int64_t)> progress;
};

// Brings `idx` up to date with the database (see the rules above), or as far as it gets by
// `o.stopAt`: then `idx.stats->unfinished` is set.
Status refreshRunIndex(RunIndex& idx, const std::shared_ptr<RunDb>& db, const DbSignature& sig,
                       const Deadline& deadline, const RefreshOptions& o);

// Binary form of RunStats for the persistent cache; nothing when the bytes are not one.
std::string encodeRunStats(const RunStats& s);
std::optional<RunStats> decodeRunStats(std::string_view bytes);

}  // namespace ovk::store::detail
