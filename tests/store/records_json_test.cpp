// JSON forms of the store's records, byte for byte.
#include <gtest/gtest.h>

#include "store/records.h"

namespace ovk::store {
namespace {

// Dereferences the parse result unchecked, so it suits only literals known to be well formed; a
// bad one would be undefined behaviour, not a test failure. The same goes for uuid below.
Time at(std::string_view rfc3339) { return *Time::parse(rfc3339); }
Uuid uuid(std::string_view s) { return *Uuid::parse(s); }

constexpr const char* kId = "3f2a0b1c-d4e5-46f7-8899-aabbccddeeff";

// The JSON in got is produced while the table is being built, so every conversion has run before
// the first comparison.
struct Case {
  const char* name;
  std::string got;
  const char* want;
};

// Leaves each optional field unset and the times at zero. The JSON then drops the unset fields but
// still writes started_at and created_at as year 1.
store::Run minimalRun() {
  store::Run r;
  r.ID = uuid(kId);
  r.Project = "vision";
  r.Name = "baseline";
  r.Status = "running";
  return r;
}

// Several optional fields are set to values that look like nothing: an empty description and error
// message, a zero duration, a zero end time. They must still be written, because being set is what
// counts, not the value.
store::Run fullRun() {
  store::Run r = minimalRun();
  r.Description = "";
  r.Tags = {"a", "b<c>"};
  r.GitInfo = GitInfo{"abc123", "main", "git@x:y.git", true, "fix & tune"};
  r.SystemInfo = SystemInfo{"h", "linux", "3.11", {"A100", "A100"}, 8, 31.5};
  // Keys are given out of order at both levels. The output sorts them, lr, n, opt outside and a, b
  // inside, and an explicit null stays in.
  r.Config = {{"lr", Json(0.0001)}, {"opt", Json::parse(R"({"b":1,"a":"adam"})")}, {"n", Json(nullptr)}};
  r.ErrorMessage = "";
  r.StartedAt = at("2024-03-05T07:08:09.5+02:00");
  r.EndedAt = Time();
  r.DurationSeconds = 0.0;
  r.CreatedAt = r.StartedAt;
  r.LatestMetrics = {{"val/loss", 0.25}, {"acc", 1.0}};
  r.MetricCount = 7;
  r.LastMetricTime = at("2024-03-05T05:08:10Z");
  return r;
}

// The search space is not touched, so its parameter list is absent and prints as null; the table
// also has a list that is present but empty and prints as [].
Sweep minimalSweep() {
  Sweep s;
  s.ID = "s1";
  s.Name = "search";
  s.Status = "running";
  s.Method = "random";
  s.MetricName = "val/loss";
  s.MetricGoal = "minimize";
  return s;
}

Sweep fullSweep() {
  Sweep s = minimalSweep();
  // One parameter has bounds and no values, the other values and no bounds. Each prints only the
  // side it has.
  ParameterSpec lr{"lr", "log_uniform", 1e-5, 0.01, {}};
  ParameterSpec bs{"batch_size", "categorical", std::nullopt, std::nullopt, {Json(32), Json("x")}};
  s.SearchSpace.Parameters = std::vector<ParameterSpec>{lr, bs};
  s.Config = {{"epochs", Json(20)}};
  s.MaxRuns = 8;
  // A default config that is present writes all three of its members with empty or zero values,
  // unlike an empty GitInfo, which prints as {}.
  s.EarlyStopping = EarlyStoppingConfig{};
  s.BestRunID = kId;
  s.BestValue = 0.5;
  s.RunCount = 3;
  s.GridIndex = 2;
  s.StartedAt = at("2024-01-02T03:04:05Z");
  s.EndedAt = at("2024-01-02T04:04:05Z");
  // All nine fraction digits and the half-hour offset have to come through unrounded and
  // unconverted.
  s.CreatedAt = at("2024-01-02T03:04:04.123456789-05:30");
  return s;
}

TEST(RecordsJson, ByteExactForms) {
  Continuation c;
  c.ID = uuid(kId);
  c.RunID = uuid("11111111-2222-4333-8444-555555555555");
  c.Step = 1200;
  c.Timestamp = at("2024-03-05T07:08:09.25Z");
  c.CreatedAt = c.Timestamp;
  // Copied before the optional fields are set, so c stays the minimal form and the two differ only
  // in those fields.
  Continuation cFull = c;
  cFull.ConfigBefore = {{"lr", Json(0.001)}};
  // Small numbers change notation: 1e-7 stays in exponent form, while the 1e-5 in fullSweep prints
  // as 0.00001.
  cFull.ConfigAfter = {{"lr", Json(1e-7)}};
  cFull.Note = "resumed";
  // Empty but present, so the key appears with {}; in c the same member is unset and the key is
  // missing.
  cFull.GitInfo = GitInfo{};
  cFull.SystemInfo = SystemInfo{};

  MetricsSummary emptySummary;
  emptySummary.RunID = "3f2a";
  MetricsSummary summary;
  summary.RunID = kId;
  summary.TotalPoints = 3;
  summary.MetricCount = 1;
  // The members are filled by position: name, count, minimum, maximum, average, first and last
  // value, first and last step, then the two times. Reordering the struct could swap numbers of
  // the same type without a compile error.
  summary.Metrics = std::vector<MetricSummary>{
      {"loss", 3, 0.5, 2, 1.1666666666666667, 2, 0.5, 0, 10, at("2024-03-05T07:08:09Z"), at("2024-03-05T07:08:19Z")}};

  const Case cases[] = {
      {"minimal run", toJson(minimalRun()),
       R"({"id":"3f2a0b1c-d4e5-46f7-8899-aabbccddeeff","project":"vision","name":"baseline","status":"running",)"
       R"("started_at":"0001-01-01T00:00:00Z","created_at":"0001-01-01T00:00:00Z"})"},
      {"full run", toJson(fullRun()),
       R"({"id":"3f2a0b1c-d4e5-46f7-8899-aabbccddeeff","project":"vision","name":"baseline","description":"",)"
       R"("status":"running","tags":["a","b\u003cc\u003e"],)"
       R"("git_info":{"commit":"abc123","branch":"main","remote":"git@x:y.git","dirty":true,"message":"fix \u0026 tune"},)"
       R"("system_info":{"hostname":"h","os":"linux","python_version":"3.11","gpu_info":["A100","A100"],"cpu_count":8,"memory_gb":31.5},)"
       R"("config":{"lr":0.0001,"n":null,"opt":{"a":"adam","b":1}},"error_message":"",)"
       R"("started_at":"2024-03-05T07:08:09.5+02:00","ended_at":"0001-01-01T00:00:00Z","duration_seconds":0,)"
       R"("created_at":"2024-03-05T07:08:09.5+02:00","latest_metrics":{"acc":1,"val/loss":0.25},"metric_count":7,)"
       R"("last_metric_time":"2024-03-05T05:08:10Z"})"},
      {"empty git info", toJson(GitInfo{}), "{}"},
      {"empty system info", toJson(SystemInfo{}), "{}"},
      {"continuation", toJson(c),
       R"({"id":"3f2a0b1c-d4e5-46f7-8899-aabbccddeeff","run_id":"11111111-2222-4333-8444-555555555555",)"
       R"("step":1200,"timestamp":"2024-03-05T07:08:09.25Z","created_at":"2024-03-05T07:08:09.25Z"})"},
      {"full continuation", toJson(cFull),
       R"({"id":"3f2a0b1c-d4e5-46f7-8899-aabbccddeeff","run_id":"11111111-2222-4333-8444-555555555555",)"
       R"("step":1200,"timestamp":"2024-03-05T07:08:09.25Z","config_before":{"lr":0.001},"config_after":{"lr":1e-7},)"
       R"("note":"resumed","git_info":{},"system_info":{},"created_at":"2024-03-05T07:08:09.25Z"})"},
      {"minimal sweep", toJson(minimalSweep()),
       R"({"id":"s1","name":"search","status":"running","method":"random","metric_name":"val/loss",)"
       R"("metric_goal":"minimize","search_space":{"parameters":null},"run_count":0,"grid_index":0,)"
       R"("started_at":"0001-01-01T00:00:00Z","created_at":"0001-01-01T00:00:00Z"})"},
      {"full sweep", toJson(fullSweep()),
       R"({"id":"s1","name":"search","status":"running","method":"random","metric_name":"val/loss",)"
       R"("metric_goal":"minimize","search_space":{"parameters":[{"name":"lr","type":"log_uniform","min":0.00001,"max":0.01},)"
       R"({"name":"batch_size","type":"categorical","values":[32,"x"]}]},"config":{"epochs":20},"max_runs":8,)"
       R"("early_stopping":{"method":"","min_steps":0,"warmup":0},"best_run_id":"3f2a0b1c-d4e5-46f7-8899-aabbccddeeff",)"
       R"("best_value":0.5,"run_count":3,"grid_index":2,"started_at":"2024-01-02T03:04:05Z",)"
       R"("ended_at":"2024-01-02T04:04:05Z","created_at":"2024-01-02T03:04:04.123456789-05:30"})"},
      {"empty parameter list", toJson(SearchSpace{std::vector<ParameterSpec>{}}), R"({"parameters":[]})"},
      {"project", toJson(Project{"vision", "vision", 3, Time()}),
       R"({"slug":"vision","name":"vision","run_count":3,"last_updated":"0001-01-01T00:00:00Z"})"},
      {"metric point", toJson(MetricPoint{at("2024-03-05T07:08:09.75+01:00"), 5, -0.5}),
       R"({"time":"2024-03-05T07:08:09.75+01:00","step":5,"value":-0.5})"},
      {"summary without samples", toJson(emptySummary),
       R"({"run_id":"3f2a","total_points":0,"metric_count":0,"metrics":null})"},
      {"summary", toJson(summary),
       R"({"run_id":"3f2a0b1c-d4e5-46f7-8899-aabbccddeeff","total_points":3,"metric_count":1,"metrics":[)"
       R"({"name":"loss","count":3,"min_value":0.5,"max_value":2,"avg_value":1.1666666666666667,"first_value":2,)"
       R"("last_value":0.5,"first_step":0,"last_step":10,"first_time":"2024-03-05T07:08:09Z","last_time":"2024-03-05T07:08:19Z"}]})"},
      {"absent list", toJson(NullableList<store::Run>{}), "null"},
      {"empty list", toJson(NullableList<store::Run>{std::vector<store::Run>{}}), "[]"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports every differing form by its
  // name.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Readers are lenient about key case and unknown keys but strict about types: one member of the
// wrong type rejects the whole record instead of being left at its default.
TEST(RecordsJson, ReadersMatchKeysWithoutCaseAndRejectWrongTypes) {
  auto g = readGitInfo(Json::parse(R"({"COMMIT":"abc","Branch":"main","dirty":true,"extra":[1]})"));
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->Commit, "abc");
  EXPECT_EQ(g->Branch, "main");
  EXPECT_TRUE(g->Dirty);
  EXPECT_FALSE(readGitInfo(Json::parse(R"({"dirty":"yes"})")).has_value());
  // A fraction is not rounded to a whole count.
  EXPECT_FALSE(readSystemInfo(Json::parse(R"({"cpu_count":1.5})")).has_value());
  EXPECT_FALSE(readSystemInfo(Json::parse(R"({"gpu_info":"A100"})")).has_value());
  EXPECT_FALSE(readGitInfo(Json::parse("[]")).has_value());

  auto sp = readSearchSpace(Json::parse(R"({"Parameters":[{"name":"lr","type":"uniform","min":0,"max":1}]})"));
  ASSERT_TRUE(sp.has_value());
  ASSERT_TRUE(sp->Parameters.has_value());
  // The key was read as "Parameters" and is written in lower case. The minimum of 0 is kept, since
  // a bound is left out only when it is unset.
  EXPECT_EQ(toJson(*sp), R"({"parameters":[{"name":"lr","type":"uniform","min":0,"max":1}]})");
  EXPECT_FALSE(readSearchSpace(Json::parse(R"({"parameters":{}})")).has_value());
  // Digits inside a string are not converted to a number.
  EXPECT_FALSE(readEarlyStoppingConfig(Json::parse(R"({"min_steps":"10"})")).has_value());
}

}  // namespace
}  // namespace ovk::store
