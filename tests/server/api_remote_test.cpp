// The cloud pass-through against a real fake cloud on loopback: routing decisions, exact
// cloud paths (every request value encoded as one segment), relayed bodies and failures.
#include <gtest/gtest.h>

#include "support.h"
#include "support/system.h"

namespace ovk::server::testing {
namespace {

// A is the one run stored on disk by SetUp. X and Y are never written there, so answers about them
// can only come from the fake cloud.
const std::string A = "11111111-1111-1111-1111-111111111111";
const std::string X = "aaaaaaaa-0000-0000-0000-000000000001";
const std::string Y = "aaaaaaaa-0000-0000-0000-000000000002";

// Every test gets its own log directory, fake cloud and server. This matters because the server
// remembers which runs and sweeps belong to the cloud, and a shared server would carry that memory
// from one test into the next.
class RemoteApi : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the time zone so that times do not depend on the machine. The C library rereads TZ
    // only when tzset() is called.
    ovk::testing::setEnv("TZ", "UTC");
    tzset();
    dir.addSimpleRun("alpha", A, "local run", "2024-01-02T03:04:05Z");
    ServerOptions opts;
    // HangingCloudTimesOut has to sit through this timeout for each held request, so a larger
    // value slows that test directly.
    opts.cloudTimeout = std::chrono::seconds(2);
    // Built here and not as a member initializer because it needs the run on disk and the options
    // first. The extra slashes are input for ConfigAndHeaders, which expects them to be gone from
    // the request target.
    srv = std::make_unique<RunningServer>(dir.str(), nullptr, cloud.url() + "///", "K", opts);
  }
  int port() { return srv->port(); }
  // Lists the requests the cloud has recorded as "METHOD target", with the target still
  // percent-encoded, so that comparisons cover the escaping as well as the route.
  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const auto& s : cloud.seen()) out.push_back(s.method + " " + s.target);
    return out;
  }

  // Members are destroyed in reverse order: the server goes first, while the cloud and the
  // directory it uses still exist.
  LogDir dir;
  FakeCloud cloud;
  std::unique_ptr<RunningServer> srv;
};

using Targets = std::vector<std::string>;

TEST_F(RemoteApi, ConfigAndHeaders) {
  EXPECT_NE(get(port(), "/api/v1/config").body.find("\"hasRemote\":true"), std::string::npos);
  // With an empty team list there are no apps to ask for, so listing projects costs exactly one
  // cloud request.
  cloud.on("GET /api/v1/teams", 200, "[]");
  get(port(), "/api/v1/projects");
  auto seen = cloud.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/v1/teams");  // trailing slashes of the URL removed
  EXPECT_EQ(seen[0].authorization, "Bearer K");

  LogDir other;
  RunningServer keyless(other.str(), nullptr, cloud.url(), "");
  // Drops the first server's request, since both servers share this cloud and the checks below
  // look at entry 0.
  cloud.clearSeen();
  EXPECT_NE(get(keyless.port(), "/api/v1/config").body.find("\"hasRemote\":true"), std::string::npos);
  get(keyless.port(), "/api/v1/projects");
  ASSERT_EQ(cloud.seen().size(), 1u);
  EXPECT_EQ(cloud.seen()[0].authorization, "");
}

TEST_F(RemoteApi, ProjectsMergeCloudApps) {
  // The second team has only a slug, which is enough to ask for its apps.
  cloud.on("GET /api/v1/teams", 200, R"([{"id":"00000000-0000-0000-0000-0000000000aa","slug":"t1","name":"T1"},{"slug":"t2"}])");
  cloud.on("GET /api/v1/teams/t1/apps", 200, R"([{"name":"App <1>","slug":"app1","run_count":3},{"slug":"app2"}])");
  // One failing team must cost only its own apps: the reply stays 200 and still holds those of t1.
  cloud.on("GET /api/v1/teams/t2/apps", 500, "boom");
  auto r = get(port(), "/api/v1/projects");
  EXPECT_EQ(r.status, 200);
  const std::string head = "{\"projects\":[{\"last_updated\":\"";
  // rfind with position 0 can match only at the start, so this is a prefix test. Local projects
  // come before cloud ones.
  bool startsLocal = r.body.rfind(head, 0) == 0;
  ASSERT_TRUE(startsLocal) << r.body;
  EXPECT_NE(r.body.find(R"("name":"alpha","run_count":1,"slug":"alpha","source":"local"},)"
                        R"({"name":"App \u003c1\u003e","run_count":3,"slug":"app1","source":"remote","team_slug":"t1"},)"
                        R"({"name":"","run_count":0,"slug":"app2","source":"remote","team_slug":"t1"}]})" "\n"),
            std::string::npos)
      << r.body;
  EXPECT_EQ(targets(), (Targets{"GET /api/v1/teams", "GET /api/v1/teams/t1/apps", "GET /api/v1/teams/t2/apps"}));

  // Registering the same route again replaces its answer. Without a team list the reply falls back
  // to local projects alone and is still a success.
  cloud.on("GET /api/v1/teams", 503, "down");
  auto onlyLocal = get(port(), "/api/v1/projects");
  EXPECT_EQ(onlyLocal.status, 200);
  EXPECT_EQ(onlyLocal.body.find("remote"), std::string::npos);
}

