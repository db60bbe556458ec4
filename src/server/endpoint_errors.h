#pragma once
// How an endpoint answers when it fails. A handler returns its failure as a value; the
// route table (server.cpp) gives each endpoint a rule, and the rule alone chooses the
// status and the message: no handler writes an error answer itself.
//
// Rules:
//  - A failure says which of the endpoint's calls gave it (Call) and carries its error.
//  - A bad request (Call::Parameters: a query parameter or a body the endpoint cannot
//    take) is 400 {"error": message} on every endpoint, with the failure's own message.
//  - Any other failure takes the first line of the endpoint's rule whose call is the
//    failure's and whose kind the error (or a cause it wraps) has; a line without a kind
//    takes any error of its call.
//  - Status 202 is the progress answer of a run whose rows are still being read:
//    Retry-After: 1 and {"indexing": {"samples_read": N, "samples_total": M}}, which the
//    client asks again for. Any other status is {"error": message}: the line's message
//    (followed by the failure's subject when the line says so), or the error's own when
//    the line has none; `retryAfter`, when set, goes out as the Retry-After header.
//  - A failure no line takes is 500 with the error's own message.
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "server/request.h"
#include "server/router.h"

namespace ovk::server {

// The calls of an endpoint that its rule tells apart.
enum class Call {
  Parameters,  // reading the request itself
  Main,        // the store call the endpoint answers from
  Lookup,      // finding what the main call works on (the sweep of a sweep's runs)
  Cloud,       // the cloud's answer passed through
  Capacity,    // a place among the requests the server runs at once
  Setting,     // the server's own settings refuse the request (a write on a read-only server)
};

struct Failure {
  // Implicit, so that OVK_TRY passes an error on as a failure of the main call.
  Failure(Error e, Call c = Call::Main) : error(std::move(e)), call(c) {}
  Error error;
  Call call;
  std::string subject;  // what a line with `namesSubject` names after its message
};

using Outcome = std::expected<void, Failure>;
using Endpoint = std::function<Outcome(Request&, Response&)>;

// A failure of `call`.
inline std::unexpected<Failure> failed(Call call, Error e, std::string subject = {}) {
  Failure f(std::move(e), call);
  f.subject = std::move(subject);
  return std::unexpected(std::move(f));
}
// A request the endpoint cannot take: 400 with `message`.
inline std::unexpected<Failure> badRequest(std::string message) {
  return failed(Call::Parameters, Error(std::move(message), ErrorKind::Invalid));
}

struct ErrorLine {
  Call call;
  std::optional<ErrorKind> kind;  // none: any kind
  int status;
  std::string_view message = {};  // empty: the error's own
  bool namesSubject = false;
  std::string_view retryAfter = {};
};
using ErrorRule = std::span<const ErrorLine>;

// Writes the answer that `rule` gives to `failure`.
void answerFailure(Response& res, ErrorRule rule, const Failure& failure);

// A route's handler: runs `endpoint` and answers its failure by `rule`.
Handler withErrorRule(Endpoint endpoint, ErrorRule rule);

}  // namespace ovk::server
