// The client against a real HTTP server on 127.0.0.1: request lines and headers as sent,
// decoding of answers, error statuses and failures of the transport.
#include "client/client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "fake_cloud.h"
#include "support/system.h"

namespace ovk::client {
namespace {

using ovk::testing::FakeCloud;
using ovk::testing::Reply;
using ovk::testing::SeenRequest;
using namespace std::chrono_literals;

// The same identifier stands in kRunBody and in the continuations answer, so decoded records can
// be compared with runID().
const char* kRunID = "0f8fad5b-d9cb-469f-a165-70867728950e";
Uuid runID() { return *Uuid::parse(kRunID); }

const char* kRunBody =
    R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"r","status":"running","started_at":"2024-01-02T03:04:05Z"})";

// The three groups have keys of different JSON types: a string, an object and null. Two of them
// have no points.
const char* kGroupsBody =
    R"({"metric":"loss","by":"config.optimizer","groups":[)"
    R"({"key":"adam","runs":["r1","r2"],"points":[{"step":0,"mean":1.5,"median":1.5,"min":1,"max":2,"std":0.5,"n":2}]},)"
    R"({"key":{"lr":0.1},"runs":["r3"],"points":[]},{"key":null,"runs":["r4"],"points":[]}]})";

// A well-formed answer for every path the client asks for.
Reply goodAnswer(const SeenRequest& r) {
  // The order of the tests below matters. "/metrics/latest" also contains "/metrics/", so it has
  // to be matched before the general series rule, and a bare run path is recognised only after the
  // longer paths under it.
  const std::string& p = r.path;
  if (p.ends_with("/groups")) return {200, kGroupsBody};
  if (p == "/api/v1/teams")
    return {200, R"([{"id":"11111111-1111-1111-1111-111111111111","name":"T","slug":"t","description":"d","role":"owner","is_personal":true}])"};
  if (p.ends_with("/apps")) return {200, R"([{"id":"22222222-2222-2222-2222-222222222222","name":"A","slug":"a","run_count":3}])"};
  if (p.ends_with("/runs")) return {200, std::string("[") + kRunBody + "]"};
  if (p.ends_with("/metrics")) return {200, R"({"metrics":["acc","loss"]})"};
  if (p.ends_with("/metrics/latest")) return {200, R"({"loss":0.5})"};
  if (p.ends_with("/continuations"))
    return {200, R"({"continuations":[{"id":"33333333-3333-3333-3333-333333333333","run_id":"0f8fad5b-d9cb-469f-a165-70867728950e","step":10,"timestamp":"2024-01-02T03:04:05Z","note":"n"}]})"};
  if (p.find("/metrics/") != std::string::npos)
    return {200, R"({"metric":"m","name":"m","points":[{"step":1,"value":0.5,"time":"2024-01-02T03:04:05Z"},{"step":2,"value":0.25,"time":"2024-01-02T03:04:06+01:00"}]})"};
  if (p.starts_with("/api/v1/runs/")) return {200, kRunBody};
  // A path that no rule knows gets a 404, so a wrongly built request makes the call fail.
  return {404, "404 page not found\n", "text/plain"};
}

// Calls one operation and reports whether it succeeded (and its error).
using Call = std::function<Status(API&)>;
// Drops the value and keeps only success or the error, so that operations with different result
// types fit the one Call signature.
template <class R>
Status st(const R& r) {
  if (r) return {};
  return fail(r.error());
}

// One row per way of calling the API. The same rows drive the tests for requests, for error
// statuses and for undecodable answers.
struct Op {
  const char* name;
  Call call;
  std::string target;          // request target the call must send
  const char* unmarshalPrefix;  // context of a decoding failure
};

