/*
 * Puts run data on disk: folders, indented JSON files and rows in a SQLite table. MetricsWriter
 * owns a connection and one prepared insert; open makes both ready, and callers bracket a series
 * of add calls with begin and commit. Failures come back as error results carrying the system or
 * SQLite message.
 */
#include "log_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/json_writer.h"

namespace ovk::demo {

Status makeDirs(const std::string& path) {
  // Starts at 1 so that a leading slash yields no empty name: "/a/b" creates "/a", then "/a/b". An
  // existing folder is accepted, which makes repeated calls harmless.
  for (size_t i = 1; i <= path.size(); i++) {
    if (i != path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
      return fail("mkdir " + part + ": " + std::strerror(errno));
  }
  return {};
}

Status writeJsonFile(const std::string& path, const Json& v) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail("cannot write " + path);
  out << encodeJson(v, "  ") << '\n';
  if (!out) return fail("cannot write " + path);
  return {};
}

Result<MetricsWriter> MetricsWriter::open(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. Its message has to be copied
    // before the close, and the close is needed to free it.
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return fail(path + ": " + msg);
  }
  // Waits up to 5 s for another connection's lock before an operation fails as busy.
  sqlite3_busy_timeout(db, 5000);
  const char* schema =
      "PRAGMA synchronous=OFF;"
      "CREATE TABLE IF NOT EXISTS metrics ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " name TEXT NOT NULL,"
      " step INTEGER NOT NULL,"
      " value REAL NOT NULL,"
      " time REAL NOT NULL)";
  char* err = nullptr;
  if (sqlite3_exec(db, schema, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "schema failed";
    sqlite3_free(err);
    sqlite3_close(db);
    return fail(path + ": " + msg);
  }
  sqlite3_stmt* ins = nullptr;
  // Preparing needs the table to exist, so the schema has to run first.
  if (sqlite3_prepare_v2(db, "INSERT INTO metrics (name, step, value, time) VALUES (?, ?, ?, ?)", -1, &ins,
                         nullptr) != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(db);
    sqlite3_close(db);
    return fail(path + ": " + msg);
  }
  return MetricsWriter(db, ins);
}

MetricsWriter::~MetricsWriter() {
  // The statement goes first, because sqlite3_close refuses a connection with open statements.
  // After a move both pointers are null and both calls do nothing.
  sqlite3_finalize(insert_);
  sqlite3_close(db_);
}

Status MetricsWriter::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "sqlite error";
    sqlite3_free(err);
    return fail(msg);
  }
  return {};
}

Status MetricsWriter::begin() { return exec("BEGIN"); }
Status MetricsWriter::commit() { return exec("COMMIT"); }

Status MetricsWriter::add(std::string_view name, int64_t step, double value, double unixTime) {
  // SQLITE_STATIC makes SQLite use the caller's bytes without copying; they only have to last
  // until the step below.
  sqlite3_bind_text(insert_, 1, name.data(), int(name.size()), SQLITE_STATIC);
  sqlite3_bind_int64(insert_, 2, step);
  sqlite3_bind_double(insert_, 3, value);
  sqlite3_bind_double(insert_, 4, unixTime);
  int rc = sqlite3_step(insert_);
  // Resetting on success and failure alike lets the next call bind again.
  sqlite3_reset(insert_);
  if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db_));
  return {};
}

Result<int64_t> MetricsWriter::maxStep() {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT COALESCE(MAX(step), -1) FROM metrics", -1, &st, nullptr) != SQLITE_OK)
    return fail(sqlite3_errmsg(db_));
  int64_t v = -1;
  // MAX over an empty table still returns one row holding NULL, which COALESCE turns into -1.
  if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

Result<std::vector<std::string>> MetricsWriter::names() {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT DISTINCT name FROM metrics ORDER BY name", -1, &st, nullptr) != SQLITE_OK)
    return fail(sqlite3_errmsg(db_));
  std::vector<std::string> out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // Copied at once, since the next sqlite3_step invalidates the text pointer.
    out.emplace_back(p ? p : "");
  }
  sqlite3_finalize(st);
  return out;
}

}  // namespace ovk::demo
