// The local endpoints over a real log directory, answers compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "support.h"
#include "support/system.h"

namespace ovk::server::testing {
namespace {

// The three ids differ from the first character on, so a short prefix is enough to name one run.
const std::string A = "11111111-1111-1111-1111-111111111111";
const std::string B = "22222222-2222-2222-2222-222222222222";
const std::string C = "33333333-3333-3333-3333-333333333333";
const double T0 = 1704164645;  // 2024-01-02T03:04:05Z

// The file clock may count from another epoch than the system clock, so the time is converted with
// from_sys and not copied as a number.
void setMtime(const fs::path& p, int64_t unixSeconds) {
  using namespace std::chrono;
  auto sys = system_clock::time_point(seconds(unixSeconds));
  fs::last_write_time(p, fs::file_time_type::clock::from_sys(sys));
}

// Two projects with three runs that differ on purpose: A has samples and belongs to a sweep, B has
// an empty set of samples, and C has no metrics written at all. The expected texts below are built
// on these values.
class LocalApi : public ::testing::Test {
 protected:
  void SetUp() override {
    // Times are compared as text ending in Z, so the zone is fixed before any run is written or
    // the server starts. tzset makes the C library take up the new value.
    ovk::testing::setEnv("TZ", "UTC");
    tzset();
    auto a = dir.addSimpleRun("alpha", A, "first <b>", "2024-01-02T03:04:05Z");
    // Sample times have a fraction at step 1, which the series endpoint cuts off and the export
    // keeps.
    dir.addMetrics(a, {{"loss", 0, 1.0, T0}, {"loss", 1, 0.5, T0 + 1.25}, {"loss", 2, 0.25, T0 + 2},
                       {"acc", 0, 0.5, T0}, {"acc", 2, 0.9, T0 + 2}});
    auto b = dir.addSimpleRun("alpha", B, "second", "2024-01-03T00:00:00Z", "failed");
    // Called with no samples on purpose: B then answers metrics:null, where C, without this call,
    // answers 500.
    dir.addMetrics(b, {});
    auto c = dir.addSimpleRun("beta", C, "third", "2024-01-01T00:00:00Z");
    // The project list takes last_updated from these file times, so they are set by hand, after
    // the files are written. 1704300000 is 2024-01-03T16:40:00Z.
    setMtime(a / "meta.json", 1704200000);
    setMtime(b / "meta.json", 1704300000);
    setMtime(c / "meta.json", 1704100000);
    // The second run id belongs to no run. The sweep still reports the run_count of 2 from its
    // file, while its run list leaves the unknown one out.
    dir.writeFile("alpha/.sweeps/s1/sweep.json",
                  R"({"name":"sweep one","status":"completed","method":"random","metric_name":"loss",)"
                  R"("metric_goal":"minimize","run_count":2,"created_at":"2024-01-02T00:00:00Z",)"
                  R"("runs":[{"run_id":")" + A + R"("},{"run_id":"99999999-9999-9999-9999-999999999999"}]})");
    srv = std::make_unique<RunningServer>(dir.str());
  }
  int port() { return srv->port(); }

  LogDir dir;
  // Destroyed before dir, being declared after it, so the server is gone when its directory is
  // removed.
  std::unique_ptr<RunningServer> srv;
};

const std::string runA =
    R"({"id":")" + A +
    R"(","project":"alpha","name":"first \u003cb\u003e","status":"completed","started_at":"2024-01-02T03:04:05Z",)"
    R"("created_at":"2024-01-02T03:04:05Z","latest_metrics":{"acc":0.9,"loss":0.25}})";
// B has no samples, so the latest_metrics field is absent and not empty.
const std::string runB = R"({"id":")" + B +
                         R"(","project":"alpha","name":"second","status":"failed","started_at":"2024-01-03T00:00:00Z",)"
                         R"("created_at":"2024-01-03T00:00:00Z"})";

