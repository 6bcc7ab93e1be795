#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/kernel.h"
#include "library_blocks.h"
#include "mojiyose/mojiyose.hpp"
#include "sjis.h"

namespace testing_library {

/// Tests that run once for each kernel of the table (convert/kernel.h); one
/// this build or CPU cannot run is skipped, and says so.
class EachKernel : public testing::TestWithParam<mojiyose::Kernel> {
 protected:
  void SetUp() override {
    if (!GetParam().supported) {
      GTEST_SKIP() << "the " << GetParam().name << " kernel is not supported by this build or CPU";
    }
  }
};

/// The same, the kernel chosen as a caller chooses it: by name, in the
/// `kernel` option. The library refuses exactly the kernels the table marks
/// unsupported.
class WithKernel : public EachKernel {
 protected:
  void SetUp() override {
    const mojiyose::Converter probe(options());
    ASSERT_EQ(probe.status() == mojiyose::Status::error_kernel, !GetParam().supported)
        << GetParam().name;
    EachKernel::SetUp();
  }
  /// The options of these tests with this kernel: `base`'s otherwise.
  mojiyose::Options options(mojiyose::Options base = mojiyose::Options()) const {
    return base.kernel(GetParam().name);
  }
};

/// What the library gives for `text` in blocks cut at `cuts`
/// (convert_in_blocks), each call expected to succeed.
inline reference::Converted through(mojiyose::Converter& converter, const std::string& text,
                                    const std::vector<std::size_t>& cuts) {
  reference::Converted result;
  EXPECT_TRUE(convert_in_blocks(converter, text, cuts, result));
  return result;
}

/// Where `got` first differs from `want`, with the bytes around it in hex.
inline std::string first_difference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t from = at < 16 ? 0 : at - 16;
  return "differs at output byte " + std::to_string(at) + "\n  got  " +
         testing_sjis::to_hex(got.substr(from, 40)) + "\n  want " +
         testing_sjis::to_hex(want.substr(from, 40));
}

inline std::string kernel_name(const testing::TestParamInfo<mojiyose::Kernel>& info) {
  return info.param.name;
}

}  // namespace testing_library

namespace mojiyose {
/// Test names and messages show a kernel by its name.
inline void PrintTo(const Kernel& kernel, std::ostream* os) {
  *os << kernel.name;
}
}  // namespace mojiyose
