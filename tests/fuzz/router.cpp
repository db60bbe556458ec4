// Raw request bytes as the server takes them in: the framing decided over the whole input
// must equal the framing decided as the bytes arrive in pieces, and the path of a complete
// request is routed through a router shaped like the API's.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz.h"
#include "server/framing.h"
#include "server/router.h"

using namespace ovk::server;

namespace {

const Router& router() {
  static const Router r = [] {
    Handler none = [](Request&, Response&) {};
    Router api;
    for (const char* p : {"/projects", "/projects/{projectSlug}/runs", "/sweeps/{sweepID}", "/runs/{runID}",
                          "/runs/{runID}/metrics/latest", "/runs/{runID}/metrics/{metricName}"})
      api.handle("GET", p, none);
    api.handle("POST", "/sweeps/{sweepID}/stop", none);
    Router root;
    root.handle("GET", "/health", none);
    root.mount("/api/v1", std::move(api));
    root.handle("GET", "/*", none);
    return root;
  }();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RequestFraming whole;
  auto verdict = whole.advance(bytes);
  RequestFraming pieces;
  auto stepwise = RequestFraming::Verdict::NeedMore;
  for (size_t n = 0; n < size && stepwise == RequestFraming::Verdict::NeedMore;) {
    n = std::min(size, n + 7);
    stepwise = pieces.advance(bytes.substr(0, n));
  }
  if (size > 0 && stepwise != verdict) std::abort();
  if (verdict == RequestFraming::Verdict::Complete && whole.length() != pieces.length()) std::abort();
  if (verdict != RequestFraming::Verdict::Complete) return 0;
  std::string_view line = bytes.substr(0, bytes.find('\n'));
  auto sp = line.find(' ');
  if (sp == std::string_view::npos) return 0;
  std::string_view target = line.substr(sp + 1);
  target = target.substr(0, target.find(' '));
  (void)router().match(line.substr(0, sp), target.substr(0, target.find('?')));
  return 0;
}
