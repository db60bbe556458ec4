// Metric queries against real run.db files.
#include <atomic>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "logdir_fixture.h"
#include "store/storage.h"
#include "support/system.h"

namespace ovk::store {
namespace {

using testing::makeMetricsDb;
using testing::makeRun;
using testing::TempDir;

constexpr const char* kId = "3f2a0b1c-d4e5-46f7-8899-aabbccddeeff";

// Each test gets its own log directory with one run, kId, that has a meta.json but no run.db. The
// tests create the database themselves, in the state they want to query.
class Metrics : public ::testing::Test {
 protected:
  void SetUp() override {
    ovk::testing::setTimeZone("UTC");
    runDir_ = makeRun(tmp_.path(), "p", "r", kId, R"("name":"r","status":"completed")");
  }
  // Opens a new store on each call, so nothing kept in memory carries over from another one.
  std::unique_ptr<Storage> store() { return std::move(*Storage::New(tmp_.path())); }
  std::string db() const { return runDir_ + "/run.db"; }

  TempDir tmp_;
  std::string runDir_;
};

TEST_F(Metrics, RunWithoutSamples) {
  makeMetricsDb(db());
  auto s = store();
  auto names = s->GetMetricNames(Deadline(), kId);
  ASSERT_TRUE(names.has_value());
  // The call succeeds but the list is unset, which is different from an empty list and shows as
  // null in the summary's JSON below.
  EXPECT_FALSE(names->has_value());
  auto latest = s->GetLatestMetrics(Deadline(), kId);
  ASSERT_TRUE(latest.has_value());
  EXPECT_TRUE(latest->empty());
  auto sum = s->GetMetricsSummary(Deadline(), kId);
  ASSERT_TRUE(sum.has_value());
  EXPECT_EQ(toJson(*sum), R"({"run_id":"3f2a0b1c-d4e5-46f7-8899-aabbccddeeff","total_points":0,"metric_count":0,"metrics":null})");
  auto series = s->GetMetricSeries(Deadline(), kId, "loss", {});
  ASSERT_TRUE(series.has_value());
  EXPECT_TRUE(series->empty());
}

TEST_F(Metrics, NamesLatestAndSummary) {
  // The rows of "val/loss" and "dup" are not in step order, so first and last must follow the step
  // and not the order of insertion.
  makeMetricsDb(db(),
                "INSERT INTO metrics (name, step, value, time) VALUES "
                "('val/loss', 0, 2.0, 1700000000.9), ('val/loss', 10, 0.5, 1700000010.25),"
                "('val/loss', 5, 1.0, 1699999999.5),"  // lower step, earlier time than step 0
                "('acc', 3, 0.25, 1700000003), ('acc', 7, 4, 1700000004),"
                "('名前 with space', 1, -1.5, 1700000001),"
                "('dup', 9, 1.0, 1700000000), ('dup', 9, 2.0, 1700000000), ('dup', 2, 3.0, 1700000000);");
  auto s = store();
  auto names = s->GetMetricNames(Deadline(), kId);
  ASSERT_TRUE(names.has_value() && names->has_value());
  // Sorted by bytes, which puts the name starting with a multi-byte UTF-8 character after the
  // ASCII ones.
  EXPECT_EQ(**names, (std::vector<std::string>{"acc", "dup", "val/loss", "名前 with space"}));

  auto latest = s->GetLatestMetrics(Deadline(), kId);
  ASSERT_TRUE(latest.has_value());
  ASSERT_EQ(latest->size(), 4u);
  EXPECT_EQ(latest->at("val/loss"), 0.5);
  EXPECT_EQ(latest->at("acc"), 4.0);
  EXPECT_EQ(latest->at("名前 with space"), -1.5);
  // Two samples share the highest step, 9, and either value is accepted here.
  EXPECT_TRUE(latest->at("dup") == 1.0 || latest->at("dup") == 2.0);

  auto sum = s->GetMetricsSummary(Deadline(), kId);
  ASSERT_TRUE(sum.has_value());
  EXPECT_EQ(sum->TotalPoints, 9);
  EXPECT_EQ(sum->MetricCount, 4);
  ASSERT_TRUE(sum->Metrics.has_value());
  // The summary lists metrics in name order, so index 2 is "val/loss".
  const MetricSummary& v = (*sum->Metrics)[2];
  // The average is (2 + 0.5 + 1) / 3. The first value comes from step 0, but the first time is the
  // smallest one, 1699999999.5 from step 5, cut to whole seconds.
  EXPECT_EQ(toJson(v),
            R"({"name":"val/loss","count":3,"min_value":0.5,"max_value":2,"avg_value":1.1666666666666667,)"
            R"("first_value":2,"last_value":0.5,"first_step":0,"last_step":10,)"
            R"("first_time":"2023-11-14T22:13:19Z","last_time":"2023-11-14T22:13:30Z"})");
  EXPECT_EQ((*sum->Metrics)[0].FirstValue, 0.25);
  EXPECT_EQ((*sum->Metrics)[0].LastValue, 4.0);
  // For "dup" the first value comes from step 2, the row inserted last.
  EXPECT_EQ((*sum->Metrics)[1].FirstValue, 3.0);
}

TEST_F(Metrics, SeriesTimesKeepFractionsInLocalZone) {
  // Central European time, with summer time by the rule the zone string names; both C
  // libraries read this form of TZ.
  ovk::testing::setTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  // One sample falls in winter and one in summer, so the expected offsets are +01:00 and +02:00.
  // The series keeps the .25 of the first time, while the summary below drops it.
  makeMetricsDb(db(), "INSERT INTO metrics (name, step, value, time) VALUES ('loss', 1, 0.5, 1700000000.25), ('loss', 2, 7, 1720000000);");
  auto s = store();
  auto series = s->GetMetricSeries(Deadline(), kId, "loss", {});
  ASSERT_TRUE(series.has_value());
  ASSERT_EQ(series->size(), 2u);
  EXPECT_EQ(toJson(*series), R"([{"time":"2023-11-14T23:13:20.25+01:00","step":1,"value":0.5},)"
                             R"({"time":"2024-07-03T11:46:40+02:00","step":2,"value":7}])");
  auto sum = s->GetMetricsSummary(Deadline(), kId);
  ASSERT_TRUE(sum.has_value());
  EXPECT_EQ((*sum->Metrics)[0].FirstTime.rfc3339(), "2023-11-14T23:13:20+01:00");
  // The time zone holds for the whole process, so it is put back for tests that run later.
  ovk::testing::setTimeZone("UTC");
}

TEST_F(Metrics, SeriesDownsamplingAndOptions) {
  // Steps fall from 2499 to 0 as rowids rise, so a result in insertion order would be backwards.
  makeMetricsDb(db(),
                "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 2499) "
                "INSERT INTO metrics (name, step, value, time) SELECT 'm', 2499 - x, x * 0.5, 1700000000 + x FROM c;"
                "INSERT INTO metrics (name, step, value, time) VALUES ('other', 1, 1, 1);");
  auto s = store();
  MetricSeriesOptions thin;
  thin.MaxPoints = 1000;
  auto pts = s->GetMetricSeries(Deadline(), kId, "m", thin);
  ASSERT_TRUE(pts.has_value());
  ASSERT_EQ(pts->size(), 1000u);
  // 2500 samples thinned to 1000 give a stride of 2.5. Output j is sample floor(j * 2.5), and here
  // a sample's position equals its step.
  const int64_t want[] = {0, 2, 5, 7, 10, 12, 15};
  for (size_t j = 0; j < std::size(want); j++) EXPECT_EQ((*pts)[j].Step, want[j]) << j;
  EXPECT_EQ(pts->back().Step, 2497);  // 999 * 2.5 = 2497.5, truncated

  // No maximum, one exactly equal to the sample count and one above it: none of them may thin the
  // series.
  for (int64_t maxPoints : {0, 2500, 5000}) {
    MetricSeriesOptions o;
    o.MaxPoints = maxPoints;
    EXPECT_EQ(s->GetMetricSeries(Deadline(), kId, "m", o)->size(), 2500u) << maxPoints;
  }

  MetricSeriesOptions bounded;
  bounded.MinStep = 100;
  bounded.MaxStep = 199;
  bounded.Limit = 50;
  // Bounds and limit apply before thinning. Steps 100 to 199 are cut to the first 50, which is
  // under 1000, so all 50 come back.
  bounded.MaxPoints = 1000;
  auto b = s->GetMetricSeries(Deadline(), kId, "m", bounded);
  ASSERT_EQ(b->size(), 50u);
  EXPECT_EQ(b->front().Step, 100);
  EXPECT_EQ(b->back().Step, 149);

  MetricSeriesOptions offset;
  offset.Offset = 2490;  // no limit: the rest
  auto o = s->GetMetricSeries(Deadline(), kId, "m", offset);
  ASSERT_EQ(o->size(), 10u);
  EXPECT_EQ(o->front().Step, 2490);

  MetricSeriesOptions window;  // step = 2499 - (time - 1700000000)
  window.StartTime = Time::fromUnix(1700000010, 900000000);  // fraction dropped: >= ...010
  window.EndTime = Time::fromUnix(1700000012);
  auto w = s->GetMetricSeries(Deadline(), kId, "m", window);
  // Both ends of the window are inclusive: times ...010, ...011 and ...012 belong to steps 2489,
  // 2488 and 2487. The result is in step order, so the latest time comes first.
  ASSERT_EQ(w->size(), 3u);
  EXPECT_EQ(w->front().Step, 2487);
  EXPECT_EQ(w->back().Step, 2489);

  // An unknown metric in a known run is an empty series, not an error.
  EXPECT_TRUE(s->GetMetricSeries(Deadline(), kId, "nosuch", {})->empty());
}

TEST_F(Metrics, UnknownRunsAndCaseSensitiveIdentifiers) {
  std::string upper = "AAAAAAAA-0000-4000-8000-000000000002";
  std::string dir = makeRun(tmp_.path(), "q", "u", upper, R"("name":"upper")");
  makeMetricsDb(dir + "/run.db", "INSERT INTO metrics (name, step, value, time) VALUES ('loss', 1, 1, 1);");
  auto s = store();
  // GetRun finds the run by the lower-case form of its id, although meta.json has it in upper
  // case.
  auto run = s->GetRun(Deadline(), "aaaaaaaa-0000-4000-8000-000000000002");
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->LatestMetrics.at("loss"), 1.0);  // loaded through the id text as written
  // ID.str() gives the lower-case form, as the message below shows. The metric queries match the
  // id exactly as written in meta.json, so this one fails while the upper-case text works.
  auto names = s->GetMetricNames(Deadline(), run->ID.str());
  ASSERT_FALSE(names.has_value());
  EXPECT_EQ(names.error().message(), "run database not found: aaaaaaaa-0000-4000-8000-000000000002");
  EXPECT_TRUE(names.error().is(ErrorKind::NotFound));
  EXPECT_TRUE(s->GetMetricNames(Deadline(), upper).has_value());
  auto none = s->GetLatestMetrics(Deadline(), "nope");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "run database not found: nope");
}

