#pragma once
// Threads that run jobs: started on demand up to a cap and ended after a while without
// work, so that a quiet server holds few threads and a busy one about as many as it has
// jobs at once. Every member may be called from any thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace ovk::server {

class WorkerPool {
 public:
  static constexpr size_t kMaxThreads = 512;
  static constexpr auto kIdleExit = std::chrono::seconds(30);

  WorkerPool() = default;
  ~WorkerPool() { shutdown(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `job` on a thread that is free, or on a new one while there are fewer than
  // kMaxThreads, or else as soon as one is free.
  void run(std::function<void()> job);
  // Lets the jobs already given finish, ends every thread and returns when they have ended.
  void shutdown();

 private:
  void work();

  std::mutex mu_;
  std::condition_variable cv_, doneCv_;
  std::deque<std::function<void()>> jobs_;
  size_t threads_ = 0, idle_ = 0;
  bool shutdown_ = false;
};

}  // namespace ovk::server
