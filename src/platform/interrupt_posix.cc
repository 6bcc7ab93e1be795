#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/fault_signals_posix.h"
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
// /dev/null, opened when interruptions are held off: the first one held off
// puts it in place of standard output and standard error.
volatile sig_atomic_t null_fd = -1;
volatile sig_atomic_t console_dropped = 0;
// An InterruptShield is up: it blocks every handled signal but the fault
// signals, which must reach their handler when the program raises them itself
// (blocked, they would end the process at once, the temporary file left). One
// of those sent from outside meanwhile waits here until the shield ends.
volatile sig_atomic_t shielded = 0;
volatile sig_atomic_t deferred_signal = 0;

// Every signal whose default action ends the process, but SIGKILL and SIGSTOP
// (which cannot be caught) and SIGPIPE and SIGXFSZ (ignored, so that a closed
// pipe and a file-size limit are write errors like any other); the real-time
// signals SIGRTMIN to SIGRTMAX as well, whose number is known at run time only.
constexpr int ENDING_SIGNALS[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The handled signals, filled by install_interrupt_cleanup before any handler
// is installed, and those of them that an InterruptShield blocks.
sigset_t handled;
sigset_t shield_blocks;

// An alternate stack for the handler, so that a stack overflow (SIGSEGV) still
// removes the temporary file.
alignas(16) char handler_stack[64 * 1024];

bool is_fault_signal(int sig) {
  for (int f : FAULT_SIGNALS) {
    if (f == sig) return true;
  }
  return false;
}

/// Whether `sig` is a fault the program raised itself: sent by the kernel for
/// an instruction of its own (si_code > 0), or by the process to itself
/// (abort, raise). Such a run cannot go on, whatever state it is in.
bool raised_by_the_program(int sig, const siginfo_t* info) {
  if (sig != SIGABRT && !is_fault_signal(sig)) return false;
  if (info == nullptr) return false;
  return info->si_code > 0 || info->si_pid == ::getpid();
}

/// What `sig` does, `own` where the program raised it itself: in a signal
/// handler, or after a shield for a signal it deferred.
void respond(int sig, bool own) {
  const int saved = errno;
  if (interrupts_held && !own) {
    // INPUT is replaced and the run finishes: the console is done with, so
    // that a write to a stalled console neither keeps the run from ending nor
    // starts after this. A write under way was interrupted by this signal;
    // made again, it goes to /dev/null.
    if (!console_dropped) {
      console_dropped = 1;
      for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (null_fd >= 0) {
          ::dup2(null_fd, fd);
        } else {
          ::close(fd);
        }
      }
    }
    errno = saved;
    return;
  }
  if (cleanup_armed) ::unlinkat(cleanup_dir, cleanup_name, 0);
  errno = saved;
  // End by the same signal, so the caller sees how the run ended (in the
  // handler, where it is blocked, as the handler returns).
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

extern "C" void on_signal(int sig, siginfo_t* info, void*) {
  const bool own = raised_by_the_program(sig, info);
  if (shielded && !own) {
    // A fault signal sent from outside while a shield is up (the others are
    // blocked): it takes effect when the shield ends.
    deferred_signal = sig;
    return;
  }
  respond(sig, own);
}

}  // namespace

void install_interrupt_cleanup() {
  ::sigemptyset(&handled);
  for (int sig : ENDING_SIGNALS) ::sigaddset(&handled, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ::sigaddset(&handled, sig);
  shield_blocks = handled;
  for (int sig : FAULT_SIGNALS) ::sigdelset(&shield_blocks, sig);
  stack_t stack;
  ::memset(&stack, 0, sizeof stack);
  stack.ss_sp = handler_stack;
  stack.ss_size = sizeof handler_stack;
  const bool on_stack = ::sigaltstack(&stack, nullptr) == 0;
  struct sigaction action;
  ::memset(&action, 0, sizeof action);
  action.sa_sigaction = on_signal;
  action.sa_flags = SA_SIGINFO | (on_stack ? SA_ONSTACK : 0);
  action.sa_mask = handled;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (::sigismember(&handled, sig) != 1) continue;
    struct sigaction old;
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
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
  if (null_fd < 0) {
    int fd;
    do {
      fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    null_fd = fd;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  interrupts_held = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool console_dropped_by_interrupt() {
  return console_dropped != 0;
}

static_assert(sizeof(sigset_t) <= 128, "InterruptShield keeps a sigset_t");

// Shields are raised by the thread that runs the program, one at a time,
// while no other thread of the program runs.
InterruptShield::InterruptShield() {
  shielded = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ::sigprocmask(SIG_BLOCK, &shield_blocks, reinterpret_cast<sigset_t*>(saved_));
}

InterruptShield::~InterruptShield() {
  ::sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
  shielded = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int sig = deferred_signal;
  if (sig != 0) {
    deferred_signal = 0;
    respond(sig, false);
  }
}

}  // namespace mojiyose::platform