TEST_F(Metrics, BrokenDatabasesGiveTheDatabaseError) {
  auto s = store();
  // No run.db at all: the read-only open fails and nothing is cached or created.
  auto missing = s->GetMetricNames(Deadline(), kId);
  ASSERT_FALSE(missing.has_value());
  // The run is known and only its file is absent, so this is SQLite's own message and not the "run
  // database not found" given for an unknown id.
  EXPECT_EQ(missing.error().message(), "unable to open database file");
  EXPECT_FALSE(testing::exists(db()));

  // 200 bytes are more than SQLite's 100-byte header, so the file is rejected for its content and
  // not for being too short.
  testing::writeFile(db(), std::string(200, 'x'));
  auto notDb = s->GetMetricNames(Deadline(), kId);
  ASSERT_FALSE(notDb.has_value());
  EXPECT_EQ(notDb.error().message(), "file is not a database");
  // Lets go of what the store holds for this run before the file is deleted and another takes its
  // place.
  s->Close();

  testing::removeAll(db());
  testing::sqlExec(db(), "CREATE TABLE other (x);");
  for (auto err : {s->GetMetricNames(Deadline(), kId).error(), s->GetLatestMetrics(Deadline(), kId).error(),
                   s->GetMetricsSummary(Deadline(), kId).error(),
                   s->GetMetricSeries(Deadline(), kId, "m", {}).error()})
    EXPECT_EQ(err.message(), "no such table: metrics");
}

