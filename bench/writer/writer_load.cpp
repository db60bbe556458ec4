// A training process logging into run.db as the SDK does: every 100 ms one transaction of
// 50 steps x 2 metrics, with a 5 s busy time-out. Prints commit latencies (p50, p99, max),
// the commits that failed ("database is locked") and, in WAL mode, the largest -wal size.
// Usage: writer_load DB SECONDS delete|wal [INITIAL_ROWS]
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A failure is printed and returned as false, so the caller decides whether to go on. The message
// can be null, and then the text of the result code is printed; sqlite3_free accepts null, so it
// runs on both paths.
bool exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) std::fprintf(stderr, "writer: %s\n", err ? err : sqlite3_errstr(rc));
  sqlite3_free(err);
  return rc == SQLITE_OK;
}

int64_t rows(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*), coalesce(max(step), -1) FROM metrics", -1, &st, nullptr);
  int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_finalize(st);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: writer_load DB SECONDS delete|wal [INITIAL_ROWS]\n");
    return 2;
  }
  std::string path = argv[1];
  double seconds = std::atof(argv[2]);
  bool wal = std::string(argv[3]) == "wal";
  int64_t initial = argc > 4 ? std::atoll(argv[4]) : 300000;
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
  sqlite3_busy_timeout(db, 5000);
  exec(db, wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
  exec(db, "CREATE TABLE IF NOT EXISTS metrics (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
           "step INTEGER NOT NULL, value REAL NOT NULL, time REAL NOT NULL)");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO metrics (name, step, value, time) VALUES (?, ?, ?, ?)", -1, &ins, nullptr);
  // Each step is two rows, so half the row count is the first unused step: 300,000 rows continue
  // at step 150,000, provided the table was filled by this program.
  int64_t step = rows(db) / 2;
  auto insertStep = [&](int64_t s) {
    for (const char* name : {"train/loss", "train/acc"}) {
      sqlite3_bind_text(ins, 1, name, -1, SQLITE_STATIC);
      sqlite3_bind_int64(ins, 2, s);
      sqlite3_bind_double(ins, 3, 1.0 / double(1 + s));
      sqlite3_bind_double(ins, 4, 1.7e9 + double(s) * 0.01);
      sqlite3_step(ins);
      // The one prepared statement serves every insert; it must be reset before new values can be
      // bound.
      sqlite3_reset(ins);
    }
  };
  // Tops the table up in one transaction, which costs one commit instead of one for each row; a
  // table already large enough is left alone.
  if (step * 2 < initial) {
    exec(db, "BEGIN");
    while (step * 2 < initial) insertStep(step++);
    exec(db, "COMMIT");
  }
  if (seconds <= 0) return 0;

  std::vector<double> ms;
  int failed = 0;
  long long walMax = 0;
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    // Taken before the transaction, so its duration counts towards the 100 ms; after a slower one,
    // sleep_until returns at once.
    auto next = Clock::now() + std::chrono::milliseconds(100);
    auto t0 = Clock::now();
    bool ok = exec(db, "BEGIN");
    if (ok) {
      for (int i = 0; i < 50; i++) insertStep(step++);
      ok = exec(db, "COMMIT");
      // A COMMIT refused because of a lock leaves the transaction open, and the next BEGIN would
      // then fail. step is not set back, so the numbers of the failed transaction are skipped.
      if (!ok) exec(db, "ROLLBACK");
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!ok) failed++;
    struct stat st;
    if (wal && ::stat((path + "-wal").c_str(), &st) == 0) walMax = std::max<long long>(walMax, st.st_size);
    std::this_thread::sleep_until(next);
  }
  std::sort(ms.begin(), ms.end());
  // Truncated index into the sorted latencies, capped at the last one: of 50 samples, p50 is index
  // 25 and p99 index 49.
  auto at = [&](double q) { return ms.empty() ? 0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
  std::printf("commits %zu, failed %d, latency ms p50 %.1f p99 %.1f max %.1f", ms.size(), failed, at(0.5), at(0.99),
              ms.empty() ? 0 : ms.back());
  if (wal) std::printf(", largest -wal %.1f MB", double(walMax) / 1e6);
  std::printf("\n");
  sqlite3_finalize(ins);
  sqlite3_close(db);
  return 0;
}
