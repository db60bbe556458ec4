#pragma once
// `Client`: the HTTP client of the JSON API spoken by the local server and the cloud. Only
// the base URL and the API key differ between the two. Immutable after construction and
// safe to share between threads; connections are reused between calls.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/api.h"
#include "common/error.h"
#include "common/json_reader.h"

namespace ovk::client {

struct ClientOptions {
  // Overall limit per request: connect, send and read of the whole body. Zero: no limit.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // Redirects followed before the request fails with "too many redirects".
  int maxRedirects = 10;
};

class Transport;  // transport.h

// One HTTP answer, whatever its status.
struct RawResponse {
  int status = 0;
  std::string body;
  std::string contentType;  // the Content-Type header, "" when absent
};

class Client final : public API {
 public:
  // `baseURL` loses every trailing "/"; an empty `apiKey` sends no Authorization header.
  Client(std::string baseURL, std::string apiKey, ClientOptions options = {});
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  static std::shared_ptr<Client> New(std::string baseURL, ClientOptions options = {});
  static std::shared_ptr<Client> NewWithAPIKey(std::string baseURL, std::string apiKey,
                                               ClientOptions options = {});

  const std::string& baseURL() const { return baseURL_; }
  const std::string& apiKey() const { return apiKey_; }

  // GET of a path relative to the base URL (already escaped by the caller). Status 400 or
  // more yields an APIError; otherwise the answer as received.
  Result<RawResponse> RawGet(const std::string& path);
  // POST, with `body` encoded as JSON when given; errors as RawGet.
  Result<RawResponse> RawPost(const std::string& path, const std::optional<Json>& body = std::nullopt);
  // One exchange that fails only when no answer arrives (bad URL, connection, time-out,
  // too many redirects, broken body); any status is returned as is.
  Result<RawResponse> Send(std::string_view method, const std::string& path, const std::string* jsonBody);

  Result<std::vector<App>> GetApps(const std::string& teamSlug) override;
  Result<std::vector<Continuation>> GetContinuations(const Uuid& runID) override;
  Result<std::map<std::string, double>> GetLatestMetrics(const Uuid& runID) override;
  Result<std::vector<std::string>> GetMetricNames(const Uuid& runID) override;
  Result<std::vector<Metric>> GetMetricSeries(const Uuid& runID, const std::string& metricName, int maxPoints,
                                              SeriesReduction reduction) override;
  Result<Run> GetRun(const Uuid& runID, bool includeMetrics) override;
  Result<RunGroups> GetRunGroups(const std::string& teamSlug, const std::string& appSlug,
                                 const GroupQuery& query) override;
  Result<std::vector<Run>> GetRuns(const std::string& teamSlug, const std::string& appSlug,
                                   const std::string& filter) override;
  Result<std::vector<Team>> GetTeams() override;

 private:
  // Send, then turn a status of 400 or more into an APIError.
  Result<RawResponse> request(std::string_view method, const std::string& path, const std::optional<Json>& body);

  const std::string baseURL_;
  const std::string apiKey_;
  const ClientOptions options_;
  std::unique_ptr<Transport> transport_;
};

}  // namespace ovk::client
