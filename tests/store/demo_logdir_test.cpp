// The demonstration log directory, read back through the store.
#include <cstdlib>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "logdir_fixture.h"
#include "store/storage.h"

namespace ovk::store {
namespace {

#ifdef OVK_DEMO_PATH
// Runs the demo program through the shell to fill a temporary directory, then reads that directory
// back through Storage and checks what it holds. The test lists projects, collects their runs, and
// checks statuses, metrics, continuations and sweeps. It then starts the program again on the
// running run and compares metric totals before and after. std::system waits for the command to
// end, so the files are complete before the store reads them, and a result of 0 means the command
// succeeded.
int run(const std::string& cmd) { return std::system(cmd.c_str()); }

TEST(DemoLogDir, SmallDirectoryCoversEveryKindOfRecord) {
  testing::TempDir tmp;
  std::string out = tmp / "demo";
  ASSERT_EQ(run(std::string(OVK_DEMO_PATH) + " --out '" + out + "'"), 0);
  auto s = std::move(*Storage::New(out));
  auto projects = s->ListProjects(Deadline());
  ASSERT_TRUE(projects.has_value());
  ASSERT_GE(projects->size(), 3u);

  std::set<std::string> statuses;
  const store::Run* running = nullptr;
  // The next loop points running into this vector, so it must not grow once that loop has begun.
  std::vector<store::Run> all;
  for (const auto& p : *projects) {
    auto runs = s->ListRuns(Deadline(), p.Slug, {});
    ASSERT_TRUE(runs.has_value() && runs->has_value()) << p.Slug;
    for (auto& r : **runs) all.push_back(r);
  }
  bool slashNames = false, anyConfig = false, anyGit = false;
  for (const auto& r : all) {
    statuses.insert(r.Status);
    if (r.Status == "running") running = &r;
    for (const auto& [name, v] : r.LatestMetrics) slashNames |= name.find('/') != std::string::npos;
    anyConfig |= !r.Config.empty();
    anyGit |= r.GitInfo.has_value() && r.SystemInfo.has_value();
    // Tags and metrics are required of each run, while the flags above need just one run that sets
    // them.
    EXPECT_FALSE(r.Tags.empty()) << r.Name;
    EXPECT_FALSE(r.LatestMetrics.empty()) << r.Name;
  }
  // Comparing whole sets makes an unexpected status fail as well as an absent one.
  EXPECT_EQ(statuses, (std::set<std::string>{"running", "completed", "failed", "aborted", "canceled"}));
  EXPECT_TRUE(slashNames && anyConfig && anyGit);
  ASSERT_NE(running, nullptr);
  ASSERT_TRUE(running->LastMetricTime.has_value());
  EXPECT_LT(std::abs(running->LastMetricTime->unixSeconds() - Time::now().unixSeconds()), 120);

  size_t continuations = 0;
  for (const auto& r : all) continuations += s->GetContinuations(Deadline(), r.ID.str())->size();
  EXPECT_GE(continuations, 1u);

  bool sweepWithRuns = false;
  for (const auto& p : *projects) {
    auto sweeps = s->ListSweeps(Deadline(), p.Slug);
    ASSERT_TRUE(sweeps.has_value());
    if (!sweeps->has_value()) continue;
    for (const auto& sw : **sweeps) {
      auto runs = s->GetSweepRuns(Deadline(), p.Slug, sw.ID);
      ASSERT_TRUE(runs.has_value());
      sweepWithRuns |= runs->has_value() && (*runs)->size() >= 2;
      if (!sw.BestRunID || !runs->has_value()) continue;
      // The best run named is the best by the sweep's own metric and goal.
      const store::Run* best = nullptr;
      auto value = [&](const store::Run& r) { return r.LatestMetrics.at(sw.MetricName); };
      for (const auto& r : **runs) {
        // Both comparisons are strict, so among equal values the earlier run stays best. A goal
        // other than maximize is treated as minimize.
        bool better = !best || (sw.MetricGoal == "maximize" ? value(r) > value(*best) : value(r) < value(*best));
        if (r.LatestMetrics.contains(sw.MetricName) && better) best = &r;
      }
      ASSERT_NE(best, nullptr) << sw.Name;
      EXPECT_EQ(*sw.BestRunID, best->ID.str()) << sw.Name;
      EXPECT_EQ(sw.BestValue, value(*best)) << sw.Name;
    }
  }
  EXPECT_TRUE(sweepWithRuns);

  // Live mode keeps the running run growing.
  auto before = s->GetMetricsSummary(Deadline(), running->ID.str());
  ASSERT_TRUE(before.has_value());
  // The directory is found by searching each meta.json for the run's ID, since the live command
  // needs a path and not an ID.
  std::string runDir;
  for (const auto& p : *projects)
    for (const auto& e : std::filesystem::directory_iterator(out + "/" + p.Slug))
      if (testing::readFile(e.path().string() + "/meta.json").find(running->ID.str()) != std::string::npos)
        runDir = e.path().string();
  ASSERT_FALSE(runDir.empty());
  ASSERT_EQ(run(std::string(OVK_DEMO_PATH) + " --live '" + runDir + "' --ticks 2 --interval-ms 10 >/dev/null"), 0);
  // The same Storage object is asked again, so it has to notice rows that another process appended
  // after its first answer.
  auto after = s->GetMetricsSummary(Deadline(), running->ID.str());
  ASSERT_TRUE(after.has_value());
  // Each tick adds one point per metric: with 6 metrics, 2 ticks raise the total by 12.
  EXPECT_EQ(after->TotalPoints, before->TotalPoints + 2 * before->MetricCount);
}
#endif

}  // namespace
}  // namespace ovk::store