TEST_F(LocalApi, HealthAnswersOkUntilTheDirectoryVanishes) {
  auto ok = get(port(), "/health");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "ok");
  // The directory is removed under the running server, so the second answer shows that health is
  // checked on each request.
  fs::remove_all(dir.path());
  auto bad = get(port(), "/health");
  EXPECT_EQ(bad.status, 503);
  EXPECT_EQ(bad.body, "storage unhealthy\n");
  // The failure is plain text, not JSON like the API errors, and nosniff keeps browsers from
  // guessing another type.
  EXPECT_EQ(bad.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(bad.header("x-content-type-options"), "nosniff");
}

TEST_F(LocalApi, Config) {
  auto r = get(port(), "/api/v1/config");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "application/json");
  // The directory path goes through a JSON library, since a path may hold characters that need
  // escaping.
  EXPECT_EQ(r.body, R"({"features":{"apiKeys":false,"auth":false,"realtime":false,"teams":false},"hasRemote":false,)"
                    R"("logdir":)" + nlohmann::json(dir.str()).dump() + R"(,"mode":"local","version":"0.1.0"})" "\n");
}

TEST_F(LocalApi, ActiveRun) {
  // Before any POST the answer is an empty id, not an error or null.
  EXPECT_EQ(get(port(), "/api/v1/active-run").body, "{\"run_id\":\"\"}\n");
  struct Case {
    std::string body;
    int status;
    std::string answer;
    std::string after;  // GET afterwards
  };
  const std::string invalid = "{\"error\":\"Invalid request body\"}\n";
  // The cases run in order against one server, so after a refused body the GET must still show the
  // id of the last accepted one. The key matches in any case, other keys are ignored, and so is
  // text after the object. An empty object is valid and clears the id.
  const Case cases[] = {
      {R"({"run_id":"abc"})", 200, "{\"run_id\":\"abc\"}\n", "abc"},
      {R"({"run_id":5})", 400, invalid, "abc"},
      {"", 400, invalid, "abc"},
      {"{not json", 400, invalid, "abc"},
      {"[1,2]", 400, invalid, "abc"},
      {R"("text")", 400, invalid, "abc"},
      {R"({"RUN_ID":"upper","other":1})", 200, "{\"run_id\":\"upper\"}\n", "upper"},
      {R"({"run_id":"first"} trailing garbage)", 200, "{\"run_id\":\"first\"}\n", "first"},
      {R"({"run_id":"<x>"})", 200, "{\"run_id\":\"\\u003cx\\u003e\"}\n", "<x>"},
      {"{}", 200, "{\"run_id\":\"\"}\n", ""},
  };
  for (const auto& c : cases) {
    auto r = request(port(), "POST", "/api/v1/active-run", {"Content-Type: application/json"}, c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.answer) << c.body;
    // The expected text is built by the writer, so that <x> appears in its escaped form.
    JsonWriter w;
    w.beginObject().field("run_id", c.after).endObject();
    EXPECT_EQ(get(port(), "/api/v1/active-run").body, w.str() + "\n") << c.body;
  }
}

TEST_F(LocalApi, ProjectsTeamsApps) {
  // alpha takes the later of its two file times, that of run B. beta's 1704100000 is
  // 2024-01-01T09:06:40Z.
  EXPECT_EQ(get(port(), "/api/v1/projects").body,
            R"({"projects":[{"last_updated":"2024-01-03T16:40:00Z","name":"alpha","run_count":2,"slug":"alpha","source":"local"},)"
            R"({"last_updated":"2024-01-01T09:06:40Z","name":"beta","run_count":1,"slug":"beta","source":"local"}]})"
            "\n");
  EXPECT_EQ(get(port(), "/api/v1/teams").body,
            R"([{"description":"Local experiments","id":"00000000-0000-0000-0000-000000000000","name":"Local",)"
            R"("role":"owner","slug":"local"}])"
            "\n");
  // The team name makes no difference here. The app ids count up from zero in the order of the
  // list.
  for (const char* team : {"local", "anything"}) {
    EXPECT_EQ(get(port(), std::string("/api/v1/teams/") + team + "/apps").body,
              R"([{"description":"","id":"00000000-0000-0000-0000-000000000000","name":"alpha","run_count":2,"slug":"alpha"},)"
              R"({"description":"","id":"00000000-0000-0000-0000-000000000001","name":"beta","run_count":1,"slug":"beta"}])"
              "\n");
  }
}

