/*
 * Checks the client that joins a local and a cloud API behind one interface. Calls that name a
 * team are routed by its slug: "__local__" goes to the local side as "local", and "remote:A" goes
 * to the cloud as "A". Calls that carry just a run ID go to the side that listed the run; for an
 * unlisted run the cloud is asked first and the local side after it. Both sides are fakes that
 * record their calls, so the tests can check who was asked as well as what came back.
 */
#include "client/composite.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_api.h"

namespace ovk::client {
namespace {

using tui::testing::FakeAPI;
using tui::testing::id;
using tui::testing::makeRun;

// Builds one side with the given teams, each using the same text as name and slug; runs, groups
// and failures are added later by the tests that need them.
std::shared_ptr<FakeAPI> side(std::vector<std::string> teamSlugs) {
  auto api = std::make_shared<FakeAPI>();
  for (auto& s : teamSlugs) {
    Team t;
    t.Name = s;
    t.Slug = s;
    api->teams.push_back(t);
  }
  return api;
}

TEST(Composite, TeamsAreCloudTeamsThenTheLocalPseudoTeam) {
  auto remote = side({"A", "B"});
  auto c = NewComposite(side({}), remote);
  auto teams = c->GetTeams();
  ASSERT_TRUE(teams);
  ASSERT_EQ(teams->size(), 3u);
  EXPECT_EQ((*teams)[0].Slug, "remote:A");
  EXPECT_EQ((*teams)[0].Name, "A");
  EXPECT_EQ((*teams)[1].Slug, "remote:B");
  const Team& local = (*teams)[2];
  EXPECT_EQ(local.Slug, "__local__");
  EXPECT_EQ(local.Name, "Local");
  EXPECT_EQ(local.Description, "Local runs");
  EXPECT_EQ(local.Role, "owner");
  EXPECT_EQ(local.ID.str(), "00000000-0000-0000-0000-000000000000");

  // The fake is shared with the composite, so a failure set now affects the next call. A failing
  // cloud costs only its own teams: GetTeams still succeeds and returns the local one.
  remote->failures["GetTeams"] = Error("down");
  teams = c->GetTeams();
  ASSERT_TRUE(teams);
  ASSERT_EQ(teams->size(), 1u);
  EXPECT_EQ((*teams)[0].Slug, "__local__");
}

TEST(Composite, AppsAreRoutedByTeamSlug) {
  auto local = side({});
  auto remote = side({});
  auto c = NewComposite(local, remote);
  ASSERT_TRUE(c->GetApps("__local__"));
  ASSERT_TRUE(c->GetApps("remote:A"));
  // A slug without a prefix goes to the cloud if there is one and otherwise to the local side, as
  // localOnly shows below. A "remote:" slug has no such fallback and fails when the cloud is
  // absent.
  ASSERT_TRUE(c->GetApps("A"));
  EXPECT_EQ(local->calls(), std::vector<std::string>{"GetApps local"});
  EXPECT_EQ(remote->calls(), (std::vector<std::string>{"GetApps A", "GetApps A"}));

  auto localOnly = NewComposite(local, nullptr);
  local->clearCalls();
  ASSERT_TRUE(localOnly->GetApps("A"));
  EXPECT_EQ(local->calls(), std::vector<std::string>{"GetApps local"});
  auto r = localOnly->GetApps("remote:A");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "remote client not configured");
  r = NewComposite(nullptr, remote)->GetApps("__local__");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "local client not configured");
}

TEST(Composite, RunsListedByASideStayWithIt) {
  auto local = side({});
  auto remote = side({});
  local->runs["local/p"] = {makeRun(1, "mine")};
  remote->runs["A/p"] = {makeRun(2, "theirs")};
  auto c = NewComposite(local, remote);
  // These two listings are what ties run 1 to the local side and run 2 to the cloud. Run 3 was in
  // neither, so it has no source.
  ASSERT_TRUE(c->GetRuns("__local__", "p", ""));
  ASSERT_TRUE(c->GetRuns("remote:A", "p", ""));
  EXPECT_EQ(c->sourceForRun(id(1)), RunSource::Local);
  EXPECT_EQ(c->sourceForRun(id(2)), RunSource::Remote);
  EXPECT_FALSE(c->sourceForRun(id(3)));

  local->clearCalls();
  remote->clearCalls();
  local->failures["GetRun"] = Error("local broke");
  auto r = c->GetRun(id(1), true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "local broke");
  EXPECT_TRUE(remote->calls().empty());  // the other side is not tried

  // The failed GetRun did not loosen the tie: the series request still goes to the local side.
  ASSERT_TRUE(c->GetMetricSeries(id(1), "loss", 8, SeriesReduction::MinMax));
  EXPECT_EQ(local->calls().back(), "GetMetricSeries " + id(1).str() + " loss 8 minmax");
}

