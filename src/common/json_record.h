#pragma once
// Records with a JSON form, each described once. A record type gets its form from one
// table, a function found next to the type:
//
//   constexpr auto jsonForm(std::type_identity<GitInfo>) {
//     return JsonForm("GitInfo", omitEmpty("commit", &GitInfo::Commit), ...);
//   }
//
// listing its members in written order, each with its key and one of three ways of writing:
// `field` (always written), `omitEmpty` (left out when "", zero, false, an empty list or
// map, or an absent optional; a present optional is written even when its value is empty)
// and `nullWhenAbsent` (an optional written as null when absent). `writeJson` and
// `readJson` are derived from the table, so a new member is one line in it.
//
// Member values: text, int64, double, bool, Time (RFC 3339), Uuid (canonical text), any
// JSON value, maps from text to a value, lists, other described records, and optionals of
// these. Reading follows the rules of JsonFields: keys matched without regard to letter
// case, unknown keys ignored, missing or null members leave the field as it is, a member of
// the wrong JSON type (or a time or UUID that does not parse) fails the whole record. A
// null record reads as the empty record. A UUID given as "" is the nil UUID, and a null in
// a map of numbers is skipped.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "common/error.h"
#include "common/json_reader.h"
#include "common/json_writer.h"
#include "common/time.h"
#include "common/uuid.h"

namespace ovk {

// How a member is written; see the top of this file.
enum class JsonOut { Always, OmitEmpty, NullWhenAbsent };

template <class Record, class T>
struct JsonMember {
  std::string_view key;
  T Record::*ptr;
  JsonOut out;
};

// The JSON form of one record: the name its reader's errors use and the members in order.
template <class Record, class... Ts>
struct JsonForm {
  std::string_view name;
  std::tuple<JsonMember<Record, Ts>...> members;

