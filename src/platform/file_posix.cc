#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace mojiyose::platform {

const int DIRECTORY_ERROR = EISDIR;
namespace {

void fill_info(const struct stat& st, FileInfo& info) {
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  info.mode = static_cast<uint32_t>(st.st_mode & 07777);
  info.owner = static_cast<uint32_t>(st.st_uid);
  info.group = static_cast<uint32_t>(st.st_gid);
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.size = static_cast<uint64_t>(st.st_size);
  info.changed = static_cast<uint64_t>(st.st_ctim.tv_sec) * 1000000000u +
                 static_cast<uint64_t>(st.st_ctim.tv_nsec);
}

/// Where Linux keeps a file's access ACL.
constexpr const char* ACL_ATTRIBUTE = "system.posix_acl_access";

/// Reads the access ACL of `fd` into `acl`, whatever its size ("" for none or
/// where the file system has none). False where it could not be read.
bool read_acl(int fd, std::string& acl) {
  acl.clear();
  for (;;) {
    // The size first; where the ACL grows between the two calls (ERANGE), again.
    const ssize_t size = ::fgetxattr(fd, ACL_ATTRIBUTE, nullptr, 0);
    if (size < 0) return errno == ENODATA || errno == ENOTSUP;
    if (size == 0) return true;
    acl.resize(static_cast<std::size_t>(size));
    const ssize_t n = ::fgetxattr(fd, ACL_ATTRIBUTE, acl.data(), acl.size());
    if (n >= 0) {
      acl.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (errno == ENODATA || errno == ENOTSUP) {
      acl.clear();
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

/// After a read or write of `fd` failed: whether to make it again. An
/// interrupted call is made again, and so is one that found a non-blocking
/// file empty or full, once poll says it is ready for `events`.
bool try_again(int fd, short events) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  struct pollfd p = {fd, events, 0};
  for (;;) {
    const int rc = ::poll(&p, 1, -1);
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

int open_retrying(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

/// Splits `path` at its last slash: the directory part ("" for none, "/" for
/// the root) and the name after it.
void split_path(const std::string& path, std::string& dir, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir.clear();
    name = path;
    return;
  }
  dir = slash == 0 ? "/" : path.substr(0, slash);
  name = path.substr(slash + 1);
}

/// `dir` then `name`, as a path: `name` alone when `dir` is "" or `name` is absolute.
std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty() || (!name.empty() && name[0] == '/')) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

int open_directory(int at, const std::string& path) {
  const char* name = path.empty() ? "." : path.c_str();
  int fd;
  do {
    fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
#ifdef O_PATH
  // A directory that may be written and searched but not listed (mode 0300)
  // cannot be opened for reading; a path descriptor serves for the *at calls.
  if (fd < 0 && errno == EACCES) fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  return fd;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0 && !borrowed_) ::close(fd_);
    fd_ = other.fd_;
    borrowed_ = other.borrowed_;
    error_ = other.error_;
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
    // A non-blocking pipe that is empty for now is waited on, not given up.
    if (!try_again(fd_, POLLIN)) {
      error_ = errno;
      return -1;
    }
  }
}

bool File::write_all(const void* bytes, std::size_t n) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    const ssize_t put = ::write(fd_, p, n);
    if (put < 0) {
      if (try_again(fd_, POLLOUT)) continue;
      return fail(errno);
    }
    // No byte taken and no error: as a full device would say.
    if (put == 0) return fail(ENOSPC);
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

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
    } while (put < 0 && try_again(fd_, POLLOUT));
    if (put < 0) return fail(errno);
    if (static_cast<std::size_t>(put) < total) {
      // A short write: the rest of the batch goes out span by span.
      std::size_t done = static_cast<std::size_t>(put);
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
  if (::fstat(fd_, &st) != 0) {
    error_ = errno;
    return false;
  }
  fill_info(st, out);
  return true;
}

bool File::sync() {
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return fail(errno);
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
  struct stat now;
  if (::fstat(fd_, &now) != 0) return fail(errno);
  const bool owner_kept = static_cast<uint32_t>(now.st_uid) == like.owner;
  const bool group_kept = static_cast<uint32_t>(now.st_gid) == like.group;
  mode_t mode = like.mode;
  // A set-ID bit grants the rights of the file's owner or group: where those
  // are not INPUT's, it would grant what INPUT never did.
  if (!owner_kept) mode &= ~static_cast<mode_t>(S_ISUID);
  if (!group_kept) {
    mode &= ~static_cast<mode_t>(S_ISGID);
    // INPUT's group members now count as others, and the new group's members
    // counted as others before: each class gets what both had.
    const mode_t both = (mode >> 3) & mode & 07;
    mode = (mode & ~static_cast<mode_t>(077)) | both << 3 | both;
  }
  // The ACL before the mode: the mode then sets the ACL's mask from its group
  // bits, which are the mask of INPUT's ACL. An ACL cannot go with another
  // owner or group (its owner and group entries would grant to other users
  // than INPUT's did), nor can it be left behind (the group bits of a mode
  // with an ACL are its mask, not what the group or the users it names were
  // given): then the file cannot have what INPUT had.
  if (!like.acl.empty()) {
    if (!owner_kept || !group_kept) return fail(EPERM);
    if (::fsetxattr(fd_, ACL_ATTRIBUTE, like.acl.data(), like.acl.size(), 0) != 0) {
      return fail(errno);
    }
  } else if (::fremovexattr(fd_, ACL_ATTRIBUTE) != 0 && errno != ENODATA && errno != ENOTSUP) {
    return fail(errno);
  }
  return ::fchmod(fd_, mode) == 0 || fail(errno);
}

bool File::close() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  if (borrowed_) return true;
  // Linux releases the descriptor even when close reports EINTR: never retry.
  return ::close(fd) == 0 || fail(errno);
}

bool open_input(const char* name, File& file, FileInfo& info) {
  const int fd = open_retrying(name, O_RDONLY | O_NOCTTY);
  if (fd < 0) return file.fail(errno);
  File opened(fd);
  if (!opened.info(info)) return file.fail(opened.error());
  if (info.directory) return file.fail(DIRECTORY_ERROR);
  info.acl_known = read_acl(fd, info.acl);
  file = std::move(opened);
  return true;
}

OpenResult open_output(const char* name, const FileInfo& input, File& file) {
  int fd = open_retrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
  if (fd >= 0) {
    file = File(fd);
    return OpenResult::Opened;
  }
  const auto failed = [&file](int code) {
    file.fail(code);
    return OpenResult::Failed;
  };
  if (errno != EEXIST) return failed(errno);
  // The file exists: look at it before anything is cut.
  fd = open_retrying(name, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
  if (fd < 0) return failed(errno);
  File opened(fd);
  FileInfo info;
  if (!opened.info(info)) return failed(opened.error());
  if (info.same_file(input)) return OpenResult::SameAsInput;
  // Refused as the system refuses others than the super-user.
  if (info.read_only()) return failed(EACCES);
  if (info.regular) {
    int rc;
    do {
      rc = ::ftruncate(fd, 0);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return failed(errno);
  }
  file = std::move(opened);
  return OpenResult::Opened;
}

bool stat_path(const char* name, FileInfo& info) {
  struct stat st;
  if (::stat(name, &st) != 0) return false;
  fill_info(st, info);
  return true;
}

Directory::Directory(Directory&& other) noexcept
    : handle_(other.handle_), shown_(std::move(other.shown_)), error_(other.error_) {
  other.handle_ = -1;
}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    shown_ = std::move(other.shown_);
    error_ = other.error_;
    other.handle_ = -1;
  }
  return *this;
}

Directory::~Directory() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool Directory::locate(const char* name, const FileInfo& file, Directory& dir, std::string& entry) {
  // Each link is read relative to the directory that holds it, through that
  // directory's descriptor: the path is resolved once, however deep it lies.
  std::string shown;
  std::string part;
  split_path(name, shown, part);
  int at = open_directory(AT_FDCWD, shown);
  if (at < 0) return dir.fail(errno);
  Directory held;
  held.handle_ = at;
  held.shown_ = shown;
  constexpr int MAX_LINKS = 40;  // as the kernel allows in one path
  for (int links = 0;; ++links) {
    struct stat st;
    if (part.empty()) return dir.fail(EISDIR);  // a name that ends in a slash
    if (::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return dir.fail(errno);
    if (!S_ISLNK(st.st_mode)) {
      FileInfo found;
      fill_info(st, found);
      // The name's own entry, reached through no link, may since have become
      // another file (another run's result renamed over it): its directory is
      // still the one named, and the caller's check before the rename
      // (holds) finds the change. Reached through a link, the directory is
      // the link's, which need not be this user's: not that one.
      if (!found.same_file(file) && links > 0) return dir.fail(0);
      dir = std::move(held);
      entry = part;
      return true;
    }
    if (links == MAX_LINKS) return dir.fail(ELOOP);
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = ::readlinkat(at, part.c_str(), target.data(), target.size());
    if (n < 0) return dir.fail(errno);
    if (static_cast<std::size_t>(n) >= target.size()) return dir.fail(0);  // changed meanwhile
    target.resize(static_cast<std::size_t>(n));
    std::string target_dir;
    split_path(target, target_dir, part);
    if (!target_dir.empty()) {
      const int next = open_directory(at, target_dir);
      if (next < 0) return dir.fail(errno);
      held = Directory();
      held.handle_ = at = next;
      shown = join_path(shown, target_dir);
      held.shown_ = shown;
    }
  }
}

bool Directory::holds(const std::string& entry, const FileInfo& file) const {
  struct stat st;
  if (::fstatat(static_cast<int>(handle_), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISLNK(st.st_mode)) {
    return false;
  }
  FileInfo now;
  fill_info(st, now);
  return now.same_version(file);
}

bool Directory::create_new(const char* prefix, const char* suffix, File& file, std::string& name) {
  static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int RANDOM_CHARS = 10;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[RANDOM_CHARS];
    if (::getentropy(random, sizeof random) != 0) return fail(errno);
    std::string candidate = prefix;
    for (unsigned char r : random) candidate += ALPHABET[r % (sizeof ALPHABET - 1)];
    candidate += suffix;
    int fd;
    do {
      fd = ::openat(static_cast<int>(handle_), candidate.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(errno);
    }
    File created(fd);
    // The umask may have taken bits away; the file is the owner's, readable and writable.
    if (::fchmod(fd, 0600) != 0) {
      const int code = errno;
      (void)remove(candidate);
      return fail(code);
    }
    file = std::move(created);
    name = std::move(candidate);
    return true;
  }
  return fail(EEXIST);
}

bool Directory::rename(const std::string& from, const std::string& to) {
  const int fd = static_cast<int>(handle_);
  return ::renameat(fd, from.c_str(), fd, to.c_str()) == 0 || fail(errno);
}

bool Directory::remove(const std::string& entry) {
  return ::unlinkat(static_cast<int>(handle_), entry.c_str(), 0) == 0 || fail(errno);
}

bool Directory::make_private(const std::string& entry, const FileInfo& file) {
  // A file with no read bit for its owner (mode 0200) opens for writing alone;
  // neither open changes the file.
  int fd = -1;
  for (int access : {O_RDONLY, O_WRONLY}) {
    do {
      fd = ::openat(static_cast<int>(handle_), entry.c_str(),
                    access | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EACCES) break;
  }
  if (fd < 0) return fail(errno);
  File opened(fd);
  FileInfo now;
  if (!opened.info(now)) return fail(opened.error());
  if (!now.same_file(file)) return fail(0);
  // The mode first, which also empties an ACL's mask: from then on no one but
  // the owner has any access, while the owner and the ACL are taken off.
  const uint32_t user = static_cast<uint32_t>(::geteuid());
  const uint32_t group = static_cast<uint32_t>(::getegid());
  if (::fchmod(fd, 0600) != 0) return fail(errno);
  if ((now.owner != user || now.group != group) && ::fchown(fd, user, group) != 0) {
    return fail(errno);
  }
  if (::fremovexattr(fd, ACL_ATTRIBUTE) != 0 && errno != ENODATA && errno != ENOTSUP) {
    return fail(errno);
  }
  // Changing the owner may have cleared bits, never added any; set them again all the same.
  return ::fchmod(fd, 0600) == 0 || fail(errno);
}

bool Directory::sync() {
  int rc;
  do {
    rc = ::fsync(static_cast<int>(handle_));
  } while (rc != 0 && errno == EINTR);
  // Some file systems cannot sync a directory, and a path descriptor cannot be
  // synced; their renames need no such step or cannot have it.
  return rc == 0 || errno == EINVAL || errno == ENOTSUP || errno == EBADF;
}

std::string Directory::shown_path(const std::string& entry) const {
  return join_path(shown_, entry);
}

void ensure_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // A stream that was closed keeps failing as a closed one does, now that it
    // is the INPUT or OUTPUT of a filter form, and with the same reason
    // (EBADF): a read fails (/dev/null opened for writing only), a write
    // fails (/dev/null opened for reading only).
    const int stand_in = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (stand_in >= 0 && stand_in != fd) {
      ::dup2(stand_in, fd);
      ::close(stand_in);
    }
  }
}

File File::standard_input() {
  File f(STDIN_FILENO);
  f.borrowed_ = true;
  return f;
}

File File::standard_error() {
  File f(STDERR_FILENO);
  f.borrowed_ = true;
  return f;
}

}  // namespace mojiyose::platform
