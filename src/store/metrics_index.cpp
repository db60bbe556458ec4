#include "store/metrics_index.h"

#include "common/invariant.h"

#include "store/index_cache.h"
#include "store/series_writer.h"
#include "store/db_files.h"

#include <algorithm>
#include <unordered_map>
#include <bit>
#include <cstring>

namespace ovk::store::detail {

// ---- statistics --------------------------------------------------------------------------

void NameStats::add(const Sample& s) {
  if (count++ == 0) {
    minValue = maxValue = sum = firstValue = lastValue = s.value;
    firstStep = lastStep = s.step;
    firstTime = lastTime = s.time;
    return;
  }
  if (s.value < minValue) minValue = s.value;
  if (s.value > maxValue) maxValue = s.value;
  sum += s.value;
  if (s.step < firstStep) {
    firstStep = s.step;
    firstValue = s.value;
  }
  if (s.step > lastStep) {
    lastStep = s.step;
    lastValue = s.value;
  }
  if (s.time < firstTime) firstTime = s.time;
  if (s.time > lastTime) lastTime = s.time;
}

bool RunStats::unchangedSince(const std::optional<FileStat>& db, const std::optional<FileStat>& wal) const {
  constexpr int64_t kTick = 1'000'000'000;  // far coarser than any file system's clock
  bool dbSame = db && db->dev == sig.dev && db->ino == sig.ino && db->size == sig.size && db->mtimeNs == sig.mtimeNs;
  bool walSame = wal ? sig.hasWal && wal->size == sig.walSize && wal->mtimeNs == sig.walMtimeNs : !sig.hasWal;
  return dbSame && walSame && sig.mtimeNs < sigReadNs - kTick && (!wal || wal->mtimeNs < sigReadNs - kTick);
}

namespace {

uint64_t mix(uint64_t h, uint64_t x) {
  h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 29);
}

uint64_t fnv(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

// A name's digest, eight bytes at a time.
uint64_t nameDigest(std::string_view name) {
  uint64_t h = name.size();
  size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    h = mix(h, w);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, name.data() + i, name.size() - i);
  return mix(h, tail);
}

uint64_t rowDigest(const Sample& s, std::string_view name) {
  uint64_t h = mix(nameDigest(name), uint64_t(s.rowid));
  h = mix(h, uint64_t(s.step));
  h = mix(h, std::bit_cast<uint64_t>(s.value));
  return mix(h, std::bit_cast<uint64_t>(s.time));
}

// Adds a row to the digests of the blocks, opening a new block every kBlockRows rows.
void addToBlocks(std::vector<Block>& blocks, const Sample& s, std::string_view name) {
  // Rows come in rowid order, so each block covers the rowids after the one before it.
  OVK_ASSERT(blocks.empty() || s.rowid > blocks.back().lastRowid);
  if (blocks.empty() || blocks.back().rows == kBlockRows) blocks.push_back({});
  Block& b = blocks.back();
  b.lastRowid = s.rowid;
  b.rows++;
  b.digest = mix(b.digest, rowDigest(s, name));
}

// One row of "rowid, name, step, value, time" with the types the index represents.
std::optional<Sample> regularRow(const Stmt& st, std::string_view& name) {
  if (st.type(0) != SQLITE_INTEGER || st.type(1) != SQLITE_TEXT || st.type(2) != SQLITE_INTEGER) return std::nullopt;
  for (int col : {3, 4})
    if (st.type(col) != SQLITE_FLOAT && st.type(col) != SQLITE_INTEGER) return std::nullopt;
  name = st.rawText(1);
  return Sample{st.rawInteger(0), st.rawInteger(2), st.rawReal(3), st.rawReal(4)};
}

constexpr const char* kRowsAfter =
    "SELECT rowid, name, step, value, time FROM metrics WHERE rowid > ? ORDER BY rowid LIMIT ?";
constexpr const char* kRowsBetween =
    "SELECT rowid, name, step, value, time FROM metrics WHERE rowid > ? AND rowid <= ? ORDER BY rowid";

// The definition of the `metrics` table; empty when there is none.
Result<std::string> tableSql(const Conn& c, const Deadline& deadline) {
  auto st = Stmt::prepare(c, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = 'metrics'", deadline);
  if (!st) return fail(st.error());
  auto row = (*st)->step();
  if (!row) return fail(row.error());
  if (!*row || (*st)->isNull(0)) return std::string();
  return (*st)->text(0);
}

// Where the rows read go.
struct Sink {
  RunStats& stats;
  std::map<std::string, Series, std::less<>>* series;  // null when series are not kept in memory
  size_t seriesBudget;
  SeriesWriter* stored;  // null without a persistent cache
  size_t seriesRows = 0;

  // The statistics of each name met, by the name's text kept in `stats.names`.
  std::unordered_map<std::string_view, std::pair<const std::string, NameStats>*> seen;

  void add(const Sample& s, std::string_view name) {
    addToBlocks(stats.blocks, s, name);
    auto found = seen.find(name);
    std::pair<const std::string, NameStats>* entry = found == seen.end() ? nullptr : found->second;
    if (!entry) {
      auto it = stats.names.find(name);
      if (it == stats.names.end()) it = stats.names.emplace(std::string(name), NameStats{}).first;
      entry = &*it;
      seen.emplace(it->first, entry);  // the key views the map's own copy of the name
    }
    entry->second.add(s);
    bool firstRow = stats.blocks.size() == 1 && stats.blocks[0].rows == 1;
    if (firstRow || s.time > stats.maxTime) stats.maxTime = s.time;
    if (series) addToSeries(s, entry->first);
    if (stored) stored->add(entry->first, s);
  }
  void addToSeries(const Sample& s, const std::string& name) {
    if (++seriesRows * 3 * sizeof(double) > seriesBudget) {
      series->clear();
      series = nullptr;
      return;
    }
    (*series)[name].add(s);
  }
};

// Hands every row of the statement to `f(sample, name)`; the number of rows, or nothing when
// a row is not one the index represents.
template <class F>
Result<std::optional<int64_t>> eachRow(Stmt& st, F&& f) {
  int64_t n = 0;
  for (;; n++) {
    auto row = st.step();
    if (!row) return fail(row.error());
    if (!*row) return n;
    std::string_view name;
    auto s = regularRow(st, name);
    if (!s) return std::optional<int64_t>();
    f(*s, name);
  }
}

enum class Read { Irregular, Done, More };

// The highest rowid of the table (0 when empty), for telling how far reading has come.
int64_t highestRowid(const Conn& c, const Deadline& deadline) {
  auto st = Stmt::prepare(c, "SELECT MAX(rowid) FROM metrics", deadline);
  if (!st) return 0;
  auto row = (*st)->step();
  return row && *row && !(*st)->isNull(0) ? (*st)->rawInteger(0) : 0;
}

// Reads the rows after the last one the statistics hold, in chunks (a statement each, so a
// writer never waits long, on one connection), until none is left or `o.stopAt` passes.
Result<Read> readNewRows(const std::shared_ptr<RunDb>& db, Sink& sink, const Deadline& deadline, const RefreshOptions& o) {
  auto conn = Conn::acquire(db);
  if (!conn) return fail(conn.error());
  int64_t total = highestRowid(*conn, deadline);
  for (;;) {
    auto st = Stmt::prepare(*conn, kRowsAfter, deadline);
    if (!st) return fail(st.error());
    (*st)->bind(1, sink.stats.blocks.empty() ? INT64_MIN : sink.stats.lastRowid());
    (*st)->bind(2, kChunkRows);
    auto n = eachRow(**st, [&](const Sample& s, std::string_view name) { sink.add(s, name); });
    if (!n) return fail(n.error());
    if (!*n) return Read::Irregular;
    int64_t done = sink.stats.lastRowid();
    if (**n < kChunkRows) {
      if (o.progress && done > kChunkRows) o.progress(done, done);
      return Read::Done;
    }
    if (o.progress) o.progress(done, std::max(total, done + 1));
    if (Deadline::Clock::now() >= o.stopAt) return Read::More;
  }
}

// Writes the stored series of the rows up to `lastRowid` again, from a read in step order.
Status rebuildStored(IndexCache::Txn& txn, const std::shared_ptr<RunDb>& db, int64_t lastRowid, const Deadline& deadline) {
  txn.dropSeries();
  auto conn = OVK_TRY(Conn::acquire(db));
  auto st = OVK_TRY(Stmt::prepare(conn,
                                  "SELECT rowid, name, step, value, time FROM metrics WHERE rowid <= ? "
                                  "ORDER BY name, step, rowid",
                                  deadline));
  st->bind(1, lastRowid);
  SeriesTails tails;
  SeriesWriter w(txn, tails);
  auto n = OVK_TRY(eachRow(*st, [&](const Sample& s, std::string_view name) { w.add(name, s); }));
  if (!n || !w.finish()) return fail(Error("the series could not be stored again"));
  return {};
}

// True when the block's rows are still those it was computed from.
Result<bool> blockUnchanged(const Conn& c, const std::vector<Block>& blocks, size_t k, const Deadline& deadline) {
  OVK_ASSERT(k < blocks.size() && (k + 1 == blocks.size() || blocks[k].rows == kBlockRows));
  auto st = Stmt::prepare(c, kRowsBetween, deadline);
  if (!st) return fail(st.error());
  (*st)->bind(1, k == 0 ? INT64_MIN : blocks[k - 1].lastRowid);
  (*st)->bind(2, blocks[k].lastRowid);
  Block fresh;
  auto n = eachRow(**st, [&](const Sample& s, std::string_view name) {
    fresh.lastRowid = s.rowid;
    fresh.rows++;
    fresh.digest = mix(fresh.digest, rowDigest(s, name));
  });
  if (!n) return fail(n.error());
  return n->has_value() && fresh == blocks[k];
}

// Checks the last block and, round robin, older ones up to kVerifyRows rows in all.
Result<bool> oldRowsUnchanged(const std::shared_ptr<RunDb>& db, RunStats& stats, const Deadline& deadline) {
  if (stats.blocks.empty()) return true;
  auto conn = Conn::acquire(db);
  if (!conn) return fail(conn.error());
  size_t last = stats.blocks.size() - 1;
  auto ok = blockUnchanged(*conn, stats.blocks, last, deadline);
  if (!ok || !*ok) return ok;
  size_t budget = size_t(kVerifyRows / kBlockRows) - 1;
  for (size_t i = 0; i < std::min(budget, last); i++) {
    size_t k = stats.verifyNext % last;
    stats.verifyNext = k + 1;
    ok = blockUnchanged(*conn, stats.blocks, k, deadline);
    if (!ok || !*ok) return ok;
  }
  stats.verifyLeft -= std::min(stats.verifyLeft, 1 + std::min(budget, last));
  return true;
}

RunStats emptyStats(const DbSignature& sig, std::string sql, bool irregular) {
  RunStats s;
  s.sig = sig;
  s.tableSql = std::move(sql);
  s.irregular = irregular;
  return s;
}

bool mayBeAppend(const RunStats& old, const DbSignature& sig, const std::string& sql) {
  return !old.irregular && old.sig.sameFile(sig) && old.tableSql == sql && sig.size >= old.sig.size;
}

// Removes the run's stored series, and what writers kept of them.
void dropStored(RunIndex& idx, IndexCache::Txn* txn) {
  if (!txn) return;
  txn->dropSeries();
  idx.tails.reset();
}

bool buildsSeries(const RunIndex& idx, const RefreshOptions& o) {
  return !o.cache && o.wantSeries && !idx.series && !idx.seriesTooLarge;
}

// A run of many metrics (more than kWideNames among its first rows): its series are stored
// only once one is asked for, since a chart shows a handful of its thousands, and storing
// them all would make the first look at the run several times longer.
constexpr int64_t kWideNames = 64;

bool wide(const std::shared_ptr<RunDb>& db, const Deadline& deadline) {
  auto conn = Conn::acquire(db);
  if (!conn) return false;
  auto st = Stmt::prepare(*conn, "SELECT COUNT(DISTINCT name) FROM (SELECT name FROM metrics LIMIT 16384)", deadline);
  if (!st) return false;
  auto row = (*st)->step();
  return row && *row && (*st)->rawInteger(0) > kWideNames;
}

// With a cache: whether a refresh keeps the run's stored series up to date: when a series
// is asked for, or always once they are stored (with RefreshOptions::seriesAlways).
bool keepsSeries(const RunStats& s, const RefreshOptions& o) {
  return o.cache && (o.wantSeries || (o.seriesAlways && s.seriesStored));
}

// The stored series lag the statistics and are wanted.
bool seriesBehind(const RunIndex& idx, const RefreshOptions& o) {
  return idx.stats && !idx.stats->irregular && !idx.stats->seriesCurrent() && keepsSeries(*idx.stats, o);
}

bool needsWork(const RunIndex& idx, const DbSignature& sig, const RefreshOptions& o) {
  return !idx.stats || !(idx.stats->sig == sig) || idx.stats->unfinished || idx.stats->verifyLeft > 0 ||
         buildsSeries(idx, o) || seriesBehind(idx, o);
}

constexpr const char* kRowsUpTo =
    "SELECT rowid, name, step, value, time FROM metrics WHERE rowid > ? AND rowid <= ? ORDER BY rowid LIMIT ?";

// Brings the stored series up to the rows the statistics hold (started afresh when none are
// stored), in chunks, until done or `o.stopAt` passes.
Result<Read> catchUpSeries(RunIndex& idx, RunStats& next, const std::shared_ptr<RunDb>& db, const Deadline& deadline,
                           const RefreshOptions& o, IndexCache::Txn& txn) {
  if (!next.seriesStored) {
    dropStored(idx, &txn);
    next.seriesStored = true;
    next.seriesRowid = INT64_MIN;
  }
  if (!idx.tails) idx.tails = std::make_shared<SeriesTails>();
  SeriesWriter writer(txn, *idx.tails);
  auto conn = OVK_TRY(Conn::acquire(db));
  const int64_t end = next.rowsEnd();
  Read read = Read::Done;
  while (next.seriesRowid < end) {
    auto st = OVK_TRY(Stmt::prepare(conn, kRowsUpTo, deadline));
    st->bind(1, next.seriesRowid);
    st->bind(2, end);
    st->bind(3, kChunkRows);
    int64_t last = next.seriesRowid;
    auto n = OVK_TRY(eachRow(*st, [&](const Sample& s, std::string_view name) {
      writer.add(name, s);
      last = s.rowid;
    }));
    if (!n) return Read::Irregular;
    next.seriesRowid = *n < kChunkRows ? end : last;
    if (o.progress) o.progress(next.seriesRowid, end);
    if (next.seriesRowid < end && Deadline::Clock::now() >= o.stopAt) {
      read = Read::More;
      break;
    }
  }
  next.unfinished = read == Read::More;
  if (!writer.finish() && writer.needsRebuild()) {
    idx.tails.reset();
    OVK_TRY(rebuildStored(txn, db, next.seriesRowid, deadline));
  }
  return read;
}

// Reads rows into `next` and the series (in memory, or through `txn`); how reading ended.
Result<Read> readInto(RunIndex& idx, RunStats& next, const std::shared_ptr<RunDb>& db, const Deadline& deadline,
                      const RefreshOptions& o, IndexCache::Txn* txn,
                      std::map<std::string, Series, std::less<>>* series) {
  std::optional<SeriesWriter> writer;
  if (txn && keepsSeries(next, o) && next.seriesCurrent()) {
    if (!idx.tails) idx.tails = std::make_shared<SeriesTails>();
    writer.emplace(*txn, *idx.tails);
  }
  Sink sink{next, series, o.seriesBudget, writer ? &*writer : nullptr, 0, {}};
  auto read = OVK_TRY(readNewRows(db, sink, deadline, o));
  if (read == Read::Irregular) return read;
  if (series && !sink.series) idx.seriesTooLarge = true;
  next.unfinished = read == Read::More;
  if (!writer) return read;
  next.seriesRowid = next.rowsEnd();
  if (!writer->finish() && writer->needsRebuild()) {
    idx.tails.reset();
    OVK_TRY(rebuildStored(*txn, db, next.lastRowid(), deadline));
  }
  return read;
}

// One refresh; `txn` is the persistent cache's write transaction, when there is one.
Status refresh(RunIndex& idx, const std::shared_ptr<RunDb>& db, const DbSignature& sig, const Deadline& deadline,
               const RefreshOptions& o, IndexCache::Txn* txn) {
  bool buildSeries = buildsSeries(idx, o);
  bool changed = !idx.stats || !(idx.stats->sig == sig);
  std::string sql;
  {
    auto conn = Conn::acquire(db);
    if (!conn) return fail(conn.error());
    auto t = tableSql(*conn, deadline);
    if (!t) return fail(t.error());
    sql = std::move(*t);
  }
  if (sql.empty()) {
    idx.stats = emptyStats(sig, "", true);
    idx.series.reset();
    dropStored(idx, txn);
    return {};
  }
  if (idx.stats && !buildSeries && mayBeAppend(*idx.stats, sig, sql)) {
    RunStats next = *idx.stats;
    next.sig = sig;
    next.sigReadNs = o.sigReadNs;
    if (changed) next.verifyLeft = next.blocks.size();
    auto same = oldRowsUnchanged(db, next, deadline);
    if (!same) return fail(same.error());
    if (*same && txn && keepsSeries(next, o) && !next.seriesCurrent()) {
      auto caught = OVK_TRY(catchUpSeries(idx, next, db, deadline, o, *txn));
      if (caught == Read::More) {
        idx.stats = std::move(next);
        return {};
      }
      *same = caught == Read::Done;
    }
    if (*same) {
      auto read = OVK_TRY(readInto(idx, next, db, deadline, o, txn, idx.series ? &*idx.series : nullptr));
      if (read != Read::Irregular) {
        if (idx.seriesTooLarge) idx.series.reset();
        idx.stats = std::move(next);
        return {};
      }
    }
  }
  // Computed afresh.
  RunStats fresh = emptyStats(sig, sql, false);
  fresh.sigReadNs = o.sigReadNs;
  fresh.seriesStored = txn && (o.wantSeries || (o.seriesAlways && !wide(db, deadline)));
  std::optional<std::map<std::string, Series, std::less<>>> series;
  if (!txn && (o.wantSeries || idx.series)) series.emplace();
  idx.stats.reset();
  idx.series.reset();
  idx.seriesTooLarge = false;
  dropStored(idx, txn);
  auto read = OVK_TRY(readInto(idx, fresh, db, deadline, o, txn, series ? &*series : nullptr));
  if (read == Read::Irregular) {
    idx.stats = emptyStats(sig, sql, true);
    dropStored(idx, txn);
    return {};
  }
  idx.stats = std::move(fresh);
  if (series && !idx.seriesTooLarge) idx.series = std::move(series);
  return {};
}

// With a persistent cache: each slice of reading is one write transaction, started from the
// entry as stored (another process may have gone further, or somewhere else).
Status refreshStored(RunIndex& idx, const std::shared_ptr<RunDb>& db, const DbSignature& sig, const Deadline& deadline,
                     const RefreshOptions& o) {
  auto txn = o.cache->write(db->path);
  if (!txn) {
    // Worked without the cache; the stored entry is read again at the next write.
    idx.gen = -1;
    idx.tails.reset();
    RefreshOptions memory = o;
    memory.cache = nullptr;
    return refresh(idx, db, sig, deadline, memory, nullptr);
  }
  const auto& stored = txn->stored();
  if (!stored || stored->gen != idx.gen) {
    idx.stats = stored ? std::optional<RunStats>(stored->stats) : std::nullopt;
    idx.gen = stored ? stored->gen : 0;
    idx.stored.clear();
    idx.tails.reset();
    if (!needsWork(idx, sig, o)) return {};
  }
  RefreshOptions slice = o;
  slice.stopAt = std::min(o.stopAt, Deadline::Clock::now() + kWriteSlice);
  auto st = refresh(idx, db, sig, deadline, slice, txn.get());
  auto gen = st ? txn->commit(*idx.stats) : std::nullopt;
  idx.gen = gen ? *gen : -1;
  if (!gen) idx.tails.reset();
  return st;
}

}  // namespace

Status refreshRunIndex(RunIndex& idx, const std::shared_ptr<RunDb>& db, const DbSignature& sig,
                       const Deadline& deadline, const RefreshOptions& o) {
  RefreshOptions told = o;
  told.progress = [&](int64_t done, int64_t total) {
    idx.rowsRead = done;
    idx.rowsTotal = total;
    if (o.progress) o.progress(done, total);
  };
  auto once = [&] { return o.cache ? refreshStored(idx, db, sig, deadline, told) : refresh(idx, db, sig, deadline, told, nullptr); };
  Status st;
  if (needsWork(idx, sig, o)) st = once();
  while (st && idx.stats && idx.stats->unfinished && Deadline::Clock::now() < o.stopAt) st = once();
  size_t bytes = 0;
  if (idx.series)
    for (const auto& [name, s] : *idx.series) bytes += s.bytes();
  idx.seriesBytes = bytes;
  return st;
}

// ---- series ------------------------------------------------------------------------------

void Series::add(const Sample& s) {
  if (!steps_.empty() && s.step < steps_.back()) {
    pending_.push_back(s);
    return;
  }
  steps_.push_back(s.step);
  values_.push_back(s.value);
  times_.push_back(s.time);
}

size_t Series::bytes() const {
  size_t b = steps_.capacity() * sizeof(int64_t) + (values_.capacity() + times_.capacity()) * sizeof(double) +
             pending_.capacity() * sizeof(Sample);
  for (const auto& l : levels_) b += l.capacity() * sizeof(Extremes);
  return b;
}

// Samples added with a lower step than the last one held come after every held sample of
// their step (they were read later), so a merge that prefers held samples on equal steps
// keeps step order with rowid order within a step.
void Series::mergePending() const {
  if (pending_.empty()) return;
  std::stable_sort(pending_.begin(), pending_.end(), [](const Sample& a, const Sample& b) { return a.step < b.step; });
  size_t n = steps_.size(), m = pending_.size();
  std::vector<int64_t> steps;
  std::vector<double> values, times;
  steps.reserve(n + m);
  values.reserve(n + m);
  times.reserve(n + m);
  size_t i = 0, j = 0;
  size_t firstMoved = SIZE_MAX;
  while (i < n || j < m) {
    if (j == m || (i < n && steps_[i] <= pending_[j].step)) {
      steps.push_back(steps_[i]);
      values.push_back(values_[i]);
      times.push_back(times_[i++]);
    } else {
      firstMoved = std::min(firstMoved, steps.size());
      steps.push_back(pending_[j].step);
      values.push_back(pending_[j].value);
      times.push_back(pending_[j++].time);
    }
  }
  steps_ = std::move(steps);
  values_ = std::move(values);
  times_ = std::move(times);
  pending_.clear();
  built_ = std::min(built_, firstMoved);
}

void Series::merge(Extremes& e, uint32_t i) const {
  if (e.lo == UINT32_MAX || values_[i] < values_[e.lo]) e.lo = i;
  if (e.hi == UINT32_MAX || values_[i] > values_[e.hi]) e.hi = i;
}

void Series::merge(Extremes& e, const Extremes& o) const {
  if (o.lo == UINT32_MAX) return;
  if (e.lo == UINT32_MAX || values_[o.lo] < values_[e.lo]) e.lo = o.lo;
  if (e.hi == UINT32_MAX || values_[o.hi] > values_[e.hi]) e.hi = o.hi;
}

// Level l holds blocks of kFan^(l+1) samples; a level exists once one such block is full.
// Only the blocks from the first sample not yet reflected onwards are recomputed.
void Series::settle() const {
  mergePending();
  size_t n = steps_.size();
  if (built_ == n) return;
  size_t width = kFan;
  for (size_t l = 0; width <= n; l++, width *= kFan) {
    bool fresh = levels_.size() == l;
    if (fresh) levels_.emplace_back();
    auto& level = levels_[l];
    size_t from = fresh ? 0 : built_ / width;
    level.resize((n + width - 1) / width);
    for (size_t j = from; j < level.size(); j++) {
      Extremes e;
      if (l == 0) {
        for (size_t i = j * width; i < std::min(n, (j + 1) * width); i++) merge(e, uint32_t(i));
      } else {
        const auto& below = levels_[l - 1];
        for (size_t c = j * kFan; c < std::min(below.size(), (j + 1) * kFan); c++) merge(e, below[c]);
      }
      level[j] = e;
    }
  }
  built_ = n;
}

Series::Extremes Series::range(size_t from, size_t to) const {
  Extremes e;
  size_t i = from;
  while (i < to) {
    bool jumped = false;
    size_t width = 1;
    for (size_t l = 0; l < levels_.size(); l++) width *= kFan;
    for (size_t l = levels_.size(); l-- > 0; width /= kFan) {
      if (i % width == 0 && i + width <= to) {
        merge(e, levels_[l][i / width]);
        i += width;
        jumped = true;
        break;
      }
    }
    if (!jumped) merge(e, uint32_t(i++));
  }
  return e;
}

std::vector<size_t> thinEvenly(size_t n, int64_t maxPoints) {
  std::vector<size_t> out;
  if (maxPoints > 0 && size_t(maxPoints) < n) {
    size_t m = size_t(maxPoints);
    double stride = double(n) / double(m);
    out.reserve(m);
    for (size_t j = 0; j < m; j++) out.push_back(std::min(size_t(double(j) * stride), n - 1));
    return out;
  }
  out.reserve(n);
  for (size_t i = 0; i < n; i++) out.push_back(i);
  return out;
}

size_t Series::bound(int64_t step, bool upper) const {
  settle();
  auto it = upper ? std::upper_bound(steps_.begin(), steps_.end(), step)
                  : std::lower_bound(steps_.begin(), steps_.end(), step);
  return size_t(it - steps_.begin());
}

std::pair<size_t, size_t> Series::extremes(size_t from, size_t to) const {
  settle();
  Extremes e = range(from, to);
  return {e.lo, e.hi};
}

// ---- persistent form ---------------------------------------------------------------------

namespace {

constexpr std::string_view kMagic = "ovk-run-index-5";

class Writer {
 public:
  template <class T>
  void raw(const T& v) {
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void text(std::string_view s) {
    raw(uint64_t(s.size()));
    out_.append(s);
  }
  std::string take() {
    raw(fnv(out_));
    return std::move(out_);
  }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  template <class T>
  bool raw(T& v) {
    if (in_.size() < sizeof v) return false;
    std::memcpy(&v, in_.data(), sizeof v);
    in_.remove_prefix(sizeof v);
    return true;
  }
  bool text(std::string& s) {
    uint64_t n = 0;
    if (!raw(n) || n > in_.size()) return false;
    s.assign(in_.substr(0, n));
    in_.remove_prefix(n);
    return true;
  }
  bool done() const { return in_.empty(); }

 private:
  std::string_view in_;
};

}  // namespace

std::string encodeRunStats(const RunStats& s) {
  Writer w;
  w.text(kMagic);
  w.raw(s.sig);
  w.raw(s.sigReadNs);
  w.text(s.tableSql);
  w.raw(uint8_t(s.irregular));
  w.raw(uint8_t(s.unfinished));
  w.raw(uint8_t(s.seriesStored));
  w.raw(s.seriesRowid);
  w.raw(uint64_t(s.verifyNext));
  w.raw(uint64_t(s.verifyLeft));
  w.raw(s.maxTime);
  w.raw(uint64_t(s.blocks.size()));
  for (const auto& b : s.blocks) w.raw(b);
  w.raw(uint64_t(s.names.size()));
  for (const auto& [name, st] : s.names) {
    w.text(name);
    w.raw(st);
  }
  return w.take();
}

std::optional<RunStats> decodeRunStats(std::string_view bytes) {
  if (bytes.size() < sizeof(uint64_t)) return std::nullopt;
  std::string_view body = bytes.substr(0, bytes.size() - sizeof(uint64_t));
  uint64_t sum = 0;
  std::memcpy(&sum, bytes.data() + body.size(), sizeof sum);
  if (sum != fnv(body)) return std::nullopt;
  Reader r(body);
  RunStats s;
  std::string magic;
  uint8_t irregular = 0, unfinished = 0, seriesStored = 0;
  uint64_t verifyNext = 0, verifyLeft = 0, blocks = 0, names = 0;
  if (!r.text(magic) || magic != kMagic || !r.raw(s.sig) || !r.raw(s.sigReadNs) || !r.text(s.tableSql) || !r.raw(irregular) || !r.raw(unfinished) || !r.raw(seriesStored) || !r.raw(s.seriesRowid) ||
      !r.raw(verifyNext) || !r.raw(verifyLeft) || !r.raw(s.maxTime) || !r.raw(blocks) || blocks > body.size() / sizeof(Block))
    return std::nullopt;
  s.irregular = irregular != 0;
  s.unfinished = unfinished != 0;
  s.seriesStored = seriesStored != 0;
  s.verifyNext = size_t(verifyNext);
  s.verifyLeft = size_t(verifyLeft);
  s.blocks.resize(size_t(blocks));
  for (auto& b : s.blocks)
    if (!r.raw(b)) return std::nullopt;
  if (!r.raw(names)) return std::nullopt;
  for (uint64_t i = 0; i < names; i++) {
    std::string name;
    NameStats st;
    if (!r.text(name) || !r.raw(st)) return std::nullopt;
    s.names.emplace(std::move(name), st);
  }
  if (!r.done()) return std::nullopt;
  return s;
}

}  // namespace ovk::store::detail