TEST_F(LocalApi, EmptyLogDirectoryListsNullProjects) {
  // Uses its own directory and server, because the fixture's directory already has projects.
  LogDir empty;
  RunningServer s(empty.str());
  // No projects gives null here but an empty array from the apps endpoint. Clients see the
  // difference, so both forms are pinned.
  EXPECT_EQ(get(s.port(), "/api/v1/projects").body, "{\"projects\":null}\n");
  EXPECT_EQ(get(s.port(), "/api/v1/teams/local/apps").body, "[]\n");
}

TEST_F(LocalApi, RunLists) {
  // Without parameters the newest run comes first: B started on January 3, A on January 2.
  EXPECT_EQ(get(port(), "/api/v1/projects/alpha/runs").body, "[" + runB + "," + runA + "]\n");
  EXPECT_EQ(get(port(), "/api/v1/projects/alpha/runs?order_by=name&order_dir=asc").body, "[" + runA + "," + runB + "]\n");
  EXPECT_EQ(get(port(), "/api/v1/projects/alpha/runs?status=failed").body, "[" + runB + "]\n");
  // A status that matches no run gives null, while a project that does not exist gives an empty
  // array.
  EXPECT_EQ(get(port(), "/api/v1/projects/alpha/runs?status=running").body, "null\n");
  EXPECT_EQ(get(port(), "/api/v1/projects/missing/runs").body, "[]\n");
  // The segment decodes to ../alpha. It must not reach the project alpha and is answered like a
  // missing one.
  EXPECT_EQ(get(port(), "/api/v1/projects/..%2Falpha/runs").body, "[]\n");
  // There is no cloud to ask, so source and team change nothing.
  EXPECT_EQ(get(port(), "/api/v1/projects/alpha/runs?source=remote&team=t").body, "[" + runB + "," + runA + "]\n");
  EXPECT_EQ(get(port(), "/api/v1/teams/x/apps/alpha/runs?order_by=name&order_dir=asc").body,
            "[" + runA + "," + runB + "]\n");
}

TEST_F(LocalApi, Run) {
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A).body, runA + "\n");
  EXPECT_EQ(get(port(), "/api/v1/runs/1111").body, runA + "\n");  // unique prefix
  auto missing = get(port(), "/api/v1/runs/44444444-4444-4444-4444-444444444444");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "{\"error\":\"Run not found\"}\n");
  // The parameter is accepted and does not alter the document.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A + "?include_metrics=true").body, runA + "\n");
}

TEST_F(LocalApi, Metrics) {
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A + "/metrics").body, "{\"metrics\":[\"acc\",\"loss\"]}\n");
  EXPECT_EQ(get(port(), "/api/v1/runs/" + B + "/metrics").body, "{\"metrics\":null}\n");
  // C exists but has no metrics stored, which counts as a failure to read, unlike the empty set of
  // B.
  auto noDb = get(port(), "/api/v1/runs/" + C + "/metrics");
  EXPECT_EQ(noDb.status, 500);
  EXPECT_EQ(noDb.body, "{\"error\":\"Failed to get metric names\"}\n");
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A + "/metrics/latest").body, "{\"acc\":0.9,\"loss\":0.25}\n");
  EXPECT_EQ(get(port(), "/api/v1/runs/" + B + "/metrics/latest").body, "{}\n");
  // This endpoint answers an unknown run with its own message and not with Run not found.
  EXPECT_EQ(get(port(), "/api/v1/runs/nope/metrics/latest").body, "{\"error\":\"Failed to get latest metrics\"}\n");
  // The total of 5 is 2 acc samples and 3 loss samples. The loss average is 1.75 / 3, printed with
  // all the digits a double needs, while a whole number such as 1 has no decimal point.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A + "/metrics/summary").body,
            R"({"run_id":")" + A + R"(","total_points":5,"metric_count":2,"metrics":[)"
            R"({"name":"acc","count":2,"min_value":0.5,"max_value":0.9,"avg_value":0.7,"first_value":0.5,"last_value":0.9,)"
            R"("first_step":0,"last_step":2,"first_time":"2024-01-02T03:04:05Z","last_time":"2024-01-02T03:04:07Z"},)"
            R"({"name":"loss","count":3,"min_value":0.25,"max_value":1,"avg_value":0.5833333333333334,"first_value":1,)"
            R"("last_value":0.25,"first_step":0,"last_step":2,"first_time":"2024-01-02T03:04:05Z","last_time":"2024-01-02T03:04:07Z"}]})"
            "\n");
  // With no samples the metrics field is null, not an empty array.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + B + "/metrics/summary").body,
            R"({"run_id":")" + B + R"(","total_points":0,"metric_count":0,"metrics":null})" "\n");
  auto bad = get(port(), "/api/v1/runs/nope/metrics/summary");
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body, "{\"error\":\"Failed to get metrics summary\"}\n");
}

