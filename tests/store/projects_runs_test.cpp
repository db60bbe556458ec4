// Projects and runs read from real log directories.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "logdir_fixture.h"
#include "store/storage.h"
#include "support/system.h"

namespace ovk::store {
namespace {

using testing::makeDirs;
using testing::makeMetricsDb;
using testing::makeRun;
using testing::TempDir;
using testing::writeFile;

// kA and kB share their first eight digits and differ after the first hyphen, while kC shares
// nothing with them. The prefix lookups in GetRunByIdentifierOrUniquePrefix count on this, so a
// changed value here alters which prefixes are ambiguous there.
constexpr const char* kA = "3f2a0b1c-d4e5-46f7-8899-aabbccddeeff";
constexpr const char* kB = "3f2a0b1c-0000-4000-8000-000000000001";
constexpr const char* kC = "aaaaaaaa-0000-4000-8000-000000000002";

// Reports a failed open with EXPECT, since ASSERT needs a function that returns void, and then
// hands back null. A test has to check the pointer itself before it can stop early.
std::unique_ptr<Storage> open(const std::string& dir) {
  auto s = Storage::New(dir);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().message());
  return s ? std::move(*s) : nullptr;
}

// Keeps the order of the list, so callers can compare sorting results. An absent list and an empty
// one both come back as an empty vector; tests that care about the difference check has_value()
// themselves.
std::vector<std::string> names(const NullableList<store::Run>& runs) {
  std::vector<std::string> out;
  if (runs)
    for (const auto& r : *runs) out.push_back(r.Name);
  return out;
}


TEST(Storage, NewCreatesTheLogDirAndExpandsHome) {
  TempDir tmp;
  auto s = open(tmp / "a/b/logs");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->LogDir(), tmp / "a/b/logs");
  EXPECT_TRUE(std::filesystem::is_directory(s->LogDir()));
  EXPECT_TRUE(s->Health(Deadline()).has_value());

  const char* home = ovk::testing::kHomeVariable;
  // The value is copied into a string because the pointer from getenv may no longer be valid once
  // setEnv changes the variable.
  std::string oldHome = std::getenv(home) ? std::getenv(home) : "";
  ovk::testing::setEnv(home, tmp.path());
  // With or without the slash, the text after the tilde is joined to the home folder, so "~logs"
  // is not taken as the home of a user called logs.
  for (const char* p : {"~/logs", "~logs"}) {
    auto h = open(p);
    ASSERT_TRUE(h);
    // Both sides are normalized as text, so a doubled or differently written separator from
    // joining the paths does not count as a difference.
    EXPECT_EQ(std::filesystem::path(h->LogDir()).lexically_normal(), std::filesystem::path(tmp / "logs").lexically_normal())
        << p;
  }
  ovk::testing::setEnv(home, oldHome);

  // A regular file where the log directory should be makes New fail instead of returning a store
  // that breaks later.
  writeFile(tmp / "file", "x");
  auto bad = Storage::New(tmp / "file");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "failed to create logdir: mkdir " + (tmp / "file") + ": not a directory");
}

