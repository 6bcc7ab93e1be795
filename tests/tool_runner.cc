#include "tool_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

namespace tool {
namespace {

/// The words of MOJIYOSE_TEST_COMMAND; none where it is not set.
std::vector<std::string> test_command_words() {
  std::vector<std::string> words;
  const char* command = std::getenv("MOJIYOSE_TEST_COMMAND");
  std::istringstream in(command != nullptr ? command : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

/// The program under test: MOJIYOSE_BINARY, or the last word of
/// MOJIYOSE_TEST_COMMAND when it is set (say "wine build-windows/mojiyose.exe",
/// to test a Windows build, or "qemu-aarch64 build-arm64/mojiyose").
std::string program_under_test() {
  const std::vector<std::string> words = test_command_words();
  return words.empty() ? std::string(MOJIYOSE_BINARY) : words.back();
}

/// The command to run: `binary` (the program under test, or a copy of it),
/// after the words of MOJIYOSE_TEST_COMMAND but its last where that is set.
std::vector<char*> argv_of(const std::vector<std::string>& args, const std::string& binary,
                           std::vector<std::string>& store) {
  store = test_command_words();
  if (!store.empty()) store.pop_back();
  store.push_back(binary);
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

/// The program under test where any user can run it: a copy in a directory of
/// its own, for the runs as another user when the checkout lies under a
/// directory that user cannot enter (root's home, mode 0700).
const std::string& binary_for_anyone() {
  static const std::string copy = [] {
    std::string dir = "/tmp/mojiyose_bin.XXXXXX";
    if (mkdtemp(dir.data()) == nullptr || chmod(dir.c_str(), 0755) != 0) return std::string();
    const std::string path = dir + "/mojiyose";
    std::error_code ec;
    std::filesystem::copy_file(program_under_test(), path, ec);
    if (ec || chmod(path.c_str(), 0755) != 0) return std::string();
    // Removed when the test program ends.
    static const std::string keep = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(keep, ignored);
    });
    return path;
  }();
  return copy;
}

/// chdir, one component at a time where the whole path is longer than PATH_MAX.
bool change_directory(const std::string& path) {
  if (chdir(path.c_str()) == 0) return true;
  if (errno != ENAMETOOLONG) return false;
  if (path[0] == '/' && chdir("/") != 0) return false;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at && chdir(path.substr(at, end - at).c_str()) != 0) return false;
    at = end + 1;
  }
  return true;
}

/// `fd` as `target` in the child: duplicated there, the original closed.
void move_fd(int fd, int target) {
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);  // keep it open across exec
    return;
  }
  dup2(fd, target);
  close(fd);
}

