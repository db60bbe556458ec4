// The project endpoints that look at runs together: grouped curves and parameter importance,
// over a real log directory and a real server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support.h"

namespace ovk::server::testing {
namespace {

using nlohmann::json;

// Each test gets its own directory and server, so files written by one test do not reach another.
class Analysis : public ::testing::Test {
 protected:
  void SetUp() override {
    // Six runs: loss falls with lr; "adam" runs log every step, "sgd" runs every other.
    for (int i = 0; i < 6; i++) {
      // The last digit of the id is the run's index, which the tests below use to name runs.
      std::string id = "00000000-0000-4000-8000-00000000000" + std::to_string(i);
      auto run = dir.addSimpleRun("p", id, "run" + std::to_string(i), "2024-01-0" + std::to_string(i + 1) + "T00:00:00Z");
      // Even runs are adam with 0.001, 0.003 and 0.005, odd runs are sgd with 0.002, 0.004 and
      // 0.006.
      double lr = 0.001 * (i + 1);
      bool adam = i % 2 == 0;
      // addSimpleRun gives a path that includes the log directory, while writeFile wants one
      // relative to it.
      dir.writeFile(run.lexically_relative(dir.path()) / "config.json",
                    json{{"lr", lr}, {"opt", adam ? "adam" : "sgd"}}.dump());
      std::vector<LogDir::Sample> samples;
      // An adam run gets 11 samples, an sgd run 6. Run 0 starts at 1 - 0.05 = 0.95 and ends at
      // 1.05 on step 10, so each run has its lowest loss at step 0.
      for (int step = 0; step <= 10; step += adam ? 1 : 2) samples.push_back({"loss", step, 1.0 - 50 * lr + step * 0.01, 1e9 + step});
      dir.addMetrics(run, samples);
    }
    srv = std::make_unique<RunningServer>(dir.str());
  }
  // A wrong status is reported with the body but does not end the test. The parse is told not to
  // throw, so a body that is not JSON gives a discarded value.
  json getJson(const std::string& target, int want = 200) {
    auto r = get(srv->port(), target);
    EXPECT_EQ(r.status, want) << target << ": " << r.body;
    return json::parse(r.body, nullptr, false);
  }

