#include "convert/kernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "convert/conversion_rules.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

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

// The registry's names are what MOJIYOSE_KERNEL and the library's `kernel`
// option take: each once, those of the five families of this release in their
// order of preference (a family added later may come anywhere among them), the
// portable kernel last.
TEST(Kernels, TheTableIsBestFirstAndEndsWithTheScalarKernel) {
  const std::vector<std::string> names = {"avx512", "avx2", "sse2", "neon", "scalar"};
  std::vector<std::string> known;
  for (const Kernel& k : kernels()) {
    for (const Kernel& other : kernels()) {
      if (&other != &k) {
        EXPECT_STRNE(k.name, other.name);
      }
    }
    if (std::find(names.begin(), names.end(), k.name) != names.end()) known.push_back(k.name);
  }
  EXPECT_EQ(known, names);
  EXPECT_STREQ(kernels().back().name, "scalar");
  EXPECT_TRUE(kernels().back().supported);
  EXPECT_EQ(kernels().back().run, &kernel_scalar);
  EXPECT_EQ(kernels().back().run_utf8, &kernel_scalar_utf8);
  EXPECT_EQ(kernels().back().count, &count_pieces_scalar);
  // Each processor's own: SSE2 on every x86-64, NEON on every AArch64, and
  // no other architecture's.
#if defined(__x86_64__)
  EXPECT_TRUE(named("sse2").supported);
  EXPECT_FALSE(named("neon").supported);
#elif defined(__aarch64__)
  EXPECT_FALSE(named("avx512").supported);
  EXPECT_FALSE(named("avx2").supported);
  EXPECT_FALSE(named("sse2").supported);
  EXPECT_TRUE(named("neon").supported);
#endif
  // A supported entry has all its functions, each its own family's: no two
  // entries share one (a table copied from another family's would).
  for (const Kernel& k : kernels()) {
    if (!k.supported) continue;
    EXPECT_NE(k.run, nullptr) << k.name;
    EXPECT_NE(k.run_utf8, nullptr) << k.name;
    EXPECT_NE(k.scan, nullptr) << k.name;
    EXPECT_NE(k.scan_utf8, nullptr) << k.name;
    EXPECT_NE(k.count, nullptr) << k.name;
    for (const Kernel& other : kernels()) {
      if (&other == &k || !other.supported) continue;
      EXPECT_NE(k.run, other.run) << k.name << " " << other.name;
      EXPECT_NE(k.run_utf8, other.run_utf8) << k.name << " " << other.name;
      EXPECT_NE(k.scan, other.scan) << k.name << " " << other.name;
      EXPECT_NE(k.scan_utf8, other.scan_utf8) << k.name << " " << other.name;
      EXPECT_NE(k.count, other.count) << k.name << " " << other.name;
    }
  }
  // The best kernel is the first supported one.
  const Kernel* first = nullptr;
  for (const Kernel& k : kernels()) {
    if (k.supported && first == nullptr) first = &k;
  }
  EXPECT_EQ(&best_kernel(), first);
}

#if defined(__x86_64__)
/// What the processor and the operating system offer, read from CPUID and
/// XGETBV here rather than through the compiler's run-time checks that the
/// kernel table uses, so that a fault in those shows.
struct X86Features {
  bool avx2 = false;
  bool avx512 = false;  ///< F, BW, VBMI, VBMI2 and BMI1, BMI2, POPCNT, with the ZMM state enabled
};
X86Features x86_features() {
  X86Features f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(0, a, b, c, d);
  if (a < 7) return f;
  __cpuid(1, a, b, c, d);
  const bool popcnt = (c >> 23 & 1) != 0;
  if ((c >> 27 & 1) == 0) return f;  // no XGETBV: no AVX state
  unsigned xcr0_low = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  const bool ymm = (xcr0_low & 0x6) == 0x6;    // SSE and AVX state
  const bool zmm = (xcr0_low & 0xE6) == 0xE6;  // and the opmask and ZMM state
  __cpuid_count(7, 0, a, b, c, d);
  const bool bmi1 = (b >> 3 & 1) != 0, bmi2 = (b >> 8 & 1) != 0;
  f.avx2 = ymm && (b >> 5 & 1) != 0 && popcnt;
  f.avx512 = zmm && (b >> 16 & 1) != 0 /* F */ && (b >> 30 & 1) != 0 /* BW */ &&
             (c >> 1 & 1) != 0 /* VBMI */ && (c >> 6 & 1) != 0 /* VBMI2 */ && bmi1 && bmi2 &&
             popcnt;
  return f;
}

