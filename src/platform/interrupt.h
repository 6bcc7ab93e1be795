#pragma once

#include "platform/file.h"

/// Interruptions: the signals (console control events on Windows) that end a
/// run, and the one file an interruption removes.
namespace mojiyose::platform {

/// Catches every signal whose default action ends the process (SIGKILL and
/// SIGSTOP excepted, which cannot be caught; a console control event on
/// Windows), so that the file registered with `remove_on_interrupt` is removed
/// before the process ends by that signal. A fault that the program raises
/// itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS from its own code,
/// SIGABRT from abort) is handled so too, and ends the run at once in every
/// state. Ignores SIGPIPE and SIGXFSZ, so that a closed pipe and a file-size
/// limit are write errors like any other.
void install_interrupt_cleanup();
/// Registers `entry` of `dir` (which must outlive the registration) for removal
/// on an interruption, in place of any file registered before; `dir` nullptr
/// clears the registration.
void remove_on_interrupt(const Directory* dir, const char* entry);
/// From now until the process ends, an interruption is held off: it neither
/// removes a file nor ends the process, and the run finishes with the exit
/// status of its own. The first interruption held off ends the console: the
/// console stream is given up (on POSIX, standard output and standard error
/// become /dev/null, so that a write blocked on a stalled terminal or pipe,
/// which the signal interrupts, ends at once), and nothing more is shown.
/// Called under an InterruptShield, so that a signal that comes meanwhile is
/// held off as well.
void hold_off_interrupts();
/// Whether an interruption held off has ended the console (see
/// hold_off_interrupts): the console then writes nothing more.
bool console_dropped_by_interrupt();

/// Holds the interrupt signals off while it lives; one that comes meanwhile
/// takes effect when it ends. Creating a file and registering it for removal
/// under one shield leaves no moment at which an interruption would miss it.
/// A fault that the program raises itself meanwhile still ends it at once
/// (on POSIX the fault signals are left unblocked, and one of them sent from
/// outside waits for the end of the shield in the handler's stead).
class InterruptShield {
 public:
  InterruptShield();
  ~InterruptShield();
  InterruptShield(const InterruptShield&) = delete;
  InterruptShield& operator=(const InterruptShield&) = delete;

 private:
  unsigned char saved_[128];  ///< the signal mask before, as the host keeps it
};

}  // namespace mojiyose::platform
