// Continuations and sweeps read from (and one sweep written back to) real folders.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "logdir_fixture.h"
#include "store/storage.h"
#include "support/system.h"

namespace ovk::store {
namespace {

using testing::makeDirs;
using testing::makeRun;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// kA and kB share their first eight digits, so 3f2a0b1c alone is ambiguous when both runs exist.
// kC shares no prefix with them.
constexpr const char* kA = "3f2a0b1c-d4e5-46f7-8899-aabbccddeeff";
constexpr const char* kB = "3f2a0b1c-0000-4000-8000-000000000001";
constexpr const char* kC = "aaaaaaaa-0000-4000-8000-000000000002";

// Unwraps the result unchecked, so the folder must be one that Storage::New accepts.
std::unique_ptr<Storage> open(const std::string& dir) { return std::move(*Storage::New(dir)); }

TEST(Continuations, ReadInFileOrder) {
  TempDir tmp;
  std::string dir = makeRun(tmp.path(), "p", "r", kA);
  // The entries cover a complete record with an upper-case key and an unknown one, a record with a
  // bad id and a timestamp without a zone, and a bare null.
  writeFile(dir + "/continuations.json", R"([
    {"id":"11111111-2222-4333-8444-555555555555","step":1200,"timestamp":"2024-03-05T07:08:09.5+02:00",
     "config_before":{"lr":0.001},"config_after":{"lr":0.0001},"note":"lower lr","GIT_INFO":{"branch":"main"},
     "system_info":{"hostname":"h"},"unknown":1},
    {"id":"not-a-uuid","step":5,"timestamp":"2024-03-05T07:08:09","note":null},
    null
  ])");
  auto s = open(tmp.path());
  auto list = s->GetContinuations(Deadline(), kA);
  ASSERT_TRUE(list.has_value()) << list.error().message();
  ASSERT_EQ(list->size(), 3u);
  // run_id comes from the run and created_at repeats the timestamp, as the file has neither.
  // GIT_INFO is accepted whatever its case, the unknown key is dropped, and the timestamp keeps
  // its fraction and offset.
  EXPECT_EQ(toJson((*list)[0]),
            R"({"id":"11111111-2222-4333-8444-555555555555","run_id":"3f2a0b1c-d4e5-46f7-8899-aabbccddeeff",)"
            R"("step":1200,"timestamp":"2024-03-05T07:08:09.5+02:00","config_before":{"lr":0.001},)"
            R"("config_after":{"lr":0.0001},"note":"lower lr","git_info":{"branch":"main"},)"
            R"("system_info":{"hostname":"h"},"created_at":"2024-03-05T07:08:09.5+02:00"})");
  // An id or timestamp that cannot be parsed becomes the zero value and does not fail the file.
  // The null note is left out of the output.
  EXPECT_EQ(toJson((*list)[1]),
            R"({"id":"00000000-0000-0000-0000-000000000000","run_id":"3f2a0b1c-d4e5-46f7-8899-aabbccddeeff",)"
            R"("step":5,"timestamp":"0001-01-01T00:00:00Z","created_at":"0001-01-01T00:00:00Z"})");
  // The null entry still takes its place in the list, as a record of zero values.
  EXPECT_EQ((*list)[2].Step, 0);
}

// A missing file, an empty array and a bare null all mean a run without continuations.
TEST(Continuations, EmptyFormsAndFailures) {
  TempDir tmp;
  std::string L = tmp.path();
  makeRun(L, "p", "none", kA);
  std::string empty = makeRun(L, "p", "empty", kB);
  writeFile(empty + "/continuations.json", "[]");
  std::string nul = makeRun(L, "p", "null", kC);
  writeFile(nul + "/continuations.json", "null");
  auto s = open(L);
  for (const char* id : {kA, kB, kC}) {
    auto list = s->GetContinuations(Deadline(), id);
    ASSERT_TRUE(list.has_value()) << id;
    EXPECT_TRUE(list->empty()) << id;
  }

  // The first row has one complete entry before the text breaks off, and still the whole read
  // fails, with no partial list. The others are valid JSON of the wrong shape: an object in place
  // of the array, a string as step, a number as note. Unlike a bad id or timestamp, a wrong JSON
  // type is an error.
  struct Bad {
    const char* content;
    const char* prefix;
  } bad[] = {
      {R"([{"step":1,"timestamp":"x"},{"id":"y","step)", "failed to parse continuations: "},
      {R"({"step":1})", "failed to parse continuations: "},
      {R"([{"step":"one"}])", "failed to parse continuations: "},
      {R"([{"note":5}])", "failed to parse continuations: "},
  };
  for (const auto& b : bad) {
    // The same Storage is used throughout, so each call has to read the file afresh.
    writeFile(empty + "/continuations.json", b.content);
    auto r = s->GetContinuations(Deadline(), kB);
    ASSERT_FALSE(r.has_value()) << b.content;
    EXPECT_TRUE(r.error().message().starts_with(b.prefix)) << r.error().message();
  }
  testing::removeAll(empty + "/continuations.json");
  // A folder in place of the file is a read failure and must not pass for a missing file, which
  // would give an empty list.
  makeDirs(empty + "/continuations.json");
  auto unreadable = s->GetContinuations(Deadline(), kB);
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().message(),
            "failed to read continuations: read " + empty + "/continuations.json: not a regular file");

