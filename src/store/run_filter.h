#pragma once
// The run filter language: one parser and one evaluator behind `ovk ls --filter`, the run
// list endpoints' `filter=` and the terminal UI's filter prompt, so every surface answers an
// expression with the same runs. Sort keys and table columns are operands of the same
// language.
//
// Rules:
//  - Operands: `name`, `status`, `tag`, `id`, `project`, `started`, `duration` (seconds),
//    `config.PATH` (a dotted path into the run's configuration), and metrics: a metric
//    name alone is its latest value (the value at the highest step), `latest(m)`, `min(m)`,
//    `max(m)` and `count(m)` are its aggregates. Inside a function the name is always a
//    metric, so `min(name)` is the metric called "name".
//  - A name is a run of characters other than space, parentheses, quotes and the operator
//    characters `= ! < > ~`, so `val/loss`, `config.optimizer.lr` and `gpu-0.util` need no
//    quoting; a part in backticks may hold anything but a backtick: `` `val loss` ``,
//    `` config.`learning rate` ``.
//  - A configuration path first matches a key holding the whole rest of the path (configs
//    written flat, with dots in their keys), then descends into objects at each dot, left
//    to right.
//  - Comparisons `=`, `!=`, `<`, `<=`, `>`, `>=`, regular-expression match `~` and its
//    negation `!~` (RE2 syntax, searched anywhere in the text, linear time); `and`, `or`,
//    `not` (any letter case) and parentheses; `and` binds tighter than `or`.
//  - Values: numbers (`1e-3`, `-2`, `inf`), text in double or single quotes (backslash
//    escapes the next character), or a bare word taken as text (`status = running`).
//  - A word or quoted text standing alone (no comparison) matches runs whose name contains
//    it or that carry a tag containing it, letters compared without regard to case.
//  - Field names and keywords are read without regard to letter case; metric names and
//    configuration keys are not.
//  - Metric operands compare as numbers, and only with numbers; NaN satisfies none. `name`, `status`, `id`,
//    `project` compare as text (byte order for `<` and `>`). `tag = x` / `tag ~ re` hold
//    when some tag does; `tag != x` / `tag !~ re` when none does. `started` takes a date
//    (`2026-12-01`, local time) or an RFC 3339 time: `=` means within that day (or second),
//    `<` before it, `>` after it. `duration` takes seconds or a number with a unit `s`,
//    `m`, `h` or `d`; a running run's duration is the time since it started.
//  - Configuration values compare by their own type: numbers as numbers, text as text
//    (with a number written as it was typed), booleans with `true`/`false`; `~` matches a
//    value's text (other values by their JSON text). Any other mix does not match.
//  - A field the run does not have (a missing metric or configuration key, no duration)
//    never satisfies a comparison, negated ones included; `not` still inverts the result.
//  - A malformed expression is an Invalid error "at position N: expected X" (N counts
//    bytes from 1); so is an unknown function, an invalid regular expression, text compared
//    with a metric, a control character, nesting deeper than 64 and an expression longer
//    than 4,096 bytes. An empty expression (only spaces) matches every run.
//
// Threading: parsed filters and keys are immutable and may be shared by threads.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json_reader.h"
#include "common/time.h"
#include "store/records.h"

namespace ovk::store {

// One metric's aggregates, as the metrics index keeps them. `latest` is the value at the
// highest step; a metric whose samples all lack a step has none.
struct MetricFacts {
  std::optional<double> latest;
  double min = 0, max = 0;
  int64_t count = 0;
};

// What a filter reads of one run. `metrics` may be null when the filter (or key) does not
// read metrics; `now` is the time a running run's duration is measured to.
struct RunFacts {
  const Run* run = nullptr;
  const std::map<std::string, MetricFacts>* metrics = nullptr;
  Time now;
};

namespace detail {
struct FilterNode;
struct Operand;
}  // namespace detail

// A parsed filter expression.
class RunFilter {
 public:
  // Parses an expression; errors as in the rules above.
  static Result<RunFilter> Parse(std::string_view text);
  // True when the run satisfies the expression.
  bool matches(const RunFacts& facts) const;
  // True when evaluating the expression reads metric aggregates.
  bool readsMetrics() const { return readsMetrics_; }
  const std::string& text() const { return text_; }

 private:
  std::shared_ptr<const detail::FilterNode> root_;  // null for the empty expression
  bool readsMetrics_ = false;
  std::string text_;
};

// One operand of the language on its own, as a sort key or a table column.
class RunField {
 public:
  // Parses an operand; a leading `-` (sort keys only) asks for descending order.
  static Result<RunField> Parse(std::string_view text, bool allowDescending = false);
  // Sort keys separated by commas (`-KEY` descending), as `ls --sort` and the run list's
  // `sort=` take them; "" gives none. The first key that does not parse is the error.
  static Result<std::vector<RunField>> ParseSortKeys(std::string_view text);
  // The run's value: a number, text (`started` as RFC 3339), a boolean, a configuration
  // value as it is (objects and lists too), or null when the run lacks it.
  Json value(const RunFacts& facts) const;
  // Orders two runs by this field in its direction: missing values (and NaN) last either
  // way, numbers before text, `started` by instant. Negative, zero or positive.
  int compare(const RunFacts& a, const RunFacts& b) const { return compareKeys(sortKey(a), sortKey(b)); }
  // The same in two steps, for sorting many runs: each run's key once, then comparisons.
  Json sortKey(const RunFacts& facts) const;
  int compareKeys(const Json& a, const Json& b) const;
  bool descending() const { return descending_; }
  bool readsMetrics() const;
  // The operand as given, without the `-`.
  const std::string& text() const { return text_; }

 private:
  std::shared_ptr<const detail::Operand> operand_;
  bool descending_ = false;
  std::string text_;
};

// A configuration flattened to dotted keys: objects are descended into, every other value
// (lists included) is kept whole. A key holding a dot stays as it is.
std::map<std::string, Json> flattenConfig(const JsonMap& config);

}  // namespace ovk::store
