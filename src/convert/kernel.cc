// The registry of the kernel families: each is defined in its own file
// (kernel_<name>.cc, which says what processors it needs), and listed here
// once, by its name, best first. A new family is a new file, its line below
// and its source in CMakeLists.txt; the tests, the fuzzer and the perftest
// take every entry of `kernels()`.

#include "convert/kernel.h"

#include <array>
#include <cstring>

namespace mojiyose {

extern const KernelFamily AVX512_KERNELS, AVX2_KERNELS, SSE2_KERNELS, NEON_KERNELS, SCALAR_KERNELS;

namespace {

struct RegistryEntry {
  const char* name;
  const KernelFamily* family;
};

/// Every family, in the order of preference. The names are what the
/// library's `kernel` option and MOJIYOSE_KERNEL take; the last is the
/// portable kernel, which every build has and every processor runs.
constexpr RegistryEntry REGISTRY[] = {
    {"avx512", &AVX512_KERNELS},  // kernel_avx512.cc
    {"avx2", &AVX2_KERNELS},      // kernel_avx2.cc
    {"sse2", &SSE2_KERNELS},      // kernel_sse2.cc
    {"neon", &NEON_KERNELS},      // kernel_neon.cc
    {"scalar", &SCALAR_KERNELS},  // kernel_scalar.cc
};
constexpr std::size_t KERNEL_COUNT = std::size(REGISTRY);

std::array<Kernel, KERNEL_COUNT> registered() {
  std::array<Kernel, KERNEL_COUNT> all{};
  for (std::size_t k = 0; k < KERNEL_COUNT; ++k) {
    const KernelFamily& family = *REGISTRY[k].family;
    all[k].name = REGISTRY[k].name;
    all[k].supported = family.available != nullptr && family.available();
    if (all[k].supported) static_cast<KernelTable&>(all[k]) = family.table;
  }
  return all;
}

}  // namespace

std::span<const Kernel> kernels() {
  // Made at the first call, which may come from a static constructor: the
  // families are constants, initialized before any such code runs.
  static const std::array<Kernel, KERNEL_COUNT> table = registered();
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
