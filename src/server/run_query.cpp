/*
 * Turns a run list request's query string into a store::RunQuery and writes the page the store
 * finds for it. An empty optional from runQueryOf tells the caller to use the plain list instead.
 * Parameters are checked in a fixed order, and the first bad one ends the parse with its message.
 */
#include "server/run_query.h"

#include <fmt/format.h>

#include "server/query_integer.h"
#include "server/response.h"

namespace ovk::server {

Result<std::optional<store::RunQuery>> runQueryOf(const Request& req) {
  auto filter = req.query.first("filter");
  auto sort = req.query.first("sort");
  auto columns = req.query.all("column");
  auto limit = req.query.first("limit");
  auto offset = req.query.first("offset");
  auto runs = runIdsOf(req);
  // `status` is not among these, so a request with `status` alone still gets the plain list. A
  // `runs` value made only of commas counts as absent.
  if (!filter && !sort && columns.empty() && !limit && !offset && runs.empty()) return std::nullopt;
  store::RunQuery q;
  if (!runs.empty()) q.Runs = std::move(runs);
  if (auto status = req.query.get("status"); !status.empty()) q.Status = status;
  if (filter) q.Filter = OVK_TRY(parsedParam("filter", store::RunFilter::Parse(*filter)));
  if (sort) q.Sort = OVK_TRY(parsedParam("sort", store::RunField::ParseSortKeys(*sort)));
  if (columns.size() > kMaxColumns)
    return fail(Error(fmt::format("invalid column: at most {} columns", kMaxColumns), ErrorKind::Invalid));
  for (const auto& c : columns) q.Columns.push_back(OVK_TRY(parsedParam("column", store::RunField::Parse(c))));
  q.Limit = OVK_TRY(queryInteger(req.query, {.name = "limit", .lo = 1, .hi = kMaxLimit, .refuseBad = true}))
                .value_or(kDefaultLimit);
  q.Offset = OVK_TRY(queryInteger(req.query, {.name = "offset", .lo = 0, .refuseBad = true})).value_or(0);
  return q;
}

void writeRunPage(Response& res, const store::RunQuery& query, const store::RunPage& page) {
  JsonWriter w;
  w.beginArray();
  for (const auto& found : page.runs) {
    w.beginObject();
    store::writeJsonMembers(w, found.run);
    if (!query.Columns.empty()) {
      w.key("columns").beginObject();
      // Values are paired with columns by position, so found.columns must hold one entry for each
      // query column, in the same order.
      for (size_t i = 0; i < query.Columns.size(); i++) w.key(query.Columns[i].text()).value(found.columns[i]);
      w.endObject();
    }
    w.endObject();
  }
  w.endArray();
  setHeader(res, "X-Total-Count", std::to_string(page.total));
  writeJSON(res, 200, std::move(w));
}

std::vector<std::string> runIdsOf(const Request& req) {
  std::vector<std::string> out;
  std::string all = req.query.get("runs");
  std::string_view rest = all;
  // "a,,b," gives "a" and "b". Order and duplicates are kept, so "a,a" counts as two runs where
  // diffRuns checks how many were asked for.
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    auto part = rest.substr(0, comma);
    if (!part.empty()) out.emplace_back(part);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return out;
}

}  // namespace ovk::server
