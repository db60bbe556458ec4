#pragma once
// Writes log-directory files the way the training SDK lays them out: a run folder with
// meta.json, config.json and run.db, continuations.json, and .sweeps/<id>/sweep.json.
#include <sqlite3.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace ovk::demo {

using Json = nlohmann::json;

// Creates a folder and its parents.
Status makeDirs(const std::string& path);
// Writes a JSON value, indented, to a file (replacing it).
Status writeJsonFile(const std::string& path, const Json& v);

// Appends metric samples to a run.db (the `metrics` table, created when missing, no index).
class MetricsWriter {
 public:
  static Result<MetricsWriter> open(const std::string& path);
  MetricsWriter(MetricsWriter&& o) noexcept : db_(o.db_), insert_(o.insert_) {
    o.db_ = nullptr;
    o.insert_ = nullptr;
  }
  MetricsWriter& operator=(MetricsWriter&&) = delete;
  ~MetricsWriter();

  // For freshly generated files only: no rollback journal (nothing to recover from).
  Status skipJournal() { return exec("PRAGMA journal_mode=OFF"); }
  Status begin();
  Status commit();
  Status add(std::string_view name, int64_t step, double value, double unixTime);
  // The highest step recorded for any metric, or -1 when there are none.
  Result<int64_t> maxStep();
  // The distinct metric names, ascending.
  Result<std::vector<std::string>> names();

 private:
  MetricsWriter(sqlite3* db, sqlite3_stmt* insert) : db_(db), insert_(insert) {}
  Status exec(const char* sql);
  sqlite3* db_;
  sqlite3_stmt* insert_;
};

}  // namespace ovk::demo
