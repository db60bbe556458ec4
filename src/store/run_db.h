#pragma once
// SQLite plumbing of the run store: a pool of read-only connections to one run.db, and
// statements that observe a Deadline. Each connection is used by one thread at a time,
// so concurrent queries on one run run in parallel on separate connections.
//
// Nothing is ever written or created beside a run.db. A WAL database whose writer is gone
// (no "-wal" and "-shm" beside it) holds every commit in the file itself, and opening it the
// ordinary way would create both files, so it is opened immutable: without locks and without
// WAL files. Every other database is opened read-only the ordinary way, which sees rows still
// in a live writer's WAL.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/deadline.h"
#include "common/error.h"
#include "store/files.h"
#include "store/db_files.h"

namespace ovk::store::detail {

struct RunDb {
  RunDb(std::string p, const DbSignature& sig);
  ~RunDb();
  RunDb(const RunDb&) = delete;
  RunDb& operator=(const RunDb&) = delete;

  const std::string path;
  const DbSignature opened;  // the file as it was when opened
  const bool immutable;      // opened without locks or WAL files (see above)
  std::mutex mu;
  std::vector<sqlite3*> idle;  // connections not in use
  std::atomic<uint64_t> lastUse{0};
  // Connections to a live WAL database are not kept idle: an open reader stops its writer
  // from removing the WAL files when it closes, and from leaving WAL mode. Nor are any
  // where open files cannot be removed or replaced (files.h).
  bool keepsIdle() const { return !kOpenFilesPinThem && (immutable || !(opened.walMode || opened.hasWal)); }
};

// Reads a database's signature (files.h). The header is read through SQLite's own file
// layer: closing a plain descriptor of a database file would drop every lock this process
// holds on it, including those of connections reading it at that moment. The WAL file holds
// no locks and is read directly; the "-shm" file is only looked for.
Result<DbSignature> readDbSignature(const std::string& path);

// True when a WAL database is to be opened immutable (see above).
bool opensImmutable(const DbSignature& sig);
// True while connections opened as `db` still read the file at its path the right way: the
// same file, in the same journal mode, its WAL files present or absent as when it was opened.
bool stillCurrent(const RunDb& db, const DbSignature& now);

// Opens `path` read-only; the result owns one idle connection, so open failures show here.
Result<std::shared_ptr<RunDb>> openRunDb(const std::string& path);

// One connection borrowed from a RunDb for the duration of a query.
class Conn {
 public:
  static Result<Conn> acquire(std::shared_ptr<RunDb> db);
  Conn(Conn&& o) noexcept : db_(std::move(o.db_)), h_(o.h_) { o.h_ = nullptr; }
  Conn& operator=(Conn&&) = delete;
  ~Conn();
  sqlite3* handle() const { return h_; }

 private:
  Conn(std::shared_ptr<RunDb> db, sqlite3* h) : db_(std::move(db)), h_(h) {}
  std::shared_ptr<RunDb> db_;
  sqlite3* h_;
};

// A prepared statement on a borrowed connection. While it exists, the connection stops
// work (progress and busy-wait) once the deadline passes, and step() reports the deadline's
// error. Row readers convert like a strict scanner: NULL or non-numeric text is an error.
class Stmt {
 public:
  static Result<std::unique_ptr<Stmt>> prepare(const Conn& conn, std::string_view sql,
                                               const Deadline& deadline);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  void bind(int index, int64_t v);
  void bind(int index, std::string_view v);
  // True with a row, false when done.
  Result<bool> step();

  bool isNull(int col) const;
  Result<double> real(int col) const;
  Result<int64_t> integer(int col) const;
  Result<std::string> text(int col) const;
  // Fast paths for columns already known to hold numbers (checked by the caller).
  int type(int col) const { return sqlite3_column_type(st_, col); }
  double rawReal(int col) const { return sqlite3_column_double(st_, col); }
  int64_t rawInteger(int col) const { return sqlite3_column_int64(st_, col); }
  std::string_view rawText(int col) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(st_, col))) : std::string_view();
  }

 private:
  Stmt(sqlite3* h, const Deadline& deadline);
  Error scanError(int col, std::string_view what) const;

  sqlite3* h_;
  sqlite3_stmt* st_ = nullptr;
  const Deadline& deadline_;
  Deadline::Clock::time_point busySince_{};
  bool busyStarted_ = false;
  friend int busyHandler(void*, int);
  friend int progressHandler(void*);
};

}  // namespace ovk::store::detail
