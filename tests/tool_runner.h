#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

/// Runs the built command as a user would: in a directory of its own, with
/// arguments, and captures standard output and standard error byte for byte.
namespace tool {

struct Options {
  std::string cwd;
  /// RLIMIT_FSIZE for the run, in bytes.
  rlim_t file_size_limit = RLIM_INFINITY;
  /// Run with standard output on a pseudo-terminal instead of a pipe.
  bool terminal = false;
  /// Run with standard error on a pseudo-terminal instead of a pipe.
  bool stderr_terminal = false;
  /// Variables set in the command's environment, "NAME=value" each (say
  /// "LC_ALL=C.UTF-8"); the rest of the environment is the test's, but for
  /// the locale's variables (LC_ALL, LC_CTYPE, LC_MESSAGES, LANG, LANGUAGE),
  /// which are unset (the C locale) unless the Windows build is tested.
  std::vector<std::string> env = {};
  /// Run with standard input closed.
  bool stdin_closed = false;
  /// Standard input from this file, when not empty.
  std::string stdin_file = {};
  /// Standard input from a pipe that is given these bytes, when set.
  bool stdin_piped = false;
  std::string stdin_bytes = {};
  /// The sizes of the writes to that pipe, used in turn until the bytes are
  /// written (all at once when empty). Each write waits until the one before
  /// has been read, so that each of the command's reads takes one write at most.
  std::vector<std::size_t> stdin_chunks = {};
  /// That pipe non-blocking on the command's side: a read finds it empty (EAGAIN)
  /// between two writes.
  bool stdin_nonblocking = false;
  /// When run by the super-user: run the command as the user nobody instead.
  bool as_nobody = false;
  /// Run with standard input and output closed.
  bool closed_streams = false;
  /// Words put before the command, say {"strace", "-f", ...}: the command runs under them.
  std::vector<std::string> wrapper = {};
  /// How standard output is given to the command, when not the usual pipe.
  enum class Stdout {
    Pipe,             ///< a pipe read to its end
    DevFull,          ///< /dev/full: every write fails with ENOSPC
    Closed,           ///< closed (standard input stays open)
    ReaderGone,       ///< a pipe whose reader has left: every write fails with EPIPE
    NonBlockingLate,  ///< a non-blocking pipe of LATE_PIPE_SIZE bytes, read only after a second
    File,             ///< the file `stdout_file`, opened with `stdout_flags`
    ReaderLeaves      ///< a pipe whose reader takes 16 bytes and leaves
  } stdout_kind = Stdout::Pipe;
  /// The size of the NonBlockingLate pipe: a write of that many bytes into it
  /// empty is taken at once, and the next write waits for the reader.
  static constexpr std::size_t LATE_PIPE_SIZE = 512 * 1024;
  std::string stdout_file = {};
  int stdout_flags = O_WRONLY | O_CREAT | O_TRUNC;
  /// Standard error appended to this file, when not empty (Result::err is then empty).
  std::string stderr_file = {};
  /// The arguments are the whole command, its program first (say {"wine",
  /// "cmd", "/c", ...}): the command under test is not put before them.
  bool whole_command = false;
  /// When not 0: the run is killed (SIGKILL) once it has taken this many
  /// seconds, and Result::timed_out says so (run only). For the cases where a
  /// fault would make the command run on (with file_size_limit where it writes).
  int time_limit_seconds = 0;
  /// The width of the pseudo-terminals in columns (0: none set, as a fresh one has).
  unsigned short terminal_columns = 0;
  /// When more than 0: this many milliseconds into the run, the pseudo-terminal
  /// is made `resize_columns` wide, as a window resized.
  int resize_after_ms = 0;
  unsigned short resize_columns = 0;
  /// A pause of this many milliseconds before each write to the standard input
  /// pipe after the first (stdin_chunks), for a run that takes its time.
  int stdin_pause_ms = 0;
};

struct Result {
  int exit_code = -1;  ///< -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;         ///< standard error, captured apart (run only)
  bool timed_out = false;  ///< killed at Options::time_limit_seconds
};

/// Runs `mojiyose args...` and waits for it to end.
Result run(const std::vector<std::string>& args, const Options& options);

/// Starts `mojiyose args...` with standard output on a pipe that nobody reads,
/// and returns its pid; the run blocks once the pipe is full.
pid_t start_unread(const std::vector<std::string>& args, const Options& options, int& pipe_fd);
/// Waits for `pid` to end and describes how it ended.
Result wait_for(pid_t pid);
/// Reads `pipe_fd` (from start_unread) to its end, closes it, and waits for `pid`:
/// the whole output and how the run ended.
Result finish_unread(pid_t pid, int pipe_fd);

/// A fresh directory, removed with all it holds when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& base = "/tmp");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
/// Names in `dir`, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& dir);
unsigned file_mode(const std::string& path);
/// The names in `dir` of the form a temporary file of the command takes.
std::vector<std::string> temp_files(const std::string& dir);
/// Whether the command under test is a Windows build: MOJIYOSE_TEST_COMMAND
/// runs a program ending in ".exe" (say "wine build-windows/mojiyose.exe").
bool testing_windows_build();
/// Whether the command under test is a Linux build for another processor that
/// MOJIYOSE_TEST_COMMAND runs under an emulator (say "qemu-aarch64
/// build-arm64/mojiyose"): the emulator is the process that the tests start,
/// trace and signal, and it makes system calls of its own.
bool testing_under_emulator();
/// The command under test as a shell runs it: its words, each in single quotes.
std::string shell_command();

}  // namespace tool