// The expected targets fix two encodings. In a path segment a blank becomes %20 and a slash %2F,
// as in "train%2Floss%20a"; in a query value a blank becomes "+", and "ü" becomes its two UTF-8
// bytes, %C3%BC. Optional parameters appear only when they are set: an empty filter or a budget of
// 0 leaves nothing in the target.
std::vector<Op> operations() {
  const std::string run = std::string("/api/v1/runs/") + kRunID;
  return {
      {"GetTeams", [](API& a) { return st(a.GetTeams()); }, "/api/v1/teams", "failed to unmarshal teams: "},
      {"GetApps", [](API& a) { return st(a.GetApps("team-a")); }, "/api/v1/teams/team-a/apps",
       "failed to unmarshal apps: "},
      {"GetRuns", [](API& a) { return st(a.GetRuns("team-a", "app_1", "")); }, "/api/v1/teams/team-a/apps/app_1/runs",
       "failed to unmarshal runs: "},
      {"GetRuns+filter", [](API& a) { return st(a.GetRuns("team-a", "app_1", "min(val/loss) < 0.2 and tag=ü&x")); },
       "/api/v1/teams/team-a/apps/app_1/runs?filter=min%28val%2Floss%29+%3C+0.2+and+tag%3D%C3%BC%26x",
       "failed to unmarshal runs: "},
      {"GetRun", [](API& a) { return st(a.GetRun(runID(), false)); }, run, "failed to unmarshal run: "},
      {"GetRun+metrics", [](API& a) { return st(a.GetRun(runID(), true)); }, run + "?include_metrics=true",
       "failed to unmarshal run: "},
      {"GetMetricNames", [](API& a) { return st(a.GetMetricNames(runID())); }, run + "/metrics",
       "failed to unmarshal metric names: "},
      {"GetMetricSeries",
       [](API& a) { return st(a.GetMetricSeries(runID(), "train/loss a", 0, SeriesReduction::ServerDefault)); },
       run + "/metrics/train%2Floss%20a", "failed to unmarshal metrics: "},
      {"GetMetricSeries+max",
       [](API& a) { return st(a.GetMetricSeries(runID(), "loss", 500, SeriesReduction::ServerDefault)); },
       run + "/metrics/loss?max_points=500", "failed to unmarshal metrics: "},
      {"GetMetricSeries+minmax",
       [](API& a) { return st(a.GetMetricSeries(runID(), "loss", 300, SeriesReduction::MinMax)); },
       run + "/metrics/loss?downsample=minmax&max_points=300", "failed to unmarshal metrics: "},
      {"GetMetricSeries+minmax without a budget",
       [](API& a) { return st(a.GetMetricSeries(runID(), "loss", 0, SeriesReduction::MinMax)); },
       run + "/metrics/loss?downsample=minmax", "failed to unmarshal metrics: "},
      {"GetRunGroups",
       [](API& a) { return st(a.GetRunGroups("team-a", "app_1", {.Metric = "train/loss", .By = "config.optimizer"})); },
       "/api/v1/projects/app_1/groups?metric=train%2Floss&by=config.optimizer", "failed to unmarshal groups: "},
      {"GetRunGroups+filter+max",
       [](API& a) {
         // The app "a b" lands in the path as "a%20b" while the filter's blanks turn into "+". The
         // team does not show up in a groups request at all.
         return st(a.GetRunGroups("team-a", "a b", {.Metric = "loss", .By = "tag", .Filter = "lr < 0.1", .MaxPoints = 80}));
       },
       "/api/v1/projects/a%20b/groups?metric=loss&by=tag&filter=lr+%3C+0.1&max_points=80",
       "failed to unmarshal groups: "},
      {"GetContinuations", [](API& a) { return st(a.GetContinuations(runID())); }, run + "/continuations",
       "failed to unmarshal continuations: "},
      {"GetLatestMetrics", [](API& a) { return st(a.GetLatestMetrics(runID())); }, run + "/metrics/latest",
       "failed to unmarshal latest metrics: "},
  };
}

// Each test gets a server of its own, so recorded requests and configured answers do not leak from
// one test into another.
class ClientTest : public ::testing::Test {
 protected:
  FakeCloud cloud;
};

