/*
 * Keeps run statistics and chunks of metric samples in a SQLite file outside the log directory,
 * one file per log directory. Writes share one connection guarded by mu_: a Txn reads the stored
 * run, changes its series and commits, or rolls back when destroyed, and a Batch joins several
 * Txns in one transaction. Reads borrow read-only connections from a pool and do not take mu_. A
 * generation number per run, raised when its chunks change, lets a reader tell whether what it
 * holds is current. Failures come back as empty results, without a reason.
 */
#include "store/index_cache.h"

#include <functional>
#include <utility>

#include <fmt/format.h>

#include "store/files.h"
#include "store/file_writes.h"

namespace ovk::store::detail {

namespace {

// Compared with the file's "format" row by claim(); on a mismatch open() deletes the file and
// starts anew. Change it whenever the tables or the encodings change.
constexpr const char* kFormat = "4";
constexpr int kBusyMs = 2000;

// The file's name: a digest of the log directory's path, so each directory has its own.
std::string cacheFileName(const std::string& logdir) {
  // A 64-bit FNV-1a hash, whose multiplication is meant to wrap. Two paths could share a digest,
  // so claim() also compares the full path stored in the file.
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : logdir) h = (h ^ c) * 0x100000001b3ULL;
  return fmt::format("index-{:016x}.db", h);
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The value of a meta row, or nothing.
std::optional<std::string> metaValue(sqlite3* db, const char* key) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = ?", -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
  sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
  std::optional<std::string> out;
  if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT)
    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return out;
}

bool setMeta(sqlite3* db, const char* key, const std::string& value) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", -1, &st, nullptr) != SQLITE_OK)
    return false;
  sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 2, value.data(), int(value.size()), SQLITE_STATIC);
  bool ok = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_finalize(st);
  return ok;
}

enum class Claim { Ours, Busy, NotOurs };

// Whether the open file is ours: the right format for this log directory. A new, empty file
// is made ours; a file another process holds locked is left alone.
Claim claim(sqlite3* db, const std::string& logdir) {
  // BEGIN IMMEDIATE takes the write lock before anything is looked at, so two processes opening a
  // new file cannot both fill in its meta rows.
  int rc = sqlite3_exec(db,
                        "BEGIN IMMEDIATE;"
                        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                        "CREATE TABLE IF NOT EXISTS runs (path TEXT PRIMARY KEY, data BLOB NOT NULL, "
                        "gen INTEGER NOT NULL DEFAULT 0);"
                        "CREATE TABLE IF NOT EXISTS series (id INTEGER PRIMARY KEY, path TEXT NOT NULL, "
                        "name TEXT NOT NULL, rewritten INTEGER NOT NULL DEFAULT 0, UNIQUE (path, name));"
                        "CREATE TABLE IF NOT EXISTS chunks (series INTEGER NOT NULL, chunk INTEGER NOT NULL, "
                        "info BLOB NOT NULL, data BLOB NOT NULL, PRIMARY KEY (series, chunk));",
                        nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    exec(db, "ROLLBACK");
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? Claim::Busy : Claim::NotOurs;
  }
  auto format = metaValue(db, "format");
  auto dir = metaValue(db, "logdir");
  bool ours = format == kFormat && dir == logdir;
  if (!format && !dir) ours = setMeta(db, "format", kFormat) && setMeta(db, "logdir", logdir);
  if (!ours || !exec(db, "COMMIT")) {
    exec(db, "ROLLBACK");
    return Claim::NotOurs;
  }
  return Claim::Ours;
}

// The open file when it is ours; `busy` tells a locked file from one that is not ours.
sqlite3* openFile(const std::string& path, const std::string& logdir, bool& busy) {
  sqlite3* db = nullptr;
  busy = false;
  if (sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyMs);
  // WAL lets the pooled readers work while the writer is inside a transaction. With
  // synchronous=NORMAL a power loss may undo the last commits but leaves the file consistent.
  exec(db, "PRAGMA journal_mode=WAL");
  exec(db, "PRAGMA synchronous=NORMAL");
  Claim c = claim(db, logdir);
  if (c == Claim::Ours) return db;
  busy = c == Claim::Busy;
  sqlite3_close(db);
  return nullptr;
}

}  // namespace

