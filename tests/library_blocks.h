#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mojiyose/mojiyose.hpp"
#include "reference_converter.h"

namespace testing_library {

/// ASCII lines of 64 bytes (CR LF lines, a piece each, converted to
/// themselves) as long as a converter's first block and the 13 blocks of the
/// split choice's first round before its trials of parts, in blocks of
/// `block` bytes: a text after them is in the blocks a converter with threads
/// first tries in parts (doc/design.md, the split choice).
inline std::string whole_before_trials(std::size_t block) {
  std::string line(62, 'a');
  line += "\r\n";
  std::string ascii;
  ascii.reserve(14 * block);
  while (ascii.size() < 14 * block) ascii += line;
  return ascii;
}

/// Puts the lines of whole_before_trials(block) before `text`, and `cuts`
/// every `block` bytes of the whole; returns what the whole converts to, from
/// `text_want`, what `text` alone converts to (the lines convert to
/// themselves, a piece each).
inline reference::Converted behind_whole_blocks(std::string& text, std::size_t block,
                                                const reference::Converted& text_want,
                                                std::vector<std::size_t>& cuts) {
  const std::string ascii = whole_before_trials(block);
  text = ascii + text;
  cuts.clear();
  for (std::size_t at = block; at < text.size(); at += block) cuts.push_back(at);
  return {ascii + text_want.bytes, ascii.size() / 64 + text_want.pieces};
}

/// Gives `text` to `converter` (reset first: a new text) in blocks cut at
/// `cuts`, as a caller of the library does: one call of `convert` a block,
/// with an output buffer of exactly `output_bound` bytes, the last with
/// `last`; puts what the calls wrote, and the converter's count of pieces, in
/// `result`. Each block and each output buffer is a vector of its own, so
/// that reading or writing past one is caught by the sanitizers. A cut before
/// the one before it, or past the end, is passed over. False where the
/// converter was not made, or a call did not take its whole block with
/// Status::ok and keep to its buffer. Where `refused` is given, a call may
/// refuse the text instead (Status::error_utf16 and the others): the status
/// goes there, and every later call must refuse it too (Status::ok there
/// where none did). No GoogleTest here: the fuzzer uses it.
inline bool is_refusal(mojiyose::Status s) {
  return s == mojiyose::Status::error_utf16 || s == mojiyose::Status::error_utf32 ||
         s == mojiyose::Status::error_euc_jp || s == mojiyose::Status::error_binary;
}
inline bool convert_in_blocks(mojiyose::Converter& converter, const std::string& text,
                              const std::vector<std::size_t>& cuts, reference::Converted& result,
                              mojiyose::Status* refused = nullptr) {
  result = reference::Converted{};
  if (refused != nullptr) *refused = mojiyose::Status::ok;
  if (!converter) return false;
  converter.reset();
  bool ok = true;
  std::size_t start = 0;
  auto block = [&](std::size_t end, bool last) {
    if (!ok || end < start || end > text.size()) return;
    if (refused != nullptr && *refused != mojiyose::Status::ok) {
      std::vector<uint8_t> out(16);
      const mojiyose::Step again = converter.convert({}, out, last);
      ok = again.status == *refused && again.written == 0;
      return;
    }
    const std::vector<uint8_t> in(text.begin() + static_cast<std::ptrdiff_t>(start),
                                  text.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<uint8_t> out(converter.output_bound(in.size()));
    const mojiyose::Step step = converter.convert(in, out, last);
    if (refused != nullptr && is_refusal(step.status) && step.written <= out.size()) {
      *refused = step.status;
      start = end;
      return;
    }
    ok =
        step.status == mojiyose::Status::ok && step.read == in.size() && step.written <= out.size();
    if (ok) result.bytes.append(reinterpret_cast<const char*>(out.data()), step.written);
    start = end;
  };
  for (const std::size_t cut : cuts) block(cut, false);
  block(text.size(), true);
  result.pieces = converter.pieces();
  return ok;
}

}  // namespace testing_library
