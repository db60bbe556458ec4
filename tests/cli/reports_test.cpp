// `ls` and `show` on a log directory whose names and values carry terminal control
// sequences: every control character prints as "?" and the columns stay aligned.
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/commands.h"
#include "support/system.h"

namespace ovk::cli {
namespace {

namespace fs = std::filesystem;

// Holds a real escape character and serves both as a folder name and as the --project argument.
// The hex escape ends at "[", which is no hex digit.
constexpr const char* kProject = "evil\x1b[2J";

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// command reads it.
void writeFile(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Runs a command and checks that it succeeds and prints exactly `want` on standard output.
void expectReport(int (*cmd)(const Args&), const Args& args, std::string_view want) {
  std::ostringstream out;
  // The command prints to std::cout, so its buffer is swapped for the duration of the call. It
  // goes back before the checks, because out is destroyed on return.
  auto* old = std::cout.rdbuf(out.rdbuf());
  int status = cmd(args);
  std::cout.rdbuf(old);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.str(), want);
}

// Builds a log folder with one project and two runs: r1 has metadata, config and a metrics
// database, r2 has metadata only.
class Reports : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ovk::testing::makeTempDir("ovk-reports-").string();
    std::error_code ec;
    // create_directories also returns false when the folder exists already, so only false together
    // with an error code means that the name was refused.
    if (!fs::create_directories(fs::path(root_) / kProject, ec) && ec)
      GTEST_SKIP() << "this system's file names cannot hold control characters";
    fs::path run = fs::path(root_) / kProject / "r1";
    writeFile(run / "meta.json",
              R"({"id":"3f2a0b1c-d4e5-46f7-8899-aabbccddeeff","name":"n\u001b]0;title\u0007!",)"
              R"("status":"done\u009b31m","started_at":"2024-03-05T07:08:09Z","tags":["t\u001b]52;c;eA==\u0007","ok\tyes"]})");
    writeFile(run / "config.json", R"({"k\u001b[1m":"v\u0085\u007fx","plain":"é 中文"})");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((run / "run.db").string().c_str(), &db), SQLITE_OK);
    // SQL string literals have no escapes, so char(27) supplies the escape character inside the
    // metric name.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE metrics (name TEXT, step INTEGER, value REAL, time REAL);"
                           "INSERT INTO metrics VALUES ('loss'||char(27)||'[31m', 0, 0.5, 1709615289),"
                           "('acc', 0, 0.25, 1709615289);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    writeFile(fs::path(root_) / kProject / "r2/meta.json",
              R"({"id":"11111111-2222-4333-8444-555555555555","name":"中文 name","status":"running",)"
              R"("started_at":"2024-03-04T00:00:00Z"})");
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST_F(Reports, LsShowsControlCharactersAsQuestionMarks) {
  // The cleaned name "evil?[2J" is 8 characters wide, plus two blanks, so the second column starts
  // at offset 10. The date is the start of r1, the later of the two runs.
  expectReport(listCmd, {"--logdir", root_, "--no-cache"},
               "PROJECT   RUNS  LAST UPDATED\n"
               "-------   ----  ------------\n"
               "evil?[2J  2     2024-03-05 07:08\n");
  // The project is selected by its raw name and printed cleaned. Run identifiers are cut to 12
  // characters. The name column counts characters, not bytes: "中文 name" counts 7 and is padded to
  // 14.
  expectReport(listCmd, {"--logdir", root_, "--no-cache", "--project", kProject},
               "Project: evil?[2J (2 runs)\n\n"
               "RUN ID        NAME          STATUS    CREATED\n"
               "------        ----          ------    -------\n"
               "3f2a0b1c-d4e  n?]0;title?!  done?31m  2024-03-05 07:08\n"
               "11111111-222  中文 name       running   2024-03-04 00:00\n");
}

TEST_F(Reports, ShowShowsControlCharactersAsQuestionMarks) {
  // Four characters of the identifier are enough to pick the run. In the config value two adjacent
  // control characters give two question marks, while the tab inside a tag is printed as it is.
  // Metrics come out by name, not in the order they were inserted.
  expectReport(showCmd, {"3f2a", "--logdir", root_, "--no-cache"},
               "Run: n?]0;title?!\n"
               "ID:  3f2a0b1c-d4e5-46f7-8899-aabbccddeeff\n"
               "Status: done?31m\n"
               "Started: 2024-03-05 07:08:09\n\n"
               "Config:\n"
               "  k?[1m:  v??x\n"
               "  plain:  é 中文\n\n"
               "Tags: t?]52;c;eA==?, ok\tyes\n\n"
               "Metrics:\n"
               "  NAME       LATEST  MIN     MAX     COUNT\n"
               "  ----       ------  ---     ---     -----\n"
               "  acc        0.2500  0.2500  0.2500  1\n"
               "  loss?[31m  0.5000  0.5000  0.5000  1\n");
}

}  // namespace
}  // namespace ovk::cli
