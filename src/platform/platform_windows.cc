// The platform layer on Windows, through the ANSI forms of the Win32 API, so
// that a file name is the same bytes (Shift_JIS on a Japanese system) from the
// command line to the file system and back to the console.

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace mojiyose::platform {
namespace {

HANDLE handle_of(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}
std::intptr_t value_of(HANDLE h) {
  return reinterpret_cast<std::intptr_t>(h);
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

void fill_info(HANDLE h, FileInfo& info) {
  info = FileInfo{};
  BY_HANDLE_FILE_INFORMATION data;
  if (GetFileInformationByHandle(h, &data)) {
    info.device = data.dwVolumeSerialNumber;
    info.inode = static_cast<uint64_t>(data.nFileIndexHigh) << 32 | data.nFileIndexLow;
    info.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.regular = !info.directory && GetFileType(h) == FILE_TYPE_DISK;
    info.mode = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  } else {
    // A pipe or a device: an identity no other file shares.
    info.device = ~uint64_t{0};
    info.inode = static_cast<uint64_t>(value_of(h));
  }
}

/// Opens `name` only to look at it; symbolic links are followed.
HANDLE open_to_look(const char* name) {
  return CreateFileA(name, 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ != -1 && !borrowed_) CloseHandle(handle_of(fd_));
    fd_ = other.fd_;
    borrowed_ = other.borrowed_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ != -1 && !borrowed_) CloseHandle(handle_of(fd_));
}

File File::standard_output() {
  File f(value_of(GetStdHandle(STD_OUTPUT_HANDLE)));
  f.borrowed_ = true;
  return f;
}

std::ptrdiff_t File::read(void* buffer, std::size_t n) {
  DWORD got = 0;
  const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  if (ReadFile(handle_of(fd_), buffer, want, &got, nullptr)) return got;
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;  // a pipe's end is its end of file
}

bool File::write_all(const void* bytes, std::size_t n) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    DWORD put = 0;
    const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    if (!WriteFile(handle_of(fd_), p, want, &put, nullptr) || put == 0) return false;
    p += put;
    n -= put;
  }
  return true;
}

bool File::write_all(const ByteSpan* spans, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    if (!write_all(spans[k].data, spans[k].size)) return false;
  }
  return true;
}

bool File::info(FileInfo& out) const {
  fill_info(handle_of(fd_), out);
  return true;
}

bool File::sync() {
  return FlushFileBuffers(handle_of(fd_)) != 0;
}

// Windows files carry attributes, not POSIX permissions and owners; a file
// replaced by rename keeps being a normal, writable file, as INPUT was.
bool File::copy_owner_and_mode(const FileInfo&) {
  return true;
}

bool File::close() {
  if (fd_ == -1) return true;
  const HANDLE h = handle_of(fd_);
  fd_ = -1;
  if (borrowed_) return true;
  return CloseHandle(h) != 0;
}

bool open_input(const char* name, File& file, FileInfo& info) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened.
  const HANDLE h = CreateFileA(name, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  File opened(value_of(h));
  fill_info(h, info);
  if (info.directory) return false;
  file = std::move(opened);
  return true;
}

OpenResult open_output(const char* name, const FileInfo& input, File& file) {
  HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    file = File(value_of(h));
    return OpenResult::Opened;
  }
  if (GetLastError() != ERROR_FILE_EXISTS) return OpenResult::Failed;
  // A read-only file cannot be opened for writing: that is the attribute's meaning.
  h = CreateFileA(name, GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                  nullptr);
  if (h == INVALID_HANDLE_VALUE) return OpenResult::Failed;
  File opened(value_of(h));
  FileInfo info;
  fill_info(h, info);
  if (info.same_file(input)) return OpenResult::SameAsInput;
  if (info.read_only()) return OpenResult::Failed;
  if (info.regular && !SetEndOfFile(h)) return OpenResult::Failed;  // cut at offset 0
  file = std::move(opened);
  return OpenResult::Opened;
}