TEST_F(ClientTest, EveryOperationSendsItsRequest) {
  cloud.setHandler(goodAnswer);
  // The two extra slashes must not reach the request: the targets below are compared in full and
  // start with a single one.
  auto c = Client::NewWithAPIKey(cloud.url() + "//", "sk-test-123");
  for (const auto& op : operations()) {
    // Forgets the previous operation's request, so that the count of 1 below refers to this call
    // alone.
    cloud.clear();
    auto r = op.call(*c);
    ASSERT_TRUE(r) << op.name << ": " << r.error().message();
    auto seen = cloud.requests();
    ASSERT_EQ(seen.size(), 1u) << op.name;
    EXPECT_EQ(seen[0].method, "GET") << op.name;
    EXPECT_EQ(seen[0].target, op.target) << op.name;
    EXPECT_EQ(seen[0].authorization, "Bearer sk-test-123") << op.name;
    EXPECT_EQ(seen[0].contentType, "application/json") << op.name;
  }
}

TEST_F(ClientTest, NoKeyMeansNoAuthorizationHeader) {
  cloud.setHandler(goodAnswer);
  auto c = Client::New(cloud.url());
  ASSERT_TRUE(c->GetTeams());
  // The header must be missing altogether, not sent with an empty value.
  EXPECT_FALSE(cloud.last().hasAuthorization);
  EXPECT_EQ(cloud.last().contentType, "application/json");
}

TEST_F(ClientTest, DecodesAnswers) {
  cloud.setHandler(goodAnswer);
  auto c = Client::New(cloud.url());

  auto teams = c->GetTeams();
  ASSERT_TRUE(teams);
  ASSERT_EQ(teams->size(), 1u);
  EXPECT_EQ((*teams)[0].Slug, "t");
  EXPECT_EQ((*teams)[0].Role, "owner");
  EXPECT_EQ((*teams)[0].ID.str(), "11111111-1111-1111-1111-111111111111");

  auto apps = c->GetApps("t");
  ASSERT_TRUE(apps);
  ASSERT_EQ(apps->size(), 1u);
  EXPECT_EQ((*apps)[0].RunCount, 3);

  auto runs = c->GetRuns("t", "a", "");
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ((*runs)[0].ID, runID());
  EXPECT_EQ((*runs)[0].Status, "running");

  auto names = c->GetMetricNames(runID());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"acc", "loss"}));

  auto series = c->GetMetricSeries(runID(), "m", 0, SeriesReduction::ServerDefault);
  ASSERT_TRUE(series);
  ASSERT_EQ(series->size(), 2u);
  EXPECT_EQ((*series)[1].Step, 2);
  EXPECT_EQ((*series)[1].Value, 0.25);
  // The second point was sent as 03:04:06+01:00, which is 02:04:06 UTC; comparing Unix seconds
  // ignores the offset.
  EXPECT_EQ((*series)[1].Time.unixSeconds(), Time::parse("2024-01-02T02:04:06Z")->unixSeconds());
  // The points in the answer carry no name of their own, and the series name is not copied into
  // them.
  EXPECT_EQ((*series)[1].Name, "");

  auto conts = c->GetContinuations(runID());
  ASSERT_TRUE(conts);
  ASSERT_EQ(conts->size(), 1u);
  EXPECT_EQ((*conts)[0].RunID, runID());
  EXPECT_EQ((*conts)[0].Note, std::optional<std::string>("n"));

  auto latest = c->GetLatestMetrics(runID());
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->at("loss"), 0.5);

  auto groups = c->GetRunGroups("t", "a", {.Metric = "loss", .By = "config.optimizer"});
  ASSERT_TRUE(groups) << groups.error().message();
  EXPECT_EQ(groups->Metric, "loss");
  EXPECT_EQ(groups->By, "config.optimizer");
  ASSERT_EQ(groups->Groups.size(), 3u);
  const RunGroup& adam = groups->Groups[0];
  EXPECT_EQ(adam.Key, Json("adam"));
  EXPECT_EQ(adam.Runs, (std::vector<std::string>{"r1", "r2"}));
  ASSERT_EQ(adam.Points.size(), 1u);
  const GroupPoint& p = adam.Points[0];
  // Comparing tuples checks all seven fields at once. Min, max and the averages differ in the
  // sample, so most mix-ups between fields would show.
  EXPECT_EQ(std::tuple(p.Step, p.Mean, p.Median, p.Min, p.Max, p.Std, p.N), std::tuple(0, 1.5, 1.5, 1.0, 2.0, 0.5, 2));
  EXPECT_EQ(groups->Groups[1].Key, Json::parse(R"({"lr":0.1})"));
  // Null is kept as a key, so this group stays distinct from one whose key is a string.
  EXPECT_TRUE(groups->Groups[2].Key.is_null());
}