/// The child's side of a run: standard output to `out_fd` (unless the options
/// say otherwise), standard error to `err_fd` and standard input from `in_fd`
/// where they are not -1; then the command.
[[noreturn]] void exec_child(const std::vector<std::string>& args, const Options& options,
                             int out_fd, int err_fd = -1, int in_fd = -1) {
  // Every signal as a shell leaves it for a command it starts: the default
  // action, unblocked. The test program ignores SIGPIPE (see run), and an
  // ignored signal stays ignored across exec: the command would then never
  // meet a SIGPIPE that a user's shell gives it.
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);  // fails harmlessly for KILL, STOP
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (options.stdout_kind == Options::Stdout::DevFull) {
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) _exit(125);
    dup2(full, STDOUT_FILENO);
    close(full);
    close(out_fd);
  } else if (options.stdout_kind == Options::Stdout::Closed) {
    close(out_fd);
    close(STDOUT_FILENO);
  } else if (options.stdout_kind == Options::Stdout::File) {
    const int file = open(options.stdout_file.c_str(), options.stdout_flags, 0644);
    if (file < 0) _exit(125);
    move_fd(file, STDOUT_FILENO);
    close(out_fd);
  } else {
    move_fd(out_fd, STDOUT_FILENO);
  }
  if (err_fd >= 0) move_fd(err_fd, STDERR_FILENO);
  if (!options.stderr_file.empty()) {
    const int file = open(options.stderr_file.c_str(), O_WRONLY | O_APPEND);
    if (file < 0) _exit(125);
    move_fd(file, STDERR_FILENO);
  }
  if (!options.stdin_file.empty()) {
    const int file = open(options.stdin_file.c_str(), O_RDONLY);
    if (file < 0) _exit(125);
    move_fd(file, STDIN_FILENO);
  } else if (in_fd >= 0) {
    move_fd(in_fd, STDIN_FILENO);
  }
  // The command's locale is C unless the test says otherwise (Options::env):
  // its console's encoding and its diagnostics' language follow the locale,
  // and the tests' expectations must not depend on the locale they are run
  // under. Not for the Windows build, which Wine runs in the locale that gives
  // it its code page (.ci/run), and whose console follows no locale.
  if (!testing_windows_build()) {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
      unsetenv(variable);
    }
  }
  for (const std::string& variable : options.env) {
    const std::size_t eq = variable.find('=');
    if (eq == std::string::npos) _exit(125);
    setenv(variable.substr(0, eq).c_str(), variable.c_str() + eq + 1, 1);
  }
  if (options.stdout_kind == Options::Stdout::NonBlockingLate) {
    fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
  }
  const std::string binary = options.as_nobody ? binary_for_anyone() : program_under_test();
  std::vector<std::string> wrapper = options.wrapper;
  if (!options.cwd.empty() && !change_directory(options.cwd)) _exit(127);
  if (options.as_nobody && geteuid() == 0) {
    constexpr uid_t NOBODY = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(126);
  }
  if (options.file_size_limit != RLIM_INFINITY) {
    struct rlimit limit = {options.file_size_limit, options.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.stdin_closed) close(STDIN_FILENO);
  if (options.stdin_nonblocking) {
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  }
  if (options.closed_streams) {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
  }
  std::vector<std::string> store;
  std::vector<char*> argv = argv_of(args, binary, store);
  if (options.whole_command) {
    store = args;
    argv.clear();
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
  }
  argv.insert(argv.begin(), wrapper.size(), nullptr);
  for (std::size_t k = 0; k < wrapper.size(); ++k) argv[k] = wrapper[k].data();
  execvp(argv[0], argv.data());
  _exit(127);
}