  LogDir dir;
  // Declared after dir, so it is destroyed first and the server stops before its directory goes.
  std::unique_ptr<RunningServer> srv;
};

TEST_F(Analysis, GroupsByAConfigKey) {
  // Steps 0 to 10 are 11 values, so with max_points=11 each step keeps its own point and points[1]
  // is step 1.
  json g = getJson("/api/v1/projects/p/groups?metric=loss&by=config.opt&max_points=11");
  EXPECT_EQ(g["metric"], "loss");
  EXPECT_EQ(g["by"], "config.opt");
  ASSERT_EQ(g["groups"].size(), 2u);
  EXPECT_EQ(g["groups"][0]["key"], "adam");
  EXPECT_EQ(g["groups"][0]["runs"].size(), 3u);
  const json& first = g["groups"][0]["points"][0];
  EXPECT_EQ(first["step"], 0);
  EXPECT_EQ(first["n"], 3);
  // adam runs have lr 0.001, 0.003, 0.005: loss at step 0 is 1 - 50 lr.
  EXPECT_NEAR(first["mean"].get<double>(), 1 - 50 * 0.003, 1e-9);
  // The lowest loss belongs to the highest lr: 0.75 for 0.005, and 0.95 for 0.001.
  EXPECT_NEAR(first["min"].get<double>(), 1 - 50 * 0.005, 1e-9);
  EXPECT_NEAR(first["max"].get<double>(), 1 - 50 * 0.001, 1e-9);
  // sgd runs log every other step; an odd grid step lies between two samples, on their line.
  const json& odd = g["groups"][1]["points"][1];
  EXPECT_EQ(odd["step"], 1);
  EXPECT_EQ(odd["n"], 3);
  // The middle sgd run has lr 0.004, so it starts at 0.80, and step 1 adds 0.01 for 0.81.
  EXPECT_NEAR(odd["median"].get<double>(), 1 - 50 * 0.004 + 0.01, 1e-9);
}

TEST_F(Analysis, ImportanceRanksTheKeyTheMetricFollows) {
  // The minimum of each run is 1 - 50 lr, an exact falling line, hence the correlation of -1.
  json a = getJson("/api/v1/projects/p/importance?metric=loss&agg=min");
  EXPECT_EQ(a["agg"], "min");
  EXPECT_EQ(a["runs"], 6);
  ASSERT_FALSE(a["params"].empty());
  EXPECT_EQ(a["params"][0]["key"], "config.lr");
  EXPECT_NEAR(a["params"][0]["correlation"].get<double>(), -1.0, 1e-9);

  // The filter decodes to config.lr < 0.003, which leaves the runs with 0.001 and 0.002. Too few
  // runs is a normal answer with a reason, not an error status, and so is an unknown metric.
  json few = getJson("/api/v1/projects/p/importance?metric=loss&filter=config.lr%20%3C%200.003");
  EXPECT_EQ(few["reason"], "too_few_runs");
  EXPECT_TRUE(few["params"].empty());
  EXPECT_EQ(getJson("/api/v1/projects/p/importance?metric=nope")["reason"], "no_metric");
}

TEST_F(Analysis, RunsAndSweepsChooseTheRuns) {
  // Written while the server is running, so the sweep has to be found at request time. It names
  // runs 1 and 3, both sgd, which leaves a single group.
  dir.writeFile("p/.sweeps/s/sweep.json",
                R"({"name":"s","runs":[{"run_id":"00000000-0000-4000-8000-000000000001"},)"
                R"({"run_id":"00000000-0000-4000-8000-000000000003"}]})");
  json two = getJson("/api/v1/projects/p/groups?metric=loss&by=config.opt&sweep=s");
  ASSERT_EQ(two["groups"].size(), 1u);
  EXPECT_EQ(two["groups"][0]["key"], "sgd");
  EXPECT_EQ(two["groups"][0]["runs"].size(), 2u);
  json some = getJson("/api/v1/projects/p/importance?metric=loss&runs=00000000-0000-4000-8000-000000000000,"
                      "00000000-0000-4000-8000-000000000002");
  EXPECT_EQ(some["runs"], 2);
  EXPECT_EQ(some["reason"], "too_few_runs");
  // Unlike an unknown metric, an unknown sweep is an error.
  EXPECT_EQ(getJson("/api/v1/projects/p/importance?metric=loss&sweep=none", 404)["error"], "Sweep not found");
}

TEST_F(Analysis, BadParametersAreRefusedWithTheirReason) {
  struct Case {
    std::string target, error;
  } cases[] = {
      {"/api/v1/projects/p/groups?metric=loss", "by is required"},
      {"/api/v1/projects/p/groups?by=config.opt", "metric is required"},
      {"/api/v1/projects/p/groups?metric=loss&by=min(", "invalid by: "},
      {"/api/v1/projects/p/groups?metric=loss&by=tag&filter=lr%20%3C", "invalid filter: "},
      {"/api/v1/projects/p/groups?metric=loss&by=tag&max_points=x", "invalid max_points"},
      {"/api/v1/projects/p/importance?agg=min", "metric is required"},
      {"/api/v1/projects/p/importance?metric=loss&agg=mean", "agg must be latest, min or max"},
      {"/api/v1/projects/p/importance?metric=loss&filter=(", "invalid filter: "},
  };
  for (const auto& c : cases) {
    json body = getJson(c.target, 400);
    // Compared by prefix, because messages that end in a colon and a space go on with details of
    // the parse error.
    EXPECT_TRUE(body["error"].get<std::string>().starts_with(c.error)) << c.target << ": " << body;
  }
}

}  // namespace
}  // namespace ovk::server::testing
