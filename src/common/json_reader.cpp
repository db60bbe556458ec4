/*
 * Parses JSON text under a depth limit and reads typed fields out of the resulting objects. Each
 * typed get looks its key up through member, which relies on findMember, then checks the JSON type
 * before it writes to the caller's variable. An absent or null field is a success that leaves the
 * variable as it was, so callers set their defaults beforehand. A wrong type becomes an Invalid
 * error that names the field.
 */
#include "common/json_reader.h"

#include <cmath>

#include <fmt/format.h>

#include "common/utf8.h"

namespace ovk {

namespace {

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool asciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const char* typeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "a list";
    case Json::value_t::string: return "a text";
    case Json::value_t::boolean: return "true or false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "null";
  }
}

Error typeError(const Json& v, std::string_view key, std::string_view want) {
  return wrongJsonType(v, fmt::format("field \"{}\"", key), want);
}

}  // namespace

// A number where text was wanted reads: field "id" holds a number instead of a text.
Error wrongJsonType(const Json& found, std::string_view where, std::string_view want) {
  return Error(fmt::format("{} holds {} instead of {}", where, typeName(found), want), ErrorKind::Invalid);
}

Result<Json> parseJson(std::string_view text) {
  // The parser rejects malformed UTF-8, so the text goes through toValidUtf8 first.
  const std::string valid = toValidUtf8(text);
  // The parser reports each container's start with the number of containers around it; a
  // container that is too deep is dropped unbuilt and fails the document.
  bool tooDeep = false;
  // For "[[1]]" the depths reported are 0 and 1, so a limit of 1 would refuse the inner list.
  auto limitDepth = [&](int depth, Json::parse_event_t event, Json&) {
    if (event != Json::parse_event_t::object_start && event != Json::parse_event_t::array_start) return true;
    if (depth < kMaxJsonDepth) return true;
    tooDeep = true;
    return false;
  };
  Json v = Json::parse(valid.begin(), valid.end(), limitDepth, false);
  // This must be tested apart from the parse result: dropping an inner container can leave an
  // outer value that looks complete.
  if (tooDeep)
    return fail(fmt::format("invalid JSON: nested deeper than {} levels", kMaxJsonDepth), ErrorKind::Invalid);
  if (v.is_discarded()) return fail("invalid JSON", ErrorKind::Invalid);
  return v;
}

const Json* findMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it != object.end()) return &*it;
  // An exact match has priority; only without one does the first key that differs in case count.
  for (auto i = object.begin(); i != object.end(); ++i)
    if (asciiEqualFold(i.key(), key)) return &*i;
  return nullptr;
}

Status expectObject(const Json& v, std::string_view what) {
  if (v.is_object()) return {};
  return fail(wrongJsonType(v, what, "an object"));
}

const Json* JsonFields::member(std::string_view key) const {
  const Json* m = findMember(obj_, key);
  // With {"ID": 5, "id": null}, asking for "id" finds the exact null member and reports nothing;
  // the 5 is not considered.
  if (!m || m->is_null()) return nullptr;
  return m;
}

Status JsonFields::get(std::string_view key, std::string& out) const {
  const Json* m = member(key);
  if (!m) return {};
  if (!m->is_string()) return fail(typeError(*m, key, "a text"));
  out = m->get<std::string>();
  return {};
}

Status JsonFields::get(std::string_view key, std::optional<std::string>& out) const {
  const Json* m = member(key);
  if (!m) return {};
  if (!m->is_string()) return fail(typeError(*m, key, "a text"));
  out = m->get<std::string>();
  return {};
}

Status JsonFields::get(std::string_view key, int64_t& out) const {
  const Json* m = member(key);
  if (!m) return {};
  // Above INT64_MAX an unsigned value would turn negative, so 9223372036854775807 is accepted and
  // 9223372036854775808 refused. 3.0 is refused too, being a floating-point number to the parser.
  if (m->is_number_integer() && !(m->is_number_unsigned() && m->get<uint64_t>() > uint64_t(INT64_MAX))) {
    out = m->get<int64_t>();
    return {};
  }
  return fail(typeError(*m, key, "a whole number"));
}

Status JsonFields::get(std::string_view key, std::optional<int64_t>& out) const {
  int64_t v = 0;
  const Json* m = member(key);
  // The plain get would also succeed for an absent field and leave v at 0, so absence is settled
  // here to keep it distinct from a real 0.
  if (!m) return {};
  if (auto s = get(key, v); !s) return s;
  out = v;
  return {};
}

Status JsonFields::get(std::string_view key, double& out) const {
  const Json* m = member(key);
  if (!m) return {};
  // Whole numbers are accepted as well.
  if (!m->is_number()) return fail(typeError(*m, key, "a number"));
  out = m->get<double>();
  return {};
}

Status JsonFields::get(std::string_view key, std::optional<double>& out) const {
  double v = 0;
  const Json* m = member(key);
  if (!m) return {};
  if (auto s = get(key, v); !s) return s;
  out = v;
  return {};
}

Status JsonFields::get(std::string_view key, bool& out) const {
  const Json* m = member(key);
  if (!m) return {};
  if (!m->is_boolean()) return fail(typeError(*m, key, "true or false"));
  out = m->get<bool>();
  return {};
}

Status JsonFields::get(std::string_view key, std::vector<std::string>& out) const {
  const Json* m = member(key);
  if (!m) return {};
  if (!m->is_array()) return fail(typeError(*m, key, "a list of texts"));
  // Collected apart, so that a wrong element leaves the caller's list unchanged: ["a", null, 3]
  // fails at the 3.
  std::vector<std::string> v;
  v.reserve(m->size());
  for (const auto& e : *m) {
    // A null element becomes an empty text, which keeps the later elements at their positions.
    if (e.is_null()) {
      v.emplace_back();
      continue;
    }
    if (!e.is_string()) return fail(typeError(e, key, "a text"));
    v.push_back(e.get<std::string>());
  }
  out = std::move(v);
  return {};
}

Status JsonFields::get(std::string_view key, std::vector<Json>& out) const {
  const Json* m = member(key);
  if (!m) return {};
  if (!m->is_array()) return fail(typeError(*m, key, "a list"));
  // Replaces the caller's list; the elements may be of any type and are left for the caller to
  // check.
  out.assign(m->begin(), m->end());
  return {};
}

Status JsonFields::get(std::string_view key, JsonMap& out) const {
  const Json* m = member(key);
  if (!m) return {};
  if (!m->is_object()) return fail(typeError(*m, key, "an object"));
  JsonMap v;
  for (auto it = m->begin(); it != m->end(); ++it) v.emplace(it.key(), *it);
  out = std::move(v);
  return {};
}

Status JsonFields::get(std::string_view key, Time& out) const {
  const Json* m = member(key);
  if (!m) return {};
  if (!m->is_string()) return fail(typeError(*m, key, "a time"));
  auto t = Time::parse(m->get_ref<const std::string&>());
  // A malformed time passes on the parser's own error, without the field's name.
  if (!t) return fail(t.error());
  out = *t;
  return {};
}

Status JsonFields::get(std::string_view key, std::optional<Time>& out) const {
  Time t;
  const Json* m = member(key);
  if (!m) return {};
  // As with the other optional fields, out is set only after a successful read.
  if (auto s = get(key, t); !s) return s;
  out = t;
  return {};
}

}  // namespace ovk