// Six entries under the log directory give three projects: the empty folder, the dot folder and
// the plain file are left out, while a folder that holds only .sweeps still counts.
TEST(Storage, ListProjectsCountsFoldersAndSortsByNewestMeta) {
  TempDir tmp;
  std::string logs = tmp / "logs";
  makeRun(logs, "old", "r1", kA);
  // Times are set after makeRun, because writing meta.json would stamp it with the current time
  // and upset the order. The project's age comes from this file time, not from the JSON inside.
  testing::setModTime(logs + "/old/r1/meta.json", 1600000000);
  makeRun(logs, "new", "r1", kA);
  makeRun(logs, "new", "r2", kB);
  makeDirs(logs + "/new/no-meta");  // counted, not a run
  makeDirs(logs + "/new/.sweeps/s1");  // holds sweeps, not runs
  testing::setModTime(logs + "/new/r1/meta.json", 1700000000);
  testing::setModTime(logs + "/new/r2/meta.json", 1700000500);
  makeDirs(logs + "/sweeps-only/.sweeps");
  makeDirs(logs + "/empty");
  makeDirs(logs + "/.git/objects");
  writeFile(logs + "/notes.txt", "x");

  auto s = open(logs);
  auto projects = s->ListProjects(Deadline());
  ASSERT_TRUE(projects.has_value());
  ASSERT_EQ(projects->size(), 3u);
  EXPECT_EQ((*projects)[0].Slug, "new");
  EXPECT_EQ((*projects)[0].Name, "new");
  // r1, r2 and no-meta make three; .sweeps is skipped. The count is of folders, so it may exceed
  // what ListRuns returns, which is two for this same project.
  EXPECT_EQ((*projects)[0].RunCount, 3);
  // The newest of the two meta.json times, 1700000500 from r2, stands for the whole project.
  EXPECT_EQ((*projects)[0].LastUpdated.unixSeconds(), 1700000500);
  EXPECT_EQ((*projects)[1].Slug, "old");
  EXPECT_EQ((*projects)[2].Slug, "sweeps-only");
  EXPECT_EQ((*projects)[2].RunCount, 0);
  // With no meta.json to take a time from, the project gets the zero time and therefore sorts
  // last.
  EXPECT_TRUE((*projects)[2].LastUpdated.isZero());

  auto runs = s->ListRuns(Deadline(), "new", {});
  ASSERT_TRUE(runs.has_value());
  ASSERT_TRUE(runs->has_value());
  EXPECT_EQ((*runs)->size(), 2u);
}

// Separates two kinds of nothing: a project that does not exist gives a list that is present but
// empty, and an existing project with no matching run gives no list at all. In JSON the first is
// [] and the second null.
TEST(Storage, ListRunsMissingProjectIsEmptyAndProjectWithoutRunsIsAbsent) {
  TempDir tmp;
  auto s = open(tmp.path());
  // The folders are made after the store is opened, so ListRuns has to read the disk at the time
  // of the call.
  makeDirs(tmp / "p/not-a-run");
  makeRun(tmp.path(), "q", "r", kA);
  // A slug must be one plain folder name. "q/r" and "." do exist on disk under the log directory,
  // yet they are answered like a missing project, so a slug cannot reach another folder level.
  for (const char* slug : {"nosuch", "", ".", "..", "q/r", "../q"}) {
    auto runs = s->ListRuns(Deadline(), slug, {});
    ASSERT_TRUE(runs.has_value()) << slug;
    ASSERT_TRUE(runs->has_value()) << slug;
    EXPECT_TRUE((*runs)->empty()) << slug;
  }
  auto none = s->ListRuns(Deadline(), "p", {});
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  // q does hold a run, but the filter removes it, and the result is the same absent list as for a
  // project without runs.
  RunListOptions failedOnly;
  failedOnly.Status = "failed";
  auto filtered = s->ListRuns(Deadline(), "q", failedOnly);
  ASSERT_TRUE(filtered.has_value());
  EXPECT_FALSE(filtered->has_value());
}

