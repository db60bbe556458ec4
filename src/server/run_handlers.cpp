// Projects, teams, apps, runs, metrics and continuations: the local log directory, and
// the cloud's data passed through under the same paths. Each handler returns its failure;
// the route table's error rule answers it (endpoint_errors.h).
#include <algorithm>

#include "common/log.h"
#include "common/url.h"
#include "documents/api_documents.h"
#include "documents/sample_export.h"
#include "server/query_integer.h"
#include "server/response.h"
#include "server/run_query.h"
#include "server/server.h"

namespace ovk::server {

using documents::TableFormat;

namespace {

// The most points a series answer holds, whatever `max_points` asks for.
constexpr int64_t kMaxSeriesPoints = 10000;
// The most runs one diff compares.
constexpr size_t kMaxDiffRuns = 32;

// The series parameters: a bad number reads as the default (or as absent), never as a 400,
// except a `max_points` below 1.
constexpr IntegerParam kMaxPoints{.name = "max_points", .lo = 1, .hi = kMaxSeriesPoints, .fallback = 1000,
                                  .clampHigh = true, .plusSign = true, .refusal = "max_points must be at least 1"};
constexpr IntegerParam kSeriesLimit{.name = "limit", .fallback = 10000, .plusSign = true};
constexpr IntegerParam kMinStep{.name = "min_step", .plusSign = true};
constexpr IntegerParam kMaxStep{.name = "max_step", .plusSign = true};

std::string idText(const Uuid& id) { return id.str(); }

// The name a downloaded export is saved under: the run's identifier, then each metric's name
// with anything but letters, digits, ".", "_" and "-" as "_".
std::string exportFileName(const std::string& id, const std::vector<std::string>& metrics, TableFormat format) {
  std::string name = id;
  for (const auto& m : metrics) {
    name += '-';
    for (char c : m) name += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ? c : '_';
  }
  return name + (format == TableFormat::Csv ? ".csv" : ".jsonl");
}

}  // namespace

Outcome Server::listProjects(Request& req, Response& res) {
  auto projects = OVK_TRY(storage_->ListProjects(req.deadline));
  std::vector<std::string> remoteEntries;
  if (remoteClient_) {
    // One cloud call after the other; a team whose apps cannot be read is left out.
    if (auto teams = remoteClient_->GetTeams()) {
      for (const auto& team : *teams) {
        auto apps = remoteClient_->GetApps(team.Slug);
        if (!apps) continue;
        for (const auto& app : *apps) {
          JsonWriter w;
          w.beginObject();
          w.field("name", app.Name).field("run_count", app.RunCount).field("slug", app.Slug);
          w.field("source", "remote").field("team_slug", team.Slug);
          w.endObject();
          remoteEntries.push_back(w.take());
        }
      }
    }
  }
  JsonWriter w;
  documents::writeProjectList(w, projects, remoteEntries);
  writeJSON(res, 200, std::move(w));
  return {};
}

Outcome Server::listTeams(Request&, Response& res) {
  JsonWriter w;
  w.beginArray().beginObject();
  w.field("description", "Local experiments").field("id", "00000000-0000-0000-0000-000000000000");
  w.field("name", "Local").field("role", "owner").field("slug", "local");
  w.endObject().endArray();
  writeJSON(res, 200, std::move(w));
  return {};
}

Outcome Server::listApps(Request& req, Response& res) {
  auto projects = OVK_TRY(storage_->ListProjects(req.deadline));
  JsonWriter w;
  w.beginArray();
  for (size_t i = 0; i < projects.size(); i++) {
    const auto& p = projects[i];
    char id[48];
    std::snprintf(id, sizeof id, "00000000-0000-0000-0000-%012zu", i);
    w.beginObject();
    w.field("description", "").field("id", id).field("name", p.Name).field("run_count", p.RunCount);
    w.field("slug", p.Slug);
    w.endObject();
  }
  w.endArray();
  writeJSON(res, 200, std::move(w));
  return {};
}

Outcome Server::listRuns(Request& req, Response& res, const RunListRoute& route) {
  std::string project = req.param(route.slugParam);
  std::string team = req.query.get("team");
  if (route.project && req.query.get("source") == "remote" && remoteClient_ && !team.empty()) {
    auto teamSeg = cloudSegment(team);
    auto projectSeg = cloudSegment(project);
    if (!teamSeg || !projectSeg) return unsafeCloudPath();
    auto answer = remoteClient_->RawGet("/api/v1/teams/" + *teamSeg + "/apps/" + *projectSeg + "/runs");
    if (!answer) return failed(Call::Cloud, answer.error());
    cacheRemoteRunIDs(answer->body);
    writeRawJSON(res, std::move(answer->body));
    return {};
  }
  auto query = runQueryOf(req);
  if (!query) return badRequest(query.error().message());
  if (*query) return searchRuns(req, res, project, **query);
  store::RunListOptions opts;
  opts.Limit = kDefaultLimit;
  if (auto status = req.query.get("status"); route.project && !status.empty()) opts.Status = status;
  opts.OrderBy = req.query.get("order_by");
  opts.OrderDir = req.query.get("order_dir");
  auto runs = OVK_TRY(storage_->ListRuns(req.deadline, project, opts));
  if (route.project && runs) {
    std::vector<std::string> ids;
    for (const auto& r : *runs) ids.push_back(idText(r.ID));
    recordRuns(ids, "local");
  }
  writeRecord(res, runs);
  return {};
}

Outcome Server::searchRuns(Request& req, Response& res, const std::string& project, const store::RunQuery& query) {
  auto page = OVK_TRY(storage_->FindRuns(req.deadline, project, query));
  std::vector<std::string> ids;
  for (const auto& r : page.runs) ids.push_back(idText(r.run.ID));
  recordRuns(ids, "local");
  writeRunPage(res, query, page);
  return {};
}

Outcome Server::diffRuns(Request& req, Response& res) {
  std::vector<std::string> asked = runIdsOf(req);
  if (asked.size() < 2 || asked.size() > kMaxDiffRuns)
    return badRequest(fmt::format("Expected from 2 to {} runs", kMaxDiffRuns));
  std::vector<store::Run> runs;
  for (const auto& id : asked) {
    auto run = storage_->GetRun(req.deadline, id);
    if (!run) return failed(Call::Main, run.error(), id);
    runs.push_back(std::move(*run));
  }
  JsonWriter w;
  documents::writeRunsDiff(w, *storage_, req.deadline, runs, req.query.get("all") == "true");
  writeJSON(res, 200, std::move(w));
  return {};
}

Outcome Server::getRun(Request& req, Response& res) {
  std::string id = req.param("runID");
  auto seg = cloudSegment(id);
  if (isRemoteRun(id)) {
    if (!seg) return unsafeCloudPath();
    return proxyRemote(res, "/api/v1/runs/" + *seg);
  }
  auto run = storage_->GetRun(req.deadline, id);
  if (run) {
    writeRecord(res, *run);
    return {};
  }
  // A run still being read, or a prefix that several runs share (the asker's to make
  // longer), is answered from here; any other miss may be a cloud run.
  bool cloudMayHaveIt = !run.error().is(ErrorKind::Pending) && !run.error().is(ErrorKind::Invalid);
  if (cloudMayHaveIt && remoteClient_ && seg) {
    if (auto answer = remoteClient_->RawGet("/api/v1/runs/" + *seg)) {
      recordRuns({id}, "remote");
      writeRawJSON(res, std::move(answer->body));
      return {};
    }
  }
  return std::unexpected(Failure(run.error()));
}

Outcome Server::getMetricNames(Request& req, Response& res) {
  writeDocument(res, documents::writeMetricNames, OVK_TRY(storage_->GetMetricNames(req.deadline, req.param("runID"))));
  return {};
}

Outcome Server::getLatestMetrics(Request& req, Response& res) {
  writeDocument(res, documents::writeLatestMetrics,
                OVK_TRY(storage_->GetLatestMetrics(req.deadline, req.param("runID"))));
  return {};
}

Outcome Server::getMetricsSummary(Request& req, Response& res) {
  writeRecord(res, OVK_TRY(storage_->GetMetricsSummary(req.deadline, req.param("runID"))));
  return {};
}

Outcome Server::getContinuations(Request& req, Response& res) {
  writeDocument(res, documents::writeContinuations,
                OVK_TRY(storage_->GetContinuations(req.deadline, req.param("runID"))));
  return {};
}

Outcome Server::getMetricSeries(Request& req, Response& res) {
  std::string id = req.param("runID");
  // Decoded once by the router, so a name holding "/" arrives through "%2F".
  std::string name = req.param("metricName");
  auto param = [&](const IntegerParam& p) -> Result<std::optional<int64_t>> { return queryInteger(req.query, p); };
  auto maxPoints = param(kMaxPoints);
  // Never the whole series: a long run's would be hundreds of megabytes of JSON.
  if (!maxPoints) return badRequest(maxPoints.error().message());
  store::MetricSeriesOptions opts;
  opts.MaxPoints = maxPoints->value_or(1000);
  opts.Limit = param(kSeriesLimit)->value_or(10000);
  opts.MinStep = *param(kMinStep);
  opts.MaxStep = *param(kMaxStep);
  // Opt-in: whole-run min/max buckets instead of the first `limit` rows thinned by stride.
  if (req.query.first("downsample") == "minmax") opts.Downsample = store::Downsample::MinMax;
  auto points = storage_->GetMetricSeries(req.deadline, id, name, opts);
  if (!points) {
    if (!points.error().is(ErrorKind::Pending)) log::printf("Error getting metric series: {}", points.error().message());
    return std::unexpected(Failure(points.error()));
  }
  JsonWriter w;
  documents::writeMetricSeries(w, name, *points);
  writeJSON(res, 200, std::move(w));
  return {};
}

Outcome Server::exportRun(Request& req, Response& res) {
  std::vector<std::string> metrics = req.query.all("metric");
  TableFormat format = OVK_TRY(documents::parseTableFormat(req.query.first("format").value_or("csv")));
  store::Run run = OVK_TRY(storage_->GetRun(req.deadline, req.param("runID")));
  OVK_TRY(documents::checkMetricNames(*storage_, req.deadline, run, metrics));
  auto slot = exportSlots_.take();
  if (!slot) return failed(Call::Capacity, Error("exports at once", ErrorKind::Exhausted));
  bool csv = format == TableFormat::Csv;
  setHeader(res, "Content-Disposition", "attachment; filename=\"" + exportFileName(idText(run.ID), metrics, format) + "\"");
  res.status = 200;
  // The body is written after this returns, chunk by chunk as the store reads it; a client
  // that goes away ends the export at its next chunk.
  res.set_chunked_content_provider(
      csv ? "text/csv; charset=utf-8" : "application/x-ndjson; charset=utf-8",
      [this, slot, run, metrics, format](size_t, httplib::DataSink& sink) {
        auto st = documents::exportSamples(*storage_, Deadline{}.withCancel(stopping_), run, metrics, format,
                                           [&](std::string_view text) -> Status {
                                             if (text.empty() || sink.write(text.data(), text.size())) return {};
                                             return fail("client went away", ErrorKind::Canceled);
                                           });
        if (!st) return false;
        sink.done();
        return true;
      });
  return {};
}

}  // namespace ovk::server
