// Times the conversion alone, in memory, for each kernel, and for the two-part
// conversion of the command ("split", with the best kernel): the text of each
// file named is held in page-aligned blocks of the size the command reads, and
// converted again and again; the output goes to stdout (send it to /dev/null).
// The fastest of the runs is printed to stderr, so that the kernels can be
// compared without the noise of reading and writing files. Each file is read
// in the encoding the command's detection decides on (printed after its name).
//   text_converter_perftest [--runs N] FILE...

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "convert/encoding_detector.h"
#include "convert/kernel.h"
#include "convert/split_converter.h"
#include "convert/text_converter.h"
#include "platform/page_buffer.h"
#include "textio/span_writer.h"

namespace {

using namespace mojiyose;

constexpr std::size_t BLOCK = SpanWriter::READ_SIZE;

struct Text {
  std::vector<std::unique_ptr<PageBuffer>> blocks;
  std::vector<std::size_t> sizes;
  std::size_t bytes = 0;
};

bool load(const char* name, Text& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  while (in) {
    auto block = std::make_unique<PageBuffer>(BLOCK);
    in.read(reinterpret_cast<char*>(block->get()), BLOCK);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    text.blocks.push_back(std::move(block));
    text.sizes.push_back(got);
    text.bytes += got;
  }
  return in.eof();
}

template <typename Converter>
double seconds_to_convert(const Text& text, Converter& converter, SpanWriter& out) {
  const auto begin = std::chrono::steady_clock::now();
  for (std::size_t k = 0; k < text.blocks.size() && !converter.ended(); ++k) {
    converter.convert(text.blocks[k]->get(), text.sizes[k], out);
    out.send();
  }
  converter.finish(out);
  out.flush();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

/// The reading the command's detection decides on for `text`.
Encoding detect(const Text& text) {
  std::optional<EncodingDetector> detector;
  for (std::size_t k = 0; k < text.blocks.size(); ++k) {
    const uint8_t* p = text.blocks[k]->get();
    std::size_t i = 0;
    if (!detector) {
      while (i < text.sizes[k] && p[i] < 0x80) ++i;
      if (i == text.sizes[k]) continue;
      detector.emplace(k * BLOCK + i, TextModeChoice::Auto);
    }
    detector->feed(p + i, text.sizes[k] - i);
    if (detector->decided()) break;
  }
  if (!detector) return Encoding::ShiftJis;
  if (!detector->decided()) detector->end_of_text();
  return detector->kind() == TextKind::Utf8 ? Encoding::Utf8 : Encoding::ShiftJis;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
    runs = std::atoi(argv[2]);
    first = 3;
  }
  if (first >= argc || runs < 1) {
    std::fprintf(stderr, "usage: text_converter_perftest [--runs N] FILE... > /dev/null\n");
    return 2;
  }
  SpanWriter out(platform::File::standard_output());
  for (int f = first; f < argc; ++f) {
    Text text;
    if (!load(argv[f], text)) {
      std::fprintf(stderr, "cannot read %s\n", argv[f]);
      return 1;
    }
    const Encoding encoding = detect(text);
    const bool utf8 = encoding == Encoding::Utf8;
    const auto report = [&](const char* name, auto make) {
      double best = 1e9;
      for (int r = 0; r < runs; ++r) {
        auto converter = make();
        const double t = seconds_to_convert(text, *converter, out);
        if (t < best) best = t;
      }
      std::fprintf(stderr, "%-24s %-9s %-6s %8.1f ms %7.0f MB/s\n", argv[f],
                   utf8 ? "UTF-8" : "Shift_JIS", name, best * 1e3,
                   static_cast<double>(text.bytes) / best / 1e6);
    };
    for (const Kernel& k : kernels()) {
      if (!k.supported) continue;
      report(k.name,
             [&] { return std::make_unique<TextConverter>(utf8 ? k.run_utf8 : k.run, encoding); });
    }
    report("split", [&] {
      return std::make_unique<SplitConverter>(
          0,
          utf8 ? (*select_kernel(std::getenv("MOJIYOSE_KERNEL")).kernel).run_utf8
               : (*select_kernel(std::getenv("MOJIYOSE_KERNEL")).kernel).run,
          SplitConverter::SPLIT_MIN, encoding);
    });
  }
  return 0;
}
