/*
 * Turns a failure returned by an endpoint into an HTTP answer. withErrorRule wraps the endpoint,
 * and only when it returns a failure does answerFailure look up the rule's line and write the
 * response.
 */
#include "server/endpoint_errors.h"

#include "server/response.h"

namespace ovk::server {

namespace {

const ErrorLine* lineFor(ErrorRule rule, const Failure& f) {
  // The first match wins, so a line for a specific kind must stand before a line of the same call
  // without a kind.
  for (const auto& line : rule)
    if (line.call == f.call && (!line.kind || f.error.is(*line.kind))) return &line;
  return nullptr;
}

}  // namespace

void answerFailure(Response& res, ErrorRule rule, const Failure& f) {
  if (f.call == Call::Parameters) return writeError(res, 400, f.error.message());
  const ErrorLine* line = lineFor(rule, f);
  if (!line) return writeError(res, 500, f.error.message());
  if (line->status == 202) {
    if (const Error* pending = f.error.find(ErrorKind::Pending)) return writeProgress(res, pending->progress());
  }
  if (!line->retryAfter.empty()) setHeader(res, "Retry-After", std::string(line->retryAfter));
  if (line->message.empty()) return writeError(res, line->status, f.error.message());
  std::string message(line->message);
  if (line->namesSubject) message += f.subject;
  writeError(res, line->status, message);
}

Handler withErrorRule(Endpoint endpoint, ErrorRule rule) {
  // The rule is a span: the handler copies the view, not the lines, so their array must outlive
  // the handler.
  return [endpoint = std::move(endpoint), rule](Request& req, Response& res) {
    if (auto outcome = endpoint(req, res); !outcome) answerFailure(res, rule, outcome.error());
  };
}

}  // namespace ovk::server
