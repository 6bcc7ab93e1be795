#include "convert/kernel.h"

#include <cstring>

namespace mojiyose {

std::span<const Kernel> kernels() {
#if defined(__x86_64__)
  __builtin_cpu_init();  // the table may be built by a static constructor, before libgcc's
  static const Kernel table[] = {
      // The AVX-512 code is compiled with BMI1, BMI2 and POPCNT as well
      // (kernel_avx512.cc), which every processor with these extensions has;
      // each is asked for all the same.
      {"avx512", kernel_avx512,
       __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vbmi") != 0 &&
           __builtin_cpu_supports("avx512vbmi2") != 0 && __builtin_cpu_supports("bmi") != 0 &&
           __builtin_cpu_supports("bmi2") != 0 && __builtin_cpu_supports("popcnt") != 0,
       kernel_avx512_utf8, scan_avx512, scan_avx512_utf8, count_pieces_avx512},
      // Every processor with AVX2 has POPCNT, which the AVX2 code is compiled
      // with (kernel_simd.cc); both are asked for all the same.
      {"avx2", kernel_avx2,
       __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0,
       kernel_avx2_utf8, scan_avx2, scan_avx2_utf8, count_pieces_avx2},
      // SSE2 is part of x86-64 itself.
      {"sse2", kernel_sse2, true, kernel_sse2_utf8, scan_sse2, scan_sse2_utf8, count_pieces_sse2},
      {"neon", nullptr, false, nullptr, nullptr, nullptr, nullptr},
      {"scalar", kernel_scalar, true, kernel_scalar_utf8, scan_scalar, scan_scalar_utf8,
       count_pieces_scalar},
  };
#elif defined(__aarch64__)
  static const Kernel table[] = {
      {"avx512", nullptr, false, nullptr, nullptr, nullptr, nullptr},
      {"avx2", nullptr, false, nullptr, nullptr, nullptr, nullptr},
      {"sse2", nullptr, false, nullptr, nullptr, nullptr, nullptr},
      // Advanced SIMD is part of AArch64 itself.
      {"neon", kernel_neon, true, kernel_neon_utf8, scan_neon, scan_neon_utf8, count_pieces_neon},
      {"scalar", kernel_scalar, true, kernel_scalar_utf8, scan_scalar, scan_scalar_utf8,
       count_pieces_scalar},
  };
#elif defined(__EMSCRIPTEN__) && defined(__wasm_simd128__)
  static const Kernel table[] = {
      {"avx2", nullptr, false, nullptr, nullptr, nullptr, nullptr},
      // The SSE2 kernels compiled to SIMD128 (kernel_simd.cc), which every
      // engine that ran the module has: it would not have compiled otherwise.
      {"sse2", kernel_sse2, true, kernel_sse2_utf8, scan_sse2, scan_sse2_utf8, count_pieces_sse2},
      {"neon", nullptr, false, nullptr, nullptr, nullptr, nullptr},
      {"scalar", kernel_scalar, true, kernel_scalar_utf8, scan_scalar, scan_scalar_utf8,
       count_pieces_scalar},
  };
#else
  static const Kernel table[] = {
      {"avx512", nullptr, false, nullptr, nullptr, nullptr, nullptr},
      {"avx2", nullptr, false, nullptr, nullptr, nullptr, nullptr},
      {"sse2", nullptr, false, nullptr, nullptr, nullptr, nullptr},
      {"neon", nullptr, false, nullptr, nullptr, nullptr, nullptr},
      {"scalar", kernel_scalar, true, kernel_scalar_utf8, scan_scalar, scan_scalar_utf8,
       count_pieces_scalar},
  };
#endif
  return table;
}

const Kernel& best_kernel() {
  // The first supported in the order of preference; the last, the scalar
  // kernel, is supported everywhere, so the search ends there at the latest.
  const std::span<const Kernel> all = kernels();
  for (const Kernel& k : all.first(all.size() - 1)) {
    if (k.supported) return k;
  }
  return all.back();
}

PieceCount piece_count_of(KernelFunction kernel) {
  for (const Kernel& k : kernels()) {
    if (k.supported && (k.run == kernel || k.run_utf8 == kernel)) return k.count;
  }
  return count_pieces_scalar;
}

KernelChoice select_kernel(const char* name) {
  using How = KernelChoice::How;
  if (name == nullptr || *name == '\0') return {&best_kernel(), How::Best};
  for (const Kernel& k : kernels()) {
    if (std::strcmp(k.name, name) != 0) continue;
    if (!k.supported) return {&best_kernel(), How::Unsupported};
    return {&k, How::Forced};
  }
  return {&best_kernel(), How::Unknown};
}

}  // namespace mojiyose
