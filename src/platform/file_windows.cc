// The platform layer on Windows. A file name arrives in UTF-16 from the wide
// command line (see main.cc) and is held in UTF-8 (platform/utf16.h); every
// file call converts it back once, in `wide_path`, and goes through the wide
// form of the Win32 API, which takes any name and paths longer than MAX_PATH
// (the ANSI forms take neither).

#include <windows.h>

#include <cstring>
#include <iterator>
#include <string>

#include "platform/file.h"
#include "platform/utf16.h"
#include "platform/windows_path.h"

namespace mojiyose::platform {

const int DIRECTORY_ERROR = ERROR_ACCESS_DENIED;

namespace {

HANDLE handle_of(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}
std::intptr_t value_of(HANDLE h) {
  return reinterpret_cast<std::intptr_t>(h);
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// The identity of the file on disk open as `h`: its volume and file ID, from
/// FileIdInfo, else from GetFileInformationByHandle, whichever the handle
/// answers (Wine's handles for a shell's redirections answer only the former,
/// and with a volume serial of 0: GetVolumeInformationByHandleW is asked then,
/// and where it fails too the volume is marked unknown). The volume is its
/// serial's low 32 bits and the ID's two halves are folded into one, so that
/// both ways give the same numbers for a file on NTFS; two files given one
/// identity by the folding would be refused as one, never the reverse.
bool read_identity(HANDLE h, FileInfo& info) {
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) {
    uint64_t halves[2];
    static_assert(sizeof halves == sizeof id.FileId);
    std::memcpy(halves, &id.FileId, sizeof halves);
    info.device = id.VolumeSerialNumber & 0xFFFFFFFFu;
    info.inode = halves[0] ^ halves[1];
    if (info.device == 0) {
      DWORD serial = 0;
      if (GetVolumeInformationByHandleW(h, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
        info.device = serial;
      } else {
        info.device_unknown = true;
      }
    }
    return true;
  }
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(h, &data)) return false;
  info.device = data.dwVolumeSerialNumber;
  info.inode = static_cast<uint64_t>(data.nFileIndexHigh) << 32 | data.nFileIndexLow;
  return true;
}

/// The attributes, size and last write time of the file open as `h`, the
/// same two ways.
bool read_state(HANDLE h, FileInfo& info) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) &&
      GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) {
    info.attributes = basic.FileAttributes;
    info.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    info.changed = static_cast<uint64_t>(basic.LastWriteTime.QuadPart);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(h, &data)) return false;
  info.attributes = data.dwFileAttributes;
  info.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  info.changed = static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                 data.ftLastWriteTime.dwLowDateTime;
  return true;
}