std::unique_ptr<IndexCache> IndexCache::open(const std::string& folder, const std::string& logdir) {
  if (folder.empty()) return nullptr;
  std::string dir = absolutePath(logdir);
  // Never inside the log directory, not even the folder; never where another user can
  // write, who could make `show` print other numbers; never through a link.
  if (isWithinFolder(folder, dir) || !makeDirs(folder, 0700)) return nullptr;
  std::string home = absolutePath(folder);
  if (!isPrivateFolder(home)) return nullptr;
  std::string path = joinPath(home, cacheFileName(dir));
  if (isLink(path)) return nullptr;
  bool busy = false;
  sqlite3* db = openFile(path, dir, busy);
  // A file locked by another process is in use and stays. Otherwise the side files go too, since
  // an old -wal must not be applied to the new database. There is one retry; if it fails as well,
  // the caller gets null.
  if (!db && !busy) {
    // Damaged, foreign or of another format: made anew.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) removeFile(path + suffix);
    db = openFile(path, dir, busy);
  }
  if (!db) return nullptr;
  return std::unique_ptr<IndexCache>(new IndexCache(db, path));
}

namespace {

// One use of a statement prepared once on its connection: reset when done. A statement
// that failed to prepare (null) fails every step.
class Query {
 public:
  explicit Query(sqlite3_stmt* st) : st_(st) {}
  Query(Query&& o) noexcept : st_(std::exchange(o.st_, nullptr)) {}
  Query& operator=(Query&&) = delete;
  // Resetting ends the read the statement holds open. The bindings are cleared because they point
  // to the caller's memory, which may be gone by the next use.
  ~Query() {
    if (st_) sqlite3_reset(st_), sqlite3_clear_bindings(st_);
  }
  explicit operator bool() const { return st_ != nullptr; }
  Query& bind(int i, int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  // Bound without a copy: the text must stay in place until the last step().
  Query& bind(int i, std::string_view v) {
    sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_STATIC);
    return *this;
  }
  Query& blob(int i, std::string_view v) {
    sqlite3_bind_blob(st_, i, v.data(), int(v.size()), SQLITE_STATIC);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return st_ ? sqlite3_step(st_) : SQLITE_ERROR; }
  int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }
  // The view points into SQLite's current row and ends with the next step() or reset, so decode it
  // before. A null or zero-length blob gives an empty view.
  std::string_view bytes(int col) const {
    auto* p = static_cast<const char*>(sqlite3_column_blob(st_, col));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(st_, col))) : std::string_view();
  }

 private:
  sqlite3_stmt* st_ = nullptr;
};

constexpr const char* kLoadRun = "SELECT data, gen FROM runs WHERE path = ?";
constexpr const char* kLoadChunk = "SELECT data FROM chunks WHERE series = ? AND chunk = ?";
constexpr const char* kLoadDirectory = "SELECT chunk, info FROM chunks WHERE series = ? AND chunk >= ? ORDER BY chunk";

std::optional<StoredRun> loadRun(Query q, const std::string& dbPath) {
  q.bind(1, dbPath);
  if (q.step() != SQLITE_ROW) return std::nullopt;
  auto stats = decodeRunStats(q.bytes(0));
  if (!stats) return std::nullopt;
  return StoredRun{std::move(*stats), q.integer(1)};
}

std::optional<std::vector<Sample>> loadChunk(Query q, int64_t key, size_t k) {
  q.bind(1, key).bind(2, int64_t(k));
  if (q.step() != SQLITE_ROW) return std::nullopt;
  return decodeChunk(q.bytes(0));
}

// The info of chunks `from` on, after `dir` (which holds the chunks before them).
std::optional<std::vector<ChunkInfo>> loadDirectory(Query q, int64_t key, std::vector<ChunkInfo> dir = {}) {
  // Chunk numbers must run without a gap. With three infos in `dir` the query starts at chunk 3;
  // rows 3 and 4 make five infos, while rows 3 and 5 fail, since 5 is not the expected 4.
  q.bind(1, key).bind(2, int64_t(dir.size()));
  for (int rc; (rc = q.step()) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW || q.integer(0) != int64_t(dir.size())) return std::nullopt;
    auto info = decodeChunkInfo(q.bytes(1));
    if (!info) return std::nullopt;
    dir.push_back(*info);
  }
  return dir;
}

}  // namespace

