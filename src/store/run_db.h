#pragma once
// SQLite plumbing of the run store: a pool of read-only connections to one run.db, and
// statements that observe a Deadline. Each connection is used by one thread at a time,
// so concurrent queries on one run run in parallel on separate connections.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/deadline.h"
#include "common/error.h"

namespace ovk::store::detail {

struct RunDb {
  explicit RunDb(std::string p) : path(std::move(p)) {}
  ~RunDb();
  RunDb(const RunDb&) = delete;
  RunDb& operator=(const RunDb&) = delete;

  const std::string path;
  std::mutex mu;
  std::vector<sqlite3*> idle;  // connections not in use
};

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
                                               const Deadline& ctx);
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

 private:
  Stmt(sqlite3* h, const Deadline& ctx);
  Error scanError(int col, std::string_view what) const;

  sqlite3* h_;
  sqlite3_stmt* st_ = nullptr;
  const Deadline& ctx_;
  Deadline::Clock::time_point busySince_{};
  bool busyStarted_ = false;
  friend int busyHandler(void*, int);
  friend int progressHandler(void*);
};

}  // namespace ovk::store::detail
