#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/interrupt.h"

namespace mojiyose::platform {

namespace {

// The file to remove when a signal ends the run: a directory descriptor and a
// name in it, fixed storage that the handler reads, filled while switched off.
constexpr std::size_t MAX_CLEANUP_NAME = 255;
volatile sig_atomic_t cleanup_dir = -1;
char cleanup_name[MAX_CLEANUP_NAME + 1];
volatile sig_atomic_t cleanup_armed = 0;
volatile sig_atomic_t interrupts_held = 0;

// Every signal whose default action ends the process and that a user or a job
// controller sends to end or to warn a run (timeout -s, ulimit -t), SIGPIPE
// and SIGXFSZ apart, which are ignored.
constexpr int INTERRUPT_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                                     SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

extern "C" void on_interrupt(int sig) {
  if (interrupts_held) return;
  const int saved = errno;
  if (cleanup_armed) ::unlinkat(cleanup_dir, cleanup_name, 0);
  errno = saved;
  // End by the same signal, so the caller sees how the run ended.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void install_interrupt_cleanup() {
  struct sigaction action;
  ::memset(&action, 0, sizeof action);
  action.sa_handler = on_interrupt;
  ::sigemptyset(&action.sa_mask);
  for (int sig : INTERRUPT_SIGNALS) ::sigaddset(&action.sa_mask, sig);
  for (int sig : INTERRUPT_SIGNALS) {
    struct sigaction old;
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void remove_on_interrupt(const Directory* dir, const char* entry) {
  cleanup_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (dir == nullptr) return;
  const std::size_t n = ::strlen(entry);
  if (n > MAX_CLEANUP_NAME) return;
  ::memcpy(cleanup_name, entry, n + 1);
  cleanup_dir = static_cast<sig_atomic_t>(dir->native_handle());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  cleanup_armed = 1;
}

void hold_off_interrupts() {
  interrupts_held = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

static_assert(sizeof(sigset_t) <= 128, "InterruptShield keeps a sigset_t");

InterruptShield::InterruptShield() {
  sigset_t block;
  ::sigemptyset(&block);
  for (int sig : INTERRUPT_SIGNALS) ::sigaddset(&block, sig);
  ::sigprocmask(SIG_BLOCK, &block, reinterpret_cast<sigset_t*>(saved_));
}

InterruptShield::~InterruptShield() {
  ::sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

}  // namespace mojiyose::platform