// Thirteen entries in one project, of which four are runs. The others must be dropped silently
// without failing the whole listing.
TEST(Storage, MetaJsonVariants) {
  TempDir tmp;
  std::string L = tmp.path();
  // An identifier of 32 upper-case digits without hyphens is accepted and later printed in the
  // lower-case, hyphenated form. The unparsable ended_at does not reject the run; it becomes a
  // zero time that is present, unlike the null in the next run.
  makeRun(L, "p", "bare-hex", "3F2A0B1CD4E546F78899AABBCCDDEEFF",
          R"("name":"bare","status":"completed","started_at":"2024-01-02T03:04:05.5+02:00","ended_at":"garbage")");
  // Keys match whatever their case, and a status the store does not know is kept as written.
  makeRun(L, "p", "braces", "{aaaaaaaa-0000-4000-8000-000000000002}",
          R"("NAME":"braces","Status":"weird-status","started_at":"2024-01-02T03:04:05","ended_at":null,"error_message":null)");
  makeRun(L, "p", "urn", "URN:UUID:bbbbbbbb-0000-4000-8000-000000000003", R"("name":"urn","tags":["x","y"])");
  // The last group has eleven digits instead of twelve, so the identifier does not parse and the
  // folder is no run.
  makeRun(L, "p", "bad-id", "3f2a0b1c-d4e5-46f7-8899-aabbccddeef", R"("name":"bad-id")");
  // A value of the wrong JSON type rejects the whole run, here and for the number in started_at
  // below. That is stricter than a string that merely fails to parse as a time.
  makeRun(L, "p", "wrong-type", kB, R"("name":"wrong","tags":"x")");
  makeRun(L, "p", "wrong-time-type", kB, R"("name":"wrong","started_at":5)");
  makeRun(L, "p", "number-id", "1", R"("name":"n")");
  writeFile(L + "/p/truncated/meta.json", R"({"id":"cccccccc-0000-4000-8000-000000000004","name":"tr)");
  writeFile(L + "/p/array/meta.json", R"([1,2])");
  writeFile(L + "/p/empty/meta.json", "");
  makeDirs(L + "/p/no-meta");
  // config.json must hold an object. An array leaves Config empty but keeps the run, because only
  // meta.json decides whether the folder is one.
  writeFile(L + "/p/bad-config/config.json", "[1,2]");
  makeRun(L, "p", "bad-config", "dddddddd-0000-4000-8000-000000000005", R"("name":"bad-config","started_at":"2023-01-01T00:00:00Z")");
  writeFile(L + "/p/plain-file", "x");

  auto s = open(L);
  // Sorting by name fixes the positions the checks below index: 0 bad-config, 1 bare, 2 braces, 3
  // urn.
  RunListOptions byName;
  byName.OrderBy = "name";
  byName.OrderDir = "asc";
  auto runs = s->ListRuns(Deadline(), "p", byName);
  ASSERT_TRUE(runs.has_value());
  EXPECT_EQ(names(*runs), (std::vector<std::string>{"bad-config", "bare", "braces", "urn"}));
  const auto& list = **runs;
  EXPECT_EQ(list[1].ID.str(), "3f2a0b1c-d4e5-46f7-8899-aabbccddeeff");
  // The offset and the fraction survive as written; the time is not converted to UTC.
  EXPECT_EQ(list[1].StartedAt.rfc3339(), "2024-01-02T03:04:05.5+02:00");
  ASSERT_TRUE(list[1].EndedAt.has_value());
  EXPECT_TRUE(list[1].EndedAt->isZero());
  EXPECT_EQ(list[2].Status, "weird-status");
  EXPECT_TRUE(list[2].StartedAt.isZero());  // no zone: not RFC 3339
  EXPECT_FALSE(list[2].EndedAt.has_value());
  EXPECT_FALSE(list[2].ErrorMessage.has_value());
  EXPECT_EQ(list[3].Tags, (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(list[0].Config.empty());
  // The empty project shows that the folder name "p" is not filled in, and created_at repeats
  // started_at.
  EXPECT_EQ(toJson(list[0]),
            R"({"id":"dddddddd-0000-4000-8000-000000000005","project":"","name":"bad-config","status":"",)"
            R"("started_at":"2023-01-01T00:00:00Z","created_at":"2023-01-01T00:00:00Z"})");

  auto byStart = s->ListRuns(Deadline(), "p", {});
  ASSERT_TRUE(byStart.has_value());
  ASSERT_EQ((*byStart)->size(), 4u);
  // Newest start first; zero start times last.
  EXPECT_EQ((**byStart)[0].Name, "bare");
  EXPECT_EQ((**byStart)[1].Name, "bad-config");
  EXPECT_TRUE((**byStart)[2].StartedAt.isZero());
  EXPECT_TRUE((**byStart)[3].StartedAt.isZero());
}

// Names run against the index while start times run with it: i = 0 is run1149 at 00:00 and i = 149
// is run1000 at 02:29. Newest first therefore equals names ascending, which makes the expected
// positions easy to work out.
TEST(Storage, ListRunsFiltersSortsAndPages) {
  TempDir tmp;
  std::string L = tmp.path();
  char id[64];
  for (int i = 0; i < 150; i++) {
    std::snprintf(id, sizeof id, "%08d-0000-4000-8000-000000000000", i);
    std::string members = "\"name\":\"run" + std::to_string(1000 + (149 - i)) + "\",\"status\":\"" +
                          (i % 3 == 0 ? "failed" : "completed") + "\",\"tags\":[" + (i % 2 ? "\"odd\",\"x\"" : "\"x\"") +
                          "],\"started_at\":\"2024-01-01T00:00:00Z\"";
    // Distinct start times: i minutes after midnight.
    char ts[64];
    std::snprintf(ts, sizeof ts, "2024-01-01T%02d:%02d:00Z", i / 60, i % 60);
    // Both texts are 20 characters long, so the replacement swaps the placeholder time exactly and
    // leaves the surrounding JSON intact.
    members.replace(members.find("2024-01-01T00:00:00Z"), 20, ts);
    makeRun(L, "p", "f" + std::to_string(i), id, members);
  }
  auto s = open(L);
  auto all = s->ListRuns(Deadline(), "p", {});
  ASSERT_TRUE(all.has_value() && all->has_value());
  ASSERT_EQ((*all)->size(), 150u);
  EXPECT_EQ((**all)[0].Name, "run1000");  // newest start
  EXPECT_EQ((**all)[149].Name, "run1149");

  RunListOptions limited;
  limited.Limit = 100;
  auto hundred = s->ListRuns(Deadline(), "p", limited);
  ASSERT_EQ((*hundred)->size(), 100u);
  EXPECT_EQ((**hundred)[99].Name, "run1099");

  // Any case of "asc" works, and the unknown word "up" also sorts ascending. The offset applies
  // after sorting: run1000 is skipped and the next two names are taken.
  for (const char* dir : {"asc", "ASC", "up"}) {
    RunListOptions o;
    o.OrderBy = "name";
    o.OrderDir = dir;
    o.Limit = 2;
    o.Offset = 1;
    EXPECT_EQ(names(*s->ListRuns(Deadline(), "p", o)), (std::vector<std::string>{"run1001", "run1002"})) << dir;
  }
  RunListOptions byStatus;
  byStatus.OrderBy = "status";
  byStatus.OrderDir = "desc";
  auto st = s->ListRuns(Deadline(), "p", byStatus);
  EXPECT_EQ((**st)[0].Status, "failed");
  EXPECT_EQ((**st)[149].Status, "completed");

  RunListOptions filtered;
  filtered.Status = "failed";
  // A run needs all the tags listed. Since "x" is on every run, matching any one tag would return
  // all 50 failed runs instead of 25.
  filtered.Tags = {"x", "odd"};
  auto f = s->ListRuns(Deadline(), "p", filtered);
  ASSERT_TRUE(f->has_value());
  EXPECT_EQ((*f)->size(), 25u);  // i odd and divisible by 3
  for (const auto& r : **f) EXPECT_EQ(r.Status, "failed");

  // An offset beyond the last run is no error, but the list is absent, as when a filter matches
  // nothing.
  RunListOptions pastEnd;
  pastEnd.Offset = 500;
  auto none = s->ListRuns(Deadline(), "p", pastEnd);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

TEST(Storage, RunsCarryConfigLatestMetricsAndLastMetricTime) {
  TempDir tmp;
  std::string L = tmp.path();
  std::string a = makeRun(L, "p", "a", kA, R"("name":"a","status":"running","started_at":"2024-01-01T00:00:00Z")");
  writeFile(a + "/config.json", R"({"lr":0.001,"opt":{"name":"adam"},"layers":[1,2]})");
  // Rows are out of order on purpose. The latest value belongs to the highest step, not to the
  // last row or the newest time: loss gives 0.5 from step 10, and train/acc gives 0.25 from step 3
  // although step 1 has a later time.
  makeMetricsDb(a + "/run.db",
                "INSERT INTO metrics (name, step, value, time) VALUES "
                "('loss', 0, 2.0, 1700000000.9), ('loss', 10, 0.5, 1700000010.75), ('loss', 5, 1.0, 1700000005),"
                "('train/acc', 3, 0.25, 1700000003), ('train/acc', 1, 0.75, 1700000020.5);");
  std::string b = makeRun(L, "p", "b", kB, R"("name":"b","status":"completed","started_at":"2023-01-01T00:00:00Z")");
  makeMetricsDb(b + "/run.db", "INSERT INTO metrics (name, step, value, time) VALUES ('loss', 1, 3.0, 1600000000);");
  std::string c = makeRun(L, "p", "c", kC, R"("name":"c","status":"running","started_at":"2022-01-01T00:00:00Z")");
  writeFile(c + "/run.db", "this is not a database, just some text that is long enough to look like a header");

  auto s = open(L);
  auto runs = s->ListRuns(Deadline(), "p", {});
  ASSERT_TRUE(runs.has_value() && runs->has_value());
  ASSERT_EQ((*runs)->size(), 3u);
  const store::Run& ra = (**runs)[0];
  EXPECT_EQ(ra.Name, "a");
  EXPECT_EQ(ra.LatestMetrics, (std::map<std::string, double>{{"loss", 0.5}, {"train/acc", 0.25}}));
  ASSERT_TRUE(ra.LastMetricTime.has_value());
  // The newest time over all metrics, 1700000020.5, comes from train/acc at step 1, and its
  // fraction is cut off.
  EXPECT_EQ(ra.LastMetricTime->unixSeconds(), 1700000020);
  EXPECT_EQ(ra.LastMetricTime->nanos(), 0);
  EXPECT_EQ(ra.Config.size(), 3u);
  EXPECT_EQ(ra.Config.at("opt").at("name"), "adam");
  const store::Run& rb = (**runs)[1];
  EXPECT_EQ(rb.LatestMetrics.at("loss"), 3.0);
  EXPECT_FALSE(rb.LastMetricTime.has_value());  // only for running runs
  const store::Run& rc = (**runs)[2];
  EXPECT_TRUE(rc.LatestMetrics.empty());  // unreadable database: the run stays valid
  EXPECT_FALSE(rc.LastMetricTime.has_value());
  // Listing must leave a file it cannot read as a database byte for byte as it was.
  EXPECT_EQ(testing::readFile(c + "/run.db"), "this is not a database, just some text that is long enough to look like a header");
}

TEST(Storage, GetRunByIdentifierOrUniquePrefix) {
  TempDir tmp;
  std::string L = tmp.path();
  makeRun(L, "a-proj", "r1", kA, R"("name":"first")");
  makeRun(L, "a-proj", "r2", kB, R"("name":"second")");
  makeRun(L, "b-proj", "r1", "3f2a0b1c-ffff-4000-8000-000000000009", R"("name":"other-project")");
  makeRun(L, "c-proj", "r1", kC, R"("name":"third")");
  auto s = open(L);

  auto exact = s->GetRun(Deadline(), kB);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->Name, "second");
  // Two runs of a-proj and one of b-proj share the prefix: none is chosen.
  auto prefix = s->GetRun(Deadline(), "3f2a0b1c");
  ASSERT_FALSE(prefix.has_value());
  EXPECT_EQ(prefix.error().message(),
            "ambiguous run ID prefix '3f2a0b1c' matches 3 runs, please provide more characters");
  // One digit past the hyphen is enough to leave a single match, so the prefix may cross a hyphen.
  EXPECT_EQ(s->GetRun(Deadline(), "3f2a0b1c-f")->Name, "other-project");
  auto unique = s->GetRun(Deadline(), "aaaa");
  ASSERT_TRUE(unique.has_value());
  EXPECT_EQ(unique->Name, "third");

  // Lookup compares text with the lower-case form and does not fold case, so the upper-case
  // spelling of kC finds nothing.
  auto upper = s->GetRun(Deadline(), "AAAAAAAA-0000-4000-8000-000000000002");
  ASSERT_FALSE(upper.has_value());
  EXPECT_EQ(upper.error().message(), "run not found: AAAAAAAA-0000-4000-8000-000000000002");
  EXPECT_TRUE(upper.error().is(ErrorKind::NotFound));
  auto missing = s->GetRun(Deadline(), "ffff");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "run not found: ffff");

  // A prefix shared by runs of two projects (the empty text is a prefix of everything) is
  // as ambiguous as one shared inside a project.
  auto empty = s->GetRun(Deadline(), "");
  ASSERT_FALSE(empty.has_value());
  EXPECT_TRUE(empty.error().is(ErrorKind::Invalid));
  EXPECT_TRUE(empty.error().message().starts_with("ambiguous run ID prefix '' matches "));

  // The open store has to notice the removed folder. Both remaining matches now lie in a-proj, and
  // being in one project does not settle the choice.
  testing::removeAll(L + "/b-proj");
  auto ambiguous = s->GetRun(Deadline(), "3f2a0b1c");
  ASSERT_FALSE(ambiguous.has_value());
  EXPECT_EQ(ambiguous.error().message(),
            "ambiguous run ID prefix '3f2a0b1c' matches 2 runs, please provide more characters");
}

TEST(Storage, FolderNamesWithSpacesAndNonAscii) {
  TempDir tmp;
  makeRun(tmp.path(), "my project ü", "run #1 (ß)", kA, R"("name":"名前 with space","status":"completed")");
  writeFile(tmp / "plain-project", "x");
  auto s = open(tmp.path());
  auto projects = s->ListProjects(Deadline());
  ASSERT_TRUE(projects.has_value());
  ASSERT_EQ(projects->size(), 1u);
  EXPECT_EQ((*projects)[0].Slug, "my project ü");
  auto runs = s->ListRuns(Deadline(), "my project ü", {});
  ASSERT_TRUE(runs.has_value() && runs->has_value());
  EXPECT_EQ((**runs)[0].Name, "名前 with space");
  EXPECT_EQ(s->GetRun(Deadline(), kA)->Name, "名前 with space");

  // A slug that names a file is an error, whereas one that names nothing gives an empty list.
  auto notDir = s->ListRuns(Deadline(), "plain-project", {});
  ASSERT_FALSE(notDir.has_value());
  EXPECT_EQ(notDir.error().message(),
            "failed to read project directory: open " + (tmp / "plain-project") + ": not a directory");
}

TEST(Storage, HiddenFoldersAreSearchedByGetRunButAreNotProjects) {
  TempDir tmp;
  makeRun(tmp.path(), ".archive", "r1", kA, R"("name":"hidden")");
  auto s = open(tmp.path());
  EXPECT_TRUE(s->ListProjects(Deadline())->empty());
  auto r = s->GetRun(Deadline(), kA);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Name, "hidden");
}

