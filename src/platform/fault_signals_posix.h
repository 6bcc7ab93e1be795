#pragma once

#include <signal.h>

namespace mojiyose::platform {

/// The signals the kernel sends a thread for a fault of its own (a bad memory
/// access, an illegal instruction, a division by zero, a trap, a forbidden
/// system call). They are never blocked in a thread that runs the program's
/// code: a blocked fault signal ends the process without its handler, and so
/// without removing the temporary file.
inline constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};

}  // namespace mojiyose::platform
