/*
 * Runs jobs on detached threads that co-own one state block, so a thread may outlive the pool
 * object. A submitted job is queued, then an idle thread is woken or, below the cap, a new one
 * started; otherwise it waits for a busy thread.
 */
#include "termui/program_workers.h"

#include <chrono>
#include <thread>

namespace ovk::termui {

struct WorkerPool::Shared {
  std::mutex mu;
  std::condition_variable work;   // jobs queued or stopping
  std::condition_variable done;   // a worker ended
  std::deque<std::function<void()>> jobs;
  size_t maxWorkers = 1;
  size_t workers = 0;
  size_t idle = 0;
  bool stopping = false;
};

WorkerPool::WorkerPool(size_t maxWorkers) : s_(std::make_shared<Shared>()) {
  s_->maxWorkers = maxWorkers == 0 ? 1 : maxWorkers;
}

WorkerPool::~WorkerPool() {
  std::unique_lock lk(s_->mu);
  s_->stopping = true;
  // Jobs not yet started are dropped; only running ones are waited for.
  s_->jobs.clear();
  s_->work.notify_all();
  s_->done.wait_for(lk, std::chrono::milliseconds(500), [&] { return s_->workers == 0; });
}

void WorkerPool::Submit(std::function<void()> job) {
  std::unique_lock lk(s_->mu);
  if (s_->stopping) return;
  s_->jobs.push_back(std::move(job));
  // The queue already includes this job: with one idle worker and an earlier job unclaimed, 1 >= 2
  // fails and another thread starts.
  if (s_->idle >= s_->jobs.size() || s_->workers >= s_->maxWorkers) {
    s_->work.notify_one();
    return;
  }
  // Counted under the lock, so the cap and the destructor's wait include the thread before it
  // runs.
  ++s_->workers;
  lk.unlock();
  std::thread(workerMain, s_).detach();
}

void WorkerPool::workerMain(std::shared_ptr<Shared> s) {
  using namespace std::chrono_literals;
  std::unique_lock lk(s->mu);
  for (;;) {
    if (s->jobs.empty()) {
      if (s->stopping) break;
      ++s->idle;
      bool got = s->work.wait_for(lk, 30s, [&] { return s->stopping || !s->jobs.empty(); });
      --s->idle;
      if (!got) break;  // idle long enough: end this worker
      continue;
    }
    auto job = std::move(s->jobs.front());
    s->jobs.pop_front();
    lk.unlock();
    job();
    job = nullptr;  // release captures outside the lock
    lk.lock();
  }
  --s->workers;
  s->done.notify_all();
}

}  // namespace ovk::termui