TEST(Composite, FiltersReachOnlyTheLocalSide) {
  auto local = side({});
  auto remote = side({});
  auto c = NewComposite(local, remote);
  ASSERT_TRUE(c->GetRuns("__local__", "p", "loss < 1"));
  EXPECT_EQ(local->calls(), std::vector<std::string>{"GetRuns local p filter=loss < 1"});
  // A filter for a cloud team is refused and not silently dropped, as dropping it would return
  // runs that do not match. With an empty filter the same kind of team can be listed.
  auto r = c->GetRuns("remote:A", "p", "loss < 1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Invalid);
  EXPECT_TRUE(remote->calls().empty());  // never sent
}

TEST(Composite, GroupsAreRoutedByTeamSlugAndACloudWithoutThemSaysSo) {
  auto local = side({});
  auto remote = side({});
  local->groups["tag"] = {};
  auto c = NewComposite(local, remote);
  const GroupQuery q{.Metric = "loss", .By = "tag", .Filter = "lr < 1", .MaxPoints = 10};
  ASSERT_TRUE(c->GetRunGroups("__local__", "p", q));
  EXPECT_EQ(local->calls(), std::vector<std::string>{"GetRunGroups local p loss by=tag 10 filter=lr < 1"});

  // Not found is read as a cloud that has no grouping, so its message is replaced with one that
  // says so. Unlike in GetRuns, the filter is passed on to the cloud with the query.
  remote->failures["GetRunGroups"] = FakeAPI::notFound();
  auto r = c->GetRunGroups("remote:A", "p", q);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "grouping is not available for this server");
  EXPECT_EQ(remote->calls(), std::vector<std::string>{"GetRunGroups A p loss by=tag 10 filter=lr < 1"});
  // Any other failure of the cloud is its own.
  remote->failures["GetRunGroups"] = Error("cloud down");
  r = c->GetRunGroups("remote:A", "p", q);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "cloud down");
}

TEST(Composite, UnlistedRunsAskTheCloudFirst) {
  auto local = side({});
  auto remote = side({});
  local->metricNames[id(5)] = {"loss"};
  remote->failures["GetMetricNames"] = Error("cloud says no");
  auto c = NewComposite(local, remote);
  // No listing has covered run 5, so the cloud is asked, fails, and the local answer is used. When
  // both sides fail, the caller gets the error of the local side, which was asked last.
  auto names = c->GetMetricNames(id(5));
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, std::vector<std::string>{"loss"});
  EXPECT_EQ(remote->calls().size(), 1u);
  EXPECT_FALSE(c->sourceForRun(id(5)));  // not recorded

  local->failures["GetMetricNames"] = Error("local says no");
  names = c->GetMetricNames(id(5));
  ASSERT_FALSE(names);
  EXPECT_EQ(names.error().message(), "local says no");
}

TEST(Composite, NoSidesAtAll) {
  auto c = NewComposite(nullptr, nullptr);
  auto teams = c->GetTeams();
  ASSERT_TRUE(teams);
  // The local team is listed even with no local client behind it.
  EXPECT_EQ(teams->size(), 1u);
  auto run = c->GetRun(id(1), false);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().message(), "no client configured");
  auto series = c->GetMetricSeries(id(1), "loss", 10, SeriesReduction::MinMax);
  ASSERT_FALSE(series);
  EXPECT_EQ(series.error().message(), "no client configured");
  // Without a cloud, "x" is routed to the local side, so the error names the local client, while
  // calls by run ID report that there is no client at all.
  auto apps = c->GetApps("x");
  ASSERT_FALSE(apps);
  EXPECT_EQ(apps.error().message(), "local client not configured");
}

TEST(Composite, SlugHelpers) {
  EXPECT_EQ(encodeRemoteTeamSlug("a"), "remote:a");
  EXPECT_TRUE(isRemoteTeamSlug("remote:a"));
  // The colon is part of the prefix, so "remote" alone does not count as a cloud slug. Decoding a
  // slug that lacks the prefix returns it unchanged.
  EXPECT_FALSE(isRemoteTeamSlug("remote"));
  EXPECT_EQ(decodeRemoteTeamSlug("remote:a"), "a");
  EXPECT_EQ(decodeRemoteTeamSlug("a"), "a");
}

TEST(Composite, ConcurrentListingAndLookups) {
  auto local = side({});
  std::vector<client::Run> runs;
  for (int i = 0; i < 50; ++i) runs.push_back(makeRun(i, "r"));
  local->runs["local/p"] = runs;
  auto c = NewComposite(local, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The four threads share one composite, so listings that record where runs live overlap with
    // lookups that read it. The results are ignored, since the test is about that shared record:
    // run 49 must still be known as local once the threads are joined.
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        (void)c->GetRuns("__local__", "p", "");
        (void)c->GetContinuations(id(i));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(c->sourceForRun(id(49)), RunSource::Local);
}

}  // namespace
}  // namespace ovk::client
