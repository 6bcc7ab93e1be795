#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

/// The host's file system, standard output, clock and signals: every call the
/// rest of the program makes to the operating system goes through here.
namespace mojiyose::platform {

/// What the run needs to know of a file.
struct FileInfo {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t mode = 0;  ///< permission, set-id and sticky bits
  uint32_t owner = 0;
  uint32_t group = 0;
  bool regular = false;
  bool directory = false;

  /// A regular file with no write permission bit. It is read-only for everyone,
  /// the super-user included, as the DOS read-only attribute was.
  bool read_only() const { return regular && (mode & 0222) == 0; }
  bool same_file(const FileInfo& other) const {
    return device == other.device && inode == other.inode;
  }
};

/// Bytes to be written, wherever they lie.
struct ByteSpan {
  const void* data;
  std::size_t size;
};

/// An open file, owned. The destructor closes it without a check; `close`
/// reports whether closing succeeded.
class File {
 public:
  File() = default;
  /// Owns `handle`: a file descriptor, or a Windows HANDLE.
  explicit File(std::intptr_t handle) : fd_(handle) {}
  File(File&& other) noexcept : fd_(other.fd_), borrowed_(other.borrowed_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  /// The process's standard output, borrowed: never closed by this object.
  static File standard_output();

  bool is_open() const { return fd_ != -1; }
  /// Reads up to `n` bytes: the count, 0 at the end of the file, -1 on an error.
  std::ptrdiff_t read(void* buffer, std::size_t n);
  /// Writes all `n` bytes; false on any error, a file-size limit included.
  bool write_all(const void* bytes, std::size_t n);
  /// Writes the spans in order, all of them; false on any error.
  bool write_all(const ByteSpan* spans, std::size_t count);
  bool info(FileInfo& out) const;
  /// Flushes the file's data to the disk.
  bool sync();
  /// Gives the file the permission bits of `like`, and its owner and group
  /// where this process may set them. False if the permission bits could not be set.
  bool copy_owner_and_mode(const FileInfo& like);
  bool close();

 private:
  std::intptr_t fd_ = -1;  ///< -1: none (INVALID_HANDLE_VALUE on Windows)
  bool borrowed_ = false;
};

enum class OpenResult { Opened, Failed, SameAsInput };

/// Opens an existing file for reading only. Fails for a directory.
bool open_input(const char* name, File& file, FileInfo& info);

/// Opens `name` for writing: a missing file is created with the usual
/// permissions, an existing one is cut to length 0, its permissions kept. A
/// read-only file, a directory or a name whose directory does not exist is
/// refused. When `name` is the file `input` (by any path or link), nothing is
/// touched and SameAsInput is returned.
OpenResult open_output(const char* name, const FileInfo& input, File& file);

/// Creates `name` afresh with mode 0600. Whatever stood under the name before -
/// a stale file, a hard link, a symbolic link - is removed first, never written
/// through; a read-only file or a directory is refused, and so is the file
/// `input` itself (SameAsInput).
OpenResult create_private_file(const char* name, const FileInfo& input, File& file);

/// Creates a new file of a unique name, mode 0600, in the directory of `path`.
/// Sets `name` to its path.
bool create_temp_beside(const std::string& path, File& file, std::string& name);

/// The file `name` refers to, symbolic links followed.
bool stat_path(const char* name, FileInfo& info);
/// The absolute path of `name` with every symbolic link resolved.
bool resolve_path(const char* name, std::string& resolved);
bool open_for_copy(const char* name, File& file);
bool remove_file(const char* name);
bool set_mode(const char* name, uint32_t mode);

enum class RenameResult { Done, CrossDevice, Failed };
/// Puts `from` in the place of `to` in one step: at every moment `to` names
/// either the old file or the new one.
RenameResult replace_atomically(const char* from, const char* to);
/// Makes a rename in the directory holding `path` durable.
bool sync_directory_of(const std::string& path);

/// Opens /dev/null in place of a closed standard input, output or error, so
/// that no file the run opens can take their numbers and receive the messages.
void ensure_standard_streams();

/// Whether standard output is a terminal or another character device.
bool stdout_is_char_device();

/// Catches Ctrl-C, SIGTERM, SIGHUP and SIGPIPE so that the files registered with
/// `remove_on_interrupt` are removed before the process ends by the signal, and
/// ignores SIGXFSZ so that a file-size limit is reported as a write error.
void install_interrupt_cleanup();
/// Registers `path` (nullptr to clear) in one of two slots for removal on an
/// interruption.
void remove_on_interrupt(int slot, const char* path);

/// Writes spans to a file from a thread of its own (see start_quiet_thread),
/// so that the caller goes on meanwhile; one write is under way at a time.
/// Where no thread can be started, or there is no file to write, it writes at
/// once.
class BackgroundWriter {
 public:
  /// Writes to `file`, which must outlive this object.
  explicit BackgroundWriter(File& file);
  /// Waits for the write under way.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  /// Waits for the write before, then starts writing the `count` spans at
  /// `spans`, which (and their bytes) must stay as they are until the next
  /// `start` or `wait` returns. False once a write before has failed.
  bool start(const ByteSpan* spans, std::size_t count);
  /// Waits until the write under way is done. False once any write has failed.
  bool wait();
  /// How long the last write that is done took, in seconds (0 before any).
  double last_write_seconds();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Starts `body` on `thread`, a thread that takes no signals: they reach the
/// thread that runs the program (and its shields) alone. False where no thread
/// can be started; the caller then does the work itself.
bool start_quiet_thread(std::thread& thread, std::function<void()> body);

/// Blocks every signal in the calling thread while it lives, so that a thread
/// started meanwhile takes none (on hosts with signals).
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  unsigned char saved_[128];  ///< the signal mask before, as the host keeps it
};

/// Holds the interrupt signals off while it lives; one that comes meanwhile
/// takes effect when it ends. Creating a file and registering it for removal
/// under one shield leaves no moment at which an interruption would miss it.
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
