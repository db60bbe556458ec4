#include "store/files.h"

#include <algorithm>
#include <mutex>

namespace ovk::store::detail {

std::string joinPath(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(b);
  return out;
}

bool isSingleFolderName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(kFolderSeparators) == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

namespace {

struct ReliefOwners {
  std::mutex mu;
  std::vector<std::pair<const void*, std::function<void()>>> owners;
};

ReliefOwners& reliefOwners() {
  static ReliefOwners r;
  return r;
}

}  // namespace

void DescriptorRelief::add(const void* owner, std::function<void()> relieve) {
  auto& r = reliefOwners();
  std::lock_guard lock(r.mu);
  r.owners.emplace_back(owner, std::move(relieve));
}

void DescriptorRelief::remove(const void* owner) {
  auto& r = reliefOwners();
  std::lock_guard lock(r.mu);
  std::erase_if(r.owners, [&](const auto& o) { return o.first == owner; });
}

bool DescriptorRelief::relieve() {
  auto& r = reliefOwners();
  std::lock_guard lock(r.mu);
  for (auto& [owner, relieve] : r.owners) relieve();
  return !r.owners.empty();
}

}  // namespace ovk::store::detail
