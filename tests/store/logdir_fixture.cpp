#include "logdir_fixture.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ovk::store::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "ovk-store-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Restore permissions a test may have taken away so that everything can be removed.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  ::chmod(path_.c_str(), 0755);
  fs::remove_all(path_, ec);
}

void makeDirs(const std::string& path) { fs::create_directories(path); }

void writeFile(const std::string& path, std::string_view content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) { return fs::exists(path); }

void removeAll(const std::string& path) { fs::remove_all(path); }

void setModTime(const std::string& path, int64_t unixSeconds) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = time_t(unixSeconds);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, 0), 0) << path;
}

void sqlExec(const std::string& dbPath, std::string_view sql) {
  fs::create_directories(fs::path(dbPath).parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  int rc = sqlite3_exec(db, std::string(sql).c_str(), nullptr, nullptr, &err);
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

bool ignoresPermissions() { return ::geteuid() == 0; }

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