TEST_F(ClientTest, GroupsOfABadKeyAndOfARunStillBeingRead) {
  auto c = Client::New(cloud.url());
  // The server's explanation has to survive the operation's error wrapping, so it is read through
  // asAPIError.
  cloud.answer(400, R"({"error": "unknown field 'confg.lr'"})");
  auto bad = c->GetRunGroups("t", "a", {.Metric = "loss", .By = "confg.lr"});
  ASSERT_FALSE(bad);
  auto api = asAPIError(bad.error());
  ASSERT_TRUE(api);
  EXPECT_EQ(api->StatusCode, 400);
  EXPECT_EQ(api->ServerMessage(), "unknown field 'confg.lr'");

  // A 202 is a success status in HTTP, but the answer holds progress instead of groups. The call
  // therefore fails with an error of kind Pending, which carries the counts, here 10 of 40
  // samples.
  cloud.answer(202, R"({"indexing": {"samples_read": 10, "samples_total": 40}})");
  auto reading = c->GetRunGroups("t", "a", {.Metric = "loss", .By = "tag"});
  ASSERT_FALSE(reading);
  const Error* pending = reading.error().find(ErrorKind::Pending);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->progress(), (Progress{10, 40}));
}

// Covers three ways to say "nothing": a null body, a null member and a missing member. Each must
// give an empty list and not an error.
TEST_F(ClientTest, NullOrMissingListsAreEmpty) {
  auto c = Client::New(cloud.url());
  cloud.answer(200, "null");
  auto teams = c->GetTeams();
  ASSERT_TRUE(teams);
  EXPECT_TRUE(teams->empty());
  cloud.answer(200, R"({"metrics":null})");
  auto names = c->GetMetricNames(runID());
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty());
  cloud.answer(200, "{}");
  auto conts = c->GetContinuations(runID());
  ASSERT_TRUE(conts);
  EXPECT_TRUE(conts->empty());
  // The "{}" answer set above is still in force, so the series is decoded from an object without
  // points.
  auto series = c->GetMetricSeries(runID(), "m", 0, SeriesReduction::ServerDefault);
  ASSERT_TRUE(series);
  EXPECT_TRUE(series->empty());
}

// Runs every operation against a 404 and a 500, so that none of them handles statuses on its own.
// Only the 404 may count as not found.
TEST_F(ClientTest, ErrorStatusesBecomeAPIErrors) {
  auto c = Client::NewWithAPIKey(cloud.url(), "k");
  for (const auto& op : operations()) {
    cloud.answer(404, "{\"error\":\"Run not found\"}\n");
    auto r = op.call(*c);
    ASSERT_FALSE(r) << op.name;
    EXPECT_EQ(r.error().message(), "API error: {\"error\":\"Run not found\"}\n (status 404)") << op.name;
    EXPECT_TRUE(IsNotFound(r.error())) << op.name;
    auto api = asAPIError(r.error());
    ASSERT_TRUE(api) << op.name;
    EXPECT_EQ(api->StatusCode, 404);

    cloud.answer(500, "");
    r = op.call(*c);
    ASSERT_FALSE(r) << op.name;
    // With an empty body the message keeps its fixed parts, which leaves two blanks in a row.
    EXPECT_EQ(r.error().message(), "API error:  (status 500)") << op.name;
    EXPECT_EQ(r.error().status(), 500);
    EXPECT_FALSE(IsNotFound(r.error())) << op.name;
  }
  // A rejected filter: the server's explanation comes back as it was written.
  cloud.answer(400, R"({"error": "unknown operator '=>' at 5"})");
  // The filter is passed on unchecked, and the server's wording comes back without its JSON
  // wrapping.
  auto bad = c->GetRuns("t", "a", "loss => 1");
  ASSERT_FALSE(bad);
  auto api = asAPIError(bad.error());
  ASSERT_TRUE(api);
  EXPECT_EQ(api->StatusCode, 400);
  EXPECT_EQ(api->ServerMessage(), "unknown operator '=>' at 5");

  cloud.answer(401, "unauthorized");
  // Raw calls skip decoding but still turn an error status into an API error.
  auto raw = c->RawGet("/api/v1/anything");
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error().kind(), ErrorKind::Api);
  EXPECT_EQ(raw.error().status(), 401);
}