TEST_F(RemoteApi, CloudRunListIsRelayedAndItsRunsRoutedToTheCloud) {
  // The entries lack names or ids in places and a space follows the bracket. Comparing the whole
  // body below therefore shows that the list is relayed byte for byte and not parsed and
  // rewritten.
  const std::string list = R"([{"id":")" + X + R"(","name":"x"},{"id":")" + Y + R"("},{"id":""},{"name":"no id"}] )";
  // The query value "my+team" decodes to "my team" and is encoded again as "my%20team", because a
  // plus sign means a space only in a query.
  cloud.on("GET /api/v1/teams/my%20team/apps/alpha/runs", 200, list);
  auto r = get(port(), "/api/v1/projects/alpha/runs?source=remote&team=my+team&order_by=name");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_EQ(r.body, list);

  // This works only after the list request above: the server noted the ids it relayed and now
  // sends their requests to the cloud.
  cloud.on("GET /api/v1/runs/" + X + "/metrics", 200, R"({"metrics":["cloud"]})");
  EXPECT_EQ(get(port(), "/api/v1/runs/" + X + "/metrics").body, R"({"metrics":["cloud"]})");
  // A cloud 404 is not passed on.
  auto gone = get(port(), "/api/v1/runs/" + Y + "/metrics");
  EXPECT_EQ(gone.status, 502);
  EXPECT_EQ(gone.body, "{\"error\":\"Failed to fetch from remote\"}\n");

  cloud.on("GET /api/v1/runs/" + X, 200, "{\"id\":1}");
  cloud.on("GET /api/v1/runs/" + X + "/metrics/latest", 200, "{\"l\":1}");
  cloud.on("GET /api/v1/runs/" + X + "/metrics/summary", 200, "{\"s\":1}");
  cloud.on("GET /api/v1/runs/" + X + "/continuations", 200, "{\"c\":1}");
  cloud.on("GET /api/v1/runs/" + X + "/metrics/train%2Floss", 200, "{\"p\":1}");
  EXPECT_EQ(get(port(), "/api/v1/runs/" + X).body, "{\"id\":1}");
  EXPECT_EQ(get(port(), "/api/v1/runs/" + X + "/metrics/latest").body, "{\"l\":1}");
  EXPECT_EQ(get(port(), "/api/v1/runs/" + X + "/metrics/summary").body, "{\"s\":1}");
  EXPECT_EQ(get(port(), "/api/v1/runs/" + X + "/continuations").body, "{\"c\":1}");
  cloud.clearSeen();
  // The query must arrive exactly as written. Decoding and encoding it again could turn "%2F+y"
  // into another spelling of the same value.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + X + "/metrics/train%2Floss?max_points=5&x=%2F+y").body, "{\"p\":1}");
  EXPECT_EQ(targets(), (Targets{"GET /api/v1/runs/" + X + "/metrics/train%2Floss?max_points=5&x=%2F+y"}));
}

TEST_F(RemoteApi, CloudRunListFailure) {
  cloud.on("GET /api/v1/teams/t/apps/alpha/runs", 500, "err");
  // The cloud's own status and body ("err") are replaced by a 502 with this endpoint's message.
  auto r = get(port(), "/api/v1/projects/alpha/runs?source=remote&team=t");
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, "{\"error\":\"Failed to fetch remote runs\"}\n");
  // Without a team the local project is listed, and the cloud is not asked.
  cloud.clearSeen();
  auto local = get(port(), "/api/v1/projects/alpha/runs?source=remote");
  EXPECT_EQ(local.status, 200);
  EXPECT_NE(local.body.find("\"name\":\"local run\""), std::string::npos);
  EXPECT_TRUE(cloud.seen().empty());
}

