// Filter expressions and sort keys as `ls --filter/--sort` and the run list read them (long
// configuration paths among them), each evaluated on a run with a nested configuration.
#include <string_view>

#include "fuzz.h"
#include "store/run_filter.h"

namespace {

const ovk::store::Run& sampleRun() {
  static const ovk::store::Run run = [] {
    ovk::store::Run r;
    r.Name = "r";
    r.Config = {{"x", ovk::Json{{"x", {{"x", 1}}}, {"x.x", 2}}}, {"a.b", "c"}, {"n", nullptr}};
    return r;
  }();
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::map<std::string, ovk::store::MetricFacts> metrics{{"loss", {0.5, 0.1, 2.0, 10}}};
  ovk::store::RunFacts facts{&sampleRun(), &metrics, ovk::Time::fromUnix(1767225600)};
  if (auto f = ovk::store::RunFilter::Parse(text)) (void)f->matches(facts);
  if (auto keys = ovk::store::RunField::ParseSortKeys(text))
    for (const auto& k : *keys) (void)k.value(facts);
  return 0;
}
