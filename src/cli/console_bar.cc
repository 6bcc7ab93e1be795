#include "cli/console_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>

#include "cli/messages.h"

namespace mojiyose {
namespace {

/// The binary units, each 1024 times the one before.
constexpr std::string_view UNITS[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};

/// The largest unit that `bytes` is at least one of.
int unit_of(uint64_t bytes) {
  int u = 0;
  while (u + 1 < static_cast<int>(std::size(UNITS)) && (bytes >> (10 * (u + 1))) != 0) ++u;
  return u;
}

/// `bytes` in unit `u`, without the unit: whole bytes for B, else one decimal,
/// cut rather than rounded (so 1023.99 KiB is never shown as 1024.0 KiB).
std::string value_in(uint64_t bytes, int u) {
  if (u == 0) return std::to_string(bytes);
  const int shift = 10 * u;
  const uint64_t whole = bytes >> shift;
  // The remainder is below 2^60, so ten times it fits.
  const uint64_t tenth = ((bytes & ((uint64_t{1} << shift) - 1)) * 10) >> shift;
  return std::to_string(whole) + "." + std::to_string(tenth);
}

std::string right_aligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

/// The widths of the fields that have one: "1023.9 KiB", "1023.9 KiB/s",
/// "残り" " h:mm:ss" (Shift_JIS, a column a byte).
constexpr std::size_t BYTES_WIDTH = 10;
constexpr std::size_t RATE_WIDTH = BYTES_WIDTH + 2;
constexpr std::size_t TIME_WIDTH = 7;

/// "m:ss", or "h:mm:ss" from an hour on; "--:--" where unknown or beyond 99 hours.
std::string format_time(double seconds) {
  if (!(seconds >= 0) || seconds >= 100.0 * 3600) return "--:--";
  const auto s = static_cast<unsigned>(std::ceil(seconds));
  char text[16];
  if (s < 3600) {
    std::snprintf(text, sizeof text, "%u:%02u", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
  }
  return text;
}

enum Field : unsigned { SHARE = 1, BAR = 2, BYTES = 4, RATE = 8, TIME = 16, BLANK_RATE = 32 };

/// The layouts, richest first: the first that fits is drawn.
constexpr unsigned SIZED_RUNNING[] = {SHARE | BAR | BYTES | RATE | TIME, SHARE | BAR | BYTES | TIME,
                                      SHARE | BAR | TIME, SHARE | BAR, SHARE};
constexpr unsigned SIZED_ENDED[] = {SHARE | BAR | BYTES, SHARE | BAR, SHARE};
constexpr unsigned UNSIZED_RUNNING[] = {BYTES | RATE, BYTES};
// The rate's room is kept blank, so the last drawing is as wide as those before.
constexpr unsigned UNSIZED_ENDED[] = {BYTES | BLANK_RATE, BYTES};

}  // namespace

std::string format_bytes(uint64_t bytes) {
  const int u = unit_of(bytes);
  return value_in(bytes, u) + " " + std::string(UNITS[u]);
}

std::string progress_line(const ProgressFigures& f, int columns) {
  const std::string_view label = messages::PROGRESS;
  const double rate = f.seconds > 0 ? static_cast<double>(f.done) / f.seconds : 0;

  std::string share;
  std::string bytes;
  if (f.sized) {
    unsigned percent = 100;
    if (!f.complete) {
      percent = f.total == 0 ? 0
                             : static_cast<unsigned>(
                                   std::min(99.0, std::floor(100.0 * static_cast<double>(f.done) /
                                                             static_cast<double>(f.total))));
    }
    share = right_aligned(std::to_string(percent) + "%", 4);
    const int u = unit_of(f.total);
    const std::string total = value_in(f.total, u);
    bytes = right_aligned(value_in(f.done, u), total.size()) + "/" + total + " " +
            std::string(UNITS[u]);
  } else {
    bytes = right_aligned(format_bytes(f.done), BYTES_WIDTH);
  }
  const std::string rate_text =
      right_aligned(format_bytes(static_cast<uint64_t>(rate)) + "/s", RATE_WIDTH);
  std::string left = std::string(messages::PROGRESS_LEFT) + " ";
  if (rate > 0) {
    const uint64_t rest = f.total > f.done ? f.total - f.done : 0;
    left += right_aligned(format_time(static_cast<double>(rest) / rate), TIME_WIDTH);
  } else {
    left += right_aligned(format_time(-1), TIME_WIDTH);
  }

  const auto field = [&](unsigned which) -> std::string {
    switch (which) {
      case SHARE:
        return share;
      case BYTES:
        return bytes;
      case RATE:
        return rate_text;
      case BLANK_RATE:
        return std::string(rate_text.size(), ' ');
      case TIME:
        return left;
      default:
        return "";
    }
  };
  const std::span<const unsigned> layouts =
      f.sized ? (f.ended ? std::span<const unsigned>(SIZED_ENDED) : SIZED_RUNNING)
              : (f.ended ? std::span<const unsigned>(UNSIZED_ENDED) : UNSIZED_RUNNING);
  if (columns < 1) return "";
  const std::size_t room = static_cast<std::size_t>(columns) - 1;
  for (unsigned layout : layouts) {
    // Each field after a space; the bar between brackets.
    std::size_t fixed = label.size();
    for (unsigned which = 1; which <= BLANK_RATE; which <<= 1) {
      if ((layout & which) != 0 && which != BAR) fixed += 1 + field(which).size();
    }
    std::size_t bar = 0;
    if ((layout & BAR) != 0) {
      fixed += 3;
      if (fixed + PROGRESS_MIN_BAR > room) continue;
      bar = room - fixed;
    } else if (fixed > room) {
      continue;
    }
    std::string line(label);
    for (unsigned which = 1; which <= BLANK_RATE; which <<= 1) {
      if ((layout & which) == 0) continue;
      if (which == BAR) {
        std::size_t filled = bar;
        if (!f.complete) {
          filled = f.total == 0 ? 0
                                : static_cast<std::size_t>(static_cast<double>(bar) *
                                                           static_cast<double>(f.done) /
                                                           static_cast<double>(f.total));
          filled = std::min(filled, bar - 1);
        }
        line += " [";
        line.append(filled, '#');
        line.append(bar - filled, '.');
        line += ']';
      } else {
        line += ' ';
        line += field(which);
      }
    }
    return line;
  }
  return "";
}

}  // namespace mojiyose
