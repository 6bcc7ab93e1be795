#include <windows.h>

#include <cstring>
#include <iterator>
#include <string>

#include "platform/interrupt.h"
#include "platform/windows_path.h"

namespace mojiyose::platform {

namespace {

// Ctrl-C and Ctrl-Break are handled on a thread of their own; the critical
// section keeps a handler from running while a shield is up. The path to
// remove is converted when it is registered, so that the handler only deletes.
wchar_t cleanup_path[32768];
bool cleanup_armed = false;
bool interrupts_held = false;
bool console_dropped = false;
// The thread that runs the program, whose console write a held-off event cancels.
HANDLE main_thread = nullptr;
CRITICAL_SECTION shield_lock;
INIT_ONCE shield_once = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK init_lock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&shield_lock);
  return TRUE;
}

CRITICAL_SECTION* lock() {
  InitOnceExecuteOnce(&shield_once, init_lock, nullptr, nullptr);
  return &shield_lock;
}

BOOL WINAPI on_interrupt(DWORD) {
  EnterCriticalSection(lock());
  if (interrupts_held) {
    // The run goes on to its end without the console: a write blocked on it
    // is cancelled, and nothing more is written.
    console_dropped = true;
    if (main_thread != nullptr) CancelSynchronousIo(main_thread);
    LeaveCriticalSection(lock());
    return TRUE;  // handled
  }
  if (cleanup_armed) DeleteFileW(cleanup_path);
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void install_interrupt_cleanup() {
  lock();
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                       0, FALSE, DUPLICATE_SAME_ACCESS)) {
    main_thread = nullptr;
  }
  SetConsoleCtrlHandler(on_interrupt, TRUE);
}

void remove_on_interrupt(const Directory* dir, const char* entry) {
  EnterCriticalSection(lock());
  cleanup_armed = false;
  if (dir != nullptr) {
    std::wstring path;
    if (wide_path(dir->shown_path(entry), path) && path.size() < std::size(cleanup_path)) {
      std::memcpy(cleanup_path, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
      cleanup_armed = true;
    }
  }
  LeaveCriticalSection(lock());
}

void hold_off_interrupts() {
  EnterCriticalSection(lock());
  interrupts_held = true;
  LeaveCriticalSection(lock());
}

bool console_dropped_by_interrupt() {
  EnterCriticalSection(lock());
  const bool dropped = console_dropped;
  LeaveCriticalSection(lock());
  return dropped;
}

// Windows has no signals to keep from a thread: a console control event runs
// its handler on a thread of its own.
InterruptShield::InterruptShield() {
  EnterCriticalSection(lock());
}
InterruptShield::~InterruptShield() {
  LeaveCriticalSection(lock());
}

}  // namespace mojiyose::platform
