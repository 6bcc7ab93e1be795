// Fuzzes reading, conversion and writing together: arbitrary bytes, cut into
// arbitrary blocks, go through every kernel this CPU runs. The result must be
// the same for every cut and kernel: the reference's bytes
// (tests/reference_converter.h) and its count of pieces.
// The blocks also go through a converter that splits each of them into parts
// converted on threads of their own, whatever the block's size.
// The first eight bytes of an input choose the cuts; the rest is the text,
// which is also tried repeated up to a few hundred bytes, so that short inputs
// reach the 64-byte vector blocks of the SIMD kernels at every alignment.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/kernel.h"
#include "convert/split_converter.h"
#include "convert/text_converter.h"
#include "in_blocks.h"
#include "reference_converter.h"

namespace {

using namespace mojiyose;

template <typename Converter>
reference::Converted convert(const std::string& text, const std::vector<std::size_t>& cuts,
                             Converter& converter) {
  // One writer for every conversion of every input: a writer's buffers are
  // large, and making them for each conversion would take most of the time.
  static std::string sink;
  static SpanWriter out(sink);
  reference::Converted r;
  if (!testing_blocks::convert_in_blocks(text, cuts, converter, out, sink, r)) std::abort();
  return r;
}

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s (text of %zu bytes)\n", what, text.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  uint64_t seed = 0;
  const std::size_t head = size < 8 ? size : 8;
  std::memcpy(&seed, data, head);
  const std::string input(reinterpret_cast<const char*>(data) + head, size - head);
  std::string repeated = input;
  while (!input.empty() && repeated.size() < 300) repeated += input;
  std::mt19937_64 rng(seed);
  for (const std::string& text : {input, repeated}) {
    const reference::Converted want = reference::convert_file(text);
    for (const Kernel& kernel : kernels()) {
      if (!kernel.supported) continue;
      for (int round = 0; round < 2; ++round) {
        std::vector<std::size_t> cuts;
        if (round == 1 && !text.empty()) {
          for (std::size_t at = rng() % (text.size() + 1); at < text.size();
               at += 1 + rng() % (1 + text.size() / 4)) {
            cuts.push_back(at);
          }
        }
        TextConverter converter(kernel.run);
        const reference::Converted got = convert(text, cuts, converter);
        if (got.bytes != want.bytes) fail("the result is not the reference conversion", text);
        if (got.pieces != want.pieces) fail("the piece count is wrong", text);
      }
    }
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1 + rng() % 64; at < text.size(); at += 1 + rng() % 200) {
      cuts.push_back(at);
    }
    SplitConverter split(2 + static_cast<int>(seed % 3), best_kernel().run, 1);
    const reference::Converted got = convert(text, cuts, split);
    if (got.bytes != want.bytes) fail("the split result is not the reference conversion", text);
    if (got.pieces != want.pieces) fail("the split piece count is wrong", text);
  }
  return 0;
}