class IndexCache::Connection {
 public:
  explicit Connection(sqlite3* h) : h_(h) {}
  ~Connection() {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    sqlite3_close(h_);
  }
  sqlite3* handle() const { return h_; }
  // The statement of `sql` (a literal: kept by its address), prepared at its first use.
  Query query(const char* sql) {
    // Two live Query objects for one literal would share and disturb the same statement. A failed
    // preparation leaves null here, so the next use tries again.
    auto& st = statements_[sql];
    if (!st && sqlite3_prepare_v3(h_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) st = nullptr;
    return Query(st);
  }

 private:
  sqlite3* h_;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

class IndexCache::Lease {
 public:
  Lease(IndexCache& cache, std::unique_ptr<Connection> conn) : cache_(cache), conn_(std::move(conn)) {}
  // Gives the connection back to the pool, or closes it when eight are idle already. Queries made
  // from it must be gone by then, so declare the Lease before them.
  ~Lease() {
    if (!conn_) return;
    std::lock_guard lock(cache_.readersMu_);
    if (cache_.readers_.size() < 8) cache_.readers_.push_back(std::move(conn_));
  }
  Connection* operator->() const { return conn_.get(); }
  explicit operator bool() const { return conn_ != nullptr; }

 private:
  IndexCache& cache_;
  std::unique_ptr<Connection> conn_;
};

IndexCache::IndexCache(sqlite3* db, std::string path)
    : writer_(std::make_unique<Connection>(db)), path_(std::move(path)) {}

IndexCache::~IndexCache() = default;

// The lock covers just the pool, so opening a file does not hold up other readers. A file that is
// gone is not created again; the lease is then empty.
IndexCache::Lease IndexCache::reader() {
  {
    std::lock_guard lock(readersMu_);
    if (!readers_.empty()) {
      auto conn = std::move(readers_.back());
      readers_.pop_back();
      return Lease(*this, std::move(conn));
    }
  }
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(h);
    return Lease(*this, nullptr);
  }
  sqlite3_busy_timeout(h, kBusyMs);
  return Lease(*this, std::make_unique<Connection>(h));
}

std::optional<StoredRun> IndexCache::load(const std::string& dbPath) {
  auto r = reader();
  if (!r) return std::nullopt;
  return loadRun(r->query(kLoadRun), dbPath);
}

std::optional<std::vector<Sample>> IndexCache::chunk(int64_t key, size_t k) {
  auto r = reader();
  if (!r) return std::nullopt;
  return loadChunk(r->query(kLoadChunk), key, k);
}

namespace {

constexpr const char* kGeneration = "SELECT gen FROM runs WHERE path = ?";
constexpr const char* kSeriesKey = "SELECT id, rewritten FROM series WHERE path = ? AND name = ?";

}  // namespace

// 0 means the run is not stored, as commit() starts at 1; nothing means the read failed.
std::optional<int64_t> IndexCache::generation(const std::string& dbPath) {
  auto r = reader();
  if (!r) return std::nullopt;
  auto q = r->query(kGeneration);
  q.bind(1, dbPath);
  int rc = q.step();
  if (rc == SQLITE_DONE) return 0;
  if (rc != SQLITE_ROW) return std::nullopt;
  return q.integer(0);
}

// Returns nothing when the run is not stored or a read fails, and id 0 with an empty directory for
// a stored run without this series. The transaction makes generation, key and directory come from
// one snapshot even while the writer commits.
std::optional<StoredSeries> IndexCache::series(const std::string& dbPath, std::string_view name,
                                               const StoredSeries* known) {
  auto r = reader();
  if (!r || !exec(r->handle(), "BEGIN")) return std::nullopt;
  std::optional<StoredSeries> out;
  {
    // This block resets its statements before the COMMIT below; one left in the middle of its rows
    // would keep the snapshot open on a pooled connection.
    auto gen = r->query(kGeneration);
    gen.bind(1, dbPath);
    auto key = r->query(kSeriesKey);
    key.bind(1, dbPath).bind(2, name);
    if (gen.step() == SQLITE_ROW) {
      int rc = key.step();
      if (rc == SQLITE_DONE) out = StoredSeries{0, gen.integer(0), 0, {}};
      if (rc == SQLITE_ROW) {
        int64_t id = key.integer(0), rewritten = key.integer(1);
        // Appends change only the last chunk and add new ones.
        std::vector<ChunkInfo> kept;
        // With four known chunks, three are kept and reading starts at chunk 3. A changed
        // `rewritten` means older chunks may differ, so the whole directory is read again.
        if (known && known->id == id && known->rewritten == rewritten && !known->dir.empty())
          kept.assign(known->dir.begin(), known->dir.end() - 1);
        if (auto dir = loadDirectory(r->query(kLoadDirectory), id, std::move(kept)))
          out = StoredSeries{id, gen.integer(0), rewritten, std::move(*dir)};
      }
    }
  }
  exec(r->handle(), "COMMIT");
  return out;
}

std::unique_ptr<IndexCache::Txn> IndexCache::write(const std::string& dbPath) {
  std::unique_ptr<Txn> txn(new Txn(*this, dbPath));
  if (!txn->open_) return nullptr;
  return txn;
}

// `batching_` is true only while a Batch holds mu_, so a Txn that sees it runs on the batch's
// thread, and mu_ must let that thread lock it twice. The Txn then nests as a savepoint; otherwise
// BEGIN IMMEDIATE keeps other processes from writing between loadRun and commit.
IndexCache::Txn::Txn(IndexCache& cache, std::string path) : cache_(cache), lock_(cache.mu_), path_(std::move(path)) {
  savepoint_ = cache_.batching_;
  open_ = exec(cache_.writer_->handle(), savepoint_ ? "SAVEPOINT run" : "BEGIN IMMEDIATE");
  if (open_) stored_ = loadRun(cache_.writer_->query(kLoadRun), path_);
}

IndexCache::Txn::~Txn() {
  // ROLLBACK TO undoes this run's changes but leaves the savepoint standing, so RELEASE must
  // follow. Runs committed earlier in the batch are kept.
  if (open_) exec(cache_.writer_->handle(), savepoint_ ? "ROLLBACK TO run; RELEASE run" : "ROLLBACK");
}

std::optional<int64_t> IndexCache::Txn::seriesKey(std::string_view name) {
  auto find = cache_.writer_->query("SELECT id FROM series WHERE path = ? AND name = ?");
  find.bind(1, path_).bind(2, name);
  int rc = find.step();
  if (rc == SQLITE_ROW) return find.integer(0);
  auto make = cache_.writer_->query("INSERT INTO series (path, name) VALUES (?, ?)");
  make.bind(1, path_).bind(2, name);
  if (rc != SQLITE_DONE || make.step() != SQLITE_DONE) {
    failed_ = true;
    return std::nullopt;
  }
  return sqlite3_last_insert_rowid(cache_.writer_->handle());
}

std::optional<std::vector<ChunkInfo>> IndexCache::Txn::directory(int64_t key) {
  auto dir = loadDirectory(cache_.writer_->query(kLoadDirectory), key);
  if (!dir) failed_ = true;
  return dir;
}

std::optional<std::vector<Sample>> IndexCache::Txn::chunk(int64_t key, size_t k) {
  auto c = loadChunk(cache_.writer_->query(kLoadChunk), key, k);
  if (!c) failed_ = true;
  return c;
}

std::optional<std::pair<size_t, ChunkInfo>> IndexCache::Txn::lastChunk(int64_t key) {
  auto q = cache_.writer_->query("SELECT chunk, info FROM chunks WHERE series = ? ORDER BY chunk DESC LIMIT 1");
  q.bind(1, key);
  int rc = q.step();
  if (rc == SQLITE_ROW)
    if (auto info = decodeChunkInfo(q.bytes(1))) return std::pair{size_t(q.integer(0)), *info};
  // SQLITE_DONE means the series has no chunks, which is no failure. A row whose info does not
  // decode arrives here with SQLITE_ROW and is one.
  if (rc != SQLITE_DONE) failed_ = true;
  return std::nullopt;
}

void IndexCache::Txn::putChunk(int64_t key, size_t k, const std::vector<Sample>& samples) {
  if (failed_) return;
  auto q = cache_.writer_->query("INSERT OR REPLACE INTO chunks (series, chunk, info, data) VALUES (?, ?, ?, ?)");
  std::string info = encodeChunkInfo(chunkInfoOf(samples)), data = encodeChunk(samples);
  q.bind(1, key).bind(2, int64_t(k)).blob(3, info).blob(4, data);
  if (q.step() != SQLITE_DONE) failed_ = true;
  seriesChanged_ = true;
}

// Must accompany a change to any chunk before the last one: series() reuses a reader's older infos
// as long as this counter is unchanged, and putChunk() does not raise it.
void IndexCache::Txn::rewrote(int64_t key) {
  auto q = cache_.writer_->query("UPDATE series SET rewritten = rewritten + 1 WHERE id = ?");
  q.bind(1, key);
  if (q.step() != SQLITE_DONE) failed_ = true;
}

void IndexCache::Txn::dropSeries() {
  auto chunks = cache_.writer_->query("DELETE FROM chunks WHERE series IN (SELECT id FROM series WHERE path = ?)");
  chunks.bind(1, path_);
  auto series = cache_.writer_->query("DELETE FROM series WHERE path = ?");
  series.bind(1, path_);
  if (chunks.step() != SQLITE_DONE || series.step() != SQLITE_DONE) failed_ = true;
  seriesChanged_ = true;
}

std::optional<int64_t> IndexCache::Txn::commit(const RunStats& stats) {
  // A new run gets 1. A run stored at 4 goes to 5 if chunks were put or dropped, and stays at 4 if
  // only its statistics changed.
  int64_t gen = stored_ ? stored_->gen + (seriesChanged_ ? 1 : 0) : 1;
  std::string data = encodeRunStats(stats);
  auto q = cache_.writer_->query("INSERT OR REPLACE INTO runs (path, data, gen) VALUES (?, ?, ?)");
  q.bind(1, path_).blob(2, data).bind(3, gen);
  // In a batch, RELEASE merely merges the changes into the outer transaction; other connections
  // see them after the batch's COMMIT. Clearing open_ keeps the destructor from rolling back.
  if (!failed_ && q.step() == SQLITE_DONE && exec(cache_.writer_->handle(), savepoint_ ? "RELEASE run" : "COMMIT")) {
    open_ = false;
    return gen;
  }
  failed_ = true;
  return std::nullopt;
}

// A null cache makes the whole object do nothing. Otherwise mu_ is held from here, so Txns of
// other threads wait until next() or the destructor lets go.
IndexCache::Batch::Batch(IndexCache* cache) : cache_(cache) {
  if (!cache_) return;
  lock_ = std::unique_lock(cache_->mu_);
  begin();
}

IndexCache::Batch::~Batch() {
  if (cache_) end();
}

void IndexCache::Batch::begin() {
  cache_->batching_ = exec(cache_->writer_->handle(), "BEGIN IMMEDIATE");
  since_ = std::chrono::steady_clock::now();
}

void IndexCache::Batch::end() {
  // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail; ROLLBACK
  // ends it and gives up the runs of this slice.
  if (cache_->batching_ && !exec(cache_->writer_->handle(), "COMMIT")) exec(cache_->writer_->handle(), "ROLLBACK");
  cache_->batching_ = false;
}

// Call it between runs, with no Txn alive: it may commit, which would end the transaction under
// that Txn's savepoint. end() clears batching_ before the unlock, so another thread does not take
// the batch as still open.
void IndexCache::Batch::next() {
  if (!cache_ || std::chrono::steady_clock::now() - since_ < kBatchSlice) return;
  end();
  // Lets other threads write between two slices.
  lock_.unlock();
  lock_.lock();
  begin();
}

}  // namespace ovk::store::detail
