/*
 * Checks the client's data types without a server: when a run counts as inactive, how an HTTP
 * error travels through an error chain, and how records are read from and written to JSON. An
 * APIError becomes a general Error, may be wrapped several times, and is recovered from the chain
 * with its status and body. The record tests parse text first and decode second, so a failure can
 * be pinned on the decoding.
 */
#include "client/api.h"

#include <gtest/gtest.h>

#include "common/json_writer.h"

namespace ovk::client {
namespace {

// Only whole seconds are moved; the nanoseconds stay, so the distance to now is exact.
Time ago(const Time& now, int64_t seconds) { return Time::fromUnix(now.unixSeconds() - seconds, now.nanos()); }

TEST(RunIsInactive, Table) {
  const Time now = Time::fromUnix(1'700'000'000);
  struct Case {
    const char* name;
    std::string status;
    int64_t startedAgo;
    std::optional<int64_t> lastMetricAgo;
    bool want;
  };
  // Only running runs can be inactive. Once there is a metric, its age decides instead of the age
  // of the start. The two limits differ at exactly 300 seconds: a start that old is inactive
  // already, a last metric that old is not yet.
  const Case cases[] = {
      {"completed long ago", "completed", 3600, std::nullopt, false},
      {"running, started 4 minutes ago", "running", 240, std::nullopt, false},
      {"running, started 10 minutes ago, no metric", "running", 600, std::nullopt, true},
      {"running, last metric 1 minute ago", "running", 600, 60, false},
      {"running, last metric 6 minutes ago", "running", 600, 360, true},
      {"running, last metric exactly 5 minutes ago", "running", 600, 300, false},
      {"running, started exactly 5 minutes ago", "running", 300, std::nullopt, true},
      {"failed, no metric", "failed", 600, std::nullopt, false},
  };
  for (const auto& c : cases) {
    client::Run r;
    r.Status = c.status;
    r.StartedAt = ago(now, c.startedAgo);
    // Left unset when the case has no metric, which makes the start time decide.
    if (c.lastMetricAgo) r.LastMetricTime = ago(now, *c.lastMetricAgo);
    EXPECT_EQ(r.IsInactiveAt(now), c.want) << c.name;
  }
}

// StartedAt keeps its default here, so a record that lacks the time is reported as inactive.
TEST(RunIsInactive, ZeroStartTimeCountsAsLongAgo) {
  client::Run r;
  r.Status = "running";
  EXPECT_TRUE(r.IsInactiveAt(Time::fromUnix(1'700'000'000)));
}

TEST(APIErrorTest, MessageStatusAndUnwrapping) {
  APIError api{404, "{\"error\":\"Run not found\"}\n"};
  Error e = api.toError();
  // The body goes into the message unchanged, so its final newline stands before the status.
  EXPECT_EQ(e.message(), "API error: {\"error\":\"Run not found\"}\n (status 404)");
  EXPECT_EQ(e.kind(), ErrorKind::Api);
  EXPECT_EQ(e.status(), 404);
  EXPECT_TRUE(IsNotFound(e));

  // Two layers lie around the API error; the lookup has to go through both and still return status
  // and body.
  Error wrapped = Error::wrap("outer", Error::wrap("failed to load run", e));
  auto found = asAPIError(wrapped);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->StatusCode, 404);
  EXPECT_EQ(found->Body, api.Body);
  EXPECT_TRUE(IsNotFound(wrapped));
}

// The result is empty unless the body is a JSON object whose "error" member is a string. A number
// there, an array, HTML and an empty body all give empty text instead of a failure.
TEST(APIErrorTest, ServerMessageIsTheErrorMemberOfAJsonBody) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"error": "bad filter: unexpected ')'"})", "bad filter: unexpected ')'"},
      {R"({"error": 5})", ""},
      {R"({"message": "x"})", ""},
      {R"(["error"])", ""},
      {"<html>Bad Request</html>", ""},
      {"", ""},
  };
  for (const auto& [body, want] : cases) {
    EXPECT_EQ((APIError{400, body}.ServerMessage()), want) << body;
    // Through an error chain as the client hands it out.
    auto found = asAPIError(Error::wrap("failed to load runs", APIError{400, body}.toError()));
    ASSERT_TRUE(found) << body;
    EXPECT_EQ(found->ServerMessage(), want) << body;
  }
}

// Both the kind and the status must fit: an API error with 500 fails on the status, a missing file
// on the kind.
TEST(APIErrorTest, OnlyApi404IsNotFound) {
  EXPECT_FALSE(IsNotFound(APIError{500, "boom"}.toError()));
  EXPECT_FALSE(IsNotFound(Error("no such file", ErrorKind::NotFound)));
  EXPECT_FALSE(IsNotFound(Error("API error: x (status 404)")));  // text alone proves nothing
  EXPECT_FALSE(asAPIError(Error("plain")).has_value());
}

Result<Json> parse(const char* text) { return parseJson(text); }

TEST(WireRecords, RunDecodesEveryMemberCaseInsensitively) {
  // Member names are given in mixed case, and the unknown nested member must be skipped. The
  // identifier is sent in capitals and prints in lower case.
  auto v = parse(R"({"ID":"0F8FAD5B-D9CB-469F-A165-70867728950E","Name":"r1","status":"running",
    "tags":["a","b"],"config":{"lr":0.1,"opt":{"name":"adam"}},"started_at":"2024-01-02T03:04:05.5+02:00",
    "ended_at":null,"duration_seconds":12.5,"latest_metrics":{"loss":0.25,"acc":1},
    "unknown":{"nested":[1,2]}})");
  ASSERT_TRUE(v);
  auto r = readJson<client::Run>(*v);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->ID.str(), "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(r->Name, "r1");
  EXPECT_EQ(r->Tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r->Config.at("lr"), Json(0.1));
  EXPECT_EQ(r->Config.at("opt")["name"], "adam");
  // 03:04:05.5 at +02:00 is 01:04:05.5 UTC; the half second is kept as nanoseconds.
  EXPECT_EQ(r->StartedAt.unixSeconds(), 1704157445);
  EXPECT_EQ(r->StartedAt.nanos(), 500000000);
  EXPECT_FALSE(r->EndedAt);
  ASSERT_TRUE(r->DurationSeconds);
  EXPECT_EQ(*r->DurationSeconds, 12.5);
  EXPECT_EQ(r->LatestMetrics, (std::map<std::string, double>{{"acc", 1}, {"loss", 0.25}}));
  EXPECT_FALSE(r->LastMetricTime);
}