  // Both kA and kB start with this text, and an ambiguous prefix is reported as not found instead
  // of picking one of them.
  auto missing = s->GetContinuations(Deadline(), "3f2a0b1c");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "run not found: 3f2a0b1c");

  // Not a run for listings, but findable by its id text; without a file the list is empty.
  std::string odd = makeRun(L, "p", "odd-id", "run-7", R"("name":"odd")");
  EXPECT_TRUE(s->GetContinuations(Deadline(), "run-7")->empty());
  writeFile(odd + "/continuations.json", "[]");
  // The id is only checked once there is a file to read: the same run gave an empty list above and
  // fails now, even though the array is empty.
  auto invalid = s->GetContinuations(Deadline(), "run-7");
  ASSERT_FALSE(invalid.has_value());
  EXPECT_TRUE(invalid.error().message().starts_with("invalid run ID: ")) << invalid.error().message();
}

class Sweeps : public ::testing::Test {
 protected:
  // folder is the sweep's folder name and independent of any id inside json, a difference several
  // tests below depend on.
  void sweep(std::string_view project, std::string_view folder, std::string_view json) {
    writeFile(tmp_.path() + "/" + std::string(project) + "/.sweeps/" + std::string(folder) + "/sweep.json", json);
  }
  std::string sweepPath(std::string_view project, std::string_view folder) const {
    return tmp_.path() + "/" + std::string(project) + "/.sweeps/" + std::string(folder) + "/sweep.json";
  }
  TempDir tmp_;
};

// s2 is created one second after s1 and so comes first in the result.
TEST_F(Sweeps, ListReadsEveryValidSweepNewestFirst) {
  sweep("p", "s1", R"({"name":"first","status":"running","method":"random","metric_name":"loss","metric_goal":"minimize",
    "created_at":"2024-01-01T00:00:00Z","search_space":{"parameters":[{"name":"lr","type":"uniform","min":0,"max":1}]},
    "max_runs":null,"best_value":0.25,"runs":[{"run_id":"x"}],"extra":{"kept":true}})");
  sweep("p", "s2", R"({"id":"abc","name":"second","created_at":"2024-01-01T00:00:01Z","started_at":"2024-02-01T00:00:00+01:00",
    "early_stopping":{"method":"median","min_steps":10,"warmup":2},"max_runs":4,"run_count":3,"grid_index":1})");
  // None of the next five entries may appear or make the listing fail: broken JSON, two wrong
  // types, a folder without sweep.json and a plain file.
  sweep("p", "broken", R"({"name":)");
  sweep("p", "wrong-type", R"({"run_count":"3"})");
  sweep("p", "wrong-runs", R"({"runs":{"run_id":"x"}})");
  makeDirs(tmp_.path() + "/p/.sweeps/no-file");
  writeFile(tmp_.path() + "/p/.sweeps/plain.json", "{}");
  auto s = open(tmp_.path());

  auto list = s->ListSweeps(Deadline(), "p");
  // The result has two layers. The outer one tells success from failure, the inner one tells a
  // list from no list at all.
  ASSERT_TRUE(list.has_value() && list->has_value());
  ASSERT_EQ((*list)->size(), 2u);
  // Strings missing from the file come out empty, and a missing search space gets null parameters.
  // started_at keeps its own offset.
  EXPECT_EQ(toJson((**list)[0]),
            R"({"id":"abc","name":"second","status":"","method":"","metric_name":"","metric_goal":"",)"
            R"("search_space":{"parameters":null},"max_runs":4,"early_stopping":{"method":"median","min_steps":10,"warmup":2},)"
            R"("run_count":3,"grid_index":1,"started_at":"2024-02-01T00:00:00+01:00","created_at":"2024-01-01T00:00:01Z"})");
  // Without an id in the file the folder name s1 is used, and started_at falls back to created_at.
  // The null max_runs, the runs and the unknown key are not in the output.
  EXPECT_EQ(toJson((**list)[1]),
            R"({"id":"s1","name":"first","status":"running","method":"random","metric_name":"loss","metric_goal":"minimize",)"
            R"("search_space":{"parameters":[{"name":"lr","type":"uniform","min":0,"max":1}]},"best_value":0.25,)"
            R"("run_count":0,"grid_index":0,"started_at":"2024-01-01T00:00:00Z","created_at":"2024-01-01T00:00:00Z"})");

  // Three cases that callers must tell apart: a project that does not exist gives an empty list, a
  // .sweeps folder without a usable sweep gives no list, and a .sweeps that is a file gives an
  // error.
  auto noSweeps = s->ListSweeps(Deadline(), "nosuch");
  ASSERT_TRUE(noSweeps.has_value() && noSweeps->has_value());
  EXPECT_TRUE((*noSweeps)->empty());
  makeDirs(tmp_.path() + "/q/.sweeps/empty");
  auto none = s->ListSweeps(Deadline(), "q");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  writeFile(tmp_.path() + "/f/.sweeps", "not a folder");
  auto unreadable = s->ListSweeps(Deadline(), "f");
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().message(),
            "failed to read sweeps directory: open " + tmp_.path() + "/f/.sweeps: not a directory");
  // Slugs that are not a plain folder name are treated like an unknown project and not as an
  // error.
  for (const char* slug : {"", ".", "..", "p/.sweeps"}) {
    auto r = s->ListSweeps(Deadline(), slug);
    ASSERT_TRUE(r.has_value() && r->has_value()) << slug;
    EXPECT_TRUE((*r)->empty()) << slug;
  }
}

