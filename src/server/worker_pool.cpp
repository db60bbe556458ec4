/*
 * Queues jobs under one mutex for detached threads, which release it while a job runs; as they
 * cannot be joined, shutdown waits for their count to reach zero.
 */
#include "server/worker_pool.h"

#include <thread>

namespace ovk::server {

void WorkerPool::run(std::function<void()> job) {
  std::unique_lock lock(mu_);
  jobs_.push_back(std::move(job));
  // A notified thread stays counted in idle_ until it wakes, so the whole queue is compared: one
  // idle thread and two queued jobs start another thread.
  if (idle_ >= jobs_.size() || threads_ >= kMaxThreads) {
    cv_.notify_one();
    return;
  }
  threads_++;
  std::thread([this] { work(); }).detach();
}

void WorkerPool::shutdown() {
  std::unique_lock lock(mu_);
  shutdown_ = true;
  cv_.notify_all();
  doneCv_.wait(lock, [&] { return threads_ == 0; });
}

void WorkerPool::work() {
  std::unique_lock lock(mu_);
  while (true) {
    if (jobs_.empty()) {
      if (shutdown_) break;
      idle_++;
      bool woke = cv_.wait_for(lock, kIdleExit, [&] { return !jobs_.empty() || shutdown_; });
      idle_--;
      if (!woke) break;
      continue;
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
  threads_--;
  doneCv_.notify_all();
}

}  // namespace ovk::server