/// Reads `fd` until its end into `out`; false once it has ended. EIO is the
/// end of a pseudo-terminal whose other side has closed.
bool read_some(int fd, std::string& out, std::size_t most = 65536) {
  char buf[65536];
  for (;;) {
    const ssize_t got = read(fd, buf, std::min(sizeof buf, most));
    if (got > 0) {
      out.append(buf, static_cast<std::size_t>(got));
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

std::string drain(int fd) {
  std::string out;
  while (read_some(fd, out)) {
  }
  return out;
}

/// Reads standard output (`out_fd`, or -1) and standard error (`err_fd`) at
/// the same time, so that the command never waits on one while the other is
/// read, and waits for `pid`; returns its wait status. Standard output is read
/// to its end, or until `out_most` bytes have come, when it is closed (the
/// reader leaves) and `out_fd` set to -1. Standard error is read to its end or
/// until the command has ended, whichever comes first: a process the command
/// leaves behind (the wineserver that a Windows build under Wine starts) may
/// hold it open long after. Where `seconds` is not 0, the command is killed
/// after that long and `timed_out` set.
int drain_and_wait(pid_t pid, int& out_fd, std::string& out, int err_fd, std::string& err,
                   std::size_t out_most, int seconds, bool& timed_out) {
  using clock = std::chrono::steady_clock;
  const clock::time_point deadline = clock::now() + std::chrono::seconds(seconds);
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int status = 0;
  bool ended = false;
  while (fds[0].fd >= 0 || (fds[1].fd >= 0 && !ended)) {
    // Once standard output has ended, look at the command now and then; and
    // at the clock, where there is a time limit.
    int wait_ms = fds[0].fd >= 0 ? -1 : 10;
    if (seconds != 0 && !timed_out) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
      const int left_ms = static_cast<int>(std::max<long long>(0, left.count()));
      wait_ms = wait_ms < 0 ? left_ms : std::min(wait_ms, left_ms);
    }
    const int rc = poll(fds, 2, wait_ms);
    if (rc < 0 && errno != EINTR) break;
    for (int k = 0; k < 2 && rc > 0; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const std::size_t most = k == 0 ? out_most - out.size() : 65536;
      if (!read_some(fds[k].fd, *sinks[k], most)) fds[k].fd = -1;  // poll skips a negative fd
      if (k == 0 && fds[0].fd >= 0 && out.size() >= out_most) {
        close(fds[0].fd);
        fds[0].fd = -1;
        out_fd = -1;
      }
    }
    if (fds[0].fd < 0 && !ended) ended = waitpid(pid, &status, WNOHANG) == pid;
    if (seconds != 0 && !timed_out && !ended && clock::now() >= deadline) {
      kill(pid, SIGKILL);
      timed_out = true;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ended = true;
      // What it wrote is all in the pipes; a process it left may hold them.
      for (int k = 0; k < 2; ++k) {
        if (fds[k].fd < 0) continue;
        fcntl(fds[k].fd, F_SETFL, fcntl(fds[k].fd, F_GETFL) | O_NONBLOCK);
        while (read_some(fds[k].fd, *sinks[k])) {
        }
      }
      break;
    }
  }
  if (fds[1].fd >= 0) {
    // The command has ended: what it wrote is all in the pipe.
    fcntl(fds[1].fd, F_SETFL, fcntl(fds[1].fd, F_GETFL) | O_NONBLOCK);
    while (read_some(fds[1].fd, err)) {
    }
  }
  if (!ended) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return status;
}

/// A pseudo-terminal in raw mode (the terminal itself must not turn LF into
/// CR LF): the side the test reads, and the side the command writes.
void open_terminal(int& read_fd, int& write_fd, unsigned short columns) {
  read_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(read_fd, 0);
  grantpt(read_fd);
  unlockpt(read_fd);
  write_fd = open(ptsname(read_fd), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(write_fd, 0);
  struct termios tio;
  tcgetattr(write_fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(write_fd, TCSANOW, &tio);
  if (columns != 0) {
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = columns;
    EXPECT_EQ(ioctl(read_fd, TIOCSWINSZ, &size), 0);
  }
}

void open_pipe(int& read_fd, int& write_fd) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  read_fd = fds[0];
  write_fd = fds[1];
}

/// Writes `bytes` to `fd` in writes of `chunks` in turn, each once the pipe is
/// empty again; stops early when the reader has gone or the command has ended
/// (`ended`: another process may hold the reading end). Closes `fd`.
void feed(int fd, const std::string& bytes, const std::vector<std::size_t>& chunks, int pause_ms,
          const std::atomic<bool>& ended) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::size_t at = 0;
  for (std::size_t k = 0; at < bytes.size(); ++k) {
    std::size_t n = chunks.empty() ? bytes.size() - at : chunks[k % chunks.size()];
    n = std::min(n, bytes.size() - at);
    if (pause_ms > 0 && at > 0) usleep(static_cast<useconds_t>(pause_ms) * 1000);
    const ssize_t put = write(fd, bytes.data() + at, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN && !ended) {
      // Non-blocking: a full pipe is waited on while the command lives.
      struct pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, 10);
      continue;
    }
    if (put <= 0 || ended) break;  // EPIPE: the command has stopped reading
    at += static_cast<std::size_t>(put);
    // Until the command has read it all, or has gone (POLLERR on the writing end).
    for (;;) {
      int unread = 0;
      if (ioctl(fd, FIONREAD, &unread) != 0 || unread == 0 || ended) break;
      struct pollfd p = {fd, 0, 0};
      if (poll(&p, 1, 0) > 0 && (p.revents & POLLERR) != 0) break;
      sched_yield();
    }
  }
  close(fd);
}

}  // namespace

/// How a run ended, from its wait status.
Result result_of(int status) {
  Result r;
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

Result wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return result_of(status);
}