TEST(Storage, VanishedAndUnreadableDirectories) {
  TempDir tmp;
  std::string L = tmp / "logs";
  makeRun(L, "p", "r", kA);
  auto s = open(L);
  makeRun(L, "locked", "r", kB);
  std::filesystem::permissions(L + "/locked", std::filesystem::perms::none);
  // A user who bypasses permission bits, such as root, could open the folder anyway, so these
  // checks would not hold.
  if (!testing::ignoresPermissions()) {
    auto projects = s->ListProjects(Deadline());
    ASSERT_TRUE(projects.has_value());
    EXPECT_EQ(projects->size(), 1u);  // the unreadable project is left out
    auto runs = s->ListRuns(Deadline(), "locked", {});
    ASSERT_FALSE(runs.has_value());
    EXPECT_EQ(runs.error().message(), "failed to read project directory: open " + L + "/locked: permission denied");
  }
  // Access is given back so that removeAll can descend into the folder and delete it.
  std::filesystem::permissions(L + "/locked", std::filesystem::perms::owner_all);

  testing::removeAll(L);  // the log directory vanishes under a live store
  auto projects = s->ListProjects(Deadline());
  ASSERT_FALSE(projects.has_value());
  EXPECT_EQ(projects.error().message(), "failed to read logdir: open " + L + ": no such file or directory");
  EXPECT_TRUE(projects.error().is(ErrorKind::NotFound));
  // The failure to read the log directory is passed on; a plain "run not found" would hide that
  // nothing could be searched.
  auto run = s->GetRun(Deadline(), kA);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message(), "failed to read logdir: open " + L + ": no such file or directory");
  EXPECT_FALSE(s->Health(Deadline()).has_value());
  // ListRuns looks only at the project's own folder, so a vanished log directory appears as a
  // missing project and not as an error.
  auto runs = s->ListRuns(Deadline(), "p", {});
  ASSERT_TRUE(runs.has_value());
  EXPECT_TRUE(runs->has_value() && (*runs)->empty());
}

}  // namespace
}  // namespace ovk::store
