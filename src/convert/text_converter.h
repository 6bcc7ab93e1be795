#pragma once

#include <cstdint>

#include "convert/fast_path.h"
#include "convert/line_converter.h"
#include "convert/piece_counter.h"
#include "textio/span_writer.h"

namespace mojiyose {

/// Converts DOS text as it comes from the file, in blocks of any size: every CR
/// is dropped, the first Ctrl-Z ends the text, the width rules are applied and
/// every LF is written as CR LF. The bytes written, and the count of the pieces
/// the text is read in, are exactly those of reading it line piece by line piece
/// (TextLineReader), converting each piece (convert_line) and writing it
/// (TextLineWriter); they never depend on how the text is cut into blocks.
///
/// Most text passes through unchanged and is found and passed on whole by an
/// unchanged-run kernel; only the bytes around a conversion, a Ctrl-Z or an
/// unusual line end go through the rules one piece at a time.
class TextConverter {
 public:
  explicit TextConverter(FastPathKernel kernel = best_fast_path_kernel());

  /// Converts `n` bytes of the file. `out` may refer to `text` until it is flushed.
  void convert(const uint8_t* text, std::size_t n, SpanWriter& out);
  /// Ends the text: what the last block left undecided is written out.
  void finish(SpanWriter& out);

  /// True once a Ctrl-Z has ended the text; the rest of the file is not read.
  bool ended() const { return ended_; }
  /// Pieces ended since the last call.
  uint64_t take_pieces();
  /// True where the text goes on as if it started here: nothing is carried and
  /// no piece is begun (as after a LF), and no Ctrl-Z has ended it.
  bool fresh() const { return carry_.empty() && pieces_.fill == 0 && !ended_; }

 private:
  /// Applies the rules to the bytes at the start of `text`, at least one, and
  /// stops where the text is plain again. Returns the count of bytes consumed.
  std::size_t convert_slowly(const uint8_t* text, std::size_t n, SpanWriter& out);

  FastPathKernel kernel_;
  LineCarry carry_;
  PieceCounter pieces_;
  uint64_t pieces_taken_ = 0;
  bool ended_ = false;
};

}  // namespace mojiyose
