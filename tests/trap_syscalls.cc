// trap_syscalls NAME[,NAME...] COMMAND [ARG...]: runs COMMAND under a seccomp
// filter that answers each named system call with SIGSYS (SECCOMP_RET_TRAP),
// raised in the thread that makes the call, as a fault of the program's own.
// The end-to-end tests use it to make the command fault at a chosen call.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Call {
  const char* name;
  long number;
};

constexpr Call CALLS[] = {
    {"renameat", SYS_renameat},
    {"renameat2", SYS_renameat2},
    {"exit_group", SYS_exit_group},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: trap_syscalls NAME[,NAME...] COMMAND [ARG...]\n");
    return 125;
  }
  std::vector<long> numbers;
  const std::string names = argv[1];
  for (std::size_t at = 0; at <= names.size();) {
    const std::size_t end =
        names.find(',', at) == std::string::npos ? names.size() : names.find(',', at);
    const std::string name = names.substr(at, end - at);
    bool known = false;
    for (const Call& c : CALLS) {
      if (name == c.name) {
        numbers.push_back(c.number);
        known = true;
      }
    }
    if (!known) {
      fprintf(stderr, "trap_syscalls: unknown call %s\n", name.c_str());
      return 125;
    }
    at = end + 1;
  }
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (long n : numbers) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(n), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    perror("trap_syscalls: seccomp");
    return 125;
  }
  execvp(argv[2], argv + 2);
  perror("trap_syscalls: exec");
  return 127;
}
