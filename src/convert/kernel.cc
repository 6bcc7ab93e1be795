#include "convert/kernel.h"

#include <cstdlib>
#include <cstring>

namespace mojiyose {

std::span<const Kernel> kernels() {
#if defined(__x86_64__)
  __builtin_cpu_init();  // the table may be built by a static constructor, before libgcc's
  static const Kernel table[] = {
      {"avx2", kernel_avx2, __builtin_cpu_supports("avx2") != 0, kernel_avx2_utf8},
      {"sse2", kernel_sse2, true, kernel_sse2_utf8},  // part of x86-64 itself
      {"neon", nullptr, false, nullptr},
      {"scalar", kernel_scalar, true, kernel_scalar_utf8},
  };
#elif defined(__aarch64__)
  static const Kernel table[] = {
      {"avx2", nullptr, false, nullptr},
      {"sse2", nullptr, false, nullptr},
      {"neon", kernel_neon, true, kernel_neon_utf8},  // part of AArch64 itself
      {"scalar", kernel_scalar, true, kernel_scalar_utf8},
  };
#else
  static const Kernel table[] = {
      {"avx2", nullptr, false, nullptr},
      {"sse2", nullptr, false, nullptr},
      {"neon", nullptr, false, nullptr},
      {"scalar", kernel_scalar, true, kernel_scalar_utf8},
  };
#endif
  return table;
}

const Kernel& best_kernel() {
  for (const Kernel& k : kernels()) {
    if (k.supported) return k;
  }
  std::abort();  // unreachable: the scalar kernel is always supported
}

KernelChoice select_kernel(const char* env_value) {
  using How = KernelChoice::How;
  if (env_value == nullptr || *env_value == '\0') return {&best_kernel(), How::Best};
  for (const Kernel& k : kernels()) {
    if (std::strcmp(k.name, env_value) != 0) continue;
    if (!k.supported) return {&best_kernel(), How::Unsupported};
    return {&k, How::Forced};
  }
  return {&best_kernel(), How::Unknown};
}

KernelChoice kernel_from_environment() {
  return select_kernel(std::getenv(KERNEL_VARIABLE));
}

const Kernel& configured_kernel() {
  static const Kernel& chosen = *kernel_from_environment().kernel;
  return chosen;
}

}  // namespace mojiyose