// Lookup goes by folder name, not by the id in the file: s1 is found and reports ID abc, while
// asking for abc finds nothing. Both a and b have an s1, and the one in a is returned. Hidden
// project folders are searched as well.
TEST_F(Sweeps, GetByIDUsesTheFolderName) {
  sweep("a", "s1", R"({"id":"abc","name":"one"})");
  sweep("b", "s1", R"({"name":"shadowed"})");
  sweep(".hidden", "s9", R"({"name":"hidden"})");
  sweep("c", "bad", R"([])");
  auto s = open(tmp_.path());
  auto found = s->GetSweepByID(Deadline(), "s1");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->project, "a");
  EXPECT_EQ(found->sweep.ID, "abc");
  auto hidden = s->GetSweepByID(Deadline(), "s9");
  ASSERT_TRUE(hidden.has_value());
  EXPECT_EQ(hidden->project, ".hidden");
  // Dot names, an empty id and an id with slashes all give the plain not-found message. So does
  // bad, whose file is an array and not an object.
  for (const char* id : {"abc", "..", ".", "", "s1/../s1", "bad", ".sweeps"}) {
    auto r = s->GetSweepByID(Deadline(), id);
    ASSERT_FALSE(r.has_value()) << id;
    EXPECT_EQ(r.error().message(), std::string("sweep not found: ") + id);
  }
}

TEST_F(Sweeps, RunsAreResolvedInFileOrder) {
  std::string L = tmp_.path();
  makeRun(L, "p", "r1", kA, R"("name":"one")");
  makeRun(L, "p", "r2", kC, R"("name":"two")");
  // kC is listed before kA, so the result must be two, then one. The unknown, empty and null
  // entries are skipped. The last entry uses an upper-case key and a shortened id, which resolves
  // because kA is the only run here that starts with it.
  sweep("p", "s", std::string(R"({"runs":[{"run_id":")") + kC + R"("},{"run_id":"deadbeef"},{"run_id":""},null,)" +
                      R"({"RUN_ID":"3f2a0b1c-d4e5"}]})");
  sweep("p", "gone", R"({"runs":[{"run_id":"deadbeef"}]})");
  sweep("p", "bad", R"({"runs":[{"run_id":5}]})");
  auto s = open(L);
  auto runs = s->GetSweepRuns(Deadline(), "p", "s");
  ASSERT_TRUE(runs.has_value() && runs->has_value());
  ASSERT_EQ((*runs)->size(), 2u);
  EXPECT_EQ((**runs)[0].Name, "two");
  EXPECT_EQ((**runs)[1].Name, "one");
  auto gone = s->GetSweepRuns(Deadline(), "p", "gone");
  ASSERT_TRUE(gone.has_value());
  // A sweep whose runs have all disappeared gives success without a list, while a run_id of the
  // wrong type below is an error.
  EXPECT_FALSE(gone->has_value());
  auto bad = s->GetSweepRuns(Deadline(), "p", "bad");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().message().starts_with("failed to parse sweep: ")) << bad.error().message();
  auto missing = s->GetSweepRuns(Deadline(), "p", "nosuch");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "sweep not found: open " + sweepPath("p", "nosuch") + ": no such file or directory");
  // The kind is checked besides the text, so callers can recognise a missing sweep without parsing
  // the message.
  EXPECT_TRUE(missing.error().is(ErrorKind::NotFound));
  EXPECT_FALSE(s->GetSweepRuns(Deadline(), "..", "p").has_value());
}