// The table marks supported exactly the kernels this processor can run, so
// that a fault in the dispatch cannot quietly fall back to a slower kernel:
// on a processor with AVX-512 the kernel chosen is the AVX-512 one.
TEST(Kernels, TheKernelChosenIsTheBestThisProcessorHas) {
  const X86Features f = x86_features();
  EXPECT_EQ(named("avx512").supported, f.avx512);
  EXPECT_EQ(named("avx2").supported, f.avx2);
  const char* want = f.avx512 ? "avx512" : f.avx2 ? "avx2" : "sse2";
  EXPECT_STREQ(best_kernel().name, want);
  EXPECT_STREQ(select_kernel(nullptr).kernel->name, want);
  std::printf("this processor's kernel: %s\n", want);
}
#endif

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
      {nullptr, How::Best},      {"", How::Best},           {"AVX2", How::Unknown},
      {"sse", How::Unknown},     {"scalar ", How::Unknown}, {"NEON", How::Unknown},
      {"avx-512", How::Unknown}, {"AVX512", How::Unknown},
  };
  for (const auto& c : cases) {
    const std::string shown = c.value == nullptr ? "(unset)" : c.value;
    const KernelChoice choice = select_kernel(c.value);
    EXPECT_EQ(choice.kernel, &best_kernel()) << shown;
    EXPECT_EQ(choice.how, c.how) << shown;
  }
}

/// A random text of about `size` bytes made of `pieces` (the first ones
/// more often: text that stays, with LFs among it), the start of each piece
/// kept in `starts`.
std::string pieced_text(std::mt19937& rng, const std::vector<std::string>& pieces, std::size_t size,
                        std::vector<std::size_t>& starts) {
  std::string text;
  starts.clear();
  while (text.size() < size) {
    const std::size_t k = rng() % 4 != 0 ? rng() % 4 : rng() % pieces.size();
    starts.push_back(text.size());
    text += pieces[k];
  }
  return text;
}

/// The LFs among the first `length` bytes of `text`, and where the line after
/// the last of them starts (ScanRun::NO_LINE where there is none).
ScanRun lines_before(const std::string& text, std::size_t length) {
  ScanRun r;
  r.length = length;
  for (std::size_t k = 0; k < length; ++k) {
    if (text[k] != '\n') continue;
    ++r.lines;
    r.line_start = k + 1;
  }
  return r;
}

