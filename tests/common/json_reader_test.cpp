/*
 * Checks how JSON text becomes a value through parseJson and how members are then pulled out
 * through JsonFields. parseJson returns either a value or an error, and the tests pin what it
 * rejects (cut-off text, too much nesting) and what it repairs (bytes that are not UTF-8).
 * JsonFields::get returns false only for a value it cannot convert, and leaves its target alone
 * when the member is null or missing.
 */
#include <gtest/gtest.h>

#include "common/json_reader.h"

namespace ovk {
namespace {

TEST(JsonFields, CaseInsensitiveKeysWithExactMatchFirst) {
  // Two keys differ only in case, so "name" must take the exact one, while "count" has only
  // "Count" to fall back on.
  auto v = *parseJson(R"({"NAME":"upper","name":"exact","Count":3,"extra":1})");
  JsonFields f(v);
  std::string name;
  int64_t count = 0;
  ASSERT_TRUE(f.get("name", name));
  ASSERT_TRUE(f.get("count", count));
  EXPECT_EQ(name, "exact");
  EXPECT_EQ(count, 3);
}

TEST(JsonFields, WrongTypesAreErrorsAndNullOrMissingLeaveTheField) {
  auto v = *parseJson(R"({"s":5,"i":1.5,"n":null,"tags":["a",2],"t":"2024-01-02T03:04:05Z","bad":"yesterday"})");
  JsonFields f(v);
  std::string s = "keep";
  int64_t i = 0;
  std::vector<std::string> tags;
  Time t, bad;
  EXPECT_FALSE(f.get("s", s));
  EXPECT_FALSE(f.get("i", i));
  EXPECT_TRUE(f.get("n", s));
  // Still the initial value after both the failed read of 5 and the successful read of null.
  EXPECT_EQ(s, "keep");
  EXPECT_TRUE(f.get("missing", s));
  // One element of the wrong type, the 2, fails the whole array.
  EXPECT_FALSE(f.get("tags", tags));
  EXPECT_TRUE(f.get("t", t));
  EXPECT_EQ(t.rfc3339(), "2024-01-02T03:04:05Z");
  EXPECT_FALSE(f.get("bad", bad));
}

TEST(ParseJson, RejectsTruncatedText) {
  EXPECT_FALSE(parseJson(R"({"a": )"));
  EXPECT_TRUE(parseJson("[]"));
}

// `depth` arrays or objects, one inside the other, around a number.
std::string nested(int depth, bool objects) {
  // For objects, depth 2 gives {"k":{"k":1}}; for arrays, [[1]].
  std::string open = objects ? R"({"k":)" : "[", close = objects ? "}" : "]", out;
  for (int i = 0; i < depth; i++) out += open;
  out += "1";
  for (int i = 0; i < depth; i++) out += close;
  return out;
}

TEST(ParseJson, NestingDeeperThanTheLimitIsInvalid) {
  struct Case {
    int depth;
    bool ok;
  };
  // The limit itself is accepted and one more level is not, for arrays and objects alike.
  for (Case c : {Case{1, true}, {kMaxJsonDepth, true}, {kMaxJsonDepth + 1, false}, {50000, false}}) {
    for (bool objects : {false, true}) {
      auto v = parseJson(nested(c.depth, objects));
      EXPECT_EQ(v.has_value(), c.ok) << c.depth << " " << objects;
      if (v)
        EXPECT_EQ(Json(*v), *v);  // a copy of the deepest accepted value is safe
      else
        EXPECT_EQ(v.error().kind(), ErrorKind::Invalid);
    }
  }
  // The depth counts containers inside one another, not containers side by side.
  std::string wide = "[" + nested(kMaxJsonDepth - 1, false);
  // Each item is one level short of the limit and the outer array adds the last, so the text holds
  // far more containers than kMaxJsonDepth without nesting deeper than it.
  for (int i = 0; i < 1000; i++) wide += "," + nested(kMaxJsonDepth - 1, true);
  EXPECT_TRUE(parseJson(wide + "]"));
}

TEST(ParseJson, InvalidUtf8BytesReadAsReplacementCharacters) {
  struct Case {
    std::string in, want;
  };
  // Each offending byte gets its own U+FFFD: the cut-off E2 82 gives two and the surrogate ED A0
  // 80 gives three.
  const Case cases[] = {
      {"{\"name\":\"caf\xE9\"}", "caf\uFFFD"},               // a Latin-1 byte
      {"{\"name\":\"\xE2\x82 \xC0\xAF\"}", "\uFFFD\uFFFD \uFFFD\uFFFD"},  // cut off; overlong
      {"{\"name\":\"\xED\xA0\x80\"}", "\uFFFD\uFFFD\uFFFD"},       // a surrogate
      {"{\"name\":\"h\xC3\xA9 \xF0\x9F\x99\x82\"}", "h\u00E9 \U0001F642"},  // valid text unchanged
  };
  for (const auto& c : cases) {
    auto v = parseJson(c.in);
    ASSERT_TRUE(v) << c.in;
    EXPECT_EQ((*v)["name"], c.want) << c.in;
  }
  // Keys are repaired in the same way as values.
  auto key = parseJson("{\"k\xFF\":1}");
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->contains("k\uFFFD"));
}

}  // namespace
}  // namespace ovk
