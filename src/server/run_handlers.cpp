// Projects, teams, apps, runs, metrics and continuations: the local log directory, and
// the cloud's data passed through under the same paths.
#include <charconv>

#include "common/log.h"
#include "common/url.h"
#include "server/api_documents.h"
#include "server/response.h"
#include "server/run_query.h"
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

std::string idText(const Uuid& id) { return id.str(); }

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
    writeError(res, 500, "Failed to list runs");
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
  std::vector<std::string> ids;
  std::vector<JsonMap> configs;
  std::vector<std::map<std::string, store::MetricFacts>> metrics;
  for (const auto& id : asked) {
    auto run = storage_->GetRun(req.deadline, id);
    if (!run) {
      if (run.error().is(ErrorKind::NotFound)) return writeError(res, 404, "Run not found: " + id);
      return writeError(res, 500, "Failed to get run");
    }
    ids.push_back(idText(run->ID));
    configs.push_back(run->Config);
    auto facts = storage_->GetMetricFacts(req.deadline, ids.back());
    metrics.push_back(facts ? std::move(*facts) : std::map<std::string, store::MetricFacts>{});
  }
  writeRunDiff(res, ids, store::diffRuns(configs, metrics, req.query.get("all") == "true"));
}

void Server::listAppRuns(Request& req, Response& res) {
  if (searchRuns(req, res, req.param("appSlug"))) return;
  store::RunListOptions opts;
  opts.Limit = 100;
  opts.OrderBy = req.query.get("order_by");
  opts.OrderDir = req.query.get("order_dir");
  auto runs = storage_->ListRuns(req.deadline, req.param("appSlug"), opts);
  if (!runs) {
    writeError(res, 500, "Failed to list runs");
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
    writeError(res, 500, "Failed to list runs");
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
    writeError(res, 500, "Failed to get metric names");
    return;
  }
  JsonWriter w;
  w.beginObject().key("metrics");
  if (*names) {
    w.beginArray();
    for (const auto& n : **names) w.value(n);
    w.endArray();
  } else {
    w.null();
  }
  w.endObject();
  writeJSON(res, 200, std::move(w));
}

void Server::getLatestMetrics(Request& req, Response& res) {
  std::string id = req.param("runID");
  auto latest = storage_->GetLatestMetrics(req.deadline, id);
  if (!latest) {
    writeError(res, 500, "Failed to get latest metrics");
    return;
  }
  JsonWriter w;
  w.beginObject();
  for (const auto& [name, value] : *latest) w.field(name, value);
  w.endObject();
  writeJSON(res, 200, std::move(w));
}

void Server::getMetricsSummary(Request& req, Response& res) {
  std::string id = req.param("runID");
  auto summary = storage_->GetMetricsSummary(req.deadline, id);
  if (!summary) {
    writeError(res, 500, "Failed to get metrics summary");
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
  w.beginObject().key("continuations");
  store::writeJson(w, *list);
  w.endObject();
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
  if (auto v = req.query.first("limit")) opts.Limit = parseInteger(*v).value_or(10000);
  if (auto v = req.query.first("min_step")) opts.MinStep = parseInteger(*v);
  if (auto v = req.query.first("max_step")) opts.MaxStep = parseInteger(*v);
  // Opt-in: whole-run min/max buckets instead of the first `limit` rows thinned by stride.
  if (req.query.first("downsample") == "minmax") opts.Downsample = store::Downsample::MinMax;
  auto points = storage_->GetMetricSeries(req.deadline, id, name, opts);
  if (!points) {
    log::printf("Error getting metric series: {}", points.error().message());
    writeError(res, 500, "Failed to get metric series");
    return;
  }
  JsonWriter w;
  w.beginObject().field("metric", name).field("name", name).key("points").beginArray();
  for (const auto& p : *points) {
    w.beginObject();
    w.field("step", p.Step).field("value", p.Value).field("time", p.Time.truncateToSecond());
    w.endObject();
  }
  w.endArray().endObject();
  writeJSON(res, 200, std::move(w));
}

}  // namespace ovk::server