TEST_F(RemoteApi, RequestValuesStayOneSegmentOfTheCloudPath) {
  // The team decodes to "a/../../admin?x=1". Pasted in unescaped, the path would resolve to
  // /api/v1/admin with a query. Escaping "/" and "?" keeps it one segment, while "=" is legal
  // there and stays.
  cloud.on("GET /api/v1/teams/a%2F..%2F..%2Fadmin%3Fx=1/apps/p%2Fq/runs", 200, "[]");
  EXPECT_EQ(get(port(), "/api/v1/projects/p%2Fq/runs?source=remote&team=a/../../admin%3Fx%3D1").body, "[]");
  EXPECT_EQ(targets(), (Targets{"GET /api/v1/teams/a%2F..%2F..%2Fadmin%3Fx=1/apps/p%2Fq/runs"}));
  cloud.clearSeen();
  // Dot segments have no safe form: refused without asking the cloud.
  for (const char* team : {"..", "."}) {
    // Escaping cannot help here, since URL parsers may treat "%2E%2E" like "..". The value has to
    // be refused instead.
    auto r = get(port(), std::string("/api/v1/projects/alpha/runs?source=remote&team=") + team);
    EXPECT_EQ(r.status, 502) << team;
    auto s = get(port(), std::string("/api/v1/projects/alpha/sweeps?source=remote&team=") + team);
    EXPECT_EQ(s.status, 502) << team;
  }
  EXPECT_EQ(get(port(), "/api/v1/projects/../runs?source=remote&team=t").status, 502);
  // Covers all five requests above, the project named ".." included.
  EXPECT_TRUE(cloud.seen().empty());
}

TEST_F(RemoteApi, RunFallsBackToTheCloud) {
  const std::string id = "bbbbbbbb-0000-0000-0000-000000000001";
  // Neither the disk nor the cloud has this run, and the answer is the plain local 404, not a 502.
  auto missing = get(port(), "/api/v1/runs/" + id);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "{\"error\":\"Run not found\"}\n");
  // Before the cloud knew the run, its other endpoints ask the store.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + id + "/metrics").status, 500);

  cloud.on("GET /api/v1/runs/" + id, 200, "{\"cloud\":true}");
  // This successful fallback is also what marks the run as a cloud run. The metrics request below,
  // which gave 500 before, now reaches the cloud, so the order matters.
  EXPECT_EQ(get(port(), "/api/v1/runs/" + id).body, "{\"cloud\":true}");
  cloud.on("GET /api/v1/runs/" + id + "/metrics", 200, "{\"metrics\":[]}");
  EXPECT_EQ(get(port(), "/api/v1/runs/" + id + "/metrics").body, "{\"metrics\":[]}");
  // A local run is served locally.
  cloud.clearSeen();
  EXPECT_EQ(get(port(), "/api/v1/runs/" + A).status, 200);
  EXPECT_TRUE(cloud.seen().empty());
}

TEST_F(RemoteApi, Sweeps) {
  cloud.on("GET /api/v1/teams/T/apps/P/sweeps", 200, R"([{"id":"sw1"},{"id":"sw 2"}])");
  // Listing ties each sweep id to team T and project P. The later sweep requests carry neither,
  // yet their cloud paths need both.
  EXPECT_EQ(get(port(), "/api/v1/projects/P/sweeps?source=remote&team=T&limit=10").body, R"([{"id":"sw1"},{"id":"sw 2"}])");
  cloud.on("POST /api/v1/teams/T/apps/P/sweeps/sw%202/stop", 200, "{\"stopped\":1}");
  auto stop = request(port(), "POST", "/api/v1/sweeps/sw%202/stop");
  EXPECT_EQ(stop.status, 200);
  EXPECT_EQ(stop.body, "{\"stopped\":1}");
  EXPECT_EQ(stop.header("content-type"), "application/json");
  cloud.on("GET /api/v1/teams/T/apps/P/sweeps/sw1", 200, "{\"sweep\":1}");
  EXPECT_EQ(get(port(), "/api/v1/sweeps/sw1").body, "{\"sweep\":1}");
  // Unlike the other sweep routes, this cloud path has no team or project in it.
  cloud.on("GET /api/v1/sweeps/sw1/runs", 200, "{\"runs\":1}");
  EXPECT_EQ(get(port(), "/api/v1/sweeps/sw1/runs").body, "{\"runs\":1}");
  // No stop route is registered for sw1, so the cloud turns the request down.
  auto failedStop = request(port(), "POST", "/api/v1/sweeps/sw1/stop");
  EXPECT_EQ(failedStop.status, 502);
  EXPECT_EQ(failedStop.body, "{\"error\":\"Failed to stop remote sweep\"}\n");
  auto seen = cloud.seen();
  ASSERT_FALSE(seen.empty());
  // The last recorded request proves that the stop was really sent, to the remembered team and
  // project, and with no body.
  EXPECT_EQ(seen.back().target, "/api/v1/teams/T/apps/P/sweeps/sw1/stop");
  EXPECT_EQ(seen.back().body, "");

  cloud.on("GET /api/v1/teams/T/apps/P/sweeps", 500, "x");
  auto failedList = get(port(), "/api/v1/projects/P/sweeps?source=remote&team=T");
  EXPECT_EQ(failedList.status, 502);
  EXPECT_EQ(failedList.body, "{\"error\":\"Failed to fetch remote sweeps\"}\n");
}