TEST_F(ClientTest, UndecodableAnswersCarryTheOperationsContext) {
  auto c = Client::New(cloud.url());
  // The four bodies are HTML, nothing, an object with a wrongly typed member and a list that is
  // cut off.
  for (const char* body : {"<html>oops</html>", "", R"({"id": 5})", "[1,2"}) {
    for (const auto& op : operations()) {
      cloud.answer(200, body);
      auto r = op.call(*c);
      // Some bodies happen to be acceptable for some shapes: "{}"-like objects.
      if (r) continue;
      // The prefix tells which operation failed, since the JSON error alone would not say what was
      // being read.
      EXPECT_TRUE(r.error().message().starts_with(op.unmarshalPrefix))
          << op.name << " on " << body << ": " << r.error().message();
      // The status was 200, so a decoding failure must not pass for an answer of the API.
      EXPECT_FALSE(asAPIError(r.error())) << op.name;
    }
  }
  // The plain garbage and the empty body fail every operation.
  for (const char* body : {"<html>oops</html>", ""}) {
    cloud.answer(200, body);
    for (const auto& op : operations()) EXPECT_FALSE(op.call(*c)) << op.name << " on '" << body << "'";
  }
  // A 204 has no body to decode, so it is a failure for GetTeams and not an empty list.
  cloud.setHandler([](const SeenRequest&) { return Reply{204, ""}; });
  EXPECT_FALSE(c->GetTeams());
}

// Names come from users and may contain characters with a meaning in URLs. Each must arrive as one
// segment of the expected path.
TEST_F(ClientTest, HostileValuesStayInsideTheirPathSegment) {
  cloud.setHandler(goodAnswer);
  auto c = Client::New(cloud.url());
  struct Case {
    std::string team, app, wantTarget;
  };
  // A segment that is just "." or ".." has its dots written as %2E, because URL handling would
  // otherwise resolve it and shorten the path. "%" becomes %25, so the text cannot be read as an
  // escape later.
  const Case cases[] = {
      {"a/b", "p", "/api/v1/teams/a%2Fb/apps/p/runs"},
      {"..", "..", "/api/v1/teams/%2E%2E/apps/%2E%2E/runs"},
      {".", "x y", "/api/v1/teams/%2E/apps/x%20y/runs"},
      {"100%", "q?x=1#f", "/api/v1/teams/100%25/apps/q%3Fx=1%23f/runs"},
  };
  for (const auto& k : cases) {
    cloud.clear();
    (void)c->GetRuns(k.team, k.app, "");
    EXPECT_EQ(cloud.last().target, k.wantTarget) << k.team << " / " << k.app;
    // The "?" in "q?x=1#f" must not begin a query.
    EXPECT_FALSE(cloud.last().hasQuery) << k.team << " / " << k.app;
  }
  cloud.clear();
  (void)c->GetMetricSeries(runID(), "../../teams", 0, SeriesReduction::ServerDefault);
  // Here the dots may stay: with the slashes encoded, the whole name is a single segment that is
  // no longer a dot segment.
  EXPECT_EQ(cloud.last().target, std::string("/api/v1/runs/") + kRunID + "/metrics/..%2F..%2Fteams");
  // Raw paths built elsewhere cannot climb out either.
  cloud.clear();
  (void)c->RawGet("/api/v1/runs/../teams");
  // RawGet receives a finished path and leaves its slashes alone, but still encodes a ".." segment
  // instead of resolving it.
  EXPECT_EQ(cloud.last().target, "/api/v1/runs/%2E%2E/teams");
}

