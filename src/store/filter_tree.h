#pragma once
// The parsed form of run filters and fields (run_filter.h): what the parser builds and the
// evaluator walks. Values are checked and converted once, when parsed.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "common/error.h"

namespace ovk::store::detail {

enum class FieldKind { Name, Status, Tag, Id, Project, Started, Duration, Config, Metric };
enum class Aggregate { Latest, Min, Max, Count };

struct Operand {
  FieldKind kind = FieldKind::Name;
  Aggregate aggregate = Aggregate::Latest;  // metrics only
  std::string path;                          // the configuration path or the metric name
};

enum class CompareOp { Eq, Ne, Lt, Le, Gt, Ge, Match, NoMatch };

// The right-hand side of a comparison, converted for its operand's kind.
struct Value {
  std::string text;               // as typed (quotes removed)
  std::optional<double> number;   // when typed as a number (seconds for `duration`)
  std::optional<bool> boolean;    // when typed as true or false
  double lo = 0, hi = 0;          // `started`: the instants [lo, hi) the value names
  std::shared_ptr<const RE2> pattern;  // `~` and `!~`
};

struct FilterNode {
  enum class Type { And, Or, Not, Compare, Search };
  Type type = Type::Search;
  std::vector<std::shared_ptr<const FilterNode>> kids;  // And, Or: two; Not: one
  Operand operand;                                      // Compare
  CompareOp op = CompareOp::Eq;                         // Compare
  Value value;                                          // Compare
  std::string needle;                                   // Search: lower-case ASCII
};

// The parsed expression (null for an empty one).
Result<std::shared_ptr<const FilterNode>> parseFilter(std::string_view text);
// One operand alone, with its text ("-" removed) and whether it was descending.
struct ParsedField {
  Operand operand;
  bool descending = false;
};
Result<ParsedField> parseField(std::string_view text, bool allowDescending);

// ASCII lower case of a text; other bytes unchanged.
std::string asciiLower(std::string_view text);

}  // namespace ovk::store::detail
