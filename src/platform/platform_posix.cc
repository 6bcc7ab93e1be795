/*
 * Does the POSIX side of file access, standard streams and signal cleanup with direct system
 * calls. A descriptor opened for a caller goes into a File soon after the call, so that an early
 * return closes it; the caller's File is set only once the checks have passed. Device and inode
 * numbers, not names, decide whether an output is really the input. Writing a temporary file
 * beside the target, renaming it and syncing the directory work as a chain. The cleanup slots are
 * shared between ordinary code and the signal handler, which is why they are switched off while
 * being changed and why InterruptShield can hold the handler back.
 */
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace mojiyose::platform {
namespace {

// The mask drops the file type, which goes into the two flags: a st_mode of 0100644 gives mode
// 0644 and regular true.
void fill_info(const struct stat& st, FileInfo& info) {
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  info.mode = static_cast<uint32_t>(st.st_mode & 07777);
  info.owner = static_cast<uint32_t>(st.st_uid);
  info.group = static_cast<uint32_t>(st.st_gid);
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
}

bool same_as(const struct stat& st, const FileInfo& info) {
  return static_cast<uint64_t>(st.st_dev) == info.device &&
         static_cast<uint64_t>(st.st_ino) == info.inode;
}

// Adds O_CLOEXEC, so that a program started by exec does not inherit the descriptor. On failure
// errno is that of the last open, which open_output reads to tell EEXIST from other errors.
int open_retrying(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Works on the text alone: "a/b.txt" gives "a", "/x" gives "/" and "x" gives ".", so the result is
// never empty for these forms and can be opened as a directory.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and then lose it.
  if (this != &other) {
    if (fd_ >= 0 && !borrowed_) ::close(fd_);
    fd_ = other.fd_;
    borrowed_ = other.borrowed_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0 && !borrowed_) ::close(fd_);
}

File File::standard_output() {
  File f(STDOUT_FILENO);
  f.borrowed_ = true;
  return f;
}

std::ptrdiff_t File::read(void* buffer, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

// A write may take fewer bytes than asked, so the loop moves on by what was taken. With n of 0
// nothing is called and the result is true.
bool File::write_all(const void* bytes, std::size_t n) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    const ssize_t put = ::write(fd_, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// Gathers up to 64 spans into each writev, so 150 spans go out as batches of 64, 64 and 22. The
// batch limit keeps the iovec array on the stack at a fixed size.
bool File::write_all(const ByteSpan* spans, std::size_t count) {
  constexpr std::size_t BATCH = 64;
  struct iovec iov[BATCH];
  while (count > 0) {
    const std::size_t k = count < BATCH ? count : BATCH;
    std::size_t total = 0;
    for (std::size_t j = 0; j < k; ++j) {
      iov[j].iov_base = const_cast<void*>(spans[j].data);
      iov[j].iov_len = spans[j].size;
      total += spans[j].size;
    }
    ssize_t put;
    do {
      put = ::writev(fd_, iov, static_cast<int>(k));
    } while (put < 0 && errno == EINTR);
    if (put < 0) return false;
    if (static_cast<std::size_t>(put) < total) {
      // A short write: the rest of the batch goes out span by span.
      std::size_t done = static_cast<std::size_t>(put);
      // Skips what writev already took. With spans of 10, 20 and 30 bytes and 15 taken, the first
      // is passed over (done becomes 5), the second is written from offset 5, and the third whole.
      for (std::size_t j = 0; j < k; ++j) {
        if (done >= spans[j].size) {
          done -= spans[j].size;
          continue;
        }
        if (!write_all(static_cast<const char*>(spans[j].data) + done, spans[j].size - done)) {
          return false;
        }
        done = 0;
      }
    }
    spans += k;
    count -= k;
  }
  return true;
}

bool File::info(FileInfo& out) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return false;
  fill_info(st, out);
  return true;
}

bool File::sync() {
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool File::copy_owner_and_mode(const FileInfo& like) {
  // Owner first: changing the owner clears the set-id bits, which the mode then restores.
  if (::fchown(fd_, like.owner, like.group) != 0) {
    // The group alone, where allowed; where not, the file keeps the group it has.
    // (A cast to void does not quiet warn_unused_result, which glibc puts on
    // fchown when _FORTIFY_SOURCE is defined, as Debian's build flags do.)
    [[maybe_unused]] const int group_only = ::fchown(fd_, static_cast<uid_t>(-1), like.group);
  }
  return ::fchmod(fd_, like.mode) == 0;
}

bool File::close() {
  // Closing twice, or closing a File that holds nothing, succeeds. The number is forgotten before
  // the close, so that the destructor cannot close it again after the system has given it to
  // another file.
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  if (borrowed_) return true;
  // Linux releases the descriptor even when close reports EINTR: never retry.
  return ::close(fd) == 0;
}

bool open_input(const char* name, File& file, FileInfo& info) {
  const int fd = open_retrying(name, O_RDONLY | O_NOCTTY);
  if (fd < 0) return false;
  // From here the descriptor is owned, so a directory, which opens for reading without an error,
  // is closed on the way out.
  File opened(fd);
  if (!opened.info(info) || info.directory) return false;
  file = std::move(opened);
  return true;
}

OpenResult open_output(const char* name, const FileInfo& input, File& file) {
  // O_EXCL tells a file made here from one that was there before: a new one is empty and cannot be
  // the input, so it needs no further check.
  int fd = open_retrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
  if (fd >= 0) {
    file = File(fd);
    return OpenResult::Opened;
  }
  if (errno != EEXIST) return OpenResult::Failed;
  // The file exists: look at it before anything is cut.
  fd = open_retrying(name, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
  if (fd < 0) return OpenResult::Failed;
  File opened(fd);
  FileInfo info;
  if (!opened.info(info)) return OpenResult::Failed;
  if (info.same_file(input)) return OpenResult::SameAsInput;
  // The open alone does not refuse such a file to the super-user, whom permission bits do not
  // stop.
  if (info.read_only()) return OpenResult::Failed;
  // Devices and pipes have no length to cut and are written as they are.
  if (info.regular) {
    int rc;
    do {
      rc = ::ftruncate(fd, 0);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return OpenResult::Failed;
  }
  file = std::move(opened);
  return OpenResult::Opened;
}

OpenResult create_private_file(const char* name, const FileInfo& input, File& file) {
  struct stat entry;
  // lstat looks at the name itself and stat at what it leads to. Both are needed: a link to the
  // input must be recognised, while any other link is removed without touching its target.
  if (::lstat(name, &entry) == 0) {
    struct stat target;
    if (::stat(name, &target) == 0 && same_as(target, input)) return OpenResult::SameAsInput;
    if (S_ISDIR(entry.st_mode)) return OpenResult::Failed;
    if (S_ISREG(entry.st_mode) && (entry.st_mode & 0222) == 0) return OpenResult::Failed;
    if (::unlink(name) != 0 && errno != ENOENT) return OpenResult::Failed;
  } else if (errno != ENOENT) {
    return OpenResult::Failed;
  }
  // If something takes the name again after the unlink, O_EXCL makes the open fail instead of
  // writing through it.
  const int fd = open_retrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return OpenResult::Failed;
  File created(fd);
  // The umask may have taken bits away; the file is the owner's, readable and writable.
  if (::fchmod(fd, 0600) != 0) {
    created = File();
    ::unlink(name);
    return OpenResult::Failed;
  }
  file = std::move(created);
  return OpenResult::Opened;
}

bool create_temp_beside(const std::string& path, File& file, std::string& name) {
  // The same directory normally means the same file system, which a later rename needs. mkostemp
  // overwrites the six X in place, so the pattern becomes the real name.
  std::string pattern = directory_of(path) + "/.mojiyose.XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  file = File(fd);
  name = pattern;
  return true;
}

bool stat_path(const char* name, FileInfo& info) {
  struct stat st;
  if (::stat(name, &st) != 0) return false;
  fill_info(st, info);
  return true;
}

bool resolve_path(const char* name, std::string& resolved) {
  char* path = ::realpath(name, nullptr);
  if (path == nullptr) return false;
  resolved = path;
  ::free(path);
  return true;
}

bool open_for_copy(const char* name, File& file) {
  const int fd = open_retrying(name, O_RDONLY | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) return false;
  file = File(fd);
  return true;
}

bool remove_file(const char* name) {
  return ::unlink(name) == 0;
}

bool set_mode(const char* name, uint32_t mode) {
  return ::chmod(name, mode) == 0;
}

RenameResult replace_atomically(const char* from, const char* to) {
  if (::rename(from, to) == 0) return RenameResult::Done;
  return errno == EXDEV ? RenameResult::CrossDevice : RenameResult::Failed;
}

bool sync_directory_of(const std::string& path) {
  const int fd = open_retrying(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  File dir(fd);
  // Some file systems cannot sync a directory; their renames need no such step.
  if (!dir.sync() && errno != EINVAL && errno != ENOTSUP) return false;
  return dir.close();
}

void ensure_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number, so this normally lands on fd itself; otherwise it is
    // moved there. O_CLOEXEC is left out so that the stream stays open across an exec.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

bool stdout_is_char_device() {
  struct stat st;
  return ::fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

namespace {

// Paths to remove when a signal ends the run. The handler reads them, so they
// are fixed buffers, filled while the slot is switched off.
constexpr int CLEANUP_SLOTS = 2;
char cleanup_path[CLEANUP_SLOTS][PATH_MAX + 1];
// Tells the handler whether the path of the same slot is complete; sig_atomic_t can be read and
// written whole even when a signal comes between.
volatile sig_atomic_t cleanup_armed[CLEANUP_SLOTS];

constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};

// Calls only functions that are allowed in a signal handler. The signal is blocked while its
// handler runs, so the raised one takes effect on return, now with the default action.
extern "C" void on_interrupt(int sig) {
  const int saved = errno;
  for (int i = 0; i < CLEANUP_SLOTS; ++i) {
    if (cleanup_armed[i]) ::unlink(cleanup_path[i]);
  }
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
  // Blocks the other handled signals during the handler, so that a second one cannot interrupt the
  // removal.
  for (int sig : INTERRUPT_SIGNALS) ::sigaddset(&action.sa_mask, sig);
  for (int sig : INTERRUPT_SIGNALS) {
    struct sigaction old;
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

// `slot` is not checked and must be 0 or 1. The order is off, copy, on, and the fences keep the
// compiler from moving the copy outside it; a signal in between finds the slot off, not a
// half-written path. A path longer than PATH_MAX leaves the slot off.
void remove_on_interrupt(int slot, const char* path) {
  cleanup_armed[slot] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path == nullptr) return;
  const std::size_t n = ::strlen(path);
  if (n > PATH_MAX) return;
  ::memcpy(cleanup_path[slot], path, n + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  cleanup_armed[slot] = 1;
}

static_assert(sizeof(sigset_t) <= 128, "InterruptShield keeps a sigset_t");

// A new thread inherits the mask of the one that starts it, so the block has to be in place before
// the thread is created.
SignalsBlocked::SignalsBlocked() {
  sigset_t all;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, reinterpret_cast<sigset_t*>(saved_));
}

SignalsBlocked::~SignalsBlocked() {
  ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

InterruptShield::InterruptShield() {
  sigset_t block;
  ::sigemptyset(&block);
  for (int sig : INTERRUPT_SIGNALS) ::sigaddset(&block, sig);
  ::sigprocmask(SIG_BLOCK, &block, reinterpret_cast<sigset_t*>(saved_));
}

// Restores the saved mask instead of unblocking, so an inner shield leaves an outer one in force.
// A signal that was held back is delivered here once its block is lifted.
InterruptShield::~InterruptShield() {
  ::sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

}  // namespace mojiyose::platform