OpenResult create_private_file(const char* name, const FileInfo& input, File& file) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return OpenResult::Failed;
    const HANDLE look = open_to_look(name);
    if (look != INVALID_HANDLE_VALUE) {
      FileInfo info;
      fill_info(look, info);
      CloseHandle(look);
      if (info.same_file(input)) return OpenResult::SameAsInput;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) return OpenResult::Failed;
    if (!DeleteFileA(name) && GetLastError() != ERROR_FILE_NOT_FOUND) return OpenResult::Failed;
  }
  // Shared for deletion, so that an interruption can remove it while it is open.
  const HANDLE h =
      CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return OpenResult::Failed;
  file = File(value_of(h));
  return OpenResult::Opened;
}

bool create_temp_beside(const std::string& path, File& file, std::string& name) {
  const std::string dir = directory_of(path);
  const std::string sep = dir.back() == '\\' || dir.back() == '/' ? "" : "\\";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = dir + sep + ".mojiyose." + std::to_string(GetCurrentProcessId()) +
                                  "." + std::to_string(attempt);
    const HANDLE h =
        CreateFileA(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      file = File(value_of(h));
      name = candidate;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

bool stat_path(const char* name, FileInfo& info) {
  const HANDLE h = open_to_look(name);
  if (h == INVALID_HANDLE_VALUE) return false;
  fill_info(h, info);
  CloseHandle(h);
  return true;
}

bool resolve_path(const char* name, std::string& resolved) {
  char buffer[MAX_PATH * 2];
  const DWORD n = GetFullPathNameA(name, sizeof buffer, buffer, nullptr);
  if (n == 0 || n >= sizeof buffer) return false;
  resolved.assign(buffer, n);
  return true;
}

bool open_for_copy(const char* name, File& file) {
  const HANDLE h = CreateFileA(name, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  file = File(value_of(h));
  return true;
}

bool remove_file(const char* name) {
  return DeleteFileA(name) != 0;
}

bool set_mode(const char* name, uint32_t mode) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD wanted = (mode & 0222) == 0 ? attributes | FILE_ATTRIBUTE_READONLY
                                          : attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  return SetFileAttributesA(name, wanted) != 0;
}

RenameResult replace_atomically(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return RenameResult::Done;
  }
  return GetLastError() == ERROR_NOT_SAME_DEVICE ? RenameResult::CrossDevice : RenameResult::Failed;
}

// MOVEFILE_WRITE_THROUGH has made the rename durable already.
bool sync_directory_of(const std::string&) {
  return true;
}

void ensure_standard_streams() {}

bool stdout_is_char_device() {
  return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
}

namespace {

// Ctrl-C and Ctrl-Break are handled on a thread of their own; the critical
// section keeps a handler from running while a shield is up.
constexpr int CLEANUP_SLOTS = 2;
char cleanup_path[CLEANUP_SLOTS][MAX_PATH * 2 + 1];
volatile LONG cleanup_armed[CLEANUP_SLOTS];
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
  for (int i = 0; i < CLEANUP_SLOTS; ++i) {
    if (cleanup_armed[i]) DeleteFileA(cleanup_path[i]);
  }
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void install_interrupt_cleanup() {
  lock();
  SetConsoleCtrlHandler(on_interrupt, TRUE);
}

void remove_on_interrupt(int slot, const char* path) {
  EnterCriticalSection(lock());
  cleanup_armed[slot] = 0;
  if (path != nullptr && std::strlen(path) < sizeof cleanup_path[slot]) {
    std::strcpy(cleanup_path[slot], path);
    cleanup_armed[slot] = 1;
  }
  LeaveCriticalSection(lock());
}

// Windows has no signals to keep from a thread: a console control event runs
// its handler on a thread of its own.
SignalsBlocked::SignalsBlocked() : saved_{} {}
SignalsBlocked::~SignalsBlocked() = default;

InterruptShield::InterruptShield() {
  EnterCriticalSection(lock());
}
InterruptShield::~InterruptShield() {
  LeaveCriticalSection(lock());
}

}  // namespace mojiyose::platform
