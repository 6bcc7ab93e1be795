#pragma once

#include <cstddef>
#include <cstdint>

namespace mojiyose {

inline constexpr std::size_t LINE_STORE_SIZE = 4096;

/// The most bytes one piece of a line holds; a longer line is read as several pieces.
inline constexpr std::size_t LINE_PIECE_MAX = LINE_STORE_SIZE - 1;

/// One line, or one piece of a long line, as read: `length` bytes (at most
/// LINE_PIECE_MAX) with a NUL behind them. The length, not the NUL, ends the
/// piece, so a NUL byte in the text is a byte like any other.
struct LineStore {
  uint8_t bytes[LINE_STORE_SIZE];
  std::size_t length = 0;
};

}  // namespace mojiyose
