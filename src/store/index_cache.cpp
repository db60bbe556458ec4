#include "store/index_cache.h"

#include <fmt/format.h>

#include "store/files.h"

namespace ovk::store::detail {

namespace {

constexpr const char* kFormat = "1";
constexpr int kBusyMs = 2000;

// The file's name: a digest of the log directory's path, so each directory has its own.
std::string cacheFileName(const std::string& logdir) {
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
  int rc = sqlite3_exec(db,
                        "BEGIN IMMEDIATE;"
                        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                        "CREATE TABLE IF NOT EXISTS runs (path TEXT PRIMARY KEY, data BLOB NOT NULL);",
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
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyMs);
  Claim c = claim(db, logdir);
  if (c == Claim::Ours) return db;
  busy = c == Claim::Busy;
  sqlite3_close(db);
  return nullptr;
}

}  // namespace

std::unique_ptr<IndexCache> IndexCache::open(const std::string& folder, const std::string& logdir) {
  std::string dir = absolutePath(logdir);
  if (folder.empty() || !makeDirs(folder, 0700)) return nullptr;
  std::string home = absolutePath(folder);
  if (home == dir || home.starts_with(dir + "/")) return nullptr;
  std::string path = joinPath(home, cacheFileName(dir));
  bool busy = false;
  sqlite3* db = openFile(path, dir, busy);
  if (!db && !busy) {
    // Damaged, foreign or of another format: made anew.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) removeFile(path + suffix);
    db = openFile(path, dir, busy);
  }
  if (!db) return nullptr;
  return std::unique_ptr<IndexCache>(new IndexCache(db));
}

IndexCache::~IndexCache() { sqlite3_close(db_); }

std::optional<RunStats> IndexCache::load(const std::string& dbPath) {
  std::lock_guard lock(mu_);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT data FROM runs WHERE path = ?", -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
  sqlite3_bind_text(st, 1, dbPath.data(), int(dbPath.size()), SQLITE_STATIC);
  std::optional<RunStats> out;
  if (sqlite3_step(st) == SQLITE_ROW) {
    auto* p = static_cast<const char*>(sqlite3_column_blob(st, 0));
    out = decodeRunStats(std::string_view(p ? p : "", size_t(sqlite3_column_bytes(st, 0))));
  }
  sqlite3_finalize(st);
  return out;
}

void IndexCache::store(const std::vector<std::pair<std::string, RunStats>>& entries) {
  if (entries.empty()) return;
  std::lock_guard lock(mu_);
  if (!exec(db_, "BEGIN IMMEDIATE")) return;
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO runs (path, data) VALUES (?, ?)", -1, &st, nullptr) ==
            SQLITE_OK;
  for (size_t i = 0; ok && i < entries.size(); i++) {
    std::string data = encodeRunStats(entries[i].second);
    sqlite3_bind_text(st, 1, entries[i].first.data(), int(entries[i].first.size()), SQLITE_STATIC);
    sqlite3_bind_blob(st, 2, data.data(), int(data.size()), SQLITE_STATIC);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db_, ok ? "COMMIT" : "ROLLBACK");
}

}  // namespace ovk::store::detail
