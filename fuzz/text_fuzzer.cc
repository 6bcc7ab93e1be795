// Fuzzes reading, conversion and writing together: arbitrary bytes, cut into
// arbitrary blocks, go through every fast-path kernel this CPU runs. The
// result must be the same for every cut and kernel, must equal the plain
// reference conversion of the bytes as read, and must count the same pieces.
// The first eight bytes of an input choose the cuts; the rest is the text,
// which is also tried repeated up to a few hundred bytes, so that short inputs
// reach the 64-byte blocks of the SIMD kernels at every alignment.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/fast_path.h"
#include "convert/text_converter.h"
#include "reference_converter.h"

namespace {

using namespace mojiyose;

struct Result {
  std::string bytes;
  uint64_t pieces = 0;
};

int out_fd() {
  static const int fd = memfd_create("text_fuzzer", 0);
  return fd;
}

Result convert(const std::string& text, const std::vector<std::size_t>& cuts,
               FastPathKernel kernel) {
  const int fd = out_fd();
  if (fd < 0 || ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
  Result r;
  {
    SpanWriter out(platform::File(dup(fd)));
    TextConverter converter(kernel);
    std::size_t start = 0;
    auto block = [&](std::size_t end) {
      if (converter.ended()) return;
      // A copy of its own, so that reading past the block is caught.
      std::vector<uint8_t> bytes(text.begin() + start, text.begin() + end);
      converter.convert(bytes.data(), bytes.size(), out);
      r.pieces += converter.take_pieces();
      if (!out.flush()) std::abort();
      start = end;
    };
    for (std::size_t cut : cuts) block(cut);
    block(text.size());
    converter.finish(out);
    r.pieces += converter.take_pieces();
    if (!out.flush()) std::abort();
  }
  const off_t size = lseek(fd, 0, SEEK_END);
  r.bytes.resize(static_cast<std::size_t>(size));
  if (pread(fd, r.bytes.data(), r.bytes.size(), 0) != size) std::abort();
  return r;
}

/// The text as read: every CR dropped, nothing from the first Ctrl-Z on.
std::string delivered(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\x1A') break;
    if (c != '\r') out.push_back(c);
  }
  return out;
}

uint64_t pieces_of(const std::string& text) {
  uint64_t pieces = 0;
  std::size_t fill = 0;
  for (char c : text) {
    if (c == '\n' || ++fill == 4095) {
      ++pieces;
      fill = 0;
    }
  }
  return pieces + (fill > 0);
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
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
    const std::string read = delivered(text);
    const std::string want = crlf(reference::convert(read));
    const uint64_t want_pieces = pieces_of(read);
    for (const char* name : {"scalar", "sse2", "avx2"}) {
      if (!fast_path_kernel_supported(name)) continue;
      const FastPathKernel kernel = std::strcmp(name, "scalar") == 0 ? fast_path_scalar
                                    : std::strcmp(name, "sse2") == 0 ? fast_path_sse2
                                                                     : fast_path_avx2;
      for (int round = 0; round < 2; ++round) {
        std::vector<std::size_t> cuts;
        if (round == 1 && !text.empty()) {
          for (std::size_t at = rng() % (text.size() + 1); at < text.size();
               at += 1 + rng() % (1 + text.size() / 4)) {
            cuts.push_back(at);
          }
        }
        const Result got = convert(text, cuts, kernel);
        if (got.bytes != want) fail("the result is not the reference conversion", text);
        if (got.pieces != want_pieces) fail("the piece count is wrong", text);
      }
    }
  }
  return 0;
}
