#pragma once
// Descriptor relief: what the store does when the process runs out of file descriptors.
#include <cerrno>
#include <functional>

namespace ovk::store::detail {

// Opening a file or folder that fails for want of descriptors (EMFILE,
// ENFILE) first asks every registered owner to close what it keeps open but idle, then
// tries once more; a second failure is an Exhausted error, never a missing file. Owners
// register while they live; their relief runs without any lock of the opener held.
class DescriptorRelief {
 public:
  static void add(const void* owner, std::function<void()> relieve);
  static void remove(const void* owner);
  // Runs every owner's relief; true when there was one to run.
  static bool relieve();
};
// Runs `open` (returning a descriptor, or -1 with errno set); on EMFILE or ENFILE runs the
// relief and tries once more.
inline bool openFailed(int fd) { return fd < 0; }
inline bool openFailed(const void* handle) { return handle == nullptr; }
template <class F>
auto openWithRelief(F&& open) -> decltype(open()) {
  auto r = open();
  if (openFailed(r) && (errno == EMFILE || errno == ENFILE) && DescriptorRelief::relieve()) r = open();
  return r;
}

}  // namespace ovk::store::detail
