// What a project's runs say together: grouped curves of a metric and parameter importance
// (store/run_groups.h, store/param_importance.h). Local runs only: the cloud has neither.
#include "server/query_integer.h"
#include "server/response.h"
#include "server/run_query.h"
#include "server/server.h"

namespace ovk::server {

namespace {

// The grid of a grouped answer: 500 steps unless asked, at most what the store draws.
constexpr IntegerParam kGroupPoints{.name = "max_points", .lo = 2, .hi = 10000, .refuseBad = true,
                                    .fallback = 500, .clampHigh = true};

// A parameter the answer cannot do without: Invalid "NAME is required" when absent or empty.
Result<std::string> required(const Request& req, std::string_view name) {
  std::string v = req.query.get(name);
  if (v.empty()) return fail(Error(fmt::format("{} is required", name), ErrorKind::Invalid));
  return v;
}

// The filter parameter, checked here so that a bad one is named as the run list names it.
Result<std::string> filterOf(const Request& req) {
  std::string filter = req.query.get("filter");
  if (!filter.empty()) OVK_TRY(parsedParam("filter", store::RunFilter::Parse(filter)));
  return filter;
}

Result<store::GroupQuery> groupQueryOf(const Request& req) {
  store::GroupQuery q;
  q.Metric = OVK_TRY(required(req, "metric"));
  q.By = OVK_TRY(required(req, "by"));
  OVK_TRY(parsedParam("by", store::RunField::Parse(q.By)));
  q.Filter = OVK_TRY(filterOf(req));
  q.MaxPoints = OVK_TRY(queryInteger(req.query, kGroupPoints)).value_or(500);
  return q;
}

Result<store::ImportanceQuery> importanceQueryOf(const Request& req) {
  store::ImportanceQuery q;
  q.Metric = OVK_TRY(required(req, "metric"));
  q.Agg = OVK_TRY(store::parseMetricAgg(req.query.get("agg")));
  q.Filter = OVK_TRY(filterOf(req));
  return q;
}

// The runs a request keeps: `runs=ID,ID,...`, or `sweep=ID` (the runs that sweep of the
// project names); none for every run. Errors: those of finding the sweep.
Result<std::optional<std::vector<std::string>>> chosenRuns(store::Storage& st, const Request& req) {
  if (auto ids = runIdsOf(req); !ids.empty()) return ids;
  std::string sweep = req.query.get("sweep");
  if (sweep.empty()) return std::nullopt;
  auto runs = OVK_TRY(st.GetSweepRuns(req.deadline, req.param("projectSlug"), sweep));
  std::vector<std::string> ids;
  for (const auto& r : runs.value_or(std::vector<store::Run>{})) ids.push_back(r.ID.str());
  return ids;
}

}  // namespace

Outcome Server::groupRuns(Request& req, Response& res) {
  auto q = groupQueryOf(req);
  if (!q) return badRequest(q.error().message());
  auto runs = chosenRuns(*storage_, req);
  if (!runs) return failed(Call::Lookup, runs.error());
  q->Runs = std::move(*runs);
  writeDocument(res, store::writeJson, OVK_TRY(storage_->GetRunGroups(req.deadline, req.param("projectSlug"), *q)));
  return {};
}

Outcome Server::paramImportance(Request& req, Response& res) {
  auto q = importanceQueryOf(req);
  if (!q) return badRequest(q.error().message());
  auto runs = chosenRuns(*storage_, req);
  if (!runs) return failed(Call::Lookup, runs.error());
  q->Runs = std::move(*runs);
  writeDocument(res, store::writeJson,
                OVK_TRY(storage_->GetParamImportance(req.deadline, req.param("projectSlug"), *q)));
  return {};
}

}  // namespace ovk::server
