#pragma once
// Real log directories in temporary folders for the store tests.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace ovk::store::testing {

// A fresh temporary folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

 private:
  std::string path_;
};

void makeDirs(const std::string& path);
void writeFile(const std::string& path, std::string_view content);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
void removeAll(const std::string& path);
// Sets a file's modification time (Unix seconds).
void setModTime(const std::string& path, int64_t unixSeconds);
// Runs SQL against a database file (created when missing); fails the test on error.
void sqlExec(const std::string& dbPath, std::string_view sql);
// Creates `dbPath` with the SDK's metrics table (no index) and runs `inserts` after it.
void makeMetricsDb(const std::string& dbPath, std::string_view inserts = "");
// True when the process can read files whatever their permission bits (root; Windows).
bool ignoresPermissions();

// A run folder logdir/project/folder with a meta.json of these members (JSON object text
// without braces appended after the id, e.g. R"("name":"a","status":"running")").
std::string makeRun(const std::string& logdir, std::string_view project, std::string_view folder,
                    std::string_view id, std::string_view members = R"("name":"r","status":"completed")");

}  // namespace ovk::store::testing
