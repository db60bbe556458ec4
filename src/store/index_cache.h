#pragma once
// The persistent copy of the metrics index: every run's statistics and the chunked series
// of its metrics (series_chunks.h), so that any command (`ls`, `show`, `serve`, `tui`) reads
// only what changed since any command last looked, and whole-run series of any length are
// answered from disk. One SQLite file per log directory in a cache folder outside it.
//
// Rules:
// - The file names the log directory it belongs to and its format; a file that is not
//   SQLite, is damaged, has another format or belongs to another log directory is deleted
//   and made anew. An entry whose bytes do not decode is ignored (and overwritten).
// - Nothing here is ever an error: a cache that cannot be created, read or written is
//   worked without, and the answers are the same.
// - A run's statistics and series change together, in one write transaction, and each
//   change bumps the run's generation; a reader that sees the generation it read its
//   directory at sees the same chunks.
// - Several processes may use one file at once: SQLite's locks order their writes (a writer
//   holds the lock for a short slice of work, never a whole long read), and readers never
//   wait for writers (write-ahead log).
//
// Threading: safe from many threads. One connection writes (a Txn holds it); reads use
// connections of their own.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "store/metrics_index.h"
#include "store/series_chunks.h"

namespace ovk::store::detail {

// A run's statistics as stored, with their generation.
struct StoredRun {
  RunStats stats;
  int64_t gen = 0;
};

// One metric's stored series: its key and every chunk's info, as of a generation.
struct StoredSeries {
  int64_t id = 0;
  int64_t gen = 0;
  int64_t rewritten = 0;  // bumped whenever a chunk but the last was written again
  std::vector<ChunkInfo> dir;
};

class IndexCache {
 public:
  // The copy for `logdir` in `folder` (created 0700 when missing); null when it cannot be
  // used, when `folder` lies inside the log directory (then nothing is created), when
  // another user owns it or may write to it, or when the file is a symbolic link.
  static std::unique_ptr<IndexCache> open(const std::string& folder, const std::string& logdir);
  ~IndexCache();
  IndexCache(const IndexCache&) = delete;
  IndexCache& operator=(const IndexCache&) = delete;

  std::optional<StoredRun> load(const std::string& dbPath);

  // A write transaction on one run's entry. Every failure is remembered: commit() then
  // rolls everything back and says false. Destroyed uncommitted, it rolls back.
  class Txn {
   public:
    ~Txn();
    const std::optional<StoredRun>& stored() const { return stored_; }
    // The key of a metric's series, made when missing.
    std::optional<int64_t> seriesKey(std::string_view name);
    // Every chunk's info of a series, in order.
    std::optional<std::vector<ChunkInfo>> directory(int64_t key);
    std::optional<std::vector<Sample>> chunk(int64_t key, size_t k);
    // The index and info of a series' last chunk; nothing without chunks (or on failure).
    std::optional<std::pair<size_t, ChunkInfo>> lastChunk(int64_t key);
    void putChunk(int64_t key, size_t k, const std::vector<Sample>& samples);
    // Marks a series as having chunks before its last written again.
    void rewrote(int64_t key);
    // Removes every series of the run.
    void dropSeries();
    // Stores the statistics and commits: under the next generation when any series changed,
    // else under the stored one (a change of the checks alone changes nothing a reader
    // sees). The generation, or nothing when anything failed (and nothing was kept).
    std::optional<int64_t> commit(const RunStats& stats);
    bool failed() const { return failed_; }

   private:
    friend class IndexCache;
    Txn(IndexCache& cache, std::string path);
    IndexCache& cache_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool savepoint_ = false;  // inside a Batch's transaction
    std::string path_;
    std::optional<StoredRun> stored_;
    bool open_ = false, failed_ = false, seriesChanged_ = false;
  };
  // Starts a write transaction on the run of `dbPath`; null when the file stays locked by
  // another process past a short wait, or fails. Within a Batch of the calling thread it
  // is a savepoint of the batch's transaction.
  std::unique_ptr<Txn> write(const std::string& dbPath);

  // Gathers the writes of the calling thread into few transactions while it lives, for
  // reading many small runs at once: a commit per run costs far more than the run. What is
  // gathered is committed every kBatchSlice (see next()), so other writers wait at most
  // that long; readers see a run's writes once they are committed.
  class Batch {
   public:
    explicit Batch(IndexCache* cache);  // null: nothing is gathered
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Commits what is gathered once kBatchSlice has passed since the last commit.
    void next();

   private:
    void begin();
    void end();
    IndexCache* cache_;
    std::unique_lock<std::recursive_mutex> lock_;
    std::chrono::steady_clock::time_point since_;
  };

  // A metric's stored series, and a chunk of it. Each read is consistent on its own; the
  // caller compares generations to know a directory is still current. Given the series as
  // read before (`known`), only the chunks from its last one on are read again when no
  // earlier chunk was written since.
  std::optional<StoredSeries> series(const std::string& dbPath, std::string_view name,
                                     const StoredSeries* known = nullptr);
  std::optional<std::vector<Sample>> chunk(int64_t key, size_t k);
  // The stored generation of a run (0 when none), or nothing on failure.
  std::optional<int64_t> generation(const std::string& dbPath);

 private:
  class Connection;  // a connection and the statements prepared on it once
  class Lease;       // a reading connection borrowed for one read
  IndexCache(sqlite3* db, std::string path);
  Lease reader();

  static constexpr std::chrono::milliseconds kBatchSlice{250};
  std::recursive_mutex mu_;  // the writing connection (a Batch holds it across its Txns)
  bool batching_ = false;    // a Batch's transaction is open (mu_ held)
  std::unique_ptr<Connection> writer_;
  const std::string path_;
  std::mutex readersMu_;
  std::vector<std::unique_ptr<Connection>> readers_;
};

}  // namespace ovk::store::detail