TEST_F(ClientTest, RawCallsReturnBodyStatusAndContentType) {
  // The handler echoes method and body and answers a POST with 202, so the test can tell what was
  // sent and that the status is passed through.
  cloud.setHandler([](const SeenRequest& r) {
    return Reply{r.method == "POST" ? 202 : 200, "body:" + r.method + ":" + r.body, "application/json; charset=utf-8"};
  });
  auto c = Client::NewWithAPIKey(cloud.url(), "k");
  auto g = c->RawGet("/api/v1/runs/x/metrics/summary");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->status, 200);
  EXPECT_EQ(g->body, "body:GET:");
  EXPECT_EQ(g->contentType, "application/json; charset=utf-8");

  auto p = c->RawPost("/api/v1/teams/t/apps/a/sweeps/s/stop");
  ASSERT_TRUE(p);
  // For raw calls 202 is an ordinary success, unlike in GetRunGroups, where it means that the
  // result is not ready.
  EXPECT_EQ(p->status, 202);
  EXPECT_EQ(p->body, "body:POST:");
  EXPECT_EQ(cloud.last().method, "POST");
  EXPECT_EQ(cloud.last().authorization, "Bearer k");

  auto pb = c->RawPost("/x", Json{{"reason", "<done>"}});
  ASSERT_TRUE(pb);
  EXPECT_EQ(cloud.last().body, "{\"reason\":\"\\u003cdone\\u003e\"}");
  EXPECT_EQ(cloud.last().contentType, "application/json");

  cloud.answer(409, "conflict");
  auto pe = c->RawPost("/x");
  ASSERT_FALSE(pe);
  EXPECT_EQ(pe.error().message(), "API error: conflict (status 409)");
}

// Unlike RawGet and RawPost, Send hands back an error status as a normal response. The caller has
// to look at the status itself.
TEST_F(ClientTest, SendReturnsAnyStatus) {
  cloud.answer(403, "forbidden");
  auto c = Client::NewWithAPIKey(cloud.url(), "k");
  auto r = c->Send("GET", "/api/v1/auth/me", nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  EXPECT_EQ(r->body, "forbidden");
}

TEST_F(ClientTest, HangingServerTimesOut) {
  cloud.setHandler([](const SeenRequest&) { return Reply{.status = 200, .body = "[]", .hang = true}; });
  // The short limit keeps the test quick, since the server holds its answer back until it is
  // released.
  auto c = Client::New(cloud.url(), ClientOptions{.timeout = 300ms});
  auto r = c->GetTeams();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("request failed: ")) << r.error().message();
  // The kind lets callers tell a timeout from other transport failures without reading the
  // message.
  EXPECT_TRUE(r.error().is(ErrorKind::DeadlineExceeded)) << r.error().message();
  // Lets the held request go before the fixture takes the server down.
  cloud.release();
}

// The base URL's own path, "/old" or "/loop", goes in front of the request path, so one handler
// can serve a single move, an endless loop and the final answer.
TEST_F(ClientTest, RedirectsAreFollowedButNotForever) {
  cloud.setHandler([](const SeenRequest& r) {
    if (r.path == "/old/api/v1/teams") return Reply{.status = 301, .body = "", .location = "/api/v1/teams"};
    if (r.path == "/loop/api/v1/teams") return Reply{.status = 302, .body = "", .location = "/loop/api/v1/teams"};
    return goodAnswer(r);
  });
  auto moved = Client::NewWithAPIKey(cloud.url() + "/old", "k");
  auto ok = moved->GetTeams();
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->size(), 1u);
  EXPECT_EQ(cloud.last().authorization, "Bearer k");  // same host keeps the key

  cloud.clear();
  auto loop = Client::New(cloud.url() + "/loop");
  auto r = loop->GetTeams();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("request failed: ")) << r.error().message();
  // The loop has to be cut off by the client, as the server would redirect without end. The bound
  // is an upper limit, not the exact number of hops.
  EXPECT_LE(cloud.requests().size(), 12u);
}

// A redirect may only lead to another web address. Following this one would return the contents of
// a local file as if the server had sent them.
TEST_F(ClientTest, RedirectToAnotherSchemeIsRefused) {
  cloud.setHandler([](const SeenRequest&) { return Reply{.status = 302, .body = "", .location = "file:///etc/passwd"}; });
  auto r = Client::New(cloud.url())->RawGet("/x");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("request failed: ")) << r.error().message();
}

