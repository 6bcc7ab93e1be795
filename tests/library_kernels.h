#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/kernel.h"
#include "library_blocks.h"
#include "mojiyose/mojiyose.hpp"
#include "reference_converter.h"
#include "sjis.h"

namespace testing_library {

/// A kernel of the table (convert/kernel.h), and the reading the tests give it
/// text in.
struct KernelReading {
  mojiyose::Kernel kernel;
  mojiyose::Encoding encoding;
};

/// Test messages show a kernel by its name, and the reading.
inline void PrintTo(const KernelReading& p, std::ostream* os) {
  *os << p.kernel.name << (p.encoding == mojiyose::Encoding::Utf8 ? ", UTF-8" : ", Shift_JIS");
}

/// Each kernel of the table, reading `encoding`.
inline std::vector<KernelReading> each_kernel_reading(mojiyose::Encoding encoding) {
  std::vector<KernelReading> all;
  for (const mojiyose::Kernel& kernel : mojiyose::kernels()) all.push_back({kernel, encoding});
  return all;
}

/// Tests that run once for each kernel, in a reading (a test suite is
/// instantiated once for each reading it runs in); one this build or CPU
/// cannot run is skipped, and says so.
class EachKernel : public testing::TestWithParam<KernelReading> {
 protected:
  void SetUp() override {
    if (!kernel().supported) {
      GTEST_SKIP() << "the " << kernel().name << " kernel is not supported by this build or CPU";
    }
  }
  const mojiyose::Kernel& kernel() const { return GetParam().kernel; }
  mojiyose::Encoding encoding() const { return GetParam().encoding; }
  bool utf8() const { return encoding() == mojiyose::Encoding::Utf8; }
  /// The kernel's entry for the reading (Kernel::run or Kernel::run_utf8).
  mojiyose::KernelFunction entry() const { return utf8() ? kernel().run_utf8 : kernel().run; }
  /// `sjis` in a test reading Shift_JIS, `utf8_value` in one reading UTF-8:
  /// the column of a test's table that depends on the reading.
  template <typename T>
  T in_reading(const T& sjis, const T& utf8_value) const {
    return utf8() ? utf8_value : sjis;
  }
  /// The reference's conversion of `text`, DOS text in the test's reading.
  reference::Converted reference_of(const std::string& text) const {
    return utf8() ? reference::convert_file_utf8(text) : reference::convert_file(text);
  }
};

/// The same, the kernel chosen as a caller chooses it: by name, in the
/// `kernel` option. The library refuses exactly the kernels the table marks
/// unsupported.
class WithKernel : public EachKernel {
 protected:
  void SetUp() override {
    const mojiyose::Converter probe(options());
    ASSERT_EQ(probe.status() == mojiyose::Status::error_kernel, !kernel().supported)
        << kernel().name;
    EachKernel::SetUp();
  }
  /// The options of these tests with this kernel: `base`'s otherwise.
  mojiyose::Options options(mojiyose::Options base = mojiyose::Options()) const {
    return base.kernel(kernel().name);
  }
  /// The same, reading the text in the test's reading, as DOS text (the
  /// reference's text mode; UTF-8 keeps its line ends unless told).
  mojiyose::Options reading_options(mojiyose::Options base = mojiyose::Options()) const {
    if (!utf8()) return options(base.encoding(mojiyose::TextEncoding::shift_jis));
    return options(base.encoding(mojiyose::TextEncoding::utf8).dos_text(true));
  }
};

/// The tests of a converter the library makes with this kernel, reading the
/// test's reading, held to the reference.
class ConverterWith : public WithKernel {
 protected:
  void SetUp() override {
    WithKernel::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    converter_ = mojiyose::Converter(reading_options());
    ASSERT_TRUE(converter_);
  }

  /// Checks that converting `text` in blocks cut at `cuts` gives the reference's
  /// bytes and piece count.
  void expect_same(const std::string& text, const std::vector<std::size_t>& cuts,
                   const std::string& what);

  mojiyose::Converter converter_;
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

/// A test's name shows its kernel; the reading is the prefix of its suite's
/// instantiation.
inline void ConverterWith::expect_same(const std::string& text,
                                       const std::vector<std::size_t>& cuts,
                                       const std::string& what) {
  const reference::Converted want = reference_of(text);
  const reference::Converted got = through(converter_, text, cuts);
  ASSERT_EQ(got.pieces, want.pieces) << what;
  if (got.bytes != want.bytes) FAIL() << what << ": " << first_difference(got.bytes, want.bytes);
}

inline std::string kernel_name(const testing::TestParamInfo<KernelReading>& info) {
  return info.param.kernel.name;
}

}  // namespace testing_library

namespace mojiyose {
/// Test names and messages show a kernel by its name.
inline void PrintTo(const Kernel& kernel, std::ostream* os) {
  *os << kernel.name;
}
}  // namespace mojiyose
