// The log-directory files as the store loads them: the input's first byte picks the file
// (meta.json, config.json, continuations.json, sweep.json), the rest is its content, in a
// real log directory; every record read is then written as JSON.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz.h"
#include "store/storage.h"

namespace fs = std::filesystem;
using namespace ovk;

namespace {

// The id written into the default meta.json and asked for by the lookups below.
constexpr const char* kId = "0f0f0f0f-1111-4222-8333-444444444444";

// Built on the first call and reused for later inputs. The process id in the name keeps fuzzers
// running side by side out of each other's files.
const fs::path& logdir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("ovk-fuzz-logdir-" + std::to_string(::getpid()));
    fs::create_directories(d / "p" / "r");
    fs::create_directories(d / "p" / ".sweeps" / "s");
    return d;
  }();
  return dir;
}

// The stream is a temporary, so it is closed and flushed when the statement ends, before the store
// opens the file.
void put(const fs::path& p, std::string_view content) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte is the selector, so an empty input has none, and size - 1 would wrap around.
  if (size == 0) return 0;
  std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
  const fs::path& d = logdir();
  std::string meta = std::string("{\"id\":\"") + kId + "\",\"name\":\"r\",\"status\":\"running\"}";
  put(d / "p" / "r" / "meta.json", meta);
  // Files from the previous input are removed, or a result would depend on the order of inputs.
  for (const char* f : {"config.json", "continuations.json"}) fs::remove(d / "p" / "r" / f);
  put(d / "p" / ".sweeps" / "s" / "sweep.json", "{}");
  // A first byte of 6 gives 6 % 4 = 2, so the rest becomes continuations.json beside a valid
  // meta.json.
  switch (data[0] % 4) {
    case 0: put(d / "p" / "r" / "meta.json", content); break;
    case 1: put(d / "p" / "r" / "config.json", content); break;
    case 2: put(d / "p" / "r" / "continuations.json", content); break;
    default: put(d / "p" / ".sweeps" / "s" / "sweep.json", content); break;
  }
  auto store = store::Storage::New(d.string());
  if (!store) return 0;
  Deadline ctx;
  if (auto runs = (*store)->ListRuns(ctx, "p", {})) (void)store::toJson(*runs);
  if (auto run = (*store)->GetRun(ctx, kId)) (void)store::toJson(*run);
  if (auto c = (*store)->GetContinuations(ctx, kId)) (void)store::toJson(*c);
  if (auto s = (*store)->ListSweeps(ctx, "p")) (void)store::toJson(*s);
  return 0;
}