TEST(ClientTransport, UnreachableAndMalformedAddresses) {
  // A port that is bound but not listening refuses connections for as long as we hold it;
  // a port merely closed again could be taken by a server of a test running in parallel.
  int holder = ovk::testing::bindLoopback(0);
  ASSERT_GE(holder, 0);
  int deadPort = ovk::testing::localPort(holder);
  // Closes the socket on every way out, including the early return of a failed ASSERT.
  struct CloseHolder {
    int fd;
    ~CloseHolder() { ovk::testing::closeSocket(fd); }
  } closeHolder{holder};
  auto r = Client::New("http://127.0.0.1:" + std::to_string(deadPort))->GetTeams();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("request failed: ")) << r.error().message();

  // The blank makes the address invalid, so the call fails while the request is being built. The
  // message differs from the "request failed" of a transport error.
  auto bad = Client::New("http://exa mple.com")->GetTeams();
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("failed to create request: ")) << bad.error().message();

  auto empty = Client::New("")->GetTeams();
  ASSERT_FALSE(empty);

  // The scheme rule holds for the base URL as well as for redirects.
  auto file = Client::New("file:///etc")->RawGet("/passwd");
  ASSERT_FALSE(file);
  EXPECT_TRUE(file.error().message().starts_with("request failed: ")) << file.error().message();

  // A line break in the key would end the Authorization header and begin another one. The prefix
  // shows that the call stops while the request is built, before a connection to port 1 is tried.
  auto injected = Client::NewWithAPIKey("http://127.0.0.1:1", "k\r\nX-Evil: 1")->GetTeams();
  ASSERT_FALSE(injected);
  EXPECT_TRUE(injected.error().message().starts_with("failed to create request: ")) << injected.error().message();
}

TEST_F(ClientTest, LoopbackBypassesAProxyFromTheEnvironment) {
  cloud.setHandler(goodAnswer);
  // The proxy address points to a port where no server is expected, so a request sent through it
  // would fail. The variable is removed again right after the client is made, so later tests do
  // not see it.
  ovk::testing::setEnv("http_proxy", "http://127.0.0.1:1");
  auto c = Client::New(cloud.url());
  ovk::testing::unsetEnv("http_proxy");
  auto r = c->GetTeams();
  EXPECT_TRUE(r) << r.error().message();
}

TEST_F(ClientTest, ReusesConnectionsBetweenCalls) {
  cloud.setHandler(goodAnswer);
  auto c = Client::New(cloud.url());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(c->GetTeams());
  // Each new connection would normally come from another local port, so a single distinct port
  // over five calls means that one connection served them all.
  std::set<int> ports;
  for (const auto& s : cloud.requests()) ports.insert(s.remotePort);
  EXPECT_EQ(ports.size(), 1u);
}

TEST_F(ClientTest, ConcurrentCallsGetTheirOwnAnswers) {
  // Each run answers with its own identifier, so crossed answers would show.
  cloud.setHandler([](const SeenRequest& r) {
    // Cuts the identifier from the path. The path excludes the query, so this also works for calls
    // that add include_metrics.
    std::string id = r.path.substr(std::string("/api/v1/runs/").size());
    return Reply{200, R"({"id":")" + id + R"(","status":"completed"})"};
  });
  auto c = Client::New(cloud.url());
  // That makes 8 x 40 = 320 calls on one shared client.
  constexpr int kThreads = 8, kCalls = 40;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) {
        Uuid id = Uuid::random();
        // Every second call asks for metrics, so two forms of the request are in flight at the
        // same time.
        auto r = c->GetRun(id, i % 2 == 0);
        // The threads only count matches, and the checks run after the join. A failed call and an
        // answer meant for another thread both lower the count.
        if (r && r->ID == id) good++;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), kThreads * kCalls);
  // The server must have seen each call exactly once, so neither a repeated nor a dropped request
  // goes unnoticed.
  EXPECT_EQ(cloud.requests().size(), size_t(kThreads * kCalls));
}

}  // namespace
}  // namespace ovk::client
