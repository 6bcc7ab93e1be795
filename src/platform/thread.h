#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/// Threads: the one way this program starts them, and the worker type that
/// its users share (which they are and when each starts: doc/design.md, "The
/// threads").
namespace mojiyose::platform {

/// Starts `body` on `thread`, a thread that takes no signals but the faults it
/// raises itself: they reach the thread that runs the program (and its
/// InterruptShield) alone. False where
/// no thread can be started; the caller then does the work itself.
bool start_quiet_thread(std::thread& thread, std::function<void()> body);

/// The processors this process may run on: its affinity mask where the host
/// has one (taskset, a container's CPU set), else every processor online; at
/// least 1.
int usable_processors();

/// A thread that runs its owner's jobs one at a time, so that the owner goes
/// on meanwhile. Its thread is started quietly (see start_quiet_thread) when
/// the worker is made, so that no job pays for it. Where no thread can be
/// started, a job runs at once on the caller's thread: the same work, done
/// before `start` returns.
///
/// Invariant: between `start` and the next `wait` (or `start`, or the
/// destructor) the job may still be running; whatever it refers to must stay
/// as it is until then. `wait` returning orders everything the job did before
/// what the owner does next.
class Worker {
 public:
  Worker();
  /// Waits for the job under way, then ends the thread.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  /// Waits for the job before, then starts `job`.
  void start(std::function<void()> job);
  /// Waits until the job under way, if any, is done.
  void wait();

 private:
  void serve();

  std::mutex lock_;  ///< guards job_ and closing_
  std::condition_variable changed_;
  std::function<void()> job_;  ///< the job under way; empty once it is done
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace mojiyose::platform