/// What the run needs of the file open as `h`. A pipe or a character device
/// gets an identity of its own, the handle's, that no file on disk has. False
/// for a file on disk whose identity or state cannot be read, and for a
/// handle of no known type: an identity that is not known must never count as
/// another file's (two names of one file would pass as two files).
bool read_info(HANDLE h, FileInfo& info) {
  info = FileInfo{};
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
    info.device = ~uint64_t{0};
    info.inode = static_cast<uint64_t>(value_of(h));
    return true;
  }
  if (type != FILE_TYPE_DISK) return false;
  if (!read_identity(h, info) || !read_state(h, info)) return false;
  info.directory = (info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.regular = !info.directory;
  info.mode = (info.attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  return true;
}

/// Opens `name` with CreateFileW, the name converted by `wide_path`;
/// INVALID_HANDLE_VALUE, with ERROR_INVALID_NAME as the last error, for a name
/// that cannot be converted.
HANDLE open_path(const std::string& name, DWORD access, DWORD share, DWORD disposition,
                 DWORD flags) {
  std::wstring path;
  if (!wide_path(name, path)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

/// Opens `name` only to look at it; symbolic links are followed.
HANDLE open_to_look(const char* name) {
  return open_path(name, 0, SHARE_ALL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

/// Where the last name in `path` begins: just past its last '\\' or '/', or past
/// a drive's ':'; 0 for none. The path is UTF-8, in which no byte of a
/// character beyond ASCII is ever that of '\\' (as the second byte of 表, ソ,
/// 能 is in Shift_JIS).
std::size_t name_start(const std::string& path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' || path[i] == '/' || (path[i] == ':' && i == 1)) start = i + 1;
  }
  return start;
}

/// A number for a temporary file's name, different from run to run and call to call.
uint64_t name_noise() {
  static uint64_t counter = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  uint64_t x = static_cast<uint64_t>(now.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32) ^
               (++counter * 0x9E3779B97F4A7C15ull);
  // splitmix64's finaliser, so that neighbouring inputs give unrelated names.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

/// `name`, UTF-8 as main.cc made it of the wide command line, as the path to
/// hand to the wide file API; false if the bytes are not UTF-8 (see
/// utf8_to_wide).
///
/// A path whose full form is shorter than MAX_PATH is passed as given, so that
/// it means exactly what the user typed. A longer one is made absolute
/// and normalised by GetFullPathNameW (current directory and drive, "." and
/// "..", '/' to '\\'), then given the "\\?\" prefix ("\\?\UNC\" for a
/// share), which lifts the MAX_PATH limit and turns that normalisation off:
/// hence it is done first.
bool wide_path(const std::string& name, std::wstring& out) {
  out.clear();
  std::wstring given;
  if (name.empty() || !utf8_to_wide(name, given) || given.find(L'\0') != std::wstring::npos) {
    return false;
  }
  // GetFullPathNameW returns the length without the terminating null when the
  // path fits, else the size the buffer needs, null included.
  std::wstring full(MAX_PATH, L'\0');
  DWORD got =
      GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (got >= full.size()) {
    full.assign(got, L'\0');
    got = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (got == 0 || got >= full.size()) return false;
  full.resize(got);
  if (full.size() < MAX_PATH) {
    out = std::move(given);
  } else if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0) {
    out = std::move(full);  // a device or an already unlimited path: as it is
  } else if (full.compare(0, 2, L"\\\\") == 0) {
    out = L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
  } else {
    out = L"\\\\?\\" + full;
  }
  return true;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ != -1 && !borrowed_) CloseHandle(handle_of(fd_));
    fd_ = other.fd_;
    borrowed_ = other.borrowed_;
    error_ = other.error_;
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
  const DWORD code = GetLastError();
  if (code == ERROR_BROKEN_PIPE) return 0;  // a pipe's end is its end of file
  error_ = static_cast<int>(code);
  return -1;
}

bool File::write_all(const void* bytes, std::size_t n) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    DWORD put = 0;
    const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    if (!WriteFile(handle_of(fd_), p, want, &put, nullptr)) {
      return fail(static_cast<int>(GetLastError()));
    }
    if (put == 0) return fail(ERROR_DISK_FULL);  // no byte taken, and no error said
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
  if (read_info(handle_of(fd_), out)) return true;
  error_ = static_cast<int>(GetLastError());
  return false;
}

bool File::sync() {
  return FlushFileBuffers(handle_of(fd_)) != 0 || fail(static_cast<int>(GetLastError()));
}

// Windows files carry attributes, not POSIX permissions and owners: the ones
// that say how the file is shown and kept are copied. Read-only is not (a
// read-only INPUT is never replaced); the rest belong to the file as stored
// (compressed, sparse, encrypted) and are not set this way.
bool File::copy_owner_and_mode(const FileInfo& like) {
  constexpr DWORD KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO basic = {};  // times of 0 are left as they are
  // FILE_ATTRIBUTE_NORMAL, valid only alone, clears them all.
  basic.FileAttributes =
      (like.attributes & KEPT) != 0 ? like.attributes & KEPT : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle_of(fd_), FileBasicInfo, &basic, sizeof basic) != 0 ||
         fail(static_cast<int>(GetLastError()));
}

bool File::close() {
  if (fd_ == -1) return true;
  const HANDLE h = handle_of(fd_);
  fd_ = -1;
  if (borrowed_) return true;
  return CloseHandle(h) != 0 || fail(static_cast<int>(GetLastError()));
}

bool open_input(const char* name, File& file, FileInfo& info) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened.
  const HANDLE h = open_path(name, GENERIC_READ, SHARE_ALL, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (h == INVALID_HANDLE_VALUE) return file.fail(static_cast<int>(GetLastError()));
  File opened(value_of(h));
  if (!opened.info(info)) return file.fail(opened.error());
  if (info.directory) return file.fail(DIRECTORY_ERROR);
  file = std::move(opened);
  return true;
}

OpenResult open_output(const char* name, const FileInfo& input, File& file) {
  HANDLE h = open_path(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL);
  if (h != INVALID_HANDLE_VALUE) {
    file = File(value_of(h));
    return OpenResult::Opened;
  }
  const auto failed = [&file](DWORD code) {
    file.fail(static_cast<int>(code));
    return OpenResult::Failed;
  };
  if (GetLastError() != ERROR_FILE_EXISTS) return failed(GetLastError());
  // A read-only file cannot be opened for writing: that is the attribute's meaning.
  h = open_path(name, GENERIC_WRITE, SHARE_ALL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return failed(GetLastError());
  File opened(value_of(h));
  FileInfo info;
  if (!opened.info(info)) return failed(static_cast<DWORD>(opened.error()));
  if (info.same_file(input)) return OpenResult::SameAsInput;
  if (info.read_only()) return failed(ERROR_ACCESS_DENIED);
  if (info.regular && !SetEndOfFile(h)) return failed(GetLastError());  // cut at offset 0
  file = std::move(opened);
  return OpenResult::Opened;
}

bool stat_path(const char* name, FileInfo& info) {
  const HANDLE h = open_to_look(name);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool read = read_info(h, info);
  CloseHandle(h);
  return read;
}

Directory::Directory(Directory&& other) noexcept
    : handle_(other.handle_), shown_(std::move(other.shown_)), error_(other.error_) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  handle_ = other.handle_;
  shown_ = std::move(other.shown_);
  error_ = other.error_;
  return *this;
}

Directory::~Directory() = default;

// Windows names the directory by its path: the entry is INPUT's own name, a
// link included, which a replacement then replaces. The name may since have
// become another file (another run's result renamed over it): the directory
// is still the one named, and the check before the rename (holds) finds the
// change, as on POSIX. `file` is not needed to find the entry.
bool Directory::locate(const char* name, const FileInfo&, Directory& dir, std::string& entry) {
  const std::string path = name;
  const std::size_t start = name_start(path);
  if (start == path.size()) return dir.fail(ERROR_INVALID_NAME);
  Directory found;
  found.shown_ = path.substr(0, start);
  FileInfo now;
  if (!stat_path(name, now)) return dir.fail(static_cast<int>(GetLastError()));
  dir = std::move(found);
  entry = path.substr(start);
  return true;
}

bool Directory::holds(const std::string& entry, const FileInfo& file) const {
  const HANDLE h = open_path(shown_path(entry), 0, SHARE_ALL, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) return false;
  FileInfo info;
  const bool read = read_info(h, info);
  CloseHandle(h);
  return read && info.same_version(file);
}

bool Directory::create_new(const char* prefix, const char* suffix, File& file, std::string& name) {
  static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = prefix;
    uint64_t noise = name_noise();
    for (int k = 0; k < 10; ++k, noise /= sizeof ALPHABET - 1) {
      candidate += ALPHABET[noise % (sizeof ALPHABET - 1)];
    }
    candidate += suffix;
    // Shared for deletion, so that an interruption can remove it while it is open.
    const HANDLE h =
        open_path(shown_path(candidate), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return fail(static_cast<int>(GetLastError()));
    }
    file = File(value_of(h));
    name = std::move(candidate);
    return true;
  }
  return fail(ERROR_FILE_EXISTS);
}

bool Directory::rename(const std::string& from, const std::string& to) {
  std::wstring source, target;
  if (!wide_path(shown_path(from), source) || !wide_path(shown_path(to), target)) {
    return fail(ERROR_INVALID_NAME);
  }
  return MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
         fail(static_cast<int>(GetLastError()));
}

bool Directory::remove(const std::string& entry) {
  std::wstring path;
  if (!wide_path(shown_path(entry), path)) return fail(ERROR_INVALID_NAME);
  return DeleteFileW(path.c_str()) != 0 || fail(static_cast<int>(GetLastError()));
}

// MOVEFILE_WRITE_THROUGH has made the rename durable already.
// The temporary file was never given INPUT's owner or mode (copy_owner_and_mode
// does nothing here): nothing to take back.
bool Directory::make_private(const std::string&, const FileInfo&) {
  return true;
}

bool Directory::sync() {
  return true;
}

std::string Directory::shown_path(const std::string& entry) const {
  // shown_ is "" or ends with a separator or a drive's ':' (see locate).
  return shown_ + entry;
}

void ensure_standard_streams() {}

File File::standard_input() {
  File f(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE)));
  f.borrowed_ = true;
  return f;
}

File File::standard_error() {
  File f(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_ERROR_HANDLE)));
  f.borrowed_ = true;
  return f;
}

}  // namespace mojiyose::platform
