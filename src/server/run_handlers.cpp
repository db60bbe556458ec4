// Projects, teams, apps, runs, metrics and continuations: the local log directory, and
// the cloud's data passed through under the same paths.
#include <algorithm>
#include <charconv>

#include "common/log.h"
#include "common/url.h"
#include "server/api_documents.h"
#include "server/response.h"
#include "server/run_query.h"
#include "server/sample_export.h"
#include "server/server.h"

namespace ovk::server {

namespace {

// A whole decimal number with an optional "+" or "-" sign; nullopt for anything else,
// including values outside 64 bits.
std::optional<int64_t> parseInteger(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || (s.front() == '-' && s.size() == 1)) return std::nullopt;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// The most points a series answer holds, whatever `max_points` asks for.
constexpr int64_t kMaxSeriesPoints = 10000;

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

int exportStatus(const Error& e) {
  if (e.is(ErrorKind::NotFound)) return 404;
  if (e.is(ErrorKind::Invalid)) return 400;
  return 500;
}

void writeRunList(Response& res, const store::NullableList<store::Run>& runs) {
  JsonWriter w;
  store::writeJson(w, runs);
  writeJSON(res, 200, std::move(w));
}

}  // namespace

void Server::listProjects(Request& req, Response& res) {
  auto projects = storage_->ListProjects(req.deadline);
  if (!projects) {
    writeError(res, 500, "Failed to list projects");
    return;
  }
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
  writeProjectList(w, *projects, remoteEntries);
  writeJSON(res, 200, std::move(w));
}

void Server::listTeams(Request&, Response& res) {
  JsonWriter w;
  w.beginArray().beginObject();
  w.field("description", "Local experiments").field("id", "00000000-0000-0000-0000-000000000000");
  w.field("name", "Local").field("role", "owner").field("slug", "local");
  w.endObject().endArray();
  writeJSON(res, 200, std::move(w));
}

void Server::listApps(Request& req, Response& res) {
  auto projects = storage_->ListProjects(req.deadline);
  if (!projects) {
    writeError(res, 500, "Failed to list projects");
    return;
  }
  JsonWriter w;
  w.beginArray();
  for (size_t i = 0; i < projects->size(); i++) {
    const auto& p = (*projects)[i];
    char id[48];
    std::snprintf(id, sizeof id, "00000000-0000-0000-0000-%012zu", i);
    w.beginObject();
    w.field("description", "").field("id", id).field("name", p.Name).field("run_count", p.RunCount);
    w.field("slug", p.Slug);
    w.endObject();
  }
  w.endArray();
  writeJSON(res, 200, std::move(w));
}

bool Server::searchRuns(Request& req, Response& res, const std::string& project) {
  auto query = runQueryOf(req);
  if (!query) {
    writeError(res, 400, query.error().message());
    return true;
  }
  if (!*query) return false;
  auto page = storage_->FindRuns(req.deadline, project, **query);
  if (!page) {
    writeStoreError(res, page.error(), 500, "Failed to list runs");
    return true;
  }
  std::vector<std::string> ids;
  for (const auto& r : page->runs) ids.push_back(idText(r.run.ID));
  recordRuns(ids, "local");
  writeRunPage(res, **query, *page);
  return true;
}

void Server::diffRuns(Request& req, Response& res) {
  constexpr size_t kMaxRuns = 32;
  std::vector<std::string> asked = diffRunsOf(req);
  if (asked.size() < 2 || asked.size() > kMaxRuns)
    return writeError(res, 400, fmt::format("Expected from 2 to {} runs", kMaxRuns));
  std::vector<store::Run> runs;
  for (const auto& id : asked) {
    auto run = storage_->GetRun(req.deadline, id);
    if (!run) {
      if (run.error().is(ErrorKind::NotFound)) return writeError(res, 404, "Run not found: " + id);
      if (run.error().is(ErrorKind::Invalid)) return writeError(res, 400, run.error().message());
      return writeStoreError(res, run.error(), 500, "Failed to get run");
    }
    runs.push_back(std::move(*run));
  }
  JsonWriter w;
  writeRunsDiff(w, *storage_, req.deadline, runs, req.query.get("all") == "true");
  writeJSON(res, 200, std::move(w));
}

void Server::listAppRuns(Request& req, Response& res) {
  if (searchRuns(req, res, req.param("appSlug"))) return;
  store::RunListOptions opts;
  opts.Limit = 100;
  opts.OrderBy = req.query.get("order_by");
  opts.OrderDir = req.query.get("order_dir");
  auto runs = storage_->ListRuns(req.deadline, req.param("appSlug"), opts);
  if (!runs) {
    writeStoreError(res, runs.error(), 500, "Failed to list runs");
    return;
  }
  writeRunList(res, *runs);
}

void Server::listRuns(Request& req, Response& res) {
  std::string project = req.param("projectSlug");
  std::string team = req.query.get("team");
  if (req.query.get("source") == "remote" && remoteClient_ && !team.empty()) {
    auto teamSeg = cloudSegment(team);
    auto projectSeg = cloudSegment(project);
    if (!teamSeg || !projectSeg) {
      writeError(res, 502, "Failed to fetch remote runs");
      return;
    }
    auto answer = remoteClient_->RawGet("/api/v1/teams/" + *teamSeg + "/apps/" + *projectSeg + "/runs");
    if (!answer) {
      writeError(res, 502, "Failed to fetch remote runs");
      return;
    }
    cacheRemoteRunIDs(answer->body);
    writeRawJSON(res, std::move(answer->body));
    return;
  }
  if (searchRuns(req, res, project)) return;
  store::RunListOptions opts;
  opts.Limit = 100;
  if (auto status = req.query.get("status"); !status.empty()) opts.Status = status;
  opts.OrderBy = req.query.get("order_by");
  opts.OrderDir = req.query.get("order_dir");
  auto runs = storage_->ListRuns(req.deadline, project, opts);
  if (!runs) {
    writeStoreError(res, runs.error(), 500, "Failed to list runs");
    return;
  }
  if (*runs) {
    std::vector<std::string> ids;
    for (const auto& r : **runs) ids.push_back(idText(r.ID));
    recordRuns(ids, "local");
  }
  writeRunList(res, *runs);
}

void Server::getRun(Request& req, Response& res) {
  std::string id = req.param("runID");
  auto seg = cloudSegment(id);
  if (isRemoteRun(id)) {
    if (!seg) return writeError(res, 502, "Failed to fetch from remote");
    proxyRemote(res, "/api/v1/runs/" + *seg);
    return;
  }
  auto run = storage_->GetRun(req.deadline, id);
  if (run) {
    JsonWriter w;
    store::writeJson(w, *run);
    writeJSON(res, 200, std::move(w));
    return;
  }
  if (run.error().is(ErrorKind::Pending)) return writeStoreError(res, run.error(), 500, "");
  // A prefix that several runs share is the asker's to make longer.
  if (run.error().is(ErrorKind::Invalid)) return writeError(res, 400, run.error().message());
  if (remoteClient_ && seg) {
    if (auto answer = remoteClient_->RawGet("/api/v1/runs/" + *seg)) {
      recordRuns({id}, "remote");
      writeRawJSON(res, std::move(answer->body));
      return;
    }
  }
  writeError(res, 404, "Run not found");
}

void Server::getMetricNames(Request& req, Response& res) {
  std::string id = req.param("runID");
  auto names = storage_->GetMetricNames(req.deadline, id);
  if (!names) {
    writeStoreError(res, names.error(), 500, "Failed to get metric names");
    return;
  }
  JsonWriter w;
  writeMetricNames(w, *names);
  writeJSON(res, 200, std::move(w));
}

void Server::getLatestMetrics(Request& req, Response& res) {
  std::string id = req.param("runID");
  auto latest = storage_->GetLatestMetrics(req.deadline, id);
  if (!latest) {
    writeStoreError(res, latest.error(), 500, "Failed to get latest metrics");
    return;
  }
  JsonWriter w;
  writeLatestMetrics(w, *latest);
  writeJSON(res, 200, std::move(w));
}

void Server::getMetricsSummary(Request& req, Response& res) {
  std::string id = req.param("runID");
  auto summary = storage_->GetMetricsSummary(req.deadline, id);
  if (!summary) {
    writeStoreError(res, summary.error(), 500, "Failed to get metrics summary");
    return;
  }
  JsonWriter w;
  store::writeJson(w, *summary);
  writeJSON(res, 200, std::move(w));
}

void Server::getContinuations(Request& req, Response& res) {
  std::string id = req.param("runID");
  auto list = storage_->GetContinuations(req.deadline, id);
  if (!list) {
    if (list.error().is(ErrorKind::NotFound)) {
      writeError(res, 404, "Run not found");
    } else {
      writeError(res, 500, "Failed to get continuations");
    }
    return;
  }
  JsonWriter w;
  writeContinuations(w, *list);
  writeJSON(res, 200, std::move(w));
}

void Server::getMetricSeries(Request& req, Response& res) {
  std::string id = req.param("runID");
  // Decoded once by the router, so a name holding "/" arrives through "%2F".
  std::string name = req.param("metricName");
  store::MetricSeriesOptions opts;
  opts.MaxPoints = 1000;
  opts.Limit = 10000;
  if (auto v = req.query.first("max_points")) opts.MaxPoints = parseInteger(*v).value_or(1000);
  // Never the whole series: a long run's would be hundreds of megabytes of JSON.
  if (opts.MaxPoints < 1) return writeError(res, 400, "max_points must be at least 1");
  opts.MaxPoints = std::min(opts.MaxPoints, kMaxSeriesPoints);
  if (auto v = req.query.first("limit")) opts.Limit = parseInteger(*v).value_or(10000);
  if (auto v = req.query.first("min_step")) opts.MinStep = parseInteger(*v);
  if (auto v = req.query.first("max_step")) opts.MaxStep = parseInteger(*v);
  // Opt-in: whole-run min/max buckets instead of the first `limit` rows thinned by stride.
  if (req.query.first("downsample") == "minmax") opts.Downsample = store::Downsample::MinMax;
  auto points = storage_->GetMetricSeries(req.deadline, id, name, opts);
  if (!points) {
    if (!points.error().is(ErrorKind::Pending)) log::printf("Error getting metric series: {}", points.error().message());
    writeStoreError(res, points.error(), 500, "Failed to get metric series");
    return;
  }
  JsonWriter w;
  writeMetricSeries(w, name, *points);
  writeJSON(res, 200, std::move(w));
}

void Server::exportRun(Request& req, Response& res) {
  std::vector<std::string> metrics = req.query.all("metric");
  auto checked = [&]() -> Result<std::pair<store::Run, TableFormat>> {
    TableFormat format = OVK_TRY(parseTableFormat(req.query.first("format").value_or("csv")));
    store::Run run = OVK_TRY(storage_->GetRun(req.deadline, req.param("runID")));
    OVK_TRY(checkMetricNames(*storage_, req.deadline, run, metrics));
    return std::pair{std::move(run), format};
  }();
  if (!checked) return writeStoreError(res, checked.error(), exportStatus(checked.error()), checked.error().message());
  auto slot = exportSlots_.take();
  if (!slot) {
    setHeader(res, "Retry-After", "5");
    return writeError(res, 503, "Too many exports at once");
  }
  auto [run, format] = std::move(*checked);
  bool csv = format == TableFormat::Csv;
  setHeader(res, "Content-Disposition", "attachment; filename=\"" + exportFileName(idText(run.ID), metrics, format) + "\"");
  res.status = 200;
  // The body is written after this returns, chunk by chunk as the store reads it; a client
  // that goes away ends the export at its next chunk.
  res.set_chunked_content_provider(
      csv ? "text/csv; charset=utf-8" : "application/x-ndjson; charset=utf-8",
      [this, slot, run, metrics, format](size_t, httplib::DataSink& sink) {
        auto st = exportSamples(*storage_, Deadline{}.withCancel(stopping_), run, metrics, format, [&](std::string_view text) -> Status {
          if (text.empty() || sink.write(text.data(), text.size())) return {};
          return fail("client went away", ErrorKind::Canceled);
        });
        if (!st) return false;
        sink.done();
        return true;
      });
}

}  // namespace ovk::server
