// Log directories holding odd or hostile files: FIFOs, devices, links, huge or deeply nested
// JSON, invalid UTF-8. Nothing may hang, crash or be written outside its place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "common/json_reader.h"
#include "logdir_fixture.h"
#include "store/files.h"
#include "store/storage.h"

namespace ovk::store {
namespace {

using testing::makeDirs;
using testing::makeRun;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Fills log directories with files that would block, never end or overload a parser, and checks
// that the store skips or reports them while still serving the rest. Small helpers create FIFOs,
// symbolic links and deeply nested JSON, and each test places them where a run, continuation or
// sweep file belongs. Reading tests check what is listed and which error comes back. The sweep
// tests share a fixture and also check that StopSweep leaves linked and undecodable files
// untouched, and keeps ownership and mode when it does write.
constexpr const char* kA = "3f2a0b1c-d4e5-46f7-8899-aabbccddeeff";
constexpr const char* kB = "3f2a0b1c-0000-4000-8000-000000000001";
constexpr const char* kC = "aaaaaaaa-0000-4000-8000-000000000002";
constexpr const char* kD = "bbbbbbbb-0000-4000-8000-000000000003";

std::unique_ptr<Storage> open(const std::string& dir) { return std::move(*Storage::New(dir)); }

// Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. A
// failed assertion returns from this helper only, and the calling test goes on.
void fifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }
// The target comes first and the new link second. The target is not checked, so a link may point
// at a device or a whole directory.
void link(const std::string& target, const std::string& path) { std::filesystem::create_symlink(target, path); }

// A JSON array nested `depth` deep.
std::string deepJson(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

TEST(ReadFile, ReadsRegularFilesOnlyAndUpToTheLimit) {
  TempDir tmp;
  writeFile(tmp / "plain", "text");
  link(tmp / "plain", tmp / "link");
  fifo(tmp / "fifo");
  // Links are followed, so what counts is the target: the link to plain reads as text, while this
  // one leads to an endless device and must be refused.
  link("/dev/zero", tmp / "zero");
  makeDirs(tmp / "dir");
  writeFile(tmp / "huge", "");
  // Extending an empty file gives it a size one byte over the limit without writing the content.
  ASSERT_EQ(::truncate((tmp / "huge").c_str(), detail::kMaxFileSize + 1), 0);
  struct Case {
    const char* name;
    bool ok;
    ErrorKind kind;
  };
  for (Case c : {Case{"plain", true, {}}, {"link", true, {}}, {"fifo", false, ErrorKind::Invalid},
                 {"zero", false, ErrorKind::Invalid}, {"dir", false, ErrorKind::Invalid},
                 {"huge", false, ErrorKind::Invalid}, {"missing", false, ErrorKind::NotFound}}) {
    auto text = detail::readFile(tmp / c.name);
    ASSERT_EQ(text.has_value(), c.ok) << c.name;
    if (c.ok)
      EXPECT_EQ(*text, "text");
    else
      EXPECT_EQ(text.error().kind(), c.kind) << c.name << ": " << text.error().message();
  }
}

TEST(HostileFiles, RunFilesThatCannotBeReadOrDecodedDoNotHideOtherRuns) {
  TempDir tmp;
  const std::string L = tmp.path();
  makeRun(L, "p", "good", kA, R"("name":"good","started_at":"2024-01-01T00:00:00Z")");
  makeDirs(L + "/p/fifo");
  fifo(L + "/p/fifo/meta.json");
  makeDirs(L + "/p/zero");
  link("/dev/zero", L + "/p/zero/meta.json");
  // The ID stands before the deep part, yet the run must be neither listed nor found by it,
  // because the document as a whole cannot be decoded.
  writeFile(L + "/p/deep/meta.json", std::string(R"({"id":")") + kD + R"(","extra":)" + deepJson(50000) + "}");
  writeFile(L + "/elsewhere/meta.json",
            std::string(R"({"id":")") + kB + R"(","name":"linked","started_at":"2024-01-02T00:00:00Z"})");
  makeDirs(L + "/p/linked");
  link(L + "/elsewhere/meta.json", L + "/p/linked/meta.json");
  // The byte E9 is an accented letter in Latin-1 but is not valid UTF-8 here, so the name should
  // come back with U+FFFD in its place.
  std::string latin = makeRun(L, "p", "latin", kC, "\"name\":\"caf\xE9\",\"started_at\":\"2026-01-02 03:04:05Z\"");
  writeFile(latin + "/config.json", "{\"opt\":\"\xE9t\xE9\",\"lr\":0.1}");
  // The next two files spoil config.json only. Those runs must stay in the list with an empty
  // config.
  fifo(L + "/p/good/config.json");
  writeFile(L + "/p/linked/config.json", R"({"a":)" + deepJson(50000) + "}");

  auto s = open(L);
  auto runs = s->ListRuns(Deadline(), "p", {});
  ASSERT_TRUE(runs.has_value() && runs->has_value()) << (runs ? "" : runs.error().message());
  std::vector<std::string> names;
  for (const auto& r : **runs) names.push_back(r.Name);
  // The time with a space is no time: that run sorts as the oldest.
  EXPECT_EQ(names, (std::vector<std::string>{"linked", "good", "caf\uFFFD"}));
  // These positions rely on the order checked above: linked starts on January 2, good on January
  // 1, and the run without a usable time comes last.
  const store::Run& linked = (**runs)[0];
  const store::Run& good = (**runs)[1];
  const store::Run& accented = (**runs)[2];
  EXPECT_TRUE(accented.StartedAt.isZero());
  EXPECT_EQ(accented.Config, (JsonMap{{"lr", 0.1}, {"opt", "\uFFFDt\uFFFD"}}));
  EXPECT_TRUE(good.Config.empty());
  EXPECT_TRUE(linked.Config.empty());

  EXPECT_FALSE(s->GetRun(Deadline(), kD).has_value());
  EXPECT_EQ(s->GetRun(Deadline(), kC)->Name, "caf\uFFFD");
}

TEST(HostileFiles, ContinuationsThatCannotBeReadOrDecodedAreErrors) {
  TempDir tmp;
  std::string dir = makeRun(tmp.path(), "p", "r", kA);
  // The store is opened before any continuations file exists, so each case below must be picked up
  // by a later read.
  auto s = open(tmp.path());
  struct Case {
    std::function<void(const std::string&)> make;
    const char* prefix;
  };
  const Case cases[] = {
      {[](const std::string& p) { fifo(p); }, "failed to read continuations: "},
      {[](const std::string& p) { link("/dev/zero", p); }, "failed to read continuations: "},
      {[](const std::string& p) { writeFile(p, deepJson(50000)); }, "failed to parse continuations: "},
  };
  for (const auto& c : cases) {
    std::string path = dir + "/continuations.json";
    // Clears the previous case, since mkfifo and symlink creation fail on an existing path.
    // Removing a link leaves its target alone, and removing nothing is no error.
    std::filesystem::remove(path);
    c.make(path);
    auto list = s->GetContinuations(Deadline(), kA);
    ASSERT_FALSE(list.has_value()) << c.prefix;
    // The prefix tells a file that could not be read from one that was read but not parsed.
    EXPECT_TRUE(list.error().message().starts_with(c.prefix)) << list.error().message();
  }
  std::filesystem::remove(dir + "/continuations.json");
  // An invalid byte inside a string is no parse error; it is replaced and the entry is kept.
  writeFile(dir + "/continuations.json", "[{\"note\":\"\xFF\"}]");
  auto list = s->GetContinuations(Deadline(), kA);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ((*list)[0].Note, "\uFFFD");
}

class HostileSweeps : public ::testing::Test {
 protected:
  std::string dir(std::string_view id) const { return tmp_ / ("p/.sweeps/" + std::string(id)); }
  std::string file(std::string_view id) const { return dir(id) + "/sweep.json"; }
  // Lists hidden files too, so a leftover temporary file would show. Sorting is needed because
  // directory order is unspecified.
  std::vector<std::string> entries(std::string_view id) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir(id))) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  TempDir tmp_;
};

TEST_F(HostileSweeps, UnreadableOrDeepSweepFilesAreSkippedAndNeverRewritten) {
  makeDirs(dir("fifo"));
  fifo(file("fifo"));
  makeDirs(dir("zero"));
  link("/dev/zero", file("zero"));
  // The status says running, so this sweep would look stoppable if its nesting did not prevent
  // decoding.
  const std::string deep = R"({"status":"running","x":)" + deepJson(50000) + "}";
  writeFile(file("deep"), deep);
  writeFile(file("ok"), R"({"name":"ok"})");
  auto s = open(tmp_.path());
  auto list = s->ListSweeps(Deadline(), "p");
  ASSERT_TRUE(list.has_value() && list->has_value());
  ASSERT_EQ((*list)->size(), 1u);
  EXPECT_EQ((**list)[0].ID, "ok");
  for (const char* id : {"fifo", "zero", "deep"}) EXPECT_FALSE(s->StopSweep(Deadline(), "p", id).has_value()) << id;
  EXPECT_EQ(readFile(file("deep")), deep);
  // A lone sweep.json shows that the refused stop left no temporary file behind.
  EXPECT_EQ(entries("deep"), std::vector<std::string>{"sweep.json"});
}

TEST_F(HostileSweeps, StopNeverWritesThroughALink) {
  const std::string original = R"({"status":"running"})";
  writeFile(tmp_ / "outside/sweep.json", original);
  // Two kinds of link are covered: a real folder whose sweep.json is a link, and a folder that is
  // itself a link to a place holding a real sweep.json.
  makeDirs(dir("file-link"));
  link(tmp_ / "outside/sweep.json", file("file-link"));
  link(tmp_ / "outside", dir("folder-link"));
  auto s = open(tmp_.path());
  for (const char* id : {"file-link", "folder-link"}) {
    EXPECT_TRUE(s->GetSweepByID(Deadline(), id).has_value()) << id;  // readable through the link
    EXPECT_FALSE(s->StopSweep(Deadline(), "p", id).has_value()) << id;
  }
  EXPECT_EQ(readFile(tmp_ / "outside/sweep.json"), original);
  // Renaming a new file over the link would leave the outside file intact but replace the link, so
  // the link itself is checked too.
  EXPECT_TRUE(std::filesystem::is_symlink(file("file-link")));
  EXPECT_EQ(entries("file-link"), std::vector<std::string>{"sweep.json"});
  // This looks through the link into the outside folder, where no temporary file may appear
  // either.
  EXPECT_EQ(entries("folder-link"), std::vector<std::string>{"sweep.json"});
}

TEST_F(HostileSweeps, StopKeepsOwnerGroupAndModeAndClearsALeftTemporaryFile) {
  writeFile(file("s"), R"({"status":"running"})");
  writeFile(tmp_ / "outside", "keep");
  link(tmp_ / "outside", dir("s") + "/.sweep.json.tmp");  // left by a crash, or planted
  // Only root can give a file to another user. Root therefore picks IDs that differ from its own,
  // so a kept owner cannot be a coincidence; other users set the IDs they already have.
  const bool root = ::geteuid() == 0;
  const uid_t uid = root ? 4321 : ::geteuid();
  const gid_t gid = root ? 4322 : ::getegid();
  ASSERT_EQ(::chown(file("s").c_str(), uid, gid), 0);
  // Group write is a bit that a newly created file would lose under the common umask 022, which
  // turns 0666 into 0644.
  ASSERT_EQ(::chmod(file("s").c_str(), 0664), 0);
  auto s = open(tmp_.path());
  // The first pass meets a link at the temporary path and the second a partly written regular
  // file. The second also stops a sweep that is already stopped, which must succeed with the same
  // result.
  for (int i = 0; i < 2; i++) {
    auto r = s->StopSweep(Deadline(), "p", "s");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    struct stat st;
    // lstat describes the entry itself, so a link left in place of the file would not pass for its
    // target.
    ASSERT_EQ(::lstat(file("s").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(readFile(file("s")), "{\n  \"status\": \"stopped\"\n}");
    EXPECT_EQ(entries("s"), std::vector<std::string>{"sweep.json"});
    writeFile(dir("s") + "/.sweep.json.tmp", "partial");  // a crash after writing the temporary file
  }
  // Had the temporary file been written through the planted link, this text would have changed.
  EXPECT_EQ(readFile(tmp_ / "outside"), "keep");
}

}  // namespace
}  // namespace ovk::store
