#include "tool_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tool {
namespace {

/// The command to run: MOJIYOSE_BINARY, or the words of MOJIYOSE_TEST_COMMAND
/// when it is set (say "wine build-windows/mojiyose.exe", to test a Windows build).
std::vector<char*> argv_of(const std::vector<std::string>& args, const std::string& binary,
                           std::vector<std::string>& store) {
  store.clear();
  if (const char* command = std::getenv("MOJIYOSE_TEST_COMMAND"); command != nullptr && *command) {
    std::string word;
    for (const char* c = command;; ++c) {
      if (*c == ' ' || *c == '\0') {
        if (!word.empty()) store.push_back(word);
        word.clear();
        if (*c == '\0') break;
      } else {
        word.push_back(*c);
      }
    }
  } else {
    store.push_back(binary);
  }
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

/// The built command where any user can run it: a copy in a directory of its
/// own, for the runs as another user when the checkout lies under a directory
/// that user cannot enter (root's home, mode 0700).
const std::string& binary_for_anyone() {
  static const std::string copy = [] {
    std::string dir = "/tmp/mojiyose_bin.XXXXXX";
    if (mkdtemp(dir.data()) == nullptr || chmod(dir.c_str(), 0755) != 0) return std::string();
    const std::string path = dir + "/mojiyose";
    std::error_code ec;
    std::filesystem::copy_file(MOJIYOSE_BINARY, path, ec);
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

[[noreturn]] void exec_child(const std::vector<std::string>& args, const Options& options,
                             int out_fd) {
  if (options.stdout_kind == Options::Stdout::DevFull) {
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) _exit(125);
    dup2(full, STDOUT_FILENO);
    close(full);
    close(out_fd);
  } else if (options.stdout_kind == Options::Stdout::Closed) {
    close(out_fd);
    close(STDOUT_FILENO);
  } else {
    dup2(out_fd, STDOUT_FILENO);
    if (out_fd != STDOUT_FILENO) close(out_fd);
  }
  if (options.stdout_kind == Options::Stdout::NonBlockingLate) {
    fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
  }
  const std::string binary = options.as_nobody ? binary_for_anyone() : MOJIYOSE_BINARY;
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
  if (options.closed_streams) {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
  }
  std::vector<std::string> store;
  std::vector<char*> argv = argv_of(args, binary, store);
  argv.insert(argv.begin(), wrapper.size(), nullptr);
  for (std::size_t k = 0; k < wrapper.size(); ++k) argv[k] = wrapper[k].data();
  execvp(argv[0], argv.data());
  _exit(127);
}

std::string drain(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t got = read(fd, buf, sizeof buf);
    if (got > 0) {
      out.append(buf, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;  // EIO on a pseudo-terminal whose other side has closed
    }
  }
  return out;
}

}  // namespace

Result wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Result r;
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

Result run(const std::vector<std::string>& args, const Options& options) {
  int read_fd = -1;
  int write_fd = -1;
  if (options.terminal) {
    read_fd = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(read_fd, 0);
    grantpt(read_fd);
    unlockpt(read_fd);
    write_fd = open(ptsname(read_fd), O_RDWR | O_NOCTTY);
    EXPECT_GE(write_fd, 0);
    // Raw mode: the terminal itself must not turn LF into CR LF.
    struct termios tio;
    tcgetattr(write_fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(write_fd, TCSANOW, &tio);
  } else {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_fd = fds[0];
    write_fd = fds[1];
  }
  if (options.as_nobody) binary_for_anyone();  // made before the fork, once
  const pid_t pid = fork();
  if (pid == 0) {
    close(read_fd);
    exec_child(args, options, write_fd);
  }
  close(write_fd);
  if (options.stdout_kind == Options::Stdout::ReaderGone) {
    close(read_fd);
    read_fd = -1;
  }
  if (options.stdout_kind == Options::Stdout::NonBlockingLate) {
    // Long enough for the command to fill the pipe and meet EAGAIN.
    usleep(300 * 1000);
  }
  std::string out = read_fd >= 0 ? drain(read_fd) : std::string();
  if (read_fd >= 0) close(read_fd);
  Result r = wait_for(pid);
  r.out = std::move(out);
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
  const char* command = std::getenv("MOJIYOSE_TEST_COMMAND");
  return command != nullptr && *command != '\0';
}

unsigned file_mode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace tool
