#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <new>
#include <system_error>

#include "platform/fault_signals_posix.h"
#include "platform/thread.h"

namespace mojiyose::platform {

int usable_processors() {
#ifdef CPU_COUNT
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? static_cast<int>(online) : 1;
}

bool start_quiet_thread(std::thread& thread, std::function<void()> body) {
  // A new thread inherits the signal mask of the thread that starts it: every
  // signal blocked while it starts, the caller's mask restored after. The
  // faults a thread raises itself are not blocked: blocked, they would end the
  // process without the handler that removes the temporary file.
  sigset_t all, saved;
  ::sigfillset(&all);
  for (int sig : FAULT_SIGNALS) ::sigdelset(&all, sig);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  bool started = true;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    started = false;
  } catch (const std::bad_alloc&) {  // no room for the thread's state
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return started;
}

}  // namespace mojiyose::platform
