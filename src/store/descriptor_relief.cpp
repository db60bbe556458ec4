/*
 * Keeps one process-wide list of owners and their callbacks behind a mutex. Relief runs the
 * callbacks in order of registration with that mutex held, so removal waits for a running relief,
 * and a callback must not add or remove owners itself.
 */
#include "store/descriptor_relief.h"

#include <mutex>
#include <utility>
#include <vector>

namespace ovk::store::detail {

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
  // True means an owner was registered, not that a descriptor was freed.
  return !r.owners.empty();
}

}  // namespace ovk::store::detail
