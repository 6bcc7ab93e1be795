#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_span.h"

/// Files and directories: every call the program makes to the host's file
/// system goes through here (interruptions: interrupt.h; threads: thread.h;
/// the console: console_stream.h).
namespace mojiyose::platform {

/// What the run needs to know of a file.
struct FileInfo {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t mode = 0;  ///< permission, set-id and sticky bits
  /// The Windows file attributes (FILE_ATTRIBUTE_*); 0 on POSIX.
  uint32_t attributes = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  bool regular = false;
  bool directory = false;
  uint64_t size = 0;
  /// When the file or its attributes last changed (the POSIX ctime, the last
  /// write time on Windows), in the host's own unit.
  uint64_t changed = 0;
  /// The file's POSIX access ACL, as the host stores it ("" for none), of any
  /// size. Filled by open_input only.
  std::string acl;
  /// False where open_input could not read the ACL (an error other than "none"
  /// or "not supported"): what the file grants is not known, so it is not to
  /// be given to another file.
  bool acl_known = true;

  /// A regular file with no write permission bit. It is read-only for everyone,
  /// the super-user included, as the DOS read-only attribute was.
  bool read_only() const { return regular && (mode & 0222) == 0; }
  /// The volume of the file could not be read (Windows: Wine's handles for a
  /// shell's redirections), only its file ID: it may lie on any volume.
  bool device_unknown = false;

  /// The same file, or, where a volume is unknown, one with the same ID: an
  /// identity not wholly known never counts as another file's.
  bool same_file(const FileInfo& other) const {
    return (device == other.device || device_unknown || other.device_unknown) &&
           inode == other.inode;
  }
  /// The same file, not written to or changed since `other` was taken. On
  /// Windows the attributes are compared as well: the last write time does
  /// not move when they change (`attrib +r`).
  bool same_version(const FileInfo& other) const {
    return same_file(other) && size == other.size && changed == other.changed &&
           attributes == other.attributes;
  }
};

enum class OpenResult { Opened, Failed, SameAsInput };

/// The host's error number for a directory given where a file is wanted
/// (EISDIR; on Windows ERROR_ACCESS_DENIED, as opening one for reading says).
extern const int DIRECTORY_ERROR;

/// An open file, owned. The destructor closes it without a check; `close`
/// reports whether closing succeeded.
class File {
 public:
  File() = default;
  /// Owns `handle`: a file descriptor, or a Windows HANDLE.
  explicit File(std::intptr_t handle) : fd_(handle) {}
  File(File&& other) noexcept : fd_(other.fd_), borrowed_(other.borrowed_), error_(other.error_) {
    other.fd_ = -1;
  }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  /// The process's standard output, borrowed: never closed by this object.
  static File standard_output();
  /// The process's standard input and standard error, borrowed likewise.
  static File standard_input();
  static File standard_error();

  /// The same open file, borrowed: it reads and writes this file, and never
  /// closes it. This object keeps the file and must outlive what it lends.
  File borrow() const {
    File lent(fd_);
    lent.borrowed_ = true;
    return lent;
  }

  bool is_open() const { return fd_ != -1; }
  /// Reads up to `n` bytes: the count, 0 at the end of the file, -1 on an error.
  std::ptrdiff_t read(void* buffer, std::size_t n);
  /// Writes all `n` bytes; false on any error, a file-size limit included. A
  /// non-blocking file that is full is waited on, not given up.
  bool write_all(const void* bytes, std::size_t n);
  /// Writes the spans in order, all of them; false on any error.
  bool write_all(const ByteSpan* spans, std::size_t count);
  /// False where the file's identity cannot be read (Windows: a file on disk
  /// whose handle answers no way of asking), so that it is never taken for
  /// another file than the one it may be.
  bool info(FileInfo& out) const;
  /// Flushes the file's data to the disk.
  bool sync();
  /// Gives the file the owner and group of `like` where this process may set
  /// them, then its ACL and permission bits, so that the file never grants
  /// more than `like` did: where the owner could not be set, the set-user-ID
  /// bit is dropped; where the group could not be set, the set-group-ID bit is
  /// dropped, and `like`'s group members (now others) and the file's new group
  /// get no more than both `like`'s group and others had. An ACL the file
  /// inherited from its directory is removed. False if the ACL or the bits
  /// could not be set, and where `like` has an ACL but its owner or group
  /// could not be set (the ACL cannot go with another owner or group, and the
  /// mode alone would grant what the ACL denied). On Windows: `like`'s Hidden,
  /// System, Archive and Not-content-indexed attributes, exactly; false if they
  /// could not be set.
  bool copy_owner_and_mode(const FileInfo& like);
  bool close();