Result run(const std::vector<std::string>& args, const Options& options) {
  int read_fd = -1;
  int write_fd = -1;
  if (options.terminal) {
    open_terminal(read_fd, write_fd, options.terminal_columns);
  } else {
    open_pipe(read_fd, write_fd);
  }
  if (options.stdout_kind == Options::Stdout::NonBlockingLate) {
    EXPECT_EQ(fcntl(read_fd, F_SETPIPE_SZ, static_cast<int>(Options::LATE_PIPE_SIZE)),
              static_cast<int>(Options::LATE_PIPE_SIZE));
  }
  int err_read = -1;
  int err_write = -1;
  if (options.stderr_terminal) {
    open_terminal(err_read, err_write, options.terminal_columns);
  } else {
    open_pipe(err_read, err_write);
  }
  int in_read = -1;
  int in_write = -1;
  if (options.stdin_piped) open_pipe(in_read, in_write);
  if (options.as_nobody) binary_for_anyone();  // made before the fork, once
  const pid_t pid = fork();
  if (pid == 0) {
    close(read_fd);
    close(err_read);
    if (in_write >= 0) close(in_write);
    exec_child(args, options, write_fd, err_write, in_read);
  }
  close(write_fd);
  close(err_write);
  if (in_read >= 0) close(in_read);
  std::thread feeder;
  std::atomic<bool> command_ended{false};
  if (in_write >= 0) {
    // A write to a pipe whose reader has gone fails with EPIPE instead of
    // ending the test program.
    signal(SIGPIPE, SIG_IGN);
    feeder =
        std::thread(feed, in_write, std::cref(options.stdin_bytes), std::cref(options.stdin_chunks),
                    options.stdin_pause_ms, std::cref(command_ended));
  }
  if (options.stdout_kind == Options::Stdout::ReaderGone) {
    close(read_fd);
    read_fd = -1;
  }
  std::string out;
  if (options.stdout_kind == Options::Stdout::NonBlockingLate) {
    // Long enough for the command to fill the pipe, meet EAGAIN, and go on
    // with what it may do meanwhile.
    usleep(1000 * 1000);
  }
  std::thread resizer;
  if (options.resize_after_ms > 0) {
    const int terminal_fd = options.terminal ? read_fd : err_read;
    resizer = std::thread([terminal_fd, &options] {
      usleep(static_cast<useconds_t>(options.resize_after_ms) * 1000);
      struct winsize size = {};
      size.ws_row = 24;
      size.ws_col = options.resize_columns;
      EXPECT_EQ(ioctl(terminal_fd, TIOCSWINSZ, &size), 0);
    });
  }
  // The reader that leaves takes its 16 bytes while standard error is read.
  const std::size_t out_most = options.stdout_kind == Options::Stdout::ReaderLeaves
                                   ? 16
                                   : std::numeric_limits<std::size_t>::max();
  std::string err;
  bool timed_out = false;
  const int status = drain_and_wait(pid, read_fd, out, err_read, err, out_most,
                                    options.time_limit_seconds, timed_out);
  if (resizer.joinable()) resizer.join();
  if (read_fd >= 0) close(read_fd);
  close(err_read);
  command_ended = true;
  if (feeder.joinable()) feeder.join();
  Result r = result_of(status);
  r.out = std::move(out);
  r.err = std::move(err);
  r.timed_out = timed_out;
  return r;
}

Result finish_unread(pid_t pid, int pipe_fd) {
  std::string out = drain(pipe_fd);
  close(pipe_fd);
  Result r = wait_for(pid);
  r.out = std::move(out);
  return r;
}

pid_t start_unread(const std::vector<std::string>& args, const Options& options, int& pipe_fd) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  if (options.as_nobody) binary_for_anyone();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    exec_child(args, options, fds[1]);
  }
  close(fds[1]);
  pipe_fd = fds[0];
  return pid;
}

TempDir::TempDir(const std::string& base) {
  std::string pattern = base + "/mojiyose_test.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp in " << base << ": " << std::strerror(errno);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and directories are removed as well.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> temp_files(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : list_dir(dir)) {
    if (name.size() > 13 && name.compare(0, 9, "mojiyose-") == 0 &&
        name.compare(name.size() - 4, 4, ".tmp") == 0) {
      found.push_back(name);
    }
  }
  return found;
}

bool testing_windows_build() {
  // The Windows build is a program "mojiyose.exe" that the command runs.
  for (const std::string& word : test_command_words()) {
    if (word.size() >= 4 && word.compare(word.size() - 4, 4, ".exe") == 0) return true;
  }
  return false;
}

bool testing_under_emulator() {
  return !test_command_words().empty() && !testing_windows_build();
}

std::string shell_command() {
  std::vector<std::string> words = test_command_words();
  if (words.empty()) words.push_back(MOJIYOSE_BINARY);
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += "'" + word + "'";  // the words hold no quote
  }
  return line;
}

unsigned file_mode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace tool
