// Transport (transport.h) through WinHTTP, the system's HTTP stack. One session keeps the
// connections for reuse; proxies come from the same environment variables libcurl reads,
// and hosts of the no-proxy list are reached directly.
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <cwctype>
#include <optional>

#include "client/transport.h"
#include "common/env.h"
#include "common/windows_text.h"

namespace ovk::client {

namespace {

using Clock = std::chrono::steady_clock;

// WSAETIMEDOUT: how Wine's WinHTTP reports a time-out.
constexpr DWORD kSocketTimedOut = 10060;

// Owns one WinHTTP handle and closes it on every way out of a scope; null means that opening
// failed and nothing is closed. Copying is disabled because two owners would close the same handle
// twice.
struct Handle {
  HINTERNET h = nullptr;
  explicit Handle(HINTERNET x = nullptr) : h(x) {}
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// Looks the code up both in winhttp.dll, which holds the texts of WinHTTP's own errors, and in the
// system's table for ordinary ones. A code without text gives "WinHTTP error" and its number.
std::string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n ? windows::narrow(std::wstring_view(text, n)) : "";
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes FormatMessageW allocate the text, which the caller must
  // free; LocalFree accepts the null left by a failed lookup.
  LocalFree(text);
  // System messages end with a full stop and a line break, which would look odd inside a longer
  // error text.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  return out.empty() ? fmt::format("WinHTTP error {}", code) : out;
}

struct ParsedURL {
  std::string scheme;  // as written, whatever it names
  bool supported = false;  // http or https
  bool https = false;
  std::wstring host, object;  // object: path and query
  INTERNET_PORT port = 0;
};

// Letters, digits and the punctuation of names and IP literals; WinHTTP would pass on spaces
// and control characters to the name lookup.
bool validHost(std::wstring_view host) {
  for (wchar_t c : host)
    if (!(std::iswalnum(c) || c > 0x7f || std::wstring_view(L".-_[]:%").find(c) != std::wstring_view::npos)) return false;
  return true;
}

std::optional<ParsedURL> parseURL(const std::string& url, std::string& problem) {
  std::wstring w = windows::wide(url);
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  // A length of -1 with a null pointer asks for a pointer into the given string instead of a copy.
  // The parts therefore live only as long as `w` and are not null-terminated, so each is copied
  // below with its length.
  c.dwSchemeLength = c.dwHostNameLength = c.dwUrlPathLength = c.dwExtraInfoLength = DWORD(-1);
  if (!WinHttpCrackUrl(w.c_str(), DWORD(w.size()), 0, &c)) {
    DWORD code = GetLastError();
    if (code == ERROR_WINHTTP_UNRECOGNIZED_SCHEME && url.find("://") != std::string::npos)
      return ParsedURL{.scheme = url.substr(0, url.find("://"))};  // refused when sent, as libcurl does
    problem = systemMessage(code);
    return std::nullopt;
  }
  ParsedURL p;
  p.scheme = windows::narrow(std::wstring_view(c.lpszScheme, c.dwSchemeLength));
  p.https = c.nScheme == INTERNET_SCHEME_HTTPS;
  p.host.assign(c.lpszHostName, c.dwHostNameLength);
  p.port = c.nPort;
  p.object.assign(c.lpszUrlPath, c.dwUrlPathLength);
  p.object.append(c.lpszExtraInfo, c.dwExtraInfoLength);
  // A request line needs a path, so a URL with nothing after the host asks for the root.
  if (p.object.empty()) p.object = L"/";
  p.supported = p.https || c.nScheme == INTERNET_SCHEME_HTTP;
  if (!p.supported) return p;  // refused when sent, as libcurl does
  if (p.host.empty()) {
    problem = "No host part in the URL";
    return std::nullopt;
  }
  if (!validHost(p.host)) {
    problem = "Bad hostname";
    return std::nullopt;
  }
  return p;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: std::tolower is undefined for negative values, which a plain char above 0x7f
  // can be.
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// True when `host` is in the comma-separated list as libcurl reads it: "*" matches every
// host, an entry matches the host itself and its subdomains (a leading "." is optional).
bool bypassesProxy(const std::string& host, std::string_view list) {
  std::string h = host;
  // An IPv6 literal is bracketed in a URL but not in the list: "[::1]" is compared as "::1".
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view entry = list.substr(0, comma);
    // The list moves on before the entry is examined, so the `continue` below cannot loop on the
    // same entry.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (entry == "*") return true;
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    // An empty entry, as in "a,,b", has to be skipped: the suffix test below would match it to a
    // host that ends in a dot.
    if (entry.empty()) continue;
    if (equalsIgnoringCase(h, entry)) return true;
    // The character before the suffix must be a dot. With the entry "example.com" (11 characters),
    // "api.example.com" (15) has one at index 3 and matches, while "badexample.com" (14) has "d"
    // at index 2 and does not.
    if (h.size() > entry.size() && h[h.size() - entry.size() - 1] == '.' &&
        equalsIgnoringCase(std::string_view(h).substr(h.size() - entry.size()), entry))
      return true;
  }
  return false;
}

// The proxy of the environment for a scheme, as libcurl picks it; "" for none.
std::string proxyFor(bool https) {
  // The first variable with a non-empty value wins, so the ones for the scheme come before the
  // general ones, and a variable set to nothing is passed over.
  static constexpr const char* kHttps[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", nullptr};
  static constexpr const char* kHttp[] = {"http_proxy", "all_proxy", "ALL_PROXY", nullptr};
  for (const char* const* name = https ? kHttps : kHttp; *name; ++name)
    if (std::string v = envValue(*name); !v.empty()) return v;
  return "";
}

// WinHTTP names a proxy "host:port", without a scheme.
std::wstring proxyServer(std::string proxy) {
  if (auto p = proxy.find("://"); p != std::string::npos) proxy = proxy.substr(p + 3);
  while (!proxy.empty() && proxy.back() == '/') proxy.pop_back();
  return windows::wide(proxy);
}

// The Content-Length of an answer sent as it is (not compressed); nothing otherwise.
std::optional<uint64_t> contentLength(HINTERNET request) {
  wchar_t text[32];
  DWORD size = sizeof text;
  // With a Content-Encoding the header counts the packed bytes while the body is read unpacked, so
  // the two sizes could not be compared.
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_ENCODING, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                          WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  // The query before may have overwritten the size, which is both input and output, so it is set
  // again.
  size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  wchar_t* end = nullptr;
  uint64_t n = std::wcstoull(text, &end, 10);
  // The whole text must be a number: both an empty value and one with trailing characters give
  // nothing.
  return end != text && *end == L'\0' ? std::optional<uint64_t>(n) : std::nullopt;
}

}  // namespace

// Holds what all sends of one Transport share. The session starts without a proxy and applyProxy
// sets one per request, since the choice depends on the scheme and host. A session that failed to
// open stays null here and is reported by send.
struct Transport::Impl {
  Impl(const ClientOptions& o, std::string np)
      : options(o),
        noProxy(std::move(np)),
        session(WinHttpOpen(L"ovk", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)) {}
  ClientOptions options;
  std::string noProxy;
  Handle session;