TEST_F(LocalApi, Series) {
  // Step 1 was logged at T0 + 1.25, and the series shows it as 03:04:06 with the fraction cut off.
  const std::string all =
      R"({"metric":"loss","name":"loss","points":[{"step":0,"value":1,"time":"2024-01-02T03:04:05Z"},)"
      R"({"step":1,"value":0.5,"time":"2024-01-02T03:04:06Z"},{"step":2,"value":0.25,"time":"2024-01-02T03:04:07Z"}]})"
      "\n";
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A + "/metrics/loss").body, all);
  // Values that are not whole numbers, among them empty text and 9z, are treated as if the
  // parameter were missing. The next request shows the same for a number too large to hold.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A + "/metrics/loss?max_points=abc&limit=x&min_step=&max_step=9z").body, all);
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A + "/metrics/loss?max_points=99999999999999999999999").body, all);
  // Both ends of the step range are included, so equal bounds select one step.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A + "/metrics/loss?min_step=1&max_step=1").body,
            R"({"metric":"loss","name":"loss","points":[{"step":1,"value":0.5,"time":"2024-01-02T03:04:06Z"}]})" "\n");
  // limit counts rows from the start of the series.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A + "/metrics/loss?limit=1").body,
            R"({"metric":"loss","name":"loss","points":[{"step":0,"value":1,"time":"2024-01-02T03:04:05Z"}]})" "\n");
  // When a parameter is repeated, the first value counts. Two points out of three rows are steps 0
  // and 1, so this way of thinning can lose the last sample.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A + "/metrics/loss?max_points=2&max_points=1").body,
            R"({"metric":"loss","name":"loss","points":[{"step":0,"value":1,"time":"2024-01-02T03:04:05Z"},)"
            R"({"step":1,"value":0.5,"time":"2024-01-02T03:04:06Z"}]})" "\n");
  // The name is decoded before it is used. A metric that the run does not have gives an empty
  // array, not an error.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + B + "/metrics/a%20b").body, R"({"metric":"a b","name":"a b","points":[]})" "\n");
  // An unknown run, in contrast to an unknown metric, is a failure.
  auto bad = get(port(), "/api/v1/runs/nope/metrics/loss");
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body, "{\"error\":\"Failed to get metric series\"}\n");
}

