#pragma once
// The persistent copy of the metrics index, so that commands that run once (`ls`, `show`)
// read only what changed since the last command. One SQLite file per log directory in a
// cache folder outside it.
//
// Rules:
// - The file names the log directory it belongs to and its format; a file that is not
//   SQLite, is damaged, has another format or belongs to another log directory is deleted
//   and made anew. An entry whose bytes do not decode is ignored (and overwritten).
// - Nothing here is ever an error: a cache that cannot be created, read or written is
//   worked without, and the answers are the same.
// - Several processes may use one file at once: SQLite's locks order their writes, and an
//   entry is a whole run's index, so the last writer's complete entry wins.
//
// Threading: safe from many threads (one connection guarded by a mutex).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "store/metrics_index.h"

namespace ovk::store::detail {

class IndexCache {
 public:
  // The copy for `logdir` in `folder` (created 0700 when missing); null when it cannot be
  // used, or when `folder` lies inside the log directory.
  static std::unique_ptr<IndexCache> open(const std::string& folder, const std::string& logdir);
  ~IndexCache();
  IndexCache(const IndexCache&) = delete;
  IndexCache& operator=(const IndexCache&) = delete;

  std::optional<RunStats> load(const std::string& dbPath);
  // Stores (path, RunStats) pairs in one transaction; a failure leaves the file as it was.
  void store(const std::vector<std::pair<std::string, RunStats>>& entries);

 private:
  explicit IndexCache(sqlite3* db) : db_(db) {}
  std::mutex mu_;
  sqlite3* db_;
};

}  // namespace ovk::store::detail
