/*
 * Carries out the run browser's operations over HTTP. An operation builds an escaped path, goes
 * through request to Send and the transport, and hands the body to decode, which puts the
 * operation's context around a failure. request is where answers turn into errors: status 400 and
 * above becomes an APIError, and a 202 with indexing progress a pending error. Send does neither,
 * so its direct callers have to look at the status themselves.
 */
#include "client/client.h"

#include <utility>

#include <fmt/format.h>

#include "client/transport.h"
#include "common/env.h"
#include "common/json_writer.h"
#include "common/url.h"

namespace ovk::client {

namespace {

// Loopback addresses never go through a proxy from the environment: the terminal UI talks
// to its own server there.
std::string noProxyList() {
  std::string list = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (std::string v = envValue(name); !v.empty()) {
      list = v + "," + list;
      break;
    }
  }
  return list;
}

// Header values may not hold line breaks or other control characters (no header injection).
bool validHeaderValue(std::string_view v) {
  // The bytes are read as unsigned, so that those from 0x80 up do not turn negative and fail the
  // test against 0x20. Tab is the one control character let through.
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

// A path segment that is exactly "." or ".." would be folded away by the server (or a proxy)
// and change which resource is asked for; written as %2E it is plain data. Legitimate API
// paths never hold dot segments. The query is left alone.
std::string protectDotSegments(const std::string& path) {
  size_t end = path.find('?');
  if (end == std::string::npos) end = path.size();
  std::string out;
  // Room for two ".." segments, which grow by 4 bytes each when escaped; more of them only cost a
  // reallocation.
  out.reserve(path.size() + 8);
  size_t start = 0;
  // The test includes start == end so that an empty last segment, as in "/a/", is handled too.
  // "/a/.." is cut into "", "a" and "..", and comes out as "/a/%2E%2E".
  while (start <= end) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos || slash > end) slash = end;
    std::string_view seg(path.data() + start, slash - start);
    if (seg == ".")
      out += "%2E";
    else if (seg == "..")
      out += "%2E%2E";
    else
      out += seg;
    if (slash < end) out += '/';
    start = slash + 1;
  }
  out += path.substr(end);
  return out;
}

// Decoding helpers. Each returns the bare cause; the operation wraps it with its context.
Result<Json> parseBody(const std::string& body) { return parseJson(body); }

// A missing or null value reads as an empty list. The first item that cannot be read fails the
// whole list, so a caller never gets part of one.
template <class T>
Result<std::vector<T>> readArray(const Json* v, Result<T> (*read)(const Json&)) {
  std::vector<T> out;
  if (!v || v->is_null()) return out;
  if (!v->is_array()) return fail(fmt::format("cannot unmarshal {} into an array", v->type_name()), ErrorKind::Invalid);
  out.reserve(v->size());
  for (const auto& item : *v) out.push_back(OVK_TRY(read(item)));
  return out;
}

// The body as an object (null counts as the empty object).
Result<Json> parseObject(const std::string& body) {
  Json v = OVK_TRY(parseBody(body));
  if (v.is_null()) return Json::object();
  OVK_TRY(expectObject(v, "response"));
  return v;
}

// Runs f and gives its two ways of failing, a returned error and a thrown exception, the same
// shape. The inner lambda turns an exception, such as the JSON library's for a value of the wrong
// type, into an Invalid error; both kinds are then wrapped once with the context.
template <class T, class F>
Result<T> decode(std::string_view context, F&& f) {
  Result<T> r = [&]() -> Result<T> {
    try {
      return f();
    } catch (const std::exception& e) {
      return fail(e.what(), ErrorKind::Invalid);
    }
  }();
  if (!r) return fail(Error::wrap(std::string(context), r.error()));
  return r;
}

std::string runPath(const Uuid& id) { return "/api/v1/runs/" + pathEscape(id.str()); }

}  // namespace

namespace {

// The progress a 202 answer of a local server carries while it reads a run's rows
// ({"indexing": {"samples_read": N, "samples_total": M}}); nothing for any other answer.
std::optional<Progress> indexingProgress(const RawResponse& resp) {
  // Tested before parsing, so that an ordinary answer's body is not parsed here and then a second
  // time by its operation.
  if (resp.status != 202) return std::nullopt;
  auto v = parseJson(resp.body);
  if (!v || !v->is_object() || !v->contains("indexing")) return std::nullopt;
  const Json& at = (*v)["indexing"];
  // The null default makes a missing count fail the integer test instead of throwing. Counts such
  // as 1.5 or "12" fail it too, and the answer is then handled like any other.
  if (!at.is_object() || !at.value("samples_read", Json()).is_number_integer() ||
      !at.value("samples_total", Json()).is_number_integer())
    return std::nullopt;
  return Progress{at["samples_read"].get<int64_t>(), at["samples_total"].get<int64_t>()};
}

}  // namespace

