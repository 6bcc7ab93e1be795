#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reference_converter.h"
#include "textio/span_writer.h"

namespace testing_blocks {

/// Gives `text` to `converter` (a TextConverter or a SplitConverter) in blocks
/// cut at `cuts`, as the command gives it a file, and writes the result to
/// `result`: its bytes and its count of pieces. Each block is a copy of its
/// own, so that reading past a block is caught; a cut before the one before it,
/// or past the end, is passed over. False if a flush of the output failed.
template <typename Converter>
bool convert_in_blocks(const std::string& text, const std::vector<std::size_t>& cuts,
                       Converter& converter, reference::Converted& result) {
  result = reference::Converted{};
  bool flushed = true;
  {
    mojiyose::SpanWriter out(result.bytes);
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
  }
  return flushed;
}

}  // namespace testing_blocks