TEST_F(Metrics, NullsInColumnsFailTheQueryWithoutPartialResults) {
  makeMetricsDb(db(), "INSERT INTO metrics (name, step, value, time) VALUES ('a', 1, 1, 1), ('a', 2, NULL, 2),"
                      "('b', 1, 1, NULL), (NULL, 1, 1, 1);");
  auto s = store();
  // Step 1 of "a" is a good row, yet the NULL at step 2 fails the whole query; the caller gets no
  // shortened series.
  auto series = s->GetMetricSeries(Deadline(), kId, "a", {});
  ASSERT_FALSE(series.has_value());
  EXPECT_EQ(series.error().message(), R"(column 2 ("value"): NULL is not a number)");
  // The row with a NULL name belongs to no metric, but it fails the list of names for the entire
  // run.
  auto names = s->GetMetricNames(Deadline(), kId);
  ASSERT_FALSE(names.has_value());
  EXPECT_NE(names.error().message().find("NULL is not a text"), std::string::npos);
  auto latest = s->GetLatestMetrics(Deadline(), kId);
  ASSERT_FALSE(latest.has_value());  // a's value at its highest step is NULL
  EXPECT_FALSE(s->GetMetricsSummary(Deadline(), kId).has_value());
  // The run itself stays listable, without latest metrics.
  auto run = s->GetRun(Deadline(), kId);
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->LatestMetrics.empty());
}