  /// Why the last call on this object that failed did (a read, write, info,
  /// sync, close or copy_owner_and_mode, and the open_input or open_output it
  /// was given): the host's error number (errno; GetLastError on Windows), 0
  /// where none failed or the failure has no such number. Kept in the object,
  /// so that a failure on a worker's thread reaches the thread that reports it
  /// (after the worker is waited for).
  int error() const { return error_; }
  /// Keeps `code` as the reason of a failure of this file just seen (by the
  /// platform layer, or by a caller that found the file unfit, as
  /// DIRECTORY_ERROR); false, for `return file.fail(...)`.
  bool fail(int code) {
    error_ = code;
    return false;
  }

 private:
  std::intptr_t fd_ = -1;  ///< -1: none (INVALID_HANDLE_VALUE on Windows)
  bool borrowed_ = false;
  /// A note of the last failure, not part of what the object is: `info`, a
  /// query, keeps it too.
  mutable int error_ = 0;
};

/// Opens an existing file for reading only. Fails for a directory. Where it
/// fails, `file.error()` says why.
bool open_input(const char* name, File& file, FileInfo& info);

/// Opens `name` for writing: a missing file is created with the usual
/// permissions, an existing one is cut to length 0, its permissions kept. A
/// read-only file, a directory or a name whose directory does not exist is
/// refused. When `name` is the file `input` (by any path or link), nothing is
/// touched and SameAsInput is returned. Where it fails, `file.error()` says why.
OpenResult open_output(const char* name, const FileInfo& input, File& file);

/// The file `name` refers to, symbolic links followed.
bool stat_path(const char* name, FileInfo& info);

/// A directory held open for the whole run, so that the names in it are looked
/// up in it and never again from the current directory: a directory renamed or
/// a link swapped on the way to it after the lookup changes nothing.
class Directory {
 public:
  Directory() = default;
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  /// Finds the directory entry of the file `name` refers to, following
  /// symbolic links to the last one (where the host has them), and opens the
  /// directory that holds it. Sets `entry` to the entry's name. False unless
  /// that entry is the file `file` itself, or is the name's own entry (no
  /// link followed) and now another file: one saved over it since `file` was
  /// opened, which `holds` then tells.
  static bool locate(const char* name, const FileInfo& file, Directory& dir, std::string& entry);

  /// Whether `entry`, no link followed, is the file `file`, unchanged since
  /// `file` was taken (FileInfo::same_version).
  bool holds(const std::string& entry, const FileInfo& file) const;
  /// Creates a new file `prefix` + a random part + `suffix` with mode 0600,
  /// never an existing file or a link, and sets `name` to the new entry's
  /// name (left as it was on a failure). Nothing registers it for removal on
  /// an interruption: a caller that wants that creates and registers it under
  /// one InterruptShield (interrupt.h), as Replacement::begin does.
  bool create_new(const char* prefix, const char* suffix, File& file, std::string& name);
  /// Renames `from` to `to` in one step, replacing `to`: at every moment `to`
  /// names either the old file or the new one.
  bool rename(const std::string& from, const std::string& to);
  bool remove(const std::string& entry);
  /// Gives `entry`, which must still be the file `file`, back to this
  /// process's user and group, with mode 0600 and no ACL: a file that was
  /// given another file's owner and mode (File::copy_owner_and_mode) and is
  /// then kept grants no one but the runner anything. False where that could
  /// not be done. (Windows: nothing to do.)
  bool make_private(const std::string& entry, const FileInfo& file);
  /// Makes the renames and removals done in the directory durable.
  bool sync();

  /// The path of `entry` as the user can open it from the current directory:
  /// the directory as given (through the links followed), then the name.
  std::string shown_path(const std::string& entry) const;

  /// Why the last call on this object that failed did (for `locate`, the
  /// `dir` it was given), as File::error tells: 0 where the failure has no
  /// error number (a link that now leads to another file, a file changed).
  int error() const { return error_; }

  /// The directory descriptor (POSIX), for the calls relative to it that an
  /// interruption makes; -1 on Windows, which names the directory by its path.
  std::intptr_t native_handle() const { return handle_; }

 private:
  /// Keeps `code` as the reason of the failure just seen; false.
  bool fail(int code) {
    error_ = code;
    return false;
  }

  std::intptr_t handle_ = -1;  ///< a directory descriptor; unused on Windows
  std::string shown_;          ///< the directory as given, "" for the current one
  int error_ = 0;
};

/// Opens a stand-in for a closed standard input, output or error, so that no
/// file the run opens can take their numbers and receive the messages. The
/// stand-in fails as the closed stream would: reading a closed standard input
/// and writing a closed standard output or error fail. (Windows needs none: a
/// missing standard handle fails by itself.)
void ensure_standard_streams();

}  // namespace mojiyose::platform
