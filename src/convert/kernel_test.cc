#include "convert/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace mojiyose {
namespace {

using How = KernelChoice::How;

const Kernel& named(const char* name) {
  for (const Kernel& k : kernels()) {
    if (std::strcmp(k.name, name) == 0) return k;
  }
  ADD_FAILURE() << "no kernel " << name;
  return best_kernel();
}

TEST(Kernels, TheTableIsBestFirstAndEndsWithTheScalarKernel) {
  ASSERT_EQ(kernels().size(), 4u);
  EXPECT_STREQ(kernels()[0].name, "avx2");
  EXPECT_STREQ(kernels()[1].name, "sse2");
  EXPECT_STREQ(kernels()[2].name, "neon");
  EXPECT_STREQ(kernels()[3].name, "scalar");
  EXPECT_TRUE(kernels()[3].supported);
  EXPECT_EQ(kernels()[3].run, &kernel_scalar);
  // Each processor's own: SSE2 on every x86-64, NEON on every AArch64.
#if defined(__x86_64__)
  EXPECT_TRUE(kernels()[1].supported);
  EXPECT_FALSE(kernels()[2].supported);
#elif defined(__aarch64__)
  EXPECT_FALSE(kernels()[0].supported);
  EXPECT_FALSE(kernels()[1].supported);
  EXPECT_TRUE(kernels()[2].supported);
  EXPECT_EQ(kernels()[2].run, &kernel_neon);
  EXPECT_EQ(kernels()[2].run_utf8, &kernel_neon_utf8);
  EXPECT_EQ(kernels()[2].scan, &scan_neon);
  EXPECT_EQ(kernels()[2].scan_utf8, &scan_neon_utf8);
#endif
  for (const Kernel& k : kernels()) {
    if (k.supported) {
      EXPECT_NE(k.run, nullptr) << k.name;
      EXPECT_NE(k.run_utf8, nullptr) << k.name;
    }
  }
  // The best kernel is the first supported one.
  const Kernel* first = nullptr;
  for (const Kernel& k : kernels()) {
    if (k.supported && first == nullptr) first = &k;
  }
  EXPECT_EQ(&best_kernel(), first);
}

TEST(Kernels, TheVariableForcesASupportedKernel) {
  for (const Kernel& k : kernels()) {
    const KernelChoice choice = select_kernel(k.name);
    if (k.supported) {
      EXPECT_EQ(choice.kernel, &k) << k.name;
      EXPECT_EQ(choice.how, How::Forced) << k.name;
    } else {
      EXPECT_EQ(choice.kernel, &best_kernel()) << k.name;
      EXPECT_EQ(choice.how, How::Unsupported) << k.name;
    }
  }
  EXPECT_EQ(select_kernel("scalar").kernel, &named("scalar"));
}

TEST(Kernels, NoValueOrAnUnknownNameGivesTheBestKernel) {
  struct {
    const char* value;
    How how;
  } cases[] = {
      {nullptr, How::Best},  {"", How::Best},           {"AVX2", How::Unknown},
      {"sse", How::Unknown}, {"scalar ", How::Unknown}, {"NEON", How::Unknown},
  };
  for (const auto& c : cases) {
    const std::string shown = c.value == nullptr ? "(unset)" : c.value;
    const KernelChoice choice = select_kernel(c.value);
    EXPECT_EQ(choice.kernel, &best_kernel()) << shown;
    EXPECT_EQ(choice.how, c.how) << shown;
  }
}

}  // namespace
}  // namespace mojiyose
