#pragma once
// The run list endpoints' search parameters and the answers to them, and the runs a diff
// request names.
//
// Rules:
//  - `filter=EXPR` (the run filter language, store/run_filter.h), `sort=KEY,KEY...` (any
//    operands of the language, each `-KEY` for descending, as `ls --sort` takes them),
//    `column=KEY` (repeatable, at most kMaxColumns), `limit` (1..kMaxLimit, default
//    kDefaultLimit), `offset` (0 or more) and `runs=ID,ID,...` (only these runs, however many:
//    what a filter of ids would say within the filter's length). A request with none of them gets the plain
//    run list: at most kDefaultLimit runs in the order `order_by` and `order_dir` ask for
//    (Storage::ListRuns), as a JSON array. With any, `status` still applies and `order_by`
//    and `order_dir` do not.
//  - A bad expression, key, limit or offset is a 400 {"error": "invalid filter: ..."} (or
//    "invalid sort", "invalid column", "invalid limit", "invalid offset").
//  - The answer is the page as a JSON array (empty when nothing matched), each run with a
//    "columns" object (the column texts as given, null where the run lacks a value) when
//    columns were asked for; the header X-Total-Count says how many runs matched.
#include <optional>

#include <fmt/format.h>

#include "common/error.h"
#include "server/request.h"
#include "store/storage.h"

namespace ovk::server {

inline constexpr int64_t kDefaultLimit = 100;
inline constexpr int64_t kMaxLimit = 1000;
inline constexpr size_t kMaxColumns = 64;

// The query of a run list request; nothing when it asks for none of the parameters above.
// Errors are Invalid, with the message the 400 answer carries.
Result<std::optional<store::RunQuery>> runQueryOf(const Request& req);

// A parameter's parsed value, or Invalid "invalid WHAT: <the parser's message>".
template <class T>
Result<T> parsedParam(std::string_view what, Result<T> r) {
  if (!r) return fail(Error(fmt::format("invalid {}: {}", what, r.error().message()), ErrorKind::Invalid));
  return r;
}

// Writes one page of runs as the rules above say.
void writeRunPage(Response& res, const store::RunQuery& query, const store::RunPage& page);

// The runs a request names in `runs=ID,ID,...` (the diff, groups and importance), empty parts
// left out.
std::vector<std::string> runIdsOf(const Request& req);

}  // namespace ovk::server
