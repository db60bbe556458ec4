// The run filter language on runs built in memory: what each expression matches, how fields
// sort, and how malformed expressions fail.
#include <random>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "store/run_filter.h"
#include "support/system.h"

namespace ovk::store {
namespace {

// Pairs a run with its metrics because RunFacts is built from pointers to both, so a Sample has to
// outlive the facts made from it.
struct Sample {
  Run run;
  // Keyed by metric name. The four positions in each initializer are the latest value, the
  // minimum, the maximum and the count: with {0.4, 0.18, 2.0, 100}, `val/loss < 0.35` fails on 0.4
  // while `min(val/loss) < 0.2` holds on 0.18.
  std::map<std::string, MetricFacts> metrics;
};

Run makeRun(std::string name, std::string status, std::vector<std::string> tags, Json config) {
  // Id keeps its default value, and the case `id ~ ^0000` relies on that to match all six runs.
  Run r;
  r.Name = std::move(name);
  r.Status = std::move(status);
  r.Tags = std::move(tags);
  r.Project = "vision";
  // Copies the top-level entries only; nested objects stay whole as values, and an empty object
  // leaves Config empty.
  for (auto it = config.begin(); it != config.end(); ++it) r.Config.emplace(it.key(), *it);
  return r;
}

// Six runs covering text, tags, nested and flat configuration, metrics and times.
std::vector<Sample> samples() {
  // The order matters: expected results list names in this order, and the times below are assigned
  // by index.
  std::vector<Sample> s;
  // "val loss" contains a space, so an expression can reach it only in backticks.
  s.push_back({makeRun("ResNet-50 base", "completed", {"baseline"},
                       Json{{"optimizer", {{"lr", 1e-3}, {"name", "adam"}}}, {"batch", 64}, {"aug", true}}),
               {{"val/loss", {0.4, 0.18, 2.0, 100}}, {"val loss", {1.0, 1.0, 1.0, 1}}}});
  // The batch is the text "64" here, yet it has to satisfy both `config.batch = 64` and
  // `config.batch > 32`. The tag "Baseline-2" is found by a bare word or a pattern but not by `tag
  // = baseline`.
  s.push_back({makeRun("resnet-101", "failed", {"deep", "Baseline-2"},
                       Json{{"optimizer", {{"lr", 1e-2}, {"name", "sgd"}}}, {"batch", "64"}}),
               {{"val/loss", {0.9, 0.5, 3.0, 40}}}});
  // The learning rate sits under one dotted key instead of a nested object, and the same path must
  // find both. The metric called "name" shares its name with a run field: a bare `name` means the
  // field, and `min(name)` reaches the metric.
  s.push_back({makeRun("vit-small", "running", {}, Json{{"optimizer.lr", 5e-4}, {"aug", false}}),
               {{"val/loss", {0.25, 0.15, 1.5, 10}}, {"name", {7, 7, 7, 1}}}});
  // The run without metrics: comparisons on val/loss must skip it, and sorting must put it last.
  s.push_back({makeRun("vit-tiny", "completed", {"tiny"}, Json{{"layers", {1, 2}}}), {}});
  // Two ways to lack a usable latest value: none at all, and NaN. Neither may match, so `acc != 0`
  // finds nothing although NaN differs from 0, while `max(acc) > 0.5` still works on 0.9.
  s.push_back({makeRun("mlp", "aborted", {}, Json::object()),
               {{"val/loss", {std::nullopt, 0.3, 0.3, 2}}, {"acc", {std::nan(""), 0.1, 0.9, 3}}}});
  s.push_back({makeRun("cnn", "completed", {"baseline"}, Json{{"optimizer", {{"lr", 1e-3}}}}),
               {{"val/loss", {0.3, 0.3, 0.3, 1}}}});
  auto started = [](int day) { return Time::parse(fmt::format("2026-11-{:02d}T12:00:00Z", day)).value(); };
  // Starts fall at noon UTC on successive days, from the 10th for the first run to the 15th for
  // the last.
  for (int i = 0; i < 6; i++) s[i].run.StartedAt = started(10 + i);
  // Durations come from different sources: a stored number for the first two runs, end minus start
  // (two hours) for vit-tiny, and time elapsed up to `now` for the running vit-small. The last two
  // runs have none and match no duration comparison.
  s[0].run.DurationSeconds = 3600;
  s[1].run.DurationSeconds = 90;
  s[3].run.EndedAt = Time::fromUnix(s[3].run.StartedAt.unixSeconds() + 7200);
  return s;
}

// Returns the matching names in input order, joined by commas. A parse failure comes back as text,
// so it shows up in the comparison and can't pass for an empty result.
std::string matching(const std::string& expr, const std::vector<Sample>& runs) {
  auto f = RunFilter::Parse(expr);
  if (!f) return "error: " + f.error().message();
  std::string out;
  // Exactly one hour after vit-small starts, which puts it on the boundary: `duration >= 1h`
  // includes it and `duration > 1h` does not.
  Time now = Time::parse("2026-11-12T13:00:00Z").value();
  for (const auto& s : runs)
    if (f->matches(RunFacts{&s.run, &s.metrics, now})) out += (out.empty() ? "" : ",") + s.run.Name;
  return out;
}

TEST(RunFilter, ExpressionsMatchTheRunsTheLanguageDescribes) {
  // In a zone thirteen hours ahead, noon UTC on the 12th is already the 13th, and `started =
  // 2026-11-12` would miss vit-small.
  ovk::testing::setTimeZone("UTC");  // dates name local days
  auto runs = samples();
  // A missing configuration value fails every comparison, `!=` included, so `config.missing = 1 or
  // config.missing != 1` matches nothing, while `not` around the failed comparison matches every
  // run. Tags differ: `tag != baseline` means no tag equals it, so runs without tags match.
  struct Case {
    const char* expr;
    // Bare words ignore case and look in tags as well as names, but `<` on text does not ignore
    // case: "ResNet-50 base" sorts before "m" and "resnet-101" after it. `and` binds tighter than
    // `or`, which the pair of rows with and without parentheses shows: vit-small and cnn match
    // only without them.
    const char* want;
  } cases[] = {
      {"", "ResNet-50 base,resnet-101,vit-small,vit-tiny,mlp,cnn"},
      {"   ", "ResNet-50 base,resnet-101,vit-small,vit-tiny,mlp,cnn"},
      {"resnet", "ResNet-50 base,resnet-101"},
      {"BASELINE", "ResNet-50 base,resnet-101,cnn"},
      {"\"50 base\"", "ResNet-50 base"},
      {"name = cnn", "cnn"},
      {"name ~ \"^vit-\"", "vit-small,vit-tiny"},
      {"name !~ vit", "ResNet-50 base,resnet-101,mlp,cnn"},
      {"name < m", "ResNet-50 base,cnn"},
      {"status = completed and not tag = tiny", "ResNet-50 base,cnn"},
      {"tag = baseline", "ResNet-50 base,cnn"},
      {"tag != baseline", "resnet-101,vit-small,vit-tiny,mlp"},
      {"tag ~ \"(?i)^baseline\"", "ResNet-50 base,resnet-101,cnn"},
      {"config.optimizer.lr < 5e-3", "ResNet-50 base,vit-small,cnn"},
      {"config.optimizer.lr = 0.001", "ResNet-50 base,cnn"},
      {"config.optimizer.name = sgd", "resnet-101"},
      {"config.batch = 64", "ResNet-50 base,resnet-101"},
      {"config.batch > 32", "ResNet-50 base,resnet-101"},
      {"config.aug = true", "ResNet-50 base"},
      {"config.aug != true", "vit-small"},
      {"config.layers ~ \"\\\\[1,2\\\\]\"", "vit-tiny"},
      {"config.missing = 1 or config.missing != 1", ""},
      {"not config.missing = 1", "ResNet-50 base,resnet-101,vit-small,vit-tiny,mlp,cnn"},
      {"val/loss < 0.35", "vit-small,cnn"},
      {"min(val/loss) < 0.2", "ResNet-50 base,vit-small"},
      {"max(val/loss) >= 3", "resnet-101"},
      {"count(val/loss) > 20", "ResNet-50 base,resnet-101"},
      {"latest(val/loss) > 0", "ResNet-50 base,resnet-101,vit-small,cnn"},
      {"`val loss` = 1", "ResNet-50 base"},
      {"min(name) = 7", "vit-small"},
      {"acc != 0", ""},
      {"max(acc) > 0.5", "mlp"},
      {"val/loss < 0.35 or status = failed and tag = deep", "resnet-101,vit-small,cnn"},
      {"(val/loss < 0.35 or status = failed) and tag = deep", "resnet-101"},
      {"not not name = mlp", "mlp"},
      {"duration > 1h", "vit-tiny"},
      {"duration >= 1h", "ResNet-50 base,vit-small,vit-tiny"},
      {"duration < 2m", "resnet-101"},
      {"duration > 10m and duration < 1d", "ResNet-50 base,vit-small,vit-tiny"},
      {"started = 2026-11-12", "vit-small"},
      {"started < 2026-11-12", "ResNet-50 base,resnet-101"},
      {"started >= 2026-11-14T12:00:00Z", "mlp,cnn"},
      {"project = vision and id ~ ^0000", "ResNet-50 base,resnet-101,vit-small,vit-tiny,mlp,cnn"},
      {"NAME = mlp", "mlp"},
      {"name = mlp OR name = cnn", "mlp,cnn"},
  };
  for (const auto& c : cases) EXPECT_EQ(matching(c.expr, runs), c.want) << c.expr;
}

// A key holding the whole path wins; otherwise the shortest key before a dot that names an
// object is descended into, level by level; a path of thousands of dots stays cheap.
TEST(RunFilter, ConfigPathsFindTheirValues) {
  // Each key has a rival. `a.b` gives 1 from the whole key, not the nested 2; `a.c.d` descends
  // into "a" and there finds the whole key "c.d", so 4 and not 3; `x.y.z` descends into "x" before
  // "x.y" is considered, so 5 and not 6.
  Json config = {{"a.b", 1}, {"a", {{"b", 2}, {"c", {{"d", 3}}}, {"c.d", 4}}}, {"x", {{"y.z", 5}}},
                 {"x.y", {{"z", 6}}}, {"n", 7}, {"o", Json::object()}};
  std::vector<Sample> runs{{makeRun("r", "completed", {}, config), {}}};
  // The path takes 4088 bytes and the expression 4092, just inside the 4096-byte limit, so the
  // lookup itself runs instead of the parser refusing the length.
  std::string deep = "config." + [] {
    std::string p = "x";
    for (int i = 0; i < 2040; i++) p += ".x";
    return p;
  }();
  struct Case {
    std::string expr;
    const char* want;
  } cases[] = {
      {"config.a.b = 1", "r"},  {"config.a.c.d = 4", "r"}, {"config.a.c = 3", ""},
      {"config.x.y.z = 5", "r"}, {"config.n = 7", "r"},     {"config.n.x = 7", ""},
      {"config.a. = 1", ""},     {"config.o = 1", ""},       {deep + " = 1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(matching(c.expr, runs), c.want) << c.expr;
}

TEST(RunFilter, MalformedExpressionsNameThePositionAndWhatWasExpected) {
  // Positions count from 1, and the end counts as one past the last byte: "(name = a" has nine
  // bytes, so the end is at 10. A bad pattern is reported at its opening quote, and "<>" reads as
  // "<" followed by an unexpected ">".
  struct Case {
    std::string expr;
    const char* error;
  } cases[] = {
      {"(name = a", "at position 10: expected \")\", found the end"},
      {"name = a)", "at position 9: expected \"and\", \"or\" or the end, found \")\""},
      {"name =", "at position 7: expected a value after \"=\", found the end"},
      {"= a", "at position 1: expected a comparison, a word or \"(\""},
      {"a and", "at position 6: expected a comparison, a word or \"(\", found the end"},
      {"resnet 50", "at position 8: expected \"and\", \"or\" or the end"},
      {"avg(loss) < 1", "at position 1: unknown function \"avg\""},
      {"min(loss < 1", "at position 10: expected \")\""},
      {"min() < 1", "at position 5: expected a metric name"},
      {"min(loss)", "at position 10: expected an operator"},
      {"val/loss < abc", "at position 12: expected a number, found \"abc\""},
      {"val/loss < \"1\"", "at position 12: expected a number"},
      {"val/loss ~ 1", "does not apply to numbers and times"},
      {"duration > soon", "expected a duration"},
      {"started > yesterday", "expected a date"},
      {"name ~ \"(\"", "at position 8: invalid regular expression"},
      {"name = \"open", "at position 8: expected a closing \""},
      {"`val loss < 1", "at position 1: expected a closing backtick"},
      {"name = a\x01", "at position 9: unexpected control character"},
      {"\"a\" = b", "at position 1: expected a name before the operator"},
      {"config. = 1", "expected a configuration key"},
      {"name <> a", "at position 7: expected a value after \"<\""},
      {std::string(70, '(') + "a" + std::string(70, ')'), "nested deeper than 64"},
      {std::string(4097, 'a'), "expression longer than 4096 bytes"},
  };
  for (const auto& c : cases) {
    auto f = RunFilter::Parse(c.expr);
    ASSERT_FALSE(f) << c.expr;
    EXPECT_TRUE(f.error().is(ErrorKind::Invalid)) << c.expr;
    // Looks for a fragment, so rows can leave out the position or the tail of a message.
    EXPECT_NE(f.error().message().find(c.error), std::string::npos) << c.expr << " -> " << f.error().message();
  }
}

// Random byte strings and random token soups either parse or fail as Invalid, and never
// crash or hang; whatever parses evaluates on every run.
TEST(RunFilter, ArbitraryInputEitherParsesOrFailsAsInvalid) {
  auto runs = samples();
  const char* pieces[] = {"name", "=", "(", ")", "and", "or", "not", "~", "\"x", "`", "min(", "val/loss", "<",
                          "1e-3", "config.optimizer.lr", "tag", "!=", "'", "\\", " ", "started", "2026-11-12"};
  // The fixed seed lets a failure repeat on the next run of the same build.
  std::mt19937 rng(7);
  Time now = Time::now();
  for (int i = 0; i < 20000; i++) {
    std::string expr;
    int n = int(rng() % 12);
    for (int k = 0; k < n; k++) {
      // About one piece in four is a raw byte, zero and invalid UTF-8 included; the rest are
      // tokens, which get further into the parser than noise would.
      if (rng() % 4 == 0)
        expr += char(rng() % 256);
      else
        expr += std::string(pieces[rng() % std::size(pieces)]) + (rng() % 2 ? " " : "");
    }
    auto f = RunFilter::Parse(expr);
    if (!f) {
      EXPECT_TRUE(f.error().is(ErrorKind::Invalid)) << expr;
      continue;
    }
    // The result is discarded because random input has no expected answer; only returning normally
    // counts.
    for (const auto& s : runs) (void)f->matches(RunFacts{&s.run, &s.metrics, now});
  }
}

TEST(RunField, SortsMissingValuesLastInEitherDirection) {
  auto runs = samples();
  auto order = [&](const std::string& key) {
    auto f = RunField::Parse(key, true);
    EXPECT_TRUE(f) << key;
    std::vector<const Sample*> v;
    for (const auto& s : runs) v.push_back(&s);
    Time now = Time::parse("2026-11-12T13:00:00Z").value();
    // Stability makes ties predictable: mlp and cnn share a minimum of 0.3 and keep their sample
    // order whichever way the key sorts.
    std::stable_sort(v.begin(), v.end(), [&](const Sample* a, const Sample* b) {
      return f->compare(RunFacts{&a->run, &a->metrics, now}, RunFacts{&b->run, &b->metrics, now}) < 0;
    });
    std::string out;
    for (auto* s : v) out += (out.empty() ? "" : ",") + s->run.Name;
    return out;
  };
  // vit-tiny has no metrics and stays last in this order and in the reversed one below, so the
  // leading minus must reverse only the values that exist.
  EXPECT_EQ(order("min(val/loss)"), "vit-small,ResNet-50 base,mlp,cnn,resnet-101,vit-tiny");
  EXPECT_EQ(order("-min(val/loss)"), "resnet-101,mlp,cnn,ResNet-50 base,vit-small,vit-tiny");
  // mlp has val/loss but no latest value, so it counts as missing too and follows vit-tiny in
  // sample order.
  EXPECT_EQ(order("val/loss"), "vit-small,cnn,ResNet-50 base,resnet-101,vit-tiny,mlp");
  EXPECT_EQ(order("-config.optimizer.lr"), "resnet-101,ResNet-50 base,cnn,vit-small,vit-tiny,mlp");
  // The number 64 and the text "64" compare as equal, which leaves the first two runs in sample
  // order.
  EXPECT_EQ(order("config.batch"), "ResNet-50 base,resnet-101,vit-small,vit-tiny,mlp,cnn");
  EXPECT_EQ(order("-started"), "cnn,mlp,vit-tiny,vit-small,resnet-101,ResNet-50 base");
  EXPECT_EQ(order("name"), "ResNet-50 base,cnn,mlp,resnet-101,vit-small,vit-tiny");
  EXPECT_EQ(order("-count(val/loss)"), "ResNet-50 base,resnet-101,vit-small,mlp,cnn,vit-tiny");

  auto col = RunField::Parse("config.optimizer");
  ASSERT_TRUE(col);
  // A path ending at an object gives the whole object, and a path that finds nothing gives null.
  EXPECT_EQ(col->value(RunFacts{&runs[0].run, &runs[0].metrics, {}}).dump(), R"({"lr":0.001,"name":"adam"})");
  EXPECT_TRUE(col->value(RunFacts{&runs[3].run, &runs[3].metrics, {}}).is_null());
  // A field is a single operand: empty text, a comparison, an unclosed call and two words are all
  // refused.
  for (const char* bad : {"", "name = a", "min(x", "a b"}) EXPECT_FALSE(RunField::Parse(bad, true)) << bad;
}

TEST(FlattenConfig, DescendsIntoObjectsAndKeepsOtherValuesWhole) {
  JsonMap c;
  // The empty object must come out as a value of its own, since descending into it would make the
  // key disappear.
  c.emplace("a", Json{{"b", {{"c", 1}}}, {"d", Json::array({1, 2})}, {"e", Json::object()}});
  c.emplace("x.y", 2);
  auto flat = flattenConfig(c);
  std::string keys;
  for (const auto& [k, v] : flat) keys += k + "=" + v.dump() + " ";
  EXPECT_EQ(keys, "a.b.c=1 a.d=[1,2] a.e={} x.y=2 ");
}

}  // namespace
}  // namespace ovk::store
