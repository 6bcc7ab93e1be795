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
    LeaveCriticalSection(lock());
    return TRUE;  // handled: the run goes on to its end
  }
  if (cleanup_armed) DeleteFileW(cleanup_path);
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void install_interrupt_cleanup() {
  lock();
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

// Windows has no signals to keep from a thread: a console control event runs
// its handler on a thread of its own.
InterruptShield::InterruptShield() {
  EnterCriticalSection(lock());
}
InterruptShield::~InterruptShield() {
  LeaveCriticalSection(lock());
}

}  // namespace mojiyose::platform
