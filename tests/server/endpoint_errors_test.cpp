// The rules every endpoint shares: how a failure becomes an answer, and how a whole-number
// query parameter is read.
#include "server/endpoint_errors.h"

#include <gtest/gtest.h>

#include "server/query_integer.h"
#include "server/response.h"

namespace ovk::server {
namespace {

TEST(EndpointErrors, TheFirstLineOfTheFailuresCallAndKindAnswers) {
  // An omitted kind matches any kind, so the 500 line has to come after the three specific Main
  // lines; placed first it would also answer for NotFound. A line without a message shows the
  // error's own text, `true` appends the failure's subject, and the last field becomes
  // Retry-After.
  constexpr ErrorLine rule[] = {
      {Call::Main, ErrorKind::Pending, 202},
      {Call::Main, ErrorKind::NotFound, 404, "Run not found: ", true},
      {Call::Main, ErrorKind::Invalid, 400},
      {Call::Main, {}, 500, "Failed to get run"},
      {Call::Capacity, {}, 503, "Too many", false, "5"},
  };
  struct Case {
    const char* what;
    Failure failure;
    int status;
    std::string body;
    std::string retryAfter;
  };
  // The subject travels on the failure, not in the error text: "Run not found: " plus "abc" is
  // shown and "no such run" is dropped.
  Failure named(Error("no such run", ErrorKind::NotFound));
  named.subject = "abc";
  // Three of these do not follow from the rule's lines. Pending keeps its kind and its counts
  // through Error::wrap and gets Retry-After 1 although its line sets none. Call::Parameters has
  // no line and still gives 400. Call::Cloud has none either and falls back to 500 with the
  // error's own text.
  const Case cases[] = {
      {"progress", Failure(Error::wrap("reading", Error::pending("indexing", {3, 10}))), 202,
       "{\"indexing\":{\"samples_read\":3,\"samples_total\":10}}\n", "1"},
      {"message and subject", named, 404, "{\"error\":\"Run not found: abc\"}\n", ""},
      {"the error's own message", Failure(Error("ambiguous prefix", ErrorKind::Invalid)), 400,
       "{\"error\":\"ambiguous prefix\"}\n", ""},
      {"any other kind", Failure(Error("disk", ErrorKind::Io)), 500, "{\"error\":\"Failed to get run\"}\n", ""},
      {"a bad request, whatever the rule", Failure(Error("max_points must be at least 1"), Call::Parameters), 400,
       "{\"error\":\"max_points must be at least 1\"}\n", ""},
      {"retry later", Failure(Error("full", ErrorKind::Exhausted), Call::Capacity), 503, "{\"error\":\"Too many\"}\n",
       "5"},
      {"a call without a line", Failure(Error("cloud down"), Call::Cloud), 500, "{\"error\":\"cloud down\"}\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Response res;
    answerFailure(res, rule, c.failure);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.body, c.body);
    EXPECT_EQ(res.get_header_value("Content-Type"), "application/json");
    // A missing header reads as an empty string, so the rows with an empty retryAfter also check
    // that none was sent.
    EXPECT_EQ(res.get_header_value("Retry-After"), c.retryAfter);
  }
}

TEST(QueryInteger, EachParameterReadsByItsRule) {
  // refuseBad turns any present but unusable value into an error, even an empty one; a parameter
  // that is absent still reads as no value.
  constexpr IntegerParam strict{.name = "limit", .lo = 1, .hi = 1000, .refuseBad = true};
  // Text that cannot be read gives the fallback, and only a number that was read gets clamped:
  // 50000 becomes 10000, while twenty nines do not fit 64 bits and become 1000. Going below lo is
  // refused even here.
  constexpr IntegerParam lenient{.name = "max_points", .lo = 1, .hi = 10000, .fallback = 1000, .clampHigh = true,
                                 .plusSign = true, .refusal = "max_points must be at least 1"};
  // With neither fallback nor refuseBad, a bad value counts as absent.
  constexpr IntegerParam optional{.name = "min_step", .plusSign = true};
  const std::string strictRefusal = "invalid limit: expected a whole number from 1 to 1000";
  struct Case {
    const IntegerParam* param;
    const char* query;
    std::optional<int64_t> value;
    std::string refusal;  // empty: read
  };
  // %2B is an encoded plus sign. Where plusSign is set, one plus is dropped before the number is
  // read, which is why "+-4" gives -4. Of a repeated parameter the first value decides, even when
  // it is the bad one.
  const Case cases[] = {
      {&strict, "", std::nullopt, ""},
      {&strict, "limit=7", 7, ""},
      {&strict, "limit=1000", 1000, ""},
      {&strict, "limit=1001", std::nullopt, strictRefusal},
      {&strict, "limit=0", std::nullopt, strictRefusal},
      {&strict, "limit=%2B5", std::nullopt, strictRefusal},
      {&strict, "limit=5x", std::nullopt, strictRefusal},
      {&strict, "limit=", std::nullopt, strictRefusal},
      {&lenient, "max_points=%2B20", 20, ""},
      {&lenient, "max_points=abc", 1000, ""},
      {&lenient, "max_points=99999999999999999999", 1000, ""},
      {&lenient, "max_points=50000", 10000, ""},
      {&lenient, "max_points=0", std::nullopt, "max_points must be at least 1"},
      {&lenient, "max_points=-3", std::nullopt, "max_points must be at least 1"},
      {&optional, "min_step=-4", -4, ""},
      {&optional, "min_step=%2B-4", -4, ""},
      {&optional, "min_step=x", std::nullopt, ""},
      {&optional, "min_step=x&min_step=3", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto read = queryInteger(QueryValues::parse(c.query), *c.param);
    // The ASSERT checks guard the accesses after them, since a result holds either a value or an
    // error.
    if (c.refusal.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(*read, c.value);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message(), c.refusal);
      EXPECT_TRUE(read.error().is(ErrorKind::Invalid));
    }
  }
}

}  // namespace
}  // namespace ovk::server
