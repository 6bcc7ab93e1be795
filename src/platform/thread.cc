/*
 * One mutex and one condition variable pass jobs through job_, a single slot. It stays full while
 * its job runs; emptying it releases start and wait.
 */
#include "platform/thread.h"

namespace mojiyose::platform {

Worker::Worker() {
  start_quiet_thread(thread_, [this] { serve(); });
}

Worker::~Worker() {
  {
    const std::lock_guard<std::mutex> held(lock_);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Worker::serve() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    changed_.wait(held, [this] { return job_ || closing_; });
    // Tests job_, not closing_: a job handed over before destruction still runs.
    if (!job_) return;
    // Lets the owner take lock_ while the job runs.
    held.unlock();
    job_();
    held.lock();
    job_ = nullptr;
    changed_.notify_all();
  }
}

void Worker::start(std::function<void()> job) {
  if (!thread_.joinable()) {
    job();
    return;
  }
  std::unique_lock<std::mutex> held(lock_);
  changed_.wait(held, [this] { return !job_; });
  job_ = std::move(job);
  changed_.notify_all();
}

void Worker::wait() {
  std::unique_lock<std::mutex> held(lock_);
  changed_.wait(held, [this] { return !job_; });
}

}  // namespace mojiyose::platform