TEST_F(RemoteApi, SweepOpenedWithCloudParametersIsRemembered) {
  // Without a project the request stays local.
  EXPECT_EQ(get(port(), "/api/v1/sweeps/s9?source=remote&team=T").body, "{\"error\":\"Sweep not found\"}\n");
  EXPECT_TRUE(cloud.seen().empty());
  // Recorded before the cloud answers, kept although it fails.
  auto failed = get(port(), "/api/v1/sweeps/s9?source=remote&team=T&project=P%2FQ");
  EXPECT_EQ(failed.status, 502);
  EXPECT_EQ(failed.body, "{\"error\":\"Failed to fetch from remote\"}\n");
  cloud.on("POST /api/v1/teams/T/apps/P%2FQ/sweeps/s9/stop", 200, "ok");
  // The stop request names no team or project. It can reach this path only through what the failed
  // request above left behind.
  EXPECT_EQ(request(port(), "POST", "/api/v1/sweeps/s9/stop").body, "ok");
  cloud.on("GET /api/v1/sweeps/s8/runs", 200, "r");
  EXPECT_EQ(get(port(), "/api/v1/sweeps/s8/runs?source=remote&team=T&project=P").body, "r");
  EXPECT_EQ(get(port(), "/api/v1/sweeps/s8").status, 404);  // the runs request recorded nothing
}

TEST_F(RemoteApi, HangingCloudTimesOut) {
  cloud.on("GET /api/v1/runs/" + X, cloud.hold("{}"));
  auto r = get(port(), "/api/v1/runs/" + X);  // not local: asks the cloud, which hangs
  // A run that is not known to be remote ends as "not found" when the cloud times out, whereas the
  // explicit remote list below reports 502.
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "{\"error\":\"Run not found\"}\n");
  cloud.on("GET /api/v1/teams/t/apps/alpha/runs", cloud.hold("[]"));
  EXPECT_EQ(get(port(), "/api/v1/projects/alpha/runs?source=remote&team=t").status, 502);
  cloud.release();
}

TEST_F(RemoteApi, RedirectLoopFails) {
  cloud.on("GET /api/v1/teams/t/apps/alpha/runs", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 302;
    // Points the client back at the same target, so following the redirect never leads to a real
    // answer and the request must end as a failure.
    res.set_header("Location", req.target);
  });
  auto r = get(port(), "/api/v1/projects/alpha/runs?source=remote&team=t");
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, "{\"error\":\"Failed to fetch remote runs\"}\n");
}

TEST(RemoteGarbage, CloudAnsweringGarbage) {
  LogDir dir;
  dir.addSimpleRun("alpha", A, "local", "2024-01-02T03:04:05Z");
  // The last reply promises 100 body bytes and sends 5, so its 200 status alone must not count as
  // success.
  for (const char* reply : {"NOT HTTP AT ALL\r\n\r\n", "", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"}) {
    GarbageServer bad(reply);
    ServerOptions opts;
    opts.cloudTimeout = std::chrono::seconds(3);
    // A new server for each reply keeps one case from affecting the next.
    RunningServer s(dir.str(), nullptr, bad.url(), "k", opts);
    auto projects = get(s.port(), "/api/v1/projects");
    EXPECT_EQ(projects.status, 200) << reply;
    EXPECT_EQ(projects.body.find("remote"), std::string::npos);
    auto runs = get(s.port(), "/api/v1/projects/alpha/runs?source=remote&team=t");
    EXPECT_EQ(runs.status, 502) << reply;
  }
}

}  // namespace
}  // namespace ovk::server::testing
