#pragma once
// An in-memory API for the browser tests: teams -> projects -> runs -> metric series, with
// per-operation failure injection and a log of the calls made.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/api.h"
#include "termui/program_cmd.h"

namespace ovk::tui::testing {

inline Uuid id(int n) {
  return *Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012d}", n));
}

inline client::Run makeRun(int n, std::string name, std::string status = "completed") {
  client::Run r;
  r.ID = id(n);
  r.Name = std::move(name);
  r.Status = std::move(status);
  r.StartedAt = Time::now();
  return r;
}

inline std::vector<client::Metric> series(int n, double base = 0) {
  std::vector<client::Metric> out;
  for (int i = 0; i < n; ++i) {
    client::Metric m;
    m.Step = i;
    m.Value = base + i;
    m.Time = Time::fromUnix(1700000000 + i);
    out.push_back(m);
  }
  return out;
}

class FakeAPI : public client::API {
 public:
  std::vector<client::Team> teams;
  std::map<std::string, std::vector<client::App>> apps;                  // team slug
  std::map<std::string, std::vector<client::Run>> runs;                  // team/app
  std::map<Uuid, std::vector<std::string>> metricNames;                  // run
  std::map<std::pair<Uuid, std::string>, std::vector<client::Metric>> points;
  std::map<Uuid, std::vector<client::Continuation>> continuations;
  // The groups answered for a key (`by`), of whatever metric is asked; an unknown key is
  // rejected as the server rejects it (400, "unknown field '<key>'").
  std::map<std::string, std::vector<client::RunGroup>> groups;
  // Operation name -> error to answer with instead ("GetRun", ...).
  std::map<std::string, Error> failures;

  std::vector<std::string> calls() const {
    std::lock_guard lk(mu_);
    return calls_;
  }
  void clearCalls() {
    std::lock_guard lk(mu_);
    calls_.clear();
  }

  static Error notFound() { return client::APIError{404, "{\"error\":\"not found\"}"}.toError(); }

  Result<std::vector<client::App>> GetApps(const std::string& team) override {
    if (auto e = record("GetApps " + team, "GetApps")) return std::unexpected(*e);
    return apps[team];
  }
  Result<std::vector<client::Continuation>> GetContinuations(const Uuid& run) override {
    if (auto e = record("GetContinuations " + run.str(), "GetContinuations")) return std::unexpected(*e);
    return continuations[run];
  }
  Result<std::map<std::string, double>> GetLatestMetrics(const Uuid& run) override {
    if (auto e = record("GetLatestMetrics " + run.str(), "GetLatestMetrics")) return std::unexpected(*e);
    return std::map<std::string, double>{};
  }
  Result<std::vector<std::string>> GetMetricNames(const Uuid& run) override {
    if (auto e = record("GetMetricNames " + run.str(), "GetMetricNames")) return std::unexpected(*e);
    return metricNames[run];
  }
  // Logged as "GetMetricSeries <run> <name> <maxPoints> minmax|default".
  Result<std::vector<client::Metric>> GetMetricSeries(const Uuid& run, const std::string& name, int maxPoints,
                                                      client::SeriesReduction reduction) override {
    const char* how = reduction == client::SeriesReduction::MinMax ? "minmax" : "default";
    if (auto e = record(fmt::format("GetMetricSeries {} {} {} {}", run.str(), name, maxPoints, how), "GetMetricSeries"))
      return std::unexpected(*e);
    return points[{run, name}];
  }
  Result<client::Run> GetRun(const Uuid& run, bool include) override {
    if (auto e = record(fmt::format("GetRun {} {}", run.str(), include), "GetRun")) return std::unexpected(*e);
    for (auto& [k, list] : runs)
      for (auto& r : list)
        if (r.ID == run) return r;
    return std::unexpected(notFound());
  }
  // Logged as "GetRunGroups <team> <app> <metric> by=<key> <maxPoints>", with " filter=<filter>"
  // when there is one.
  Result<client::RunGroups> GetRunGroups(const std::string& team, const std::string& app,
                                         const client::GroupQuery& q) override {
    const std::string call = fmt::format("GetRunGroups {} {} {} by={} {}{}", team, app, q.Metric, q.By, q.MaxPoints,
                                         q.Filter.empty() ? "" : " filter=" + q.Filter);
    if (auto e = record(call, "GetRunGroups")) return std::unexpected(*e);
    auto it = groups.find(q.By);
    if (it == groups.end())
      return std::unexpected(client::APIError{400, fmt::format(R"({{"error":"unknown field '{}'"}})", q.By)}.toError());
    return client::RunGroups{.Metric = q.Metric, .By = q.By, .Groups = it->second};
  }
  // Logged as "GetRuns <team> <app>", with " filter=<filter>" when there is one. A filter
  // lists the runs whose name contains it.
  Result<std::vector<client::Run>> GetRuns(const std::string& team, const std::string& app,
                                           const std::string& filter) override {
    const std::string call = "GetRuns " + team + " " + app + (filter.empty() ? "" : " filter=" + filter);
    if (auto e = record(call, "GetRuns")) return std::unexpected(*e);
    std::vector<client::Run> out;
    for (const auto& r : runs[team + "/" + app])
      if (r.Name.find(filter) != std::string::npos) out.push_back(r);
    return out;
  }
  Result<std::vector<client::Team>> GetTeams() override {
    if (auto e = record("GetTeams", "GetTeams")) return std::unexpected(*e);
    return teams;
  }