// Each kernel's scan, in both encodings, with rest_of_line or not and in each
// way of taking a LF without a CR before it (in DOS text it passes none), from
// every start (within a line reported: any byte; else the start of any
// character) to every end up to 200 bytes on and the text's end - so at
// every vector block's edge, a step's bytes or a CR LF cut at the end - as
// the portable kernel's: the same stop, or one nearer the end where the
// vector blocks end (the portable scan from there then reaching that stop);
// the LFs before it counted and the last found.
TEST(Kernels, EveryScanAgreesWithThePortableScan) {
  const std::vector<std::string> sjis = {"ab",       "\x88\x9F", "\n",       "x\r\n",    "\xB1",
                                         "\xB6\xDE", "\xB0",     "\x82\x60", "\x81\x40", "\x81\n",
                                         "\r",       "\x1A",     "\\",       "\xCA\xDF"};
  const std::vector<std::string> utf8 = {"ab",           "\xE4\xBA\x9C", "\n",
                                         "x\r\n",        "\xEF\xBD\xB1", "\xEF\xBD\xB6\xEF\xBE\x9E",
                                         "\xEF\xBD\xB0", "\xEF\xBC\xA1", "\xE3\x80\x80",
                                         "\xEF\xBD\n",   "\r",           "\x1A",
                                         "\xC3\xA9"};
  const ConversionRules chosen = make_rules(CLASS_KANA | CLASS_PUNCT, {});
  std::mt19937 rng(20261225);
  for (const bool is_utf8 : {false, true}) {
    for (const KernelTables* tables : {&DEFAULT_KERNEL_TABLES, &chosen.tables}) {
      for (int round = 0; round < 3; ++round) {
        std::vector<std::size_t> starts;
        const std::string text = pieced_text(rng, is_utf8 ? utf8 : sjis, 400, starts);
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const ScanFunction reference = is_utf8 ? scan_scalar_utf8 : scan_scalar;
        std::vector<bool> character_start(text.size() + 1, false);
        for (const std::size_t s : starts) character_start[s] = true;
        for (const Kernel& kernel : kernels()) {
          if (!kernel.supported) continue;
          const ScanFunction scan = is_utf8 ? kernel.scan_utf8 : kernel.scan;
          ASSERT_NE(scan, nullptr) << kernel.name;
          for (const bool rest : {false, true}) {
            for (const LoneLf lone_lf : {LoneLf::Passes, LoneLf::Stops, LoneLf::StopsAfterCr}) {
              for (std::size_t from = 0; from < text.size(); ++from) {
                if (!rest && !character_start[from]) continue;
                for (std::size_t end = from; end <= text.size(); ++end) {
                  if (end > from + 200 && end != text.size()) continue;
                  const std::size_t n = end - from;
                  const ScanRun want = reference(bytes + from, n, *tables, rest, lone_lf);
                  const ScanRun got = scan(bytes + from, n, *tables, rest, lone_lf);
                  const std::string where = std::string(kernel.name) +
                                            (is_utf8 ? " utf8" : " sjis") + (rest ? " rest" : "") +
                                            " lone LF " +
                                            std::to_string(static_cast<int>(lone_lf)) + " from " +
                                            std::to_string(from) + " n " + std::to_string(n);
                  // Where it stops at a LF without a CR before it, it passes
                  // none after the line reported.
                  if (lone_lf != LoneLf::Passes) {
                    const std::size_t first =
                        rest ? text.find('\n', from) - from + 1 : 0;  // npos + 1: none
                    for (std::size_t k = first; k < got.length; ++k) {
                      if (bytes[from + k] != '\n') continue;
                      const bool cr =
                          k > 0 ? bytes[from + k - 1] == '\r' : lone_lf == LoneLf::StopsAfterCr;
                      ASSERT_TRUE(cr) << where << " passes a lone LF at " << k;
                    }
                  }
                  const ScanRun lines = lines_before(text.substr(from), got.length);
                  ASSERT_EQ(got.lines, lines.lines) << where;
                  ASSERT_EQ(got.line_start, lines.line_start) << where;
                  // The columns, where counted, from the last LF (or the start).
                  ASSERT_EQ(got.columns == ScanRun::NO_COLUMNS, is_utf8 || (rest && got.lines == 0))
                      << where;
                  if (got.length == want.length) {
                    ASSERT_EQ(got.columns, want.columns) << where;
                    continue;
                  }
                  // Nearer the end only where the vector blocks end, and on at
                  // a stop of the portable scan's.
                  ASSERT_LT(got.length, want.length) << where;
                  ASSERT_LE(n - got.length, 72u) << where;
                  const bool cr_before = got.length > 0 ? bytes[from + got.length - 1] == '\r'
                                                        : lone_lf == LoneLf::StopsAfterCr;
                  const LoneLf on_lone_lf = lone_lf == LoneLf::Passes ? LoneLf::Passes
                                            : cr_before               ? LoneLf::StopsAfterCr
                                                                      : LoneLf::Stops;
                  const ScanRun on = reference(bytes + from + got.length, n - got.length, *tables,
                                               rest && got.lines == 0, on_lone_lf);
                  ASSERT_EQ(got.length + on.length, want.length) << where;
                  ASSERT_EQ(got.lines + on.lines, want.lines) << where;
                  if (!is_utf8 && on.lines == 0) {
                    ASSERT_EQ(got.columns + on.columns, want.columns) << where;
                  }
                }
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace mojiyose
