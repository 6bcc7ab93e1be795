// Runs a command several times and reports its wall time, peak memory and
// processor time:
//   measure [--runs N] [--in FILE] [--out FILE] [--pty] -- COMMAND ARGS...
// prints "MEDIAN_SECONDS MIN_SECONDS PEAK_RSS_KIB MEDIAN_CPU_SECONDS", the
// processor time being user and system time of the command and of every
// process it waited for (a batch's runs under xargs). Standard output goes to
// FILE (default /dev/null is not used: a file, like a user's redirect), or to a
// pseudo-terminal that is read as fast as it is written with --pty.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

double now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  std::string in, out = "/tmp/measure.stdout";
  bool pty = false;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--in") && i + 1 < argc)
      in = argv[++i];
    else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
      out = argv[++i];
    else if (!std::strcmp(argv[i], "--pty"))
      pty = true;
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: measure [--runs N] [--in FILE] [--out FILE] [--pty] -- CMD...\n");
    return 2;
  }
  char** command = argv + i + 1;
  std::vector<double> times, cpu;
  long peak = 0;
  for (int r = 0; r < runs; ++r) {
    int master = -1, slave = -1;
    if (pty) {
      master = posix_openpt(O_RDWR | O_NOCTTY);
      grantpt(master);
      unlockpt(master);
      slave = open(ptsname(master), O_RDWR | O_NOCTTY);
      struct termios tio;
      tcgetattr(slave, &tio);
      cfmakeraw(&tio);
      tcsetattr(slave, TCSANOW, &tio);
    }
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (!in.empty()) {
        const int fd = open(in.c_str(), O_RDONLY);
        if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
      }
      const int fd = pty ? slave : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
      execvp(command[0], command);
      _exit(127);
    }
    if (pty) {
      close(slave);
      char buf[1 << 16];
      while (read(master, buf, sizeof buf) > 0) {
      }
      close(master);
    }
    int status = 0;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    times.push_back(now() - start);
    cpu.push_back(static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6);
    peak = std::max(peak, usage.ru_maxrss);
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1)) {
      std::fprintf(stderr, "measure: %s failed\n", command[0]);
      return 1;
    }
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("%.6f %.6f %ld %.6f\n", times[times.size() / 2], times[0], peak, cpu[cpu.size() / 2]);
  return 0;
}
