#include <pthread.h>
#include <signal.h>

#include <system_error>

#include "platform/thread.h"

namespace mojiyose::platform {

bool start_quiet_thread(std::thread& thread, std::function<void()> body) {
  // A new thread inherits the signal mask of the thread that starts it: every
  // signal blocked while it starts, the caller's mask restored after.
  sigset_t all, saved;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  bool started = true;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return started;
}

}  // namespace mojiyose::platform
