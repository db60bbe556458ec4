#include "common/env.h"
#include "client/client.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "common/json_writer.h"
#include "common/url.h"

namespace ovk::client {

namespace {

// A hostile or broken server must not be able to exhaust memory with one answer; the
// largest real answers (a 10,000-point series) are a few megabytes.
constexpr size_t kMaxBody = 256u << 20;
// Idle easy handles kept for reuse (each keeps its connections alive).
constexpr size_t kMaxIdleHandles = 8;

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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
  out.reserve(path.size() + 8);
  size_t start = 0;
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

std::string methodTitle(std::string_view method) {
  std::string t(method);
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i] >= 'A' && t[i] <= 'Z') t[i] = char(t[i] - 'A' + 'a');
  return t;
}

struct Sink {
  std::string body;
  bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t len = size * n;
  if (sink->body.size() + len > kMaxBody) {
    sink->tooLarge = true;
    return 0;  // aborts the transfer
  }
  sink->body.append(data, len);
  return len;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& h) { list = curl_slist_append(list, h.c_str()); }
};

// Decoding helpers. Each returns the bare cause; the operation wraps it with its context.
Result<Json> parseBody(const std::string& body) { return parseJson(body); }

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

struct Client::HandlePool {
  std::mutex mu;
  std::vector<CURL*> idle;

  ~HandlePool() {
    for (CURL* h : idle) curl_easy_cleanup(h);
  }
  CURL* acquire() {
    {
      std::lock_guard lock(mu);
      if (!idle.empty()) {
        CURL* h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    return curl_easy_init();
  }
  void release(CURL* h) {
    std::lock_guard lock(mu);
    if (idle.size() < kMaxIdleHandles)
      idle.push_back(h);
    else
      curl_easy_cleanup(h);
  }
};

Client::Client(std::string baseURL, std::string apiKey, ClientOptions options)
    : baseURL_(trimTrailingSlashes(std::move(baseURL))),
      apiKey_(std::move(apiKey)),
      options_(options),
      noProxy_(noProxyList()),
      pool_(std::make_unique<HandlePool>()) {
  globalInit();
}

Client::~Client() = default;

std::shared_ptr<Client> Client::New(std::string baseURL, ClientOptions options) {
  return std::make_shared<Client>(std::move(baseURL), std::string(), options);
}

std::shared_ptr<Client> Client::NewWithAPIKey(std::string baseURL, std::string apiKey, ClientOptions options) {
  return std::make_shared<Client>(std::move(baseURL), std::move(apiKey), options);
}

Result<RawResponse> Client::Send(std::string_view method, const std::string& path, const std::string* jsonBody) {
  const std::string url = baseURL_ + protectDotSegments(path);

  // Refuse what cannot form a request before anything is sent.
  {
    CURLU* u = curl_url();
    CURLUcode rc = u ? curl_url_set(u, CURLUPART_URL, url.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
    curl_url_cleanup(u);
    if (rc != CURLUE_OK)
      return fail(Error::wrap("failed to create request",
                              Error(fmt::format("parse \"{}\": {}", url, curl_url_strerror(rc)), ErrorKind::Invalid)));
  }
  if (!validHeaderValue(apiKey_))
    return fail(Error::wrap("failed to create request",
                            Error("invalid header field value for \"Authorization\"", ErrorKind::Invalid)));

  CURL* h = pool_->acquire();
  if (!h) return fail(Error::wrap("request failed", Error("cannot create an HTTP handle", ErrorKind::Io)));
  curl_easy_reset(h);  // keeps the handle's live connections

  Sink sink;
  char errbuf[CURL_ERROR_SIZE] = {0};
  HeaderList headers;
  headers.add("Content-Type: application/json");
  if (!apiKey_.empty()) headers.add("Authorization: Bearer " + apiKey_);
  headers.add("Expect:");  // no 100-continue round trip for bodies

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);  // send the path exactly as built
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, long(options_.maxRedirects));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy_.c_str());
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  if (options_.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(options_.timeout.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);

  static const std::string kEmpty;
  if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "POST") {
    const std::string& b = jsonBody ? *jsonBody : kEmpty;
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(b.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, b.c_str());
  } else {
    const std::string m(method);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
    if (jsonBody) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(jsonBody->size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, jsonBody->c_str());
    }
  }

  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const char* ctype = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &ctype);
  RawResponse resp{int(status), std::move(sink.body), ctype ? ctype : ""};
  // The handle outlives this call; it must not point at locals any more.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  pool_->release(h);

  if (rc != CURLE_OK) {
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    if (sink.tooLarge) detail = fmt::format("response body exceeds {} bytes", kMaxBody);
    ErrorKind kind = rc == CURLE_OPERATION_TIMEDOUT ? ErrorKind::DeadlineExceeded : ErrorKind::Io;
    Error cause(fmt::format("{} \"{}\": {}", methodTitle(method), url, detail), kind);
    // Once the status line has arrived the failure lies in reading the body.
    bool reading = status > 0 && rc != CURLE_TOO_MANY_REDIRECTS && !(status >= 300 && status < 400);
    return fail(Error::wrap(reading ? "failed to read response" : "request failed", std::move(cause)));
  }
  return resp;
}

Result<RawResponse> Client::request(std::string_view method, const std::string& path, const std::optional<Json>& body) {
  std::string encoded;
  if (body) {
    try {
      encoded = encodeJson(*body);
    } catch (const std::exception& e) {
      return fail(Error::wrap("failed to marshal body", Error(e.what(), ErrorKind::Invalid)));
    }
  }
  auto resp = OVK_TRY(Send(method, path, body ? &encoded : nullptr));
  if (resp.status >= 400) return fail(APIError{resp.status, resp.body}.toError());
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
  std::string query;
  if (reduction == SeriesReduction::MinMax) query += "&downsample=minmax";
  if (maxPoints > 0) query += fmt::format("&max_points={}", maxPoints);
  if (!query.empty()) path += "?" + query.substr(1);
  auto resp = OVK_TRY(request("GET", path, std::nullopt));
  return decode<std::vector<Metric>>("failed to unmarshal metrics", [&]() -> Result<std::vector<Metric>> {
    auto v = OVK_TRY(parseObject(resp.body));
    JsonFields f(v);
    std::string metric;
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