TEST(WireRecords, WrongTypesFail) {
  for (const char* text : {R"({"id":"not-a-uuid"})", R"({"name":5})", R"({"started_at":"yesterday"})",
                           R"({"latest_metrics":{"loss":"high"}})", R"({"tags":"a"})", R"([1])"}) {
    auto v = parse(text);
    // The text itself is valid JSON in each case, so the failure below comes from the record's
    // types.
    ASSERT_TRUE(v) << text;
    EXPECT_FALSE(readJson<client::Run>(*v)) << text;
  }
}

TEST(WireRecords, ContinuationWritesOptionalMembersOnlyWhenSet) {
  Continuation c;
  c.ID = *Uuid::parse("00000000-0000-0000-0000-000000000001");
  c.RunID = *Uuid::parse("00000000-0000-0000-0000-000000000002");
  c.Step = 7;
  c.Timestamp = Time::fromUnix(1700000000);
  JsonWriter w;
  writeJson(w, c);
  // The two config maps are empty and the note is unset, so none of them appears, not even as
  // null.
  EXPECT_EQ(w.str(),
            R"({"id":"00000000-0000-0000-0000-000000000001","run_id":"00000000-0000-0000-0000-000000000002",)"
            R"("step":7,"timestamp":"2023-11-14T22:13:20Z"})");

  c.ConfigAfter["lr"] = 0.5;
  c.Note = "lower lr";
  JsonWriter w2;
  writeJson(w2, c);
  auto back = readJson<Continuation>(*parseJson(w2.str()));
  ASSERT_TRUE(back);
  // A member that was left out reads back as an empty map.
  EXPECT_TRUE(back->ConfigBefore.empty());
  EXPECT_EQ(back->ConfigAfter.at("lr"), Json(0.5));
  EXPECT_EQ(back->Note, std::optional<std::string>("lower lr"));
  EXPECT_EQ(back->Step, 7);
}

TEST(WireRecords, RunRoundTripsAndOmitsAbsentLastMetricTime) {
  client::Run r;
  r.ID = Uuid::random();
  r.Name = "n";
  r.Status = "completed";
  r.StartedAt = Time::fromUnix(1700000000, 0, 3600);
  r.EndedAt = Time::fromUnix(1700000100, 0, 3600);
  r.LatestMetrics["loss"] = 0.5;
  JsonWriter w;
  writeJson(w, r);
  // An absent time is omitted, so a reader can tell it by the missing member.
  EXPECT_EQ(w.str().find("last_metric_time"), std::string::npos);
  auto back = readJson<client::Run>(*parseJson(w.str()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ID, r.ID);
  EXPECT_TRUE(back->StartedAt.identical(r.StartedAt));
  EXPECT_EQ(back->EndedAt, r.EndedAt);
  // DurationSeconds was not set on the original, so it must still be unset after the round trip
  // and not turn into 0.
  EXPECT_FALSE(back->DurationSeconds);
  EXPECT_EQ(back->LatestMetrics, r.LatestMetrics);
}

}  // namespace
}  // namespace ovk::client