// The base URL loses its trailing slashes because the paths built here start with one. Members are
// initialised in the order the class declares them, so options_ has to stand before transport_
// there, which is built from it.
Client::Client(std::string baseURL, std::string apiKey, ClientOptions options)
    : baseURL_(trimTrailingSlashes(std::move(baseURL))),
      apiKey_(std::move(apiKey)),
      options_(options),
      transport_(std::make_unique<Transport>(options_, noProxyList())) {}

// Defined here because unique_ptr needs the complete Transport type to delete it, which
// transport.h provides.
Client::~Client() = default;

std::shared_ptr<Client> Client::New(std::string baseURL, ClientOptions options) {
  return std::make_shared<Client>(std::move(baseURL), std::string(), options);
}

std::shared_ptr<Client> Client::NewWithAPIKey(std::string baseURL, std::string apiKey, ClientOptions options) {
  return std::make_shared<Client>(std::move(baseURL), std::move(apiKey), options);
}

Result<RawResponse> Client::Send(std::string_view method, const std::string& path, const std::string* jsonBody) {
  // Done at this one point, so that it covers the paths given to RawGet and RawPost as well as
  // those the operations build.
  const std::string url = baseURL_ + protectDotSegments(path);
  // Checked before the header is put together, since a line break in the key could start a header
  // of its own. The error names the header but leaves out the key.
  if (!validHeaderValue(apiKey_))
    return fail(Error::wrap("failed to create request",
                            Error("invalid header field value for \"Authorization\"", ErrorKind::Invalid)));
  std::vector<std::string> headers{"Content-Type: application/json"};
  // A client made by New has an empty key and so sends no Authorization header.
  if (!apiKey_.empty()) headers.push_back("Authorization: Bearer " + apiKey_);
  return transport_->send(method, url, headers, jsonBody);
}

Result<RawResponse> Client::request(std::string_view method, const std::string& path, const std::optional<Json>& body) {
  std::string encoded;
  if (body) {
    // A body that cannot be encoded becomes an Invalid error here, before anything is sent.
    try {
      encoded = encodeJson(*body);
    } catch (const std::exception& e) {
      return fail(Error::wrap("failed to marshal body", Error(e.what(), ErrorKind::Invalid)));
    }
  }
  // A null pointer, not an empty string, stands for a request without a body. encoded is declared
  // outside the if so that it lives until Send returns.
  auto resp = OVK_TRY(Send(method, path, body ? &encoded : nullptr));
  if (resp.status >= 400) return fail(APIError{resp.status, resp.body}.toError());
  // Returned as an error because the operation would otherwise decode the progress object as the
  // data it asked for. The counts travel with the error, so a caller can show them.
  if (auto progress = indexingProgress(resp)) return fail(Error::pending("the server is still reading the run", *progress));
  return resp;
}

Result<RawResponse> Client::RawGet(const std::string& path) { return request("GET", path, std::nullopt); }

Result<RawResponse> Client::RawPost(const std::string& path, const std::optional<Json>& body) {
  return request("POST", path, body);
}

Result<std::vector<Team>> Client::GetTeams() {
  auto resp = OVK_TRY(request("GET", "/api/v1/teams", std::nullopt));
  return decode<std::vector<Team>>("failed to unmarshal teams", [&]() -> Result<std::vector<Team>> {
    auto v = OVK_TRY(parseBody(resp.body));
    return readArray<Team>(&v, readJson<Team>);
  });
}

Result<std::vector<App>> Client::GetApps(const std::string& teamSlug) {
  auto resp = OVK_TRY(request("GET", "/api/v1/teams/" + pathEscape(teamSlug) + "/apps", std::nullopt));
  return decode<std::vector<App>>("failed to unmarshal apps", [&]() -> Result<std::vector<App>> {
    auto v = OVK_TRY(parseBody(resp.body));
    return readArray<App>(&v, readJson<App>);
  });
}

Result<std::vector<Run>> Client::GetRuns(const std::string& teamSlug, const std::string& appSlug,
                                         const std::string& filter) {
  std::string path = "/api/v1/teams/" + pathEscape(teamSlug) + "/apps/" + pathEscape(appSlug) + "/runs";
  if (!filter.empty()) path += "?filter=" + queryEscape(filter);
  auto resp = OVK_TRY(request("GET", path, std::nullopt));
  return decode<std::vector<Run>>("failed to unmarshal runs", [&]() -> Result<std::vector<Run>> {
    auto v = OVK_TRY(parseBody(resp.body));
    return readArray<Run>(&v, readJson<Run>);
  });
}

