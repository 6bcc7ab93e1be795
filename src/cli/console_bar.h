#pragma once

#include <cstdint>
#include <string>

namespace mojiyose {

/// Where a run is, for one drawing of the progress line.
struct ProgressFigures {
  bool sized = false;     ///< the input's size is known (a named regular file)
  uint64_t total = 0;     ///< that size, in bytes
  uint64_t done = 0;      ///< bytes read so far
  double seconds = 0;     ///< since the first byte was asked for
  bool ended = false;     ///< the last drawing: no rate, no time left
  bool complete = false;  ///< ended with the whole text read: 100%, the bar full
};

/// The progress line for a terminal `columns` wide, in Shift_JIS: the message
/// " [進行状態]", then what fits of the share done, a bar, the bytes done and
/// the total, the rate and the time left (an unsized input: the bytes done and
/// the rate). A line of Shift_JIS text takes as many columns as it has bytes,
/// so the line's size is its width, which is at most `columns` - 1 (a line
/// that reaches the last column would wrap on many terminals). The bar takes
/// the room the other figures leave; where the line would be too narrow for a
/// bar of PROGRESS_MIN_BAR, the figures are dropped in this order: the rate,
/// the bytes, the time left, the bar. Empty where not even the share fits.
std::string progress_line(const ProgressFigures& figures, int columns);

/// The narrowest bar drawn.
inline constexpr int PROGRESS_MIN_BAR = 10;

/// `bytes` with a binary unit, as the progress line shows it: "999 B",
/// "1.5 KiB", "1023.9 MiB" (tenths cut, never rounded up).
std::string format_bytes(uint64_t bytes);

}  // namespace mojiyose