TEST_F(LocalApi, SeriesOfAMetricWithASlashAndLongSeries) {
  auto d = dir.addSimpleRun("gamma", "55555555-5555-5555-5555-555555555555", "long", "2024-01-02T03:04:05Z");
  std::vector<LogDir::Sample> samples;
  // The 25,000 rows exceed the 10,000 that are read by default, so the tests below can tell the
  // start of the series from the whole.
  for (int i = 0; i < 25000; i++) samples.push_back({"train/loss", i, double(i), T0 + i});
  samples.push_back({"inf", 0, HUGE_VAL, T0});
  dir.addMetrics(d, samples);
  std::string base = "/api/v1/runs/55555555-5555-5555-5555-555555555555/metrics/";
  // The escaped slash keeps the name in one path segment. limit first takes steps 0 to 2, then
  // max_points thins them to 0 and 1.
  auto slash = get(port(), base + "train%2Floss?max_points=2&limit=3");
  EXPECT_EQ(slash.body, R"({"metric":"train/loss","name":"train/loss","points":[{"step":0,"value":0,"time":"2024-01-02T03:04:05Z"},)"
                        R"({"step":1,"value":1,"time":"2024-01-02T03:04:06Z"}]})" "\n");
  // A bare slash splits the name into two segments, and no route has that shape.
  EXPECT_EQ(get(port(), base + "train/loss").status, 404);
  auto def = parseJson(get(port(), base + "train%2Floss").body);
  ASSERT_TRUE(def);
  const auto& pts = (*def)["points"];
  // By default the first 10,000 rows are thinned to 1,000 points, hence no step from 10,000 on.
  ASSERT_EQ(pts.size(), 1000u);
  for (const auto& p : pts) EXPECT_LT(p["step"].get<int64_t>(), 10000);
  // No answer holds more than 10,000 points, and none asks for the whole series by 0.
  auto most = parseJson(get(port(), base + "train%2Floss?limit=0&max_points=1000000").body);
  ASSERT_TRUE(most);
  EXPECT_EQ((*most)["points"].size(), 10000u);
  // Picking 10,000 of 25,000 rows advances 2.5 rows per point, so the last pick is 9999 * 2.5 =
  // 24997.5, cut to row 24997.
  EXPECT_EQ((*most)["points"].back()["step"], 24997);
  // Numbers below 1 are refused, although text that is no number is ignored. The minmax mode
  // follows the same rule.
  for (std::string query : {"?max_points=0", "?max_points=-1", "?downsample=minmax&max_points=0",
                            "?downsample=minmax&max_points=-5&limit=0"}) {
    auto r = get(port(), base + "train%2Floss" + query);
    EXPECT_EQ(r.status, 400) << query;
    EXPECT_EQ(r.body, "{\"error\":\"max_points must be at least 1\"}\n") << query;
  }
  // Infinities have no JSON form.
  EXPECT_EQ(get(port(), base + "inf").body,
            R"({"metric":"inf","name":"inf","points":[{"step":0,"value":null,"time":"2024-01-02T03:04:05Z"}]})" "\n");
}

// downsample=minmax covers the whole run whatever `limit` says: its last sample and a
// one-sample spike are always there; without it the answer is the first `limit` rows thinned.
TEST_F(LocalApi, WholeRunMinMaxSeries) {
  auto d = dir.addSimpleRun("delta", "66666666-6666-4666-8666-666666666666", "live", "2024-01-02T03:04:05Z", "running");
  std::vector<LogDir::Sample> samples;
  // The normal values fall from 1 towards 0, so the 99 at step 40,000 stands far above them. It
  // lies beyond the first 10,000 rows, where a default read would miss it.
  for (int i = 0; i <= 50000; i++) samples.push_back({"loss", i, i == 40000 ? 99.0 : 1.0 / (1 + i), T0 + i});
  dir.addMetrics(d, samples);
  std::string base = "/api/v1/runs/66666666-6666-4666-8666-666666666666/metrics/loss";
  struct Case {
    std::string query;
    size_t maxPoints;
  };
  // The second case has a limit of 10, which must not cut the range. The third has room for just 7
  // points and must still hold both the spike and the last step.
  for (const auto& [query, maxPoints] : {Case{"?downsample=minmax", 1000}, Case{"?downsample=minmax&max_points=100&limit=10", 100},
                                         Case{"?downsample=minmax&max_points=7&min_step=30000", 7}}) {
    auto body = parseJson(get(port(), base + query).body);
    ASSERT_TRUE(body) << query;
    const auto& pts = (*body)["points"];
    EXPECT_LE(pts.size(), maxPoints) << query;
    EXPECT_EQ(pts.back()["step"], 50000) << query;
    bool spike = false;
    // The spike may sit at any position in the answer, so the points are searched for its value.
    for (const auto& p : pts) spike = spike || p["value"] == 99.0;
    EXPECT_TRUE(spike) << query;
  }
  // Steps 100 to 109 are ten samples, fewer than the default 1,000 points, so none is dropped.
  auto zoom = parseJson(get(port(), base + "?downsample=minmax&min_step=100&max_step=109").body);
  ASSERT_TRUE(zoom);
  EXPECT_EQ((*zoom)["points"].size(), 10u);
  // An unknown downsample value is not an error: the answer is the thinned start of the series, as
  // without the parameter.
  auto old = parseJson(get(port(), base + "?downsample=other").body);
  ASSERT_TRUE(old);
  EXPECT_LT((*old)["points"].back()["step"].get<int64_t>(), 10000);
}

