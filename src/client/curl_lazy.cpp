// libcurl, loaded by the first request instead of at every start of the program: the
// client is its only user, and it brings in some thirty libraries that a start (`ovk ls`,
// `ovk --version`) would otherwise map and relocate for nothing. The program is not
// linked with libcurl; these definitions of the few functions the client calls stand for
// libcurl's own and forward to the library loaded on first use (libcurl.so.4, the ABI the
// headers describe). When it cannot be loaded, the calls fail as libcurl's do without
// memory: handles are null and every operation reports CURLE_FAILED_INIT.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

#include "common/log.h"

namespace {

struct Curl {
  CURLcode (*globalInit)(long);
  CURL* (*easyInit)();
  void (*easyCleanup)(CURL*);
  void (*easyReset)(CURL*);
  CURLcode (*easyPerform)(CURL*);
  CURLcode (*easySetopt)(CURL*, CURLoption, ...);
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
  const char* (*easyStrerror)(CURLcode);
  curl_slist* (*slistAppend)(curl_slist*, const char*);
  void (*slistFreeAll)(curl_slist*);
  CURLU* (*url)();
  void (*urlCleanup)(CURLU*);
  CURLUcode (*urlSet)(CURLU*, CURLUPart, const char*, unsigned int);
  const char* (*urlStrerror)(CURLUcode);
};

template <class F>
bool bind(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  return fn != nullptr;
}

// The library's functions, or null when it cannot be loaded (said once in the log).
const Curl* curl() {
  static Curl c;
  static const Curl* loaded = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    bool ok = lib && bind(lib, "curl_global_init", c.globalInit) && bind(lib, "curl_easy_init", c.easyInit) &&
              bind(lib, "curl_easy_cleanup", c.easyCleanup) && bind(lib, "curl_easy_reset", c.easyReset) &&
              bind(lib, "curl_easy_perform", c.easyPerform) && bind(lib, "curl_easy_setopt", c.easySetopt) &&
              bind(lib, "curl_easy_getinfo", c.easyGetinfo) && bind(lib, "curl_easy_strerror", c.easyStrerror) &&
              bind(lib, "curl_slist_append", c.slistAppend) && bind(lib, "curl_slist_free_all", c.slistFreeAll) &&
              bind(lib, "curl_url", c.url) && bind(lib, "curl_url_cleanup", c.urlCleanup) &&
              bind(lib, "curl_url_set", c.urlSet) && bind(lib, "curl_url_strerror", c.urlStrerror);
    if (ok)
      loaded = &c;
    else
      ovk::log::printf("Cannot load libcurl.so.4: {}", lib ? "a function is missing" : dlerror());
  });
  return loaded;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) { return curl() ? curl()->globalInit(flags) : CURLE_FAILED_INIT; }
CURL* curl_easy_init() { return curl() ? curl()->easyInit() : nullptr; }
void curl_easy_cleanup(CURL* h) {
  if (curl() && h) curl()->easyCleanup(h);
}
void curl_easy_reset(CURL* h) {
  if (curl() && h) curl()->easyReset(h);
}
CURLcode curl_easy_perform(CURL* h) { return curl() ? curl()->easyPerform(h) : CURLE_FAILED_INIT; }
const char* curl_easy_strerror(CURLcode rc) { return curl() ? curl()->easyStrerror(rc) : "libcurl is not available"; }
curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return curl() ? curl()->slistAppend(list, text) : nullptr;
}
void curl_slist_free_all(curl_slist* list) {
  if (curl()) curl()->slistFreeAll(list);
}
CURLU* curl_url() { return curl() ? curl()->url() : nullptr; }
void curl_url_cleanup(CURLU* u) {
  if (curl()) curl()->urlCleanup(u);
}
CURLUcode curl_url_set(CURLU* u, CURLUPart part, const char* text, unsigned int flags) {
  return curl() ? curl()->urlSet(u, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}
const char* curl_url_strerror(CURLUcode rc) { return curl() ? curl()->urlStrerror(rc) : "libcurl is not available"; }

// The option's number tells the type of its one argument (curl.h, CURLOPTTYPE_*).
CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
  if (!curl()) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT)
    rc = curl()->easySetopt(h, option, va_arg(ap, long));
  else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
    rc = curl()->easySetopt(h, option, va_arg(ap, curl_off_t));
  else
    rc = curl()->easySetopt(h, option, va_arg(ap, void*));  // data, callback or blob pointer
  va_end(ap);
  return rc;
}

// Every CURLINFO takes a pointer to where the answer goes.
CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
  if (!curl()) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  CURLcode rc = curl()->easyGetinfo(h, info, va_arg(ap, void*));
  va_end(ap);
  return rc;
}

}  // extern "C"
