#pragma once

#include <cstdint>

#include "convert/kernel.h"
#include "convert/line_converter.h"
#include "convert/piece_counter.h"
#include "textio/span_writer.h"

namespace mojiyose {

/// Converts DOS text as it comes from the file, in blocks of any size: the
/// reading rules are applied (every CR is dropped, the first Ctrl-Z ends the
/// text), then the width rules, and every LF is written as CR LF. The bytes
/// written, and the count of the pieces the text is read in, are exactly those
/// of reading the text piece by piece, converting each piece with
/// `convert_line` and writing it (the reference in tests/reference_converter.h);
/// they never depend on how the text is cut into blocks.
///
/// Each pass of `convert` takes one of three steps (doc/design.md):
/// - the kernel, over text that needs no reading rule, while the carry is empty:
///   most text goes this way;
/// - `convert_until_control`, over characters that convert, until the text
///   goes on unchanged (the kernel takes over) or a control byte comes;
/// - `apply_reading_rules`, over control bytes and the bytes they follow.
class TextConverter {
 public:
  explicit TextConverter(KernelFunction kernel = configured_kernel().run);

  /// Converts the `n` bytes at `text`, the next block of the file. `out` may
  /// refer to `text` (the two-buffer rule of SpanWriter applies).
  void convert(const uint8_t* text, std::size_t n, SpanWriter& out);
  /// Ends the text: what the carry still holds is written out.
  void finish(SpanWriter& out);

  /// True once a Ctrl-Z has ended the text; the rest of the file is not read.
  bool ended() const { return ended_; }
  /// Pieces ended since the last call.
  uint64_t take_pieces();
  /// True in the state of a converter that has seen no text: the carry is
  /// empty, no piece is begun (as after a LF) and no Ctrl-Z has ended the text.
  /// The text after a fresh point converts the same whether this converter or
  /// a new one goes on with it.
  bool fresh() const { return carry_.empty() && pieces_.fill == 0 && !ended_; }

 private:
  /// Applies the reading rules to the bytes at the start of `text`, at least
  /// one, converting what they deliver, up to and including the first
  /// delivered byte that leaves the carry empty. Returns the count of bytes
  /// consumed.
  std::size_t apply_reading_rules(const uint8_t* text, std::size_t n, SpanWriter& out);

  KernelFunction kernel_;
  LineCarry carry_;
  PieceCounter pieces_;
  uint64_t pieces_taken_ = 0;
  bool ended_ = false;
};

}  // namespace mojiyose
