// Prints the ANSI code page this process runs under, as Windows reports it,
// so that .ci/run can check that Wine runs the Windows build under code page 932.
#include <windows.h>

#include <cstdio>

int main() {
  std::printf("%u\n", GetACP());
  return 0;
}