  void applyProxy(HINTERNET request, const ParsedURL& url) const;
  void applyLimits(HINTERNET request, Clock::time_point deadline) const;
};

Transport::Transport(const ClientOptions& options, std::string noProxy)
    : impl_(std::make_unique<Impl>(options, std::move(noProxy))) {}

// Defined where Impl is complete, as deleting it through a unique_ptr requires.
Transport::~Transport() = default;

// Returning early leaves the request with the session's direct access.
void Transport::Impl::applyProxy(HINTERNET request, const ParsedURL& url) const {
  std::string proxy = proxyFor(url.https);
  if (proxy.empty() || bypassesProxy(windows::narrow(url.host), noProxy)) return;
  std::wstring server = proxyServer(proxy);
  WINHTTP_PROXY_INFO info{};
  info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  // Only a pointer is stored, so `server` has to stay alive until the option is set.
  info.lpszProxy = server.data();
  WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
}

// WinHTTP limits each step; each gets what is left of the whole exchange's time.
void Transport::Impl::applyLimits(HINTERNET request, Clock::time_point deadline) const {
  // A negative limit counts as zero. With zero the policy below is NEVER, so a redirect comes back
  // as an ordinary answer with its 3xx status.
  DWORD redirects = DWORD(std::max(options.maxRedirects, 0));
  WinHttpSetOption(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
  DWORD policy = options.maxRedirects > 0 ? WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS : WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  // WinHTTP unpacks the body itself, so send reads, and counts against kMaxBody, the unpacked
  // bytes.
  DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;
  WinHttpSetOption(request, WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof decompress);
  if (options.timeout.count() <= 0) return;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The lower bound is 1 because WinHttpSetTimeouts takes 0 as no time-out, which would turn a
  // deadline already passed into an endless wait. With a 30 s timeout and 20 ms used, each step
  // gets 29980 ms.
  int ms = int(std::clamp<long long>(left, 1, INT32_MAX));
  WinHttpSetTimeouts(request, ms, ms, ms, ms);
  // Waiting for the answer's head has a limit of its own (90 s unless set).
  DWORD wait = DWORD(ms);
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait);
}

// Runs one exchange: parse the URL, open the connection and request, set the options, send, read
// the head, then read the body to its end. Any HTTP status is a success here; errors mean that no
// complete answer arrived. The request's options must be in place before it is sent.
Result<RawResponse> Transport::send(std::string_view method, const std::string& url,
                                    const std::vector<std::string>& headerLines, const std::string* body) {
  std::string problem;
  auto parsed = parseURL(url, problem);
  if (!parsed) return fail(badURLError(url, problem));
  if (!parsed->supported)
    return fail(exchangeError(method, url, fmt::format("Protocol \"{}\" not supported", parsed->scheme), ErrorKind::Io, false));
  // Fixed once, so the step limits and the check in the read loop count from the same start. With
  // a zero timeout it has already passed, which is why both test the timeout first.
  const auto deadline = Clock::now() + impl_->options.timeout;
  // Takes the error code as an argument so that GetLastError is read right at the failing call,
  // before building the message can change it. `reading` is true once the head of the answer has
  // arrived.
  auto failed = [&](DWORD code, bool reading) {
    ErrorKind kind = code == ERROR_WINHTTP_TIMEOUT || code == kSocketTimedOut ? ErrorKind::DeadlineExceeded : ErrorKind::Io;
    return fail(exchangeError(method, url, systemMessage(code), kind, reading));
  };
  if (!impl_->session.h) return failed(GetLastError(), false);

  // This only records the host and port; name lookup and connection happen when the request is
  // sent, so their errors appear there. Being declared before `request`, this handle is closed
  // after it.
  Handle connection(WinHttpConnect(impl_->session.h, parsed->host.c_str(), parsed->port, 0));
  if (!connection.h) return failed(GetLastError(), false);
  std::wstring verb = windows::wide(method);
  // The path goes out as built: no escaping of its bytes.
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY | (parsed->https ? WINHTTP_FLAG_SECURE : 0);
  Handle request(WinHttpOpenRequest(connection.h, verb.c_str(), parsed->object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!request.h) return failed(GetLastError(), false);
  impl_->applyProxy(request.h, *parsed);
  impl_->applyLimits(request.h, deadline);

  std::wstring headers;
  for (const auto& line : headerLines) headers += windows::wide(line) + L"\r\n";
  static const std::string kEmpty;
  const std::string& payload = body ? *body : kEmpty;
  // The body goes out whole in this call, so its length is also the total length. The const_cast
  // is needed only for the signature, as WinHTTP just reads the data. If sending fails, the
  // receive is skipped and the error code remains that of the send.
  bool sent = WinHttpSendRequest(request.h, headers.c_str(), DWORD(headers.size()),
                                 const_cast<char*>(payload.data()), DWORD(payload.size()), DWORD(payload.size()), 0) &&
              WinHttpReceiveResponse(request.h, nullptr);
  if (!sent) return failed(GetLastError(), false);

  RawResponse resp;
  DWORD status = 0, size = sizeof status;
  WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  resp.status = int(status);
  wchar_t ctype[512];
  // The size is in bytes, on input and on output, and excludes the terminator on success:
  // "application/json" gives 32, hence 16 characters. If the query fails, contentType stays empty.
  DWORD ctypeSize = sizeof ctype;
  if (WinHttpQueryHeaders(request.h, WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX, ctype, &ctypeSize,
                          WINHTTP_NO_HEADER_INDEX))
    resp.contentType = windows::narrow(std::wstring_view(ctype, ctypeSize / sizeof(wchar_t)));

  char buf[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(request.h, buf, sizeof buf, &got)) return failed(GetLastError(), true);
    if (got == 0) break;
    // Tested before appending, so the stored body never grows past kMaxBody.
    if (resp.body.size() + got > kMaxBody)
      return fail(exchangeError(method, url, fmt::format("response body exceeds {} bytes", kMaxBody), ErrorKind::Io, true));
    resp.body.append(buf, got);
    // The receive limit applies to each read separately, so a peer sending a few bytes at a time
    // could keep the loop going far beyond the deadline without this check.
    if (impl_->options.timeout.count() > 0 && Clock::now() >= deadline)
      return fail(exchangeError(method, url, "operation timed out", ErrorKind::DeadlineExceeded, true));
  }
  // A body cut short by the peer's close ends the reading like a complete one.
  if (auto length = contentLength(request.h); length && resp.body.size() < *length)
    return fail(exchangeError(method, url, fmt::format("transfer closed with {} bytes remaining to read",
                                                       *length - resp.body.size()), ErrorKind::Io, true));
  return resp;
}

}  // namespace ovk::client
