#pragma once

#include <cstddef>
#include <cstdint>

namespace mojiyose {

/// The most delivered bytes one piece holds; a longer line is read as several
/// pieces. (A piece and the NUL that ends it fill a 4096-byte line buffer.)
inline constexpr std::size_t LINE_PIECE_MAX = 4095;

/// Counts the pieces a text is read in: a piece ends after a LF or after
/// LINE_PIECE_MAX delivered bytes, whichever comes first, and a last line
/// without a LF is a piece of its own. Only delivered bytes count (a CR does
/// not).
struct PieceCounter {
  std::size_t fill = 0;  ///< bytes of the piece not yet ended, below LINE_PIECE_MAX
  uint64_t pieces = 0;   ///< pieces ended

  /// For `rebase`: no LF was delivered.
  static constexpr std::size_t NO_LF = ~std::size_t{0};

  /// One delivered byte.
  void add_byte(bool is_lf) {
    if (is_lf || ++fill == LINE_PIECE_MAX) {
      ++pieces;
      fill = 0;
    }
  }
  /// `n` delivered bytes without a LF, n < LINE_PIECE_MAX.
  void add_run(std::size_t n) {
    fill += n;
    if (fill >= LINE_PIECE_MAX) {
      ++pieces;
      fill -= LINE_PIECE_MAX;
    }
  }
  /// `n` delivered bytes without a LF, any number.
  void add_bytes(std::size_t n) {
    fill += n;
    pieces += fill / LINE_PIECE_MAX;
    fill %= LINE_PIECE_MAX;
  }
  /// `n` delivered bytes ending with a LF, n < LINE_PIECE_MAX.
  void add_line(std::size_t n) {
    pieces += fill + n > LINE_PIECE_MAX ? 2 : 1;
    fill = 0;
  }
  /// Makes a count that began with `fill` 0 what it would be had it begun
  /// with `start_fill`, given `first_line`: the bytes delivered before the
  /// first LF, or NO_LF where no LF was delivered. Only the first line's pieces
  /// depend on the fill the count began with, and they differ by one at most.
  void rebase(std::size_t start_fill, std::size_t first_line) {
    const std::size_t line_fill = first_line == NO_LF ? fill : first_line % LINE_PIECE_MAX;
    const bool one_more = start_fill + line_fill >= LINE_PIECE_MAX;
    pieces += one_more ? 1 : 0;
    if (first_line == NO_LF) fill = start_fill + line_fill - (one_more ? LINE_PIECE_MAX : 0);
  }
  /// The end of the text: a last line without a LF is a piece as well.
  void finish() {
    if (fill > 0) ++pieces;
    fill = 0;
  }
};

}  // namespace mojiyose
