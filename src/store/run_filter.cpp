// Evaluating run filters and fields (rules in run_filter.h; parsing in filter_parse.cpp).
#include "store/run_filter.h"

#include <algorithm>
#include <cmath>

#include "store/filter_tree.h"

namespace ovk::store {

using detail::Aggregate;
using detail::CompareOp;
using detail::FieldKind;
using detail::FilterNode;
using detail::Operand;
using detail::Value;

namespace {

// One level of a configuration path among the entries of an object (`each` hands every key
// and value to its argument): the value under a key that is the whole of `path`, else the
// object under the shortest key that `path` begins with followed by a dot, with `path` cut
// to what follows that dot. Every key is compared once, so a level costs the length of the
// object's keys, however long the path.
struct PathStep {
  // Null when no key fits. Otherwise `whole` tells the final value from an object that is to be
  // searched next with the shortened path.
  const Json* value = nullptr;
  bool whole = false;
};
template <class Each>
PathStep stepInto(std::string_view& path, Each&& each) {
  PathStep found;
  size_t shortest = std::string_view::npos;
  each([&](std::string_view key, const Json& v) {
    if (key == path) {
      // A whole match replaces a prefix found earlier and blocks later ones, so the result does
      // not depend on the order in which keys are visited.
      found = {&v, true};
    } else if (!found.whole && key.size() < shortest && key.size() < path.size() && path[key.size()] == '.' &&
               path.starts_with(key) && v.is_object()) {
      found.value = &v;
      shortest = key.size();
    }
  });
  // For path "opt.adam.lr" and object keys "opt" and "opt.adam", the shortest has 3 characters, so
  // 4 are cut and "adam.lr" is left for the next level.
  if (found.value && !found.whole) path.remove_prefix(shortest + 1);
  return found;
}

// The configuration value at a dotted path: a key holding the whole path first, then the
// first dot whose prefix names an object is descended into. Linear in the path and the
// keys it passes.
const Json* configValue(const JsonMap& config, std::string_view path) {
  if (path.empty()) return nullptr;
  PathStep step = stepInto(path, [&](auto&& visit) {
    for (const auto& [key, value] : config) visit(key, value);
  });
  // There is no going back to a longer prefix: once "a" is entered for "a.b.c", an object under
  // the key "a.b" beside it is not tried, and a level without a match ends the search with null.
  while (step.value && !step.whole) {
    // A path ending in a dot, such as "opt.", has nothing left after the cut and finds no value.
    if (path.empty()) return nullptr;
    const Json* node = step.value;
    step = stepInto(path, [&](auto&& visit) {
      for (auto it = node->begin(); it != node->end(); ++it) visit(it.key(), *it);
    });
  }
  return step.value;
}

// No value when metrics were not supplied, the run lacks the metric, or its latest value is unset.
// Counts become doubles so that one comparison serves every aggregate.
std::optional<double> metricValue(const Operand& o, const RunFacts& f) {
  if (!f.metrics) return std::nullopt;
  auto it = f.metrics->find(o.path);
  if (it == f.metrics->end()) return std::nullopt;
  const MetricFacts& m = it->second;
  switch (o.aggregate) {
    case Aggregate::Min: return m.min;
    case Aggregate::Max: return m.max;
    case Aggregate::Count: return double(m.count);
    default: return m.latest;
  }
}

// A recorded duration wins over the timestamps. A run that has started but is neither ended nor
// active has no duration, because nothing tells when it stopped.
std::optional<double> durationOf(const Run& r, const Time& now) {
  if (r.DurationSeconds) return *r.DurationSeconds;
  if (r.StartedAt.isZero()) return std::nullopt;
  if (r.EndedAt) return r.EndedAt->unixFloat() - r.StartedAt.unixFloat();
  if (r.IsActive()) return now.unixFloat() - r.StartedAt.unixFloat();
  return std::nullopt;
}

// Kinds without plain text give none. compares() and RunField::value() dereference the result in
// their default branch, so a kind added to FieldKind needs a case either here or in both of them.
std::optional<std::string> textOf(const Operand& o, const Run& r) {
  switch (o.kind) {
    case FieldKind::Name: return r.Name;
    case FieldKind::Status: return r.Status;
    case FieldKind::Id: return r.ID.str();
    case FieldKind::Project: return r.Project;
    default: return std::nullopt;
  }
}

template <class T>
bool ordered(CompareOp op, const T& x, const T& v) {
  switch (op) {
    case CompareOp::Eq: return x == v;
    case CompareOp::Ne: return x != v;
    case CompareOp::Lt: return x < v;
    case CompareOp::Le: return x <= v;
    case CompareOp::Gt: return x > v;
    case CompareOp::Ge: return x >= v;
    default: return false;
  }
}

// Both match operators need `pattern` set; the other operators compare bytes with the value's
// text.
bool textMatches(CompareOp op, const Value& v, std::string_view text) {
  if (op == CompareOp::Match) return RE2::PartialMatch(text, *v.pattern);
  if (op == CompareOp::NoMatch) return !RE2::PartialMatch(text, *v.pattern);
  return ordered<std::string_view>(op, text, v.text);
}

bool positive(CompareOp op) { return op != CompareOp::Ne && op != CompareOp::NoMatch; }

// `tag = x`: some tag equals x; `tag != x`: none does.
bool tagMatches(CompareOp op, const Value& v, const std::vector<std::string>& tags) {
  // A negated operator is asked in its positive form and the answer inverted. For tags a and b,
  // `tag != a` asks whether some tag equals a, finds one and gives false. A run without tags
  // satisfies the negated forms.
  CompareOp asked = op == CompareOp::Ne ? CompareOp::Eq : op == CompareOp::NoMatch ? CompareOp::Match : op;
  bool some = std::any_of(tags.begin(), tags.end(), [&](const std::string& t) { return textMatches(asked, v, t); });
  return positive(op) ? some : !some;
}

// The instants [lo, hi) of a `started` value against a start time.
bool instantMatches(CompareOp op, const Value& v, double at) {
  // The value covers a span, so each operator picks the edge that keeps the span whole. With lo
  // 100 and hi 101, a start at 100.5 satisfies `=`, `<=` and `>=`, but neither `<` nor `>`.
  switch (op) {
    case CompareOp::Eq: return at >= v.lo && at < v.hi;
    case CompareOp::Ne: return at < v.lo || at >= v.hi;
    case CompareOp::Lt: return at < v.lo;
    case CompareOp::Le: return at < v.hi;
    case CompareOp::Gt: return at >= v.hi;
    case CompareOp::Ge: return at >= v.lo;
    default: return false;
  }
}

bool configMatches(CompareOp op, const Value& v, const Json& x) {
  // Strings are searched as they are, without the quotes that dump() would add; a list or number
  // is searched in its JSON form.
  if (v.pattern) return textMatches(op, v, x.is_string() ? x.get_ref<const std::string&>() : x.dump());
  if (x.is_number() && v.number) return ordered(op, x.get<double>(), *v.number);
  if (x.is_string()) return textMatches(op, v, x.get_ref<const std::string&>());
  if (x.is_boolean() && v.boolean && (op == CompareOp::Eq || op == CompareOp::Ne))
    return ordered(op, x.get<bool>(), *v.boolean);
  // Mixed kinds end here even for `!=`, so a number is not reported as different from a word.
  return false;
}

// Each case checks that the field is present before comparing, which keeps `!=` and `!~` false for
// a run without it. Duration and metric nodes must carry `value.number`, as it is dereferenced
// here.
bool compares(const FilterNode& n, const RunFacts& f) {
  const Run& r = *f.run;
  const Operand& o = n.operand;
  switch (o.kind) {
    case FieldKind::Tag: return tagMatches(n.op, n.value, r.Tags);
    case FieldKind::Started: return !r.StartedAt.isZero() && instantMatches(n.op, n.value, r.StartedAt.unixFloat());
    case FieldKind::Duration: {
      auto d = durationOf(r, f.now);
      return d && ordered(n.op, *d, *n.value.number);
    }
    case FieldKind::Metric: {
      auto m = metricValue(o, f);
      // NaN is ruled out first because `NaN != 5` would otherwise hold.
      return m && !std::isnan(*m) && ordered(n.op, *m, *n.value.number);
    }
    case FieldKind::Config: {
      const Json* x = configValue(r.Config, o.path);
      return x && !x->is_null() && configMatches(n.op, n.value, *x);
    }
    default: return textMatches(n.op, n.value, *textOf(o, r));
  }
}

// Only the text is lowered here, so the needle must already be in lower case.
bool contains(std::string_view text, std::string_view lowerNeedle) {
  return detail::asciiLower(text).find(lowerNeedle) != std::string::npos;
}

// Recursion follows the tree: And and Or need two kids, Not needs one, and the right side is
// skipped once the left decides.
bool evaluate(const FilterNode& n, const RunFacts& f) {
  switch (n.type) {
    case FilterNode::Type::And: return evaluate(*n.kids[0], f) && evaluate(*n.kids[1], f);
    case FilterNode::Type::Or: return evaluate(*n.kids[0], f) || evaluate(*n.kids[1], f);
    case FilterNode::Type::Not: return !evaluate(*n.kids[0], f);
    case FilterNode::Type::Compare: return compares(n, f);
    case FilterNode::Type::Search:
      return contains(f.run->Name, n.needle) ||
             std::any_of(f.run->Tags.begin(), f.run->Tags.end(),
                         [&](const std::string& t) { return contains(t, n.needle); });
  }
  return false;
}

// Search nodes have no metric operand and add nothing; one metric comparison anywhere below is
// enough.
bool nodeReadsMetrics(const FilterNode& n) {
  if (n.type == FilterNode::Type::Compare) return n.operand.kind == FieldKind::Metric;
  return std::any_of(n.kids.begin(), n.kids.end(), [](const auto& k) { return nodeReadsMetrics(*k); });
}

// The order of value kinds: numbers, text, booleans, then the rest.
int kindRank(const Json& v) {
  if (v.is_number()) return 0;
  if (v.is_string()) return 1;
  if (v.is_boolean()) return 2;
  return 3;
}

// Kind decides before value, so the number 10 sorts before the text "2". Lists and objects are
// ordered by their JSON text, which gives them a stable order.
int compareValues(const Json& a, const Json& b) {
  int ra = kindRank(a), rb = kindRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  auto three = [](const auto& x, const auto& y) { return x < y ? -1 : y < x ? 1 : 0; };
  switch (ra) {
    case 0: return three(a.get<double>(), b.get<double>());
    case 1: return three(a.get_ref<const std::string&>(), b.get_ref<const std::string&>());
    case 2: return three(a.get<bool>(), b.get<bool>());
    default: return three(a.dump(), b.dump());
  }
}

bool missing(const Json& v) { return v.is_null() || (v.is_number() && std::isnan(v.get<double>())); }

}  // namespace

// A blank expression leaves the root null, which reads no metrics and which matches() accepts for
// every run.
Result<RunFilter> RunFilter::Parse(std::string_view text) {
  RunFilter f;
  f.root_ = OVK_TRY(detail::parseFilter(text));
  f.readsMetrics_ = f.root_ && nodeReadsMetrics(*f.root_);
  f.text_ = std::string(text);
  return f;
}

bool RunFilter::matches(const RunFacts& facts) const { return !root_ || evaluate(*root_, facts); }

Result<RunField> RunField::Parse(std::string_view text, bool allowDescending) {
  auto parsed = OVK_TRY(detail::parseField(text, allowDescending));
  RunField f;
  f.operand_ = std::make_shared<const Operand>(std::move(parsed.operand));
  f.descending_ = parsed.descending;
  // When the order is descending, the first non-blank character is the `-`. For " -duration" it is
  // at index 1 and the kept text is "duration".
  size_t dash = text.find_first_not_of(" \t\r\n");
  f.text_ = std::string(parsed.descending ? text.substr(dash + 1) : text);
  return f;
}

Result<std::vector<RunField>> RunField::ParseSortKeys(std::string_view text) {
  std::vector<RunField> keys;
  for (size_t from = 0; from < text.size();) {
    // Without a further comma the end of the text is used, and `from` then passes the size and
    // stops the loop. For "a,b" the parts are 0 to 1 and 2 to 3; a trailing comma adds no key.
    size_t comma = std::min(text.find(',', from), text.size());
    keys.push_back(OVK_TRY(Parse(text.substr(from, comma - from), true)));
    from = comma + 1;
  }
  return keys;
}

bool RunField::readsMetrics() const { return operand_->kind == FieldKind::Metric; }

Json RunField::value(const RunFacts& f) const {
  const Run& r = *f.run;
  const Operand& o = *operand_;
  switch (o.kind) {
    case FieldKind::Tag: return r.Tags.empty() ? Json() : Json(r.Tags);
    case FieldKind::Started: return r.StartedAt.isZero() ? Json() : Json(r.StartedAt.rfc3339());
    case FieldKind::Duration: {
      auto d = durationOf(r, f.now);
      return d ? Json(*d) : Json();
    }
    case FieldKind::Metric: {
      auto m = metricValue(o, f);
      if (!m) return Json();
      // metricValue() returned the count as a double; it is turned back so that it shows as an
      // integer.
      return o.aggregate == Aggregate::Count ? Json(int64_t(*m)) : Json(*m);
    }
    case FieldKind::Config: {
      const Json* x = configValue(r.Config, o.path);
      return x ? *x : Json();
    }
    default: return Json(*textOf(o, r));
  }
}

// Start times sort by their seconds, since RFC 3339 texts with different offsets need not sort in
// time order.
Json RunField::sortKey(const RunFacts& f) const {
  if (operand_->kind != FieldKind::Started) return value(f);
  return f.run->StartedAt.isZero() ? Json() : Json(f.run->StartedAt.unixFloat());
}

int RunField::compareKeys(const Json& va, const Json& vb) const {
  bool ma = missing(va), mb = missing(vb);
  // Missing keys are settled before the direction is applied; negating this result too would put
  // them first in descending order. Two missing keys tie.
  if (ma || mb) return ma == mb ? 0 : ma ? 1 : -1;
  int c = compareValues(va, vb);
  return descending_ ? -c : c;
}

// {"opt": {"lr": 0.1}} becomes "opt.lr". If a key written with a dot yields the same name as a
// nested one, the value walked later replaces the earlier.
std::map<std::string, Json> flattenConfig(const JsonMap& config) {
  std::map<std::string, Json> out;
  auto walk = [&](auto& self, const std::string& prefix, const Json& v) -> void {
    // An empty object is stored as a value, since descending into it would leave no trace of its
    // key.
    if (!v.is_object() || v.empty()) {
      out[prefix] = v;
      return;
    }
    for (const auto& [k, child] : v.items()) self(self, prefix + "." + k, child);
  };
  for (const auto& [k, v] : config) walk(walk, k, v);
  return out;
}

}  // namespace ovk::store