  constexpr JsonForm(std::string_view recordName, JsonMember<Record, Ts>... list)
      : name(recordName), members(list...) {}
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Values that have an empty form for `omitEmpty`.
template <class T>
concept JsonCanBeEmpty = IsOptional<T>::value || std::is_arithmetic_v<T> || requires(const T& v) { v.empty(); };

template <class Record, class T>
constexpr JsonMember<Record, T> field(std::string_view key, T Record::*ptr) {
  static_assert(!IsOptional<T>::value, "an optional member is omitEmpty or nullWhenAbsent");
  return {key, ptr, JsonOut::Always};
}
template <class Record, class T>
constexpr JsonMember<Record, T> omitEmpty(std::string_view key, T Record::*ptr) {
  static_assert(JsonCanBeEmpty<T>, "the member has no empty form");
  return {key, ptr, JsonOut::OmitEmpty};
}
template <class Record, class T>
constexpr JsonMember<Record, T> nullWhenAbsent(std::string_view key, T Record::*ptr) {
  static_assert(IsOptional<T>::value, "only an optional member can be absent");
  return {key, ptr, JsonOut::NullWhenAbsent};
}

// A type with a table: `jsonForm(std::type_identity<T>)` is found beside it.
template <class T>
concept JsonRecord = requires { jsonForm(std::type_identity<T>{}); };

template <JsonRecord T>
inline constexpr auto kJsonForm = jsonForm(std::type_identity<T>{});

template <JsonRecord T>
void writeJson(JsonWriter& w, const T& v);
template <JsonRecord T>
Result<T> readJson(const Json& v);

namespace detail {

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<std::map<std::string, T>> : std::true_type {};

template <class T>
void writeValue(JsonWriter& w, const T& v) {
  if constexpr (IsOptional<T>::value) {
    if (v)
      writeValue(w, *v);
    else
      w.null();
  } else if constexpr (JsonRecord<T>) {
    writeJson(w, v);
  } else if constexpr (std::is_same_v<T, Uuid>) {
    w.value(v.str());
  } else if constexpr (IsList<T>::value) {
    w.beginArray();
    for (const auto& item : v) writeValue(w, item);
    w.endArray();
  } else if constexpr (IsTextMap<T>::value) {
    w.beginObject();
    for (const auto& [k, item] : v) {
      w.key(k);
      writeValue(w, item);
    }
    w.endObject();
  } else {
    w.value(v);
  }
}

template <JsonCanBeEmpty T>
bool isEmpty(const T& v) {
  if constexpr (IsOptional<T>::value) {
    return !v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == T{};
  } else {
    return v.empty();
  }
}

template <class Record, class T>
void writeMember(JsonWriter& w, const Record& r, const JsonMember<Record, T>& m) {
  const T& v = r.*m.ptr;
  if constexpr (JsonCanBeEmpty<T>)
    if (m.out == JsonOut::OmitEmpty && isEmpty(v)) return;
  w.key(m.key);
  writeValue(w, v);
}

// Readers of one member by key, one per kind of value.
template <class T>
  requires requires(const JsonFields& f, T& out) { f.get(std::string_view(), out); }
Status readMember(const JsonFields& f, std::string_view key, T& out) {
  return f.get(key, out);
}

inline Status readMember(const JsonFields& f, std::string_view key, Uuid& out) {
  std::string text;
  OVK_TRY(f.get(key, text));
  if (text.empty()) return {};
  auto id = Uuid::parse(text);
  if (!id) return fail(Error::wrap(fmt::format("invalid {}", key), id.error()));
  out = *id;
  return {};
}

// Any JSON value, taken as it is.
inline Status readMember(const JsonFields& f, std::string_view key, Json& out) {
  if (const Json* m = f.member(key)) out = *m;
  return {};
}

inline Status readMember(const JsonFields& f, std::string_view key, std::map<std::string, double>& out) {
  const Json* m = f.member(key);
  if (!m) return {};
  if (!m->is_object()) return fail(wrongJsonType(*m, fmt::format("field \"{}\"", key), "an object"));
  std::map<std::string, double> result;
  for (auto it = m->begin(); it != m->end(); ++it) {
    if (it->is_null()) continue;
    if (!it->is_number())
      return fail(wrongJsonType(*it, fmt::format("field \"{}\"", key), "an object of numbers"));
    result[it.key()] = it->get<double>();
  }
  out = std::move(result);
  return {};
}

template <JsonRecord T>
Status readMember(const JsonFields& f, std::string_view key, T& out) {
  const Json* m = f.member(key);
  if (!m) return {};
  out = OVK_TRY(readJson<T>(*m));
  return {};
}

template <JsonRecord T>
Status readMember(const JsonFields& f, std::string_view key, std::vector<T>& out) {
  const Json* m = f.member(key);
  if (!m) return {};
  if (!m->is_array())
    return fail(wrongJsonType(*m, fmt::format("field \"{}\"", key), fmt::format("a list of {}", kJsonForm<T>.name)));
  std::vector<T> list;
  list.reserve(m->size());
  for (const auto& item : *m) list.push_back(OVK_TRY(readJson<T>(item)));
  out = std::move(list);
  return {};
}

// Any other optional: present when the member is there and not null.
template <class T>
Status readMember(const JsonFields& f, std::string_view key, std::optional<T>& out) {
  if (!f.member(key)) return {};
  T value{};
  OVK_TRY(readMember(f, key, value));
  out = std::move(value);
  return {};
}

}  // namespace detail

// The record as a JSON object, members in table order.
// The members of one record, inside an object the caller opened (to add members of its own).
template <JsonRecord T>
void writeJsonMembers(JsonWriter& w, const T& v) {
  std::apply([&](const auto&... m) { (detail::writeMember(w, v, m), ...); }, kJsonForm<T>.members);
}

template <JsonRecord T>
void writeJson(JsonWriter& w, const T& v) {
  w.beginObject();
  writeJsonMembers(w, v);
  w.endObject();
}

// A list of records as a JSON array.
template <JsonRecord T>
void writeJson(JsonWriter& w, const std::vector<T>& list) {
  detail::writeValue(w, list);
}

// An absent list as null, a present one as an array.
template <JsonRecord T>
void writeJson(JsonWriter& w, const std::optional<std::vector<T>>& list) {
  detail::writeValue(w, list);
}

// The compact JSON text of one record or list of records.
template <class T>
std::string toJson(const T& v) {
  JsonWriter w;
  writeJson(w, v);
  return w.take();
}

// The record read from one parsed value (an object, or null for the empty record); the
// first member of the wrong type, in table order, is the error.
template <JsonRecord T>
Result<T> readJson(const Json& v) {
  T out;
  if (v.is_null()) return out;
  OVK_TRY(expectObject(v, kJsonForm<T>.name));
  JsonFields f(v);
  Status st;
  std::apply([&](const auto&... m) { (void)(bool(st = detail::readMember(f, m.key, out.*m.ptr)) && ...); },
             kJsonForm<T>.members);
  if (!st) return fail(st.error());
  return out;
}

}  // namespace ovk