TEST_F(Sweeps, StopRewritesSortedIndentedWithStatusStopped) {
  // Chosen to show each effect of rewriting: unsorted keys, HTML characters, several number forms,
  // empty containers, and two keys that differ only in case.
  sweep("p", "s", "{\n    \"status\": \"completed\",\n    \"name\": \"a <b> & c\",\n    \"z\": [1.0, 2.5, 1e21, 100000000],\n"
                  "    \"nested\": {\"y\": null, \"x\": {}, \"w\": []},\n    \"big\": 9007199254740993,\n    \"Status\": \"x\"\n}\n");
  std::string path = sweepPath("p", "s");
  ::chmod(path.c_str(), 0640);
  auto s = open(tmp_.path());
  auto r = s->StopSweep(Deadline(), "p", "s");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // Keys are sorted by byte, so the upper-case Status comes first; it stays x, as only the exact
  // key status is replaced. Numbers pass through a double: 9007199254740993 is 2^53 + 1, which a
  // double cannot hold, and becomes 9007199254740992, while 1.0 is written as 1. The characters <,
  // > and & are escaped, and there is no newline at the end.
  EXPECT_EQ(readFile(path),
            "{\n"
            "  \"Status\": \"x\",\n"
            "  \"big\": 9007199254740992,\n"
            "  \"name\": \"a \\u003cb\\u003e \\u0026 c\",\n"
            "  \"nested\": {\n"
            "    \"w\": [],\n"
            "    \"x\": {},\n"
            "    \"y\": null\n"
            "  },\n"
            "  \"status\": \"stopped\",\n"
            "  \"z\": [\n"
            "    1,\n"
            "    2.5,\n"
            "    1e+21,\n"
            "    100000000\n"
            "  ]\n"
            "}");
  if (ovk::testing::hasPermissionBits()) {
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mode was set to 0640 before the stop, so rewriting the file must carry its permissions
    // over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(tmp_.path() + "/p/.sweeps/s")) files++;
  EXPECT_EQ(files, 1u);  // no temporary file left behind

  auto found = s->GetSweepByID(Deadline(), "s");
  ASSERT_TRUE(found.has_value());
  // The file now holds both Status x and status stopped, and reading it back must yield the
  // latter.
  EXPECT_EQ(found->sweep.Status, "stopped");

  // A sweep without a status gets the key added, at its sorted place.
  sweep("p", "missing-status", R"({"name":"n"})");
  ASSERT_TRUE(s->StopSweep(Deadline(), "p", "missing-status").has_value());
  EXPECT_EQ(readFile(sweepPath("p", "missing-status")), "{\n  \"name\": \"n\",\n  \"status\": \"stopped\"\n}");
}

TEST_F(Sweeps, StopFailuresLeaveFilesAlone) {
  // Valid JSON, but not an object that could take a status key, so it fails like the broken file
  // and both keep their exact bytes.
  sweep("p", "arr", "[1, 2]");
  sweep("p", "broken", "{\"a\":");
  auto s = open(tmp_.path());
  auto arr = s->StopSweep(Deadline(), "p", "arr");
  ASSERT_FALSE(arr.has_value());
  EXPECT_TRUE(arr.error().message().starts_with("failed to parse sweep: ")) << arr.error().message();
  EXPECT_EQ(readFile(sweepPath("p", "arr")), "[1, 2]");
  auto broken = s->StopSweep(Deadline(), "p", "broken");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().message().starts_with("failed to parse sweep: "));
  EXPECT_EQ(readFile(sweepPath("p", "broken")), "{\"a\":");
  auto missing = s->StopSweep(Deadline(), "p", "nosuch");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "sweep not found: open " + sweepPath("p", "nosuch") + ": no such file or directory");
  // Stopping an unknown sweep must not create its folder as a side effect.
  EXPECT_FALSE(testing::exists(tmp_.path() + "/p/.sweeps/nosuch"));
  // Parent references, a slash inside an id and an empty project are refused, which keeps the
  // write inside the project's own sweeps.
  for (auto [p, id] : {std::pair{"..", "s"}, {"p", ".."}, {"p", "a/b"}, {"", "s"}})
    EXPECT_FALSE(s->StopSweep(Deadline(), p, id).has_value()) << p << " " << id;

  // A user whom permission bits do not bind, such as root, could write the file anyway, so the
  // check is skipped for one.
  if (!testing::ignoresPermissions()) {
    sweep("p", "ro", R"({"status":"running"})");
    ::chmod(sweepPath("p", "ro").c_str(), 0444);
    // Only the file is read-only and its folder is left as it was, so it is the file's own mode
    // that has to stop the rewrite.
    auto ro = s->StopSweep(Deadline(), "p", "ro");
    ASSERT_FALSE(ro.has_value());
    EXPECT_EQ(readFile(sweepPath("p", "ro")), R"({"status":"running"})");
  }
}

}  // namespace
}  // namespace ovk::store
