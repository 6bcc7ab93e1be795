#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reference_converter.h"
#include "textio/span_writer.h"

namespace testing_blocks {

/// Gives `text` to `converter` (a TextConverter or a SplitConverter) in blocks
/// cut at `cuts`, as the command gives it a file, through `out`, a writer to
/// the memory `sink`, and puts the result in `result`: its bytes and its count
/// of pieces. Each block is a copy of its own, so that reading past a block is
/// caught; a cut before the one before it, or past the end, is passed over.
/// False if a flush of the output failed. `out` and `sink` may serve one text
/// after another (the fuzzer's, so as not to make a writer and its buffers for
/// each); `sink` is emptied first.
template <typename Converter>
bool convert_in_blocks(const std::string& text, const std::vector<std::size_t>& cuts,
                       Converter& converter, mojiyose::SpanWriter& out, std::string& sink,
                       reference::Converted& result) {
  result = reference::Converted{};
  sink.clear();
  bool flushed = true;
  std::size_t start = 0;
  auto block = [&](std::size_t end) {
    if (converter.ended() || end < start || end > text.size()) return;
    const std::vector<uint8_t> bytes(text.begin() + static_cast<std::ptrdiff_t>(start),
                                     text.begin() + static_cast<std::ptrdiff_t>(end));
    converter.convert(bytes.data(), bytes.size(), out);
    result.pieces += converter.take_pieces();
    flushed = out.flush() && flushed;
    start = end;
  };
  for (std::size_t cut : cuts) block(cut);
  block(text.size());
  converter.finish(out);
  result.pieces += converter.take_pieces();
  flushed = out.flush() && flushed;
  result.bytes.swap(sink);
  return flushed;
}

/// As above, through a writer of its own.
template <typename Converter>
bool convert_in_blocks(const std::string& text, const std::vector<std::size_t>& cuts,
                       Converter& converter, reference::Converted& result) {
  std::string sink;
  mojiyose::SpanWriter out(sink);
  return convert_in_blocks(text, cuts, converter, out, sink, result);
}

}  // namespace testing_blocks