Result<Run> Client::GetRun(const Uuid& runID, bool includeMetrics) {
  std::string path = runPath(runID);
  if (includeMetrics) path += "?include_metrics=true";
  auto resp = OVK_TRY(request("GET", path, std::nullopt));
  return decode<Run>("failed to unmarshal run", [&]() -> Result<Run> {
    auto v = OVK_TRY(parseBody(resp.body));
    return readJson<Run>(v);
  });
}

// The project of the path is the app's slug; the team takes no part (a project's slug names
// it on its server).
Result<RunGroups> Client::GetRunGroups(const std::string&, const std::string& appSlug, const GroupQuery& query) {
  // Both values are escaped so that an '&' inside one is not read as the start of another
  // parameter.
  std::string path = "/api/v1/projects/" + pathEscape(appSlug) + "/groups?metric=" + queryEscape(query.Metric) +
                     "&by=" + queryEscape(query.By);
  if (!query.Filter.empty()) path += "&filter=" + queryEscape(query.Filter);
  if (query.MaxPoints > 0) path += fmt::format("&max_points={}", query.MaxPoints);
  auto resp = OVK_TRY(request("GET", path, std::nullopt));
  return decode<RunGroups>("failed to unmarshal groups", [&]() -> Result<RunGroups> {
    auto v = OVK_TRY(parseObject(resp.body));
    return readJson<RunGroups>(v);
  });
}

Result<std::vector<std::string>> Client::GetMetricNames(const Uuid& runID) {
  auto resp = OVK_TRY(request("GET", runPath(runID) + "/metrics", std::nullopt));
  return decode<std::vector<std::string>>("failed to unmarshal metric names",
                                          [&]() -> Result<std::vector<std::string>> {
                                            auto v = OVK_TRY(parseObject(resp.body));
                                            std::vector<std::string> names;
                                            OVK_TRY(JsonFields(v).get("metrics", names));
                                            return names;
                                          });
}

Result<std::vector<Metric>> Client::GetMetricSeries(const Uuid& runID, const std::string& metricName, int maxPoints,
                                                     SeriesReduction reduction) {
  std::string path = runPath(runID) + "/metrics/" + pathEscape(metricName);
  // Each part starts with '&', and substr drops the first one in favour of '?'. MinMax with 500
  // points gives "?downsample=minmax&max_points=500"; with neither part the path stays bare.
  std::string query;
  if (reduction == SeriesReduction::MinMax) query += "&downsample=minmax";
  if (maxPoints > 0) query += fmt::format("&max_points={}", maxPoints);
  if (!query.empty()) path += "?" + query.substr(1);
  auto resp = OVK_TRY(request("GET", path, std::nullopt));
  return decode<std::vector<Metric>>("failed to unmarshal metrics", [&]() -> Result<std::vector<Metric>> {
    auto v = OVK_TRY(parseObject(resp.body));
    JsonFields f(v);
    std::string metric;
    // The name is read but not passed on, so the samples keep the names they came with; a failure
    // to read it still fails the whole answer.
    OVK_TRY(f.get("metric", metric));
    return readArray<Metric>(f.member("points"), readJson<Metric>);
  });
}

Result<std::vector<Continuation>> Client::GetContinuations(const Uuid& runID) {
  auto resp = OVK_TRY(request("GET", runPath(runID) + "/continuations", std::nullopt));
  return decode<std::vector<Continuation>>("failed to unmarshal continuations",
                                           [&]() -> Result<std::vector<Continuation>> {
                                             auto v = OVK_TRY(parseObject(resp.body));
                                             return readArray<Continuation>(JsonFields(v).member("continuations"),
                                                                            readJson<Continuation>);
                                           });
}

Result<std::map<std::string, double>> Client::GetLatestMetrics(const Uuid& runID) {
  auto resp = OVK_TRY(request("GET", runPath(runID) + "/metrics/latest", std::nullopt));
  return decode<std::map<std::string, double>>(
      "failed to unmarshal latest metrics", [&]() -> Result<std::map<std::string, double>> {
        auto v = OVK_TRY(parseObject(resp.body));
        std::map<std::string, double> out;
        // Here the body itself is the map from name to value, with no member around it. A null
        // value is skipped, so that metric is absent rather than 0, while any other value that is
        // not a number fails the whole answer: {"loss": 0.5, "acc": null} gives only loss.
        for (auto it = v.begin(); it != v.end(); ++it) {
          if (it->is_null()) continue;
          if (!it->is_number())
            return fail(fmt::format("cannot unmarshal {} into a number", it->type_name()), ErrorKind::Invalid);
          out[it.key()] = it->get<double>();
        }
        return out;
      });
}

}  // namespace ovk::client
