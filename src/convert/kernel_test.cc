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
#endif
  for (const Kernel& k : kernels()) {
    if (k.supported) {
      EXPECT_NE(k.run, nullptr) << k.name;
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

TEST(Kernels, TheEnvironmentVariableIsRead) {
  const char* before = std::getenv(KERNEL_VARIABLE);
  const std::string saved = before == nullptr ? "" : before;
  ASSERT_EQ(setenv(KERNEL_VARIABLE, "scalar", 1), 0);
  const KernelChoice forced = kernel_from_environment();
  ASSERT_EQ(setenv(KERNEL_VARIABLE, "no-such-kernel", 1), 0);
  const KernelChoice unknown = kernel_from_environment();
  ASSERT_EQ(unsetenv(KERNEL_VARIABLE), 0);
  const KernelChoice unset = kernel_from_environment();
  if (before != nullptr) setenv(KERNEL_VARIABLE, saved.c_str(), 1);
  EXPECT_EQ(forced.kernel, &named("scalar"));
  EXPECT_EQ(forced.how, How::Forced);
  EXPECT_EQ(unknown.kernel, &best_kernel());
  EXPECT_EQ(unknown.how, How::Unknown);
  EXPECT_EQ(unset.kernel, &best_kernel());
  EXPECT_EQ(unset.how, How::Best);
}

}  // namespace
}  // namespace mojiyose