TEST_F(LocalApi, ExportOfARunsSamples) {
  // The run is named by the first 8 characters of its id, but the file name and the rows carry the
  // full id.
  auto csv = get(port(), "/api/v1/runs/" + A.substr(0, 8) + "/export?metric=loss&format=csv");
  EXPECT_EQ(csv.status, 200);
  EXPECT_EQ(csv.header("content-type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv.header("content-disposition"), "attachment; filename=\"" + A + "-loss.csv\"");
  // CSV lines end in CR LF, and the time keeps the .25 that the series endpoint cuts off.
  EXPECT_EQ(csv.body, "run,metric,step,value,time\r\n" + A + ",loss,0,1,2024-01-02T03:04:05Z\r\n" + A +
                          ",loss,1,0.5,2024-01-02T03:04:06.25Z\r\n" + A + ",loss,2,0.25,2024-01-02T03:04:07Z\r\n");
  // Without parameters the export is CSV and covers every metric: one header line and five samples
  // make six line ends.
  auto every = get(port(), "/api/v1/runs/" + A + "/export");
  EXPECT_EQ(every.header("content-disposition"), "attachment; filename=\"" + A + ".csv\"");
  EXPECT_EQ(std::count(every.body.begin(), every.body.end(), '\n'), 6);
  auto jsonl = get(port(), "/api/v1/runs/" + A + "/export?metric=acc&format=jsonl");
  EXPECT_EQ(jsonl.header("content-type"), "application/x-ndjson; charset=utf-8");
  // JSON lines have no header and end in a plain line feed.
  EXPECT_EQ(jsonl.body, R"({"run":")" + A + R"(","metric":"acc","step":0,"value":0.5,"time":"2024-01-02T03:04:05Z"})" "\n" +
                            R"({"run":")" + A + R"(","metric":"acc","step":2,"value":0.9,"time":"2024-01-02T03:04:07Z"})" "\n");
  // A run without samples still gives a valid table, the header alone.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + B + "/export").body, "run,metric,step,value,time\r\n");
  EXPECT_EQ(get(port(), "/api/v1/runs/99999999-0000-0000-0000-000000000000/export").status, 404);
  auto metric = get(port(), "/api/v1/runs/" + A + "/export?metric=nope");
  EXPECT_EQ(metric.status, 400);
  // The quotes around the metric name are part of the message, so they appear escaped in the JSON.
  EXPECT_EQ(metric.body, R"({"error":"run )" + A + R"( has no metric \"nope\""})" "\n");
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A + "/export?format=xml").status, 400);
}

