// The WebAssembly build's kernels against the reference (tests/
// reference_converter.h), as the unit tests hold the native ones to it: random
// Shift_JIS texts of the bytes the conversion singles out, at random lengths
// and alignments, with random class sets, directions and kept characters, each
// converted by every kernel of the build, whole and in random blocks, and
// compared byte for byte. Run under Node by the package's tests; prints the
// count of cases passed and failed, and fails on the first difference.
// (The reference's UTF-8 rules need iconv's code page 932, which the
// WebAssembly C library lacks: UTF-8 is held to the command's bytes by the
// package's tests instead.)

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mojiyose/mojiyose.h"
#include "reference_converter.h"

namespace {

constexpr const char* CLASS_NAMES[] = {"kana", "digits", "letters", "symbols",
                                       "yen",  "punct",  "vu"};

/// The pieces of the random texts: katakana and their marks, the characters
/// that narrow and those that widen, line ends, Ctrl-Z, lead bytes cut short.
const std::vector<std::string> PIECES = {
    "A",        " ",        "\r\n",     "\n",       "\r",       "\x1a",     "\xb6",
    "\xde",     "\xdf",     "\xca",     "\xb3",     "\xb0",     "\xa1",     "\x82\x60",
    "\x82\x4f", "\x81\x40", "\x81\x8f", "\\",       "\x83\x4b", "\x83\x94", "\x88\x9f",
    "\x82\xa0", "\x81",     "\xe0\x40", "1",        "~",        "\x81\x5b", "\x81\x42",
    "\x83\x70", "\x83\x41", "a",        "\x81\x60", "\x83\x93", "\xdd",
};

std::string converted(const std::string& text, const mojiyose_options& o, std::mt19937& rng,
                      bool blocks, mojiyose_status& status) {
  mojiyose_converter* c = nullptr;
  status = mojiyose_converter_create(&o, &c);
  if (status < 0) return {};
  std::string out;
  std::vector<uint8_t> room;
  std::size_t at = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  do {
    const std::size_t n =
        blocks ? std::min(text.size() - at, static_cast<std::size_t>(rng() % 200)) : text.size();
    const bool last = at + n == text.size();
    room.resize(mojiyose_converter_output_bound(c, n));
    std::size_t read = 0, written = 0;
    status = mojiyose_converter_convert(c, bytes + at, n, &read, room.data(), room.size(), &written,
                                        last);
    out.append(reinterpret_cast<const char*>(room.data()), written);
    at += read;
    if (status != MOJIYOSE_OK || last) break;
  } while (true);
  mojiyose_converter_destroy(c);
  return out;
}

}  // namespace

int main() {
  std::mt19937 rng(20270104);
  int passed = 0, failed = 0;
  for (int round = 0; round < 3000 && failed == 0; ++round) {
    std::string text;
    const int size = static_cast<int>(rng() % (round % 10 == 0 ? 3000 : 300));
    for (int k = 0; k < size; ++k) text += PIECES[rng() % PIECES.size()];
    reference::Options ro;
    mojiyose_options o;
    mojiyose_options_init(&o);
    o.encoding = MOJIYOSE_ENCODING_SHIFT_JIS;
    o.dos_text = MOJIYOSE_TEXT_DOS;
    if (round % 3 != 0) {
      ro.classes.clear();
      o.classes = 0;
      o.reversed = 0;
      for (unsigned k = 0; k < 7; ++k) {
        if (rng() % 2 == 0) continue;
        ro.classes.push_back(CLASS_NAMES[k]);
        o.classes |= 1u << k;
        if (rng() % 3 == 0) {
          ro.reversed.push_back(CLASS_NAMES[k]);
          o.reversed |= 1u << k;
        }
      }
      if (rng() % 4 == 0) {
        ro.keep = PIECES[7 + rng() % 20];
        if (ro.keep == "\x81") ro.keep = "\xb6";
      }
    }
    o.keep = ro.keep.data();
    o.keep_size = ro.keep.size();
    o.keep_encoding = MOJIYOSE_ENCODING_SHIFT_JIS;
    const std::string expected = reference::convert_file(text, ro).bytes;
    for (const char* kernel : {"sse2", "scalar"}) {
      o.kernel = kernel;
      for (bool blocks : {false, true}) {
        mojiyose_status status;
        const std::string got = converted(text, o, rng, blocks, status);
        if (status == MOJIYOSE_ERROR_KERNEL && std::string(kernel) != "scalar") {
          std::printf("the kernel %s is not in this build\n", kernel);
          return 1;
        }
        if (status != MOJIYOSE_OK || got != expected) {
          std::printf("round %d, kernel %s%s: status %d, %zu bytes where the reference has %zu\n",
                      round, kernel, blocks ? ", in blocks" : "", static_cast<int>(status),
                      got.size(), expected.size());
          ++failed;
        } else {
          ++passed;
        }
      }
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