TEST_F(Metrics, DeadlinesStopQueries) {
  // 7919 shares no factor with 1000000, so each step from 0 to 999999 occurs once but in scattered
  // order: 0, 7919, 15838 and so on. Putting a million such rows in step order takes real work,
  // which gives the short limits below something to interrupt.
  makeMetricsDb(db(),
                "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 999999) "
                "INSERT INTO metrics (name, step, value, time) SELECT 'm', (x * 7919) % 1000000, x, x FROM c;");
  auto s = store();
  // Already over when the query starts, so the error has to come without any result.
  auto expired = Deadline::after(std::chrono::milliseconds(-1));
  auto r = s->GetMetricSeries(expired, kId, "m", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "context deadline exceeded");
  EXPECT_TRUE(r.error().is(ErrorKind::DeadlineExceeded));

  // A deadline that passes while the sort of a million rows is under way. Whether it passes
  // before or during the query, the answer is the deadline's error.
  auto shortDeadline = Deadline::after(std::chrono::milliseconds(5));
  auto cut = s->GetMetricsSummary(shortDeadline, kId);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().message(), "context deadline exceeded");

  auto flag = std::make_shared<std::atomic<bool>>(false);
  // The thread holds its own copy of the shared pointer, so the flag stays alive for as long as
  // either side uses it.
  std::thread canceler([flag] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    flag->store(true);
  });
  auto canceled = s->GetMetricSeries(Deadline().withCancel(flag), kId, "m", {});
  canceler.join();
  // The query may finish before the flag is set, so a result is accepted too. If it fails, the
  // error must be the cancellation.
  if (!canceled.has_value()) {
    EXPECT_EQ(canceled.error().message(), "context canceled");
  }

  // The connection stays usable afterwards.
  MetricSeriesOptions few;
  few.Limit = 3;
  auto ok = s->GetMetricSeries(Deadline(), kId, "m", few);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->size(), 3u);
}

TEST_F(Metrics, ConcurrentQueriesAndCloseShareTheCache) {
  // The parentheses are needed because || binds tighter than % in SQLite. The 20000 rows split
  // evenly into "m0" to "m3" with 5000 each: "m1" starts at step 1, and "m3" ends at 19999, since
  // 19999 % 4 is 3.
  makeMetricsDb(db(),
                "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 19999) "
                "INSERT INTO metrics (name, step, value, time) SELECT 'm' || (x % 4), x, x, 1700000000 + x FROM c;");
  auto s = store();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; i++) {
        // The first thread closes the store at its rounds 0, 5, 10 and 15 while the others are
        // querying. No query may fail or come back short because of that.
        if (t == 0 && i % 5 == 0) s->Close();
        auto series = s->GetMetricSeries(Deadline(), kId, "m1", {});
        // The size is tested before the first element is read, so an empty series counts as a
        // failure and is not indexed. Threads only count failures; the main thread asserts on the
        // total after joining them.
        if (!series || series->size() != 5000 || (*series)[0].Step != 1) failures++;
        auto latest = s->GetLatestMetrics(Deadline(), kId);
        if (!latest || latest->at("m3") != 19999) failures++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  s->Close();
  EXPECT_TRUE(s->GetMetricNames(Deadline(), kId).has_value());  // reopened on demand
}

}  // namespace
}  // namespace ovk::store