TEST_F(LocalApi, Continuations) {
  // No continuations file is the normal state of a run and gives an empty array.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + B + "/continuations").body, "{\"continuations\":[]}\n");
  // The file has neither run_id nor created_at. The answer fills in the id of the run and repeats
  // the timestamp as created_at.
  dir.writeFile("alpha/" + A + "/continuations.json",
                R"([{"id":"66666666-6666-6666-6666-666666666666","step":5,"timestamp":"2024-01-02T04:00:00Z",)"
                R"("config_after":{"lr":0.1},"note":"resumed"}])");
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A + "/continuations").body,
            R"({"continuations":[{"id":"66666666-6666-6666-6666-666666666666","run_id":")" + A +
                R"(","step":5,"timestamp":"2024-01-02T04:00:00Z","config_after":{"lr":0.1},"note":"resumed",)"
                R"("created_at":"2024-01-02T04:00:00Z"}]})" "\n");
  auto missing = get(port(), "/api/v1/runs/44444444-4444-4444-4444-444444444444/continuations");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "{\"error\":\"Run not found\"}\n");
  // A file that is present but cannot be parsed must be told apart from a missing one, so it gives
  // 500 and not an empty list.
  dir.writeFile("alpha/" + B + "/continuations.json", "{broken");
  auto broken = get(port(), "/api/v1/runs/" + B + "/continuations");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.body, "{\"error\":\"Failed to get continuations\"}\n");
}

TEST_F(LocalApi, Sweeps) {
  // The fields search_space, grid_index and started_at are not in the file. The answer gives them
  // defaults, and started_at takes the value of created_at.
  const std::string s1 =
      R"({"id":"s1","name":"sweep one","status":"completed","method":"random","metric_name":"loss","metric_goal":"minimize",)"
      R"("search_space":{"parameters":null},"run_count":2,"grid_index":0,"started_at":"2024-01-02T00:00:00Z",)"
      R"("created_at":"2024-01-02T00:00:00Z"})";
  // The sweep list ignores parameters it has no use for, even an order_by that names no field.
  EXPECT_EQ(get(port(), "/api/v1/projects/alpha/sweeps?limit=5&order_by=x").body, "[" + s1 + "]\n");
  EXPECT_EQ(get(port(), "/api/v1/projects/beta/sweeps").body, "[]\n");
  EXPECT_EQ(get(port(), "/api/v1/sweeps/s1").body, s1 + "\n");
  auto none = get(port(), "/api/v1/sweeps/nope");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.body, "{\"error\":\"Sweep not found\"}\n");
  EXPECT_EQ(get(port(), "/api/v1/sweeps/..").status, 404);
  EXPECT_EQ(get(port(), "/api/v1/sweeps/s1?source=remote&team=t").body, s1 + "\n");  // no cloud: local
  // Of the two ids in the sweep file one has no run, so the list holds A alone.
  EXPECT_EQ(get(port(), "/api/v1/sweeps/s1/runs").body, "{\"runs\":[" + runA + "]}\n");
  EXPECT_EQ(request(port(), "POST", "/api/v1/sweeps/nope/stop").body, "{\"error\":\"Sweep not found\"}\n");

  auto stopped = request(port(), "POST", "/api/v1/sweeps/s1/stop");
  EXPECT_EQ(stopped.status, 200);
  // The expected text is the old document with the status exchanged, so a stop that changed any
  // other field would fail. The 9 is the length of completed; a sweep that has already ended can
  // be stopped too.
  std::string expected = s1;
  expected.replace(expected.find("completed"), 9, "stopped");
  EXPECT_EQ(stopped.body, expected + "\n");
  // Read again to show that the new status lasts beyond the answer to the POST.
  EXPECT_EQ(get(port(), "/api/v1/sweeps/s1").body, expected + "\n");
  // The path exists for POST, so a GET gets 405 and not 404.
  EXPECT_EQ(get(port(), "/api/v1/sweeps/s1/stop").status, 405);
}

TEST_F(LocalApi, SweepWhoseRunsAreGone) {
  dir.writeFile("beta/.sweeps/s2/sweep.json", R"({"name":"s2","created_at":"2024-01-02T00:00:00Z","runs":[{"run_id":"deadbeef"}]})");
  // When none of the listed runs exists, the list is an empty array and not null.
  EXPECT_EQ(get(port(), "/api/v1/sweeps/s2/runs").body, "{\"runs\":[]}\n");
}

