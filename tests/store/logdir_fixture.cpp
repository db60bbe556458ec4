/*
 * Builds and tears down real log directories for the store tests: folders, meta.json files, SQLite
 * databases and file times, inside a temporary folder that TempDir deletes. makeRun writes through
 * writeFile and makeMetricsDb runs through sqlExec; both create missing parent folders first, so a
 * test can start from an empty TempDir. The free functions pass paths through utf8Path for
 * std::filesystem, while sqlite3_open takes the UTF-8 string itself. A failed ASSERT here only
 * returns from the helper, so the calling test runs on unless it checks for failure.
 */
#include "logdir_fixture.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/system.h"

namespace ovk::store::testing {

namespace fs = std::filesystem;

TempDir::TempDir() : path_(ovk::testing::makeTempDir("ovk-store-test-").string()) {}

TempDir::~TempDir() {
  // Restore permissions a test may have taken away so that everything can be removed.
  std::error_code ec;
  // The body runs before increment descends into the entry, so a folder has its permissions back
  // by the time its contents are listed. Every call takes an error_code, because a destructor must
  // not throw.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

using ovk::testing::utf8Path;

void makeDirs(const std::string& path) { fs::create_directories(utf8Path(path)); }

void writeFile(const std::string& path, std::string_view content) {
  fs::create_directories(utf8Path(path).parent_path());
  std::ofstream out(utf8Path(path), std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(utf8Path(path), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) { return fs::exists(utf8Path(path)); }

void removeAll(const std::string& path) { fs::remove_all(utf8Path(path)); }

void setModTime(const std::string& path, int64_t unixSeconds) {
  std::error_code ec;
  auto when = std::chrono::sys_seconds(std::chrono::seconds(unixSeconds));
  fs::last_write_time(utf8Path(path), fs::file_time_type::clock::from_sys(when), ec);
  ASSERT_FALSE(ec) << path << ": " << ec.message();
}

void sqlExec(const std::string& dbPath, std::string_view sql) {
  fs::create_directories(utf8Path(dbPath).parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  int rc = sqlite3_exec(db, std::string(sql).c_str(), nullptr, nullptr, &err);
  // The message belongs to SQLite, so it is copied before sqlite3_free. The assertion on rc waits
  // until the handle is closed, since a failed ASSERT returns at once.
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

void makeMetricsDb(const std::string& dbPath, std::string_view inserts) {
  std::string sql = "CREATE TABLE metrics (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, step INTEGER, "
                    "value REAL, time REAL);";
  sql += inserts;
  sqlExec(dbPath, sql);
}

bool ignoresPermissions() { return ovk::testing::ignoresPermissions(); }

std::string makeRun(const std::string& logdir, std::string_view project, std::string_view folder,
                    std::string_view id, std::string_view members) {
  std::string dir = logdir + "/" + std::string(project) + "/" + std::string(folder);
  std::string meta = "{\"id\":\"" + std::string(id) + "\"";
  if (!members.empty()) meta += "," + std::string(members);
  meta += "}";
  writeFile(dir + "/meta.json", meta);
  return dir;
}

}  // namespace ovk::store::testing