 private:
  std::optional<Error> record(std::string call, const std::string& op) {
    std::lock_guard lk(mu_);
    calls_.push_back(std::move(call));
    auto it = failures.find(op);
    if (it != failures.end()) return it->second;
    return std::nullopt;
  }
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

// A demo tree: team "acme" with projects "vision" (3 runs) and "nlp" (1 run); run 1 and 2
// log "loss" and "acc", run 3 logs nothing.
inline std::shared_ptr<FakeAPI> demoAPI() {
  auto api = std::make_shared<FakeAPI>();
  client::Team t;
  t.Name = "Acme";
  t.Slug = "acme";
  client::Team t2;
  t2.Name = "Local";
  t2.Slug = "__local__";
  api->teams = {t, t2};
  client::App a1;
  a1.Name = "vision";
  a1.Slug = "vision";
  a1.RunCount = 3;
  client::App a2;
  a2.Name = "nlp";
  a2.Slug = "nlp";
  a2.RunCount = 1;
  api->apps["acme"] = {a1, a2};
  api->runs["acme/vision"] = {makeRun(1, "alpha", "running"), makeRun(2, "beta"), makeRun(3, "gamma", "failed")};
  api->runs["acme/nlp"] = {makeRun(4, "delta")};
  for (int r : {1, 2, 4}) {
    api->metricNames[id(r)] = {"loss", "acc"};
    api->points[{id(r), "loss"}] = series(5, r * 10);
    api->points[{id(r), "acc"}] = series(3, r);
  }
  return api;
}

// Runs a command as the loop would, without waiting: batches are expanded, timers are
// collected (not fired) in `timers`, and every other message is returned in order.
inline std::vector<termui::Msg> runCmd(const termui::Cmd& cmd, std::vector<termui::TimerMsg>* timers = nullptr) {
  std::vector<termui::Msg> out;
  if (!cmd) return out;
  termui::Msg m = cmd();
  if (auto* b = std::any_cast<termui::BatchMsg>(&m)) {
    for (auto& c : b->Cmds) {
      auto sub = runCmd(c, timers);
      out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
  }
  if (auto* t = std::any_cast<termui::TimerMsg>(&m)) {
    if (timers) timers->push_back(*t);
    return out;
  }
  if (m.has_value()) out.push_back(std::move(m));
  return out;
}

// Update on a copy of `model`, which the caller keeps.
template <class M>
std::pair<M, termui::Cmd> update(M model, const termui::Msg& msg) {
  return std::move(model).Update(msg);
}

// Feeds `msg` to the model and then, breadth first, every message its commands produce,
// until nothing is left. Timers are collected, never fired.
template <class M>
M settle(M model, termui::Msg msg, std::vector<termui::TimerMsg>* timers = nullptr) {
  std::vector<termui::Msg> queue{std::move(msg)};
  for (size_t i = 0; i < queue.size() && i < 10000; ++i) {
    auto [next, cmd] = std::move(model).Update(queue[i]);
    model = std::move(next);
    auto out = runCmd(cmd, timers);
    for (auto& o : out) queue.push_back(std::move(o));
  }
  return model;
}

template <class M>
M settleCmd(M model, const termui::Cmd& cmd, std::vector<termui::TimerMsg>* timers = nullptr) {
  for (auto& m : runCmd(cmd, timers)) model = settle(std::move(model), std::move(m), timers);
  return model;
}

}  // namespace ovk::tui::testing
