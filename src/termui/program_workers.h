#pragma once
// The background workers that run commands. The pool grows while every worker is busy (a
// command may block for a long time on a slow server) up to a cap, and idle workers end
// after a while, so an idle program holds no spinning threads.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace ovk::termui {

class WorkerPool {
 public:
  explicit WorkerPool(size_t maxWorkers = 32);
  // Stops accepting work and waits for the running jobs up to a short limit; workers still
  // blocked after that are left to finish on their own (they hold only shared state).
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Submit(std::function<void()> job);

 private:
  struct Shared;
  static void workerMain(std::shared_ptr<Shared> s);
  std::shared_ptr<Shared> s_;
};

}  // namespace ovk::termui
