// Transport (transport.h) through libcurl, which curl_lazy.cpp loads on the first request.
#include "client/transport.h"

#include <curl/curl.h>

#include <mutex>

namespace ovk::client {

namespace {

// Idle easy handles kept for reuse (each keeps its connections alive).
constexpr size_t kMaxIdleHandles = 8;

// Transports may be constructed on several threads at once; call_once makes the others wait until
// libcurl's global setup is finished.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What onBody hands back to send. The flag is needed because an aborted transfer reaches send only
// as a general write error.
struct Sink {
  std::string body;
  bool tooLarge = false;
};

// Receives the body piece by piece after decompression, so kMaxBody limits decoded bytes. A body
// of exactly 268435456 bytes passes; the piece that would exceed that is dropped whole, and a
// return value other than len makes libcurl fail the transfer.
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

// Owns the request's header lines. libcurl keeps only the pointer to the list, so this object must
// live until the transfer is over.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& h) { list = curl_slist_append(list, h.c_str()); }
};

// The reason libcurl gives for a URL it cannot parse; nothing when it parses.
std::optional<std::string> urlProblem(const std::string& url) {
  CURLU* u = curl_url();
  CURLUcode rc = u ? curl_url_set(u, CURLUPART_URL, url.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
  curl_url_cleanup(u);
  if (rc == CURLUE_OK) return std::nullopt;
  return curl_url_strerror(rc);
}

}  // namespace

struct Transport::Impl {
  Impl(const ClientOptions& o, std::string np) : options(o), noProxy(std::move(np)) {}
  ClientOptions options;
  std::string noProxy;
  std::mutex mu;
  std::vector<CURL*> idle;

  // Frees only parked handles; one that a send still holds is not in the list, so every send must
  // have returned first.
  ~Impl() {
    for (CURL* h : idle) curl_easy_cleanup(h);
  }
  // Gives a handle to one caller alone, since libcurl forbids using an easy handle from two
  // threads at once. The most recently released one goes first, and a new one is created outside
  // the lock.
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
  // If ten sends end together with the list empty, eight handles are parked and two are destroyed
  // with their connections.
  void release(CURL* h) {
    std::lock_guard lock(mu);
    if (idle.size() < kMaxIdleHandles)
      idle.push_back(h);
    else
      curl_easy_cleanup(h);
  }
  void setMethod(CURL* h, std::string_view method, const std::string* body);
};

Transport::Transport(const ClientOptions& options, std::string noProxy)
    : impl_(std::make_unique<Impl>(options, std::move(noProxy))) {
  globalInit();
}

Transport::~Transport() = default;

void Transport::Impl::setMethod(CURL* h, std::string_view method, const std::string* body) {
  static const std::string kEmpty;
  if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "POST") {
    // libcurl does not copy CURLOPT_POSTFIELDS, so the bytes must stay valid until
    // curl_easy_perform returns; hence a static string for a missing body. The explicit size lets
    // a body contain zero bytes.
    const std::string& b = body ? *body : kEmpty;
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(b.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, b.c_str());
  } else {
    const std::string m(method);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());  // copied by libcurl
    if (body) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->c_str());
    }
  }
}

Result<RawResponse> Transport::send(std::string_view method, const std::string& url,
                                    const std::vector<std::string>& headerLines, const std::string* body) {
  // Refuse what cannot form a request before anything is sent.
  if (auto problem = urlProblem(url)) return fail(badURLError(url, *problem));

  CURL* h = impl_->acquire();
  if (!h) return fail(Error::wrap("request failed", Error("cannot create an HTTP handle", ErrorKind::Io)));
  // A reused handle still has the last request's options: without the reset, a GET after a DELETE
  // would keep its CURLOPT_CUSTOMREQUEST.
  curl_easy_reset(h);  // keeps the handle's live connections

  Sink sink;
  char errbuf[CURL_ERROR_SIZE] = {0};
  HeaderList headers;
  for (const auto& line : headerLines) headers.add(line);
  headers.add("Expect:");  // no 100-continue round trip for bodies

  const ClientOptions& options = impl_->options;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // This limits the URL itself, the next option the targets of redirects.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);  // send the path exactly as built
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, long(options.maxRedirects));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, impl_->noProxy.c_str());
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  // A timeout of zero or less sets no limit, as the reset has cleared any earlier one.
  if (options.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(options.timeout.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  impl_->setMethod(h, method, body);

  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const char* ctype = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &ctype);
  // The content type points into the handle's memory, so it is copied before release lets another
  // thread reuse the handle.
  RawResponse resp{int(status), std::move(sink.body), ctype ? ctype : ""};
  // The handle outlives this call; it must not point at locals any more.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  impl_->release(h);

  if (rc != CURLE_OK) {
    // libcurl's detailed text is preferred to the general one for the code, and the size limit
    // replaces both. With status 200 a broken body is a reading failure; with status 0 or 302 the
    // request itself failed.
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    if (sink.tooLarge) detail = fmt::format("response body exceeds {} bytes", kMaxBody);
    ErrorKind kind = rc == CURLE_OPERATION_TIMEDOUT ? ErrorKind::DeadlineExceeded : ErrorKind::Io;
    // Once the status line has arrived the failure lies in reading the body.
    bool reading = status > 0 && rc != CURLE_TOO_MANY_REDIRECTS && !(status >= 300 && status < 400);
    return fail(exchangeError(method, url, detail, kind, reading));
  }
  return resp;
}

}  // namespace ovk::client
