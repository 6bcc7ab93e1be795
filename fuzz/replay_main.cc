// Runs the fuzz target without libFuzzer, where there is none: the arm64
// cross build, whose programs run under qemu-user. Each file named is run as
// it is, then as many inputs as --mutations= says, each a file named with a
// few bytes changed, put in or cut off, drawn from a fixed seed so that a
// failure comes back on the next run. The target aborts at the first result
// that differs from the reference's.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

int run(const std::string& input) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

/// The bytes the conversion singles out, more often than the others: the
/// controls the reading rules see, the lead bytes that may make one byte, the
/// katakana and their marks, and the first bytes of the UTF-8 characters
/// that convert.
constexpr uint8_t SINGLED_OUT[] = {0x0D, 0x0A, 0x1A, 0x81, 0x82, 0x83, 0xA1, 0xB3,
                                   0xB6, 0xCA, 0xDE, 0xDF, 0xE2, 0xE3, 0xEF, 0xBD};

std::string mutated(std::string text, std::mt19937_64& rng) {
  const int changes = 1 + static_cast<int>(rng() % 8);
  for (int k = 0; k < changes; ++k) {
    const uint8_t byte =
        rng() % 2 == 0 ? SINGLED_OUT[rng() % sizeof SINGLED_OUT] : static_cast<uint8_t>(rng());
    const std::size_t at = text.empty() ? 0 : rng() % text.size();
    switch (rng() % 4) {
      case 0:
        if (!text.empty()) text[at] = static_cast<char>(byte);
        break;
      case 1:
        text.insert(at, 1, static_cast<char>(byte));
        break;
      case 2:
        if (!text.empty()) text.erase(at, 1 + rng() % 4);
        break;
      default:
        text.insert(at, text.substr(at, rng() % 64));  // a run repeated
        break;
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  long mutations = 0;
  std::vector<std::string> inputs;
  for (int k = 1; k < argc; ++k) {
    if (std::strncmp(argv[k], "--mutations=", 12) == 0) {
      mutations = std::strtol(argv[k] + 12, nullptr, 10);
      continue;
    }
    std::ifstream in(argv[k], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "replay: cannot read %s\n", argv[k]);
      return 2;
    }
    inputs.push_back(bytes);
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s [--mutations=N] FILE...\n", argv[0]);
    return 2;
  }
  for (const std::string& input : inputs) run(input);
  std::mt19937_64 rng(0x6d6f6a69796f7365ULL);
  for (long k = 0; k < mutations; ++k) run(mutated(inputs[rng() % inputs.size()], rng));
  std::printf("replay: %zu inputs and %ld mutations, every kernel as the reference\n",
              inputs.size(), mutations);
  return 0;
}