// A prefix that runs of two projects share names no run: the run document and the diff
// answer 400 with the same words as the command line.
TEST(AmbiguousPrefix, IsRefusedAcrossProjects) {
  LogDir dir;
  dir.addSimpleRun("p1", "abcd0000-0000-4000-8000-000000000001", "one", "2024-01-02T03:04:05Z");
  dir.addSimpleRun("p2", "abcd1111-0000-4000-8000-000000000002", "two", "2024-01-02T03:04:05Z");
  RunningServer srv(dir.str());
  const std::string said = R"({"error":"ambiguous run ID prefix 'abcd' matches 2 runs, please provide more characters"})" "\n";
  // The diff names one ambiguous and one unique run, and the ambiguous one is enough to refuse the
  // whole request.
  for (const char* target : {"/api/v1/runs/abcd", "/api/v1/diff?runs=abcd,abcd1"}) {
    auto res = get(srv.port(), target);
    EXPECT_EQ(res.status, 400) << target;
    EXPECT_EQ(res.body, said) << target;
  }
  // One more character leaves a single match, so the same kind of prefix is accepted.
  EXPECT_EQ(get(srv.port(), "/api/v1/runs/abcd1").status, 200);
}

// A run whose rows take longer to read than a slice: its record and metric endpoints answer
// 202 with how far reading has come, each request going on from the last, then the answer.
TEST(LongRun, AnswersAcceptedWithProgressUntilItsRowsAreRead) {
  LogDir dir;
  auto run = dir.addSimpleRun("p", A, "long", "2024-01-02T03:04:05Z");
  std::vector<LogDir::Sample> samples;
  // The spike of 100 at step 200,000 is looked for in the minmax series at the end. All other
  // values are at most 1.
  for (int i = 0; i < 300000; i++) samples.push_back({"loss", i, i == 200000 ? 100.0 : 1.0 / (1 + i), T0 + i});
  dir.addMetrics(run, samples);
  ServerOptions options;
  // A slice of one millisecond is far too short for 300,000 rows, which makes the 202 answers
  // certain to appear.
  options.indexSlice = std::chrono::milliseconds(1);
  RunningServer srv(dir.str(), nullptr, "", "", options);
  // The count read so far depends on the machine, so any digits match there, but the total must be
  // exact.
  const std::regex progress(R"(\{"indexing":\{"samples_read":\d+,"samples_total":300000\}\}\n)");
  // Repeats the request until the status is no longer 202 and returns that last answer. The bound
  // keeps a run that never finishes from hanging the test: the 202 is then returned and fails the
  // status check of the caller. At least one 202 is required, or the slicing was not exercised.
  auto settled = [&](const std::string& target) {
    HttpResponse res;
    int accepted = 0;
    for (; (res = get(srv.port(), target)).status == 202 && accepted < 100000; accepted++) {
      EXPECT_EQ(res.header("retry-after"), "1");
      EXPECT_TRUE(std::regex_match(res.body, progress)) << res.body;
    }
    EXPECT_GT(accepted, 0) << target;
    return res;
  };
  // A list names the run meanwhile, without its latest metrics.
  auto list = get(srv.port(), "/api/v1/projects/p/runs");
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_NE(list.body.find(R"("name":"long")"), std::string::npos) << list.body;
  // The list does not wait for the rows, so the field is left out until they have been read.
  EXPECT_EQ(list.body.find("latest_metrics"), std::string::npos) << list.body;
  auto res = settled("/api/v1/runs/" + A);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_NE(res.body.find(R"("latest_metrics":{"loss":)"), std::string::npos) << res.body;
  // Without a cache, series are kept in memory: another pass, in slices too.
  res = settled("/api/v1/runs/" + A + "/metrics/loss?downsample=minmax&max_points=100");
  ASSERT_EQ(res.status, 200) << res.body;
  // The spike survives thinning from 300,000 rows to at most 100 points.
  EXPECT_NE(res.body.find(R"("step":200000,"value":100)"), std::string::npos);
}

}  // namespace
}  // namespace ovk::server::testing
