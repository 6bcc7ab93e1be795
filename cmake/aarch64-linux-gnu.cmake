# Cross-build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu; the
# unit tests run under qemu-user (Debian qemu-user):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DMOJIYOSE_TESTS=ON
# The programs run with the target's C and C++ libraries as Debian installs
# them for a second architecture (dpkg --add-architecture arm64, then
# libc6:arm64 and libstdc++6:arm64), which hold the iconv modules the tests use.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(MOJIYOSE_TARGET_ROOT /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${MOJIYOSE_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# How CTest (and the tests' discovery at build time) runs a target program on
# this machine: through qemu-user, which finds the target's dynamic loader where
# Debian puts it (/lib/ld-linux-aarch64.so.1). No binfmt_misc registration is
# needed. Not with -L ${MOJIYOSE_TARGET_ROOT}: the C library there
# (libc6-arm64-cross 2.36-8cross1) hangs in pthread_create under qemu 7.2.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
