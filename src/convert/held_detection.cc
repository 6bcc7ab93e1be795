#include "convert/held_detection.h"

#include <cstring>

#include "convert/byte_class.h"

namespace mojiyose {
namespace {

constexpr uint64_t ONES = 0x0101010101010101ULL, HIGH = 0x8080808080808080ULL;

/// The top bit of each byte of `w` that is zero, and no other bit.
inline uint64_t zero_bytes(uint64_t w) {
  constexpr uint64_t LOW7 = ~HIGH;
  return ~(((w & LOW7) + LOW7) | w) & HIGH;
}

/// Whether the byte `b`, below 0x20, goes on at once: TAB, FF,
/// ESC and the separators 0x1C-0x1F always; CR and LF where line ends are not
/// held; never NUL or another control character.
inline bool plain_control(uint8_t b, bool line_ends_held) {
  if (b == 0x09 || b == 0x0C || (b >= 0x1B && b <= 0x1F)) return true;
  return !line_ends_held && (b == CR || b == LF);
}

}  // namespace

HeldDetection::HeldDetection(std::optional<Encoding> chosen, TextModeChoice mode)
    : chosen_(chosen), mode_(mode) {
  if (!chosen_) held_ = std::make_unique_for_overwrite<uint8_t[]>(EncodingDetector::HELD_MAX);
  start();
}

void HeldDetection::start() {
  decided_ = chosen_.has_value();
  encoding_ = chosen_.value_or(Encoding::ShiftJis);
  kind_ = TextKind::None;
  dos_ = mode_ == TextModeChoice::Dos ||
         (mode_ == TextModeChoice::Auto && encoding_ == Encoding::ShiftJis);
  line_ends_held_ = !chosen_ && mode_ == TextModeChoice::Auto;
  detector_.reset();
  held_size_ = held_done_ = 0;
}

std::size_t HeldDetection::passing(const uint8_t* text, std::size_t n) const {
  if (detector_ || refused()) return 0;
  if (decided_) return n;
  // Eight bytes at a time: on where none is below 0x20 or above 0x7F.
  constexpr uint64_t CONTROLS = 0xE0 * ONES;
  std::size_t i = 0;
  while (true) {
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, text + i, 8);
      if (((w & HIGH) | zero_bytes(w & CONTROLS)) != 0) break;
    }
    const std::size_t end = i + 8 <= n ? i + 8 : n;
    for (; i < end; ++i) {
      const uint8_t b = text[i];
      if (b >= 0x20 && b < 0x80) continue;
      if (plain_control(b, line_ends_held_)) continue;
      if (b == CTRL_Z && !line_ends_held_) {
        // The end of DOS text: the rest goes on to be dropped. Elsewhere an
        // ordinary byte.
        if (dos_) return n;
        continue;
      }
      return i;
    }
    if (i == n) return n;
  }
}

std::size_t HeldDetection::hold(const uint8_t* text, std::size_t n, uint64_t offset) {
  if (!detector_) {
    // The window's text mode: Auto reads as either might, until it is settled.
    const TextModeChoice mode =
        mode_ == TextModeChoice::Auto && !line_ends_held_ ? TextModeChoice::Dos : mode_;
    detector_.emplace(offset, mode);
  }
  const std::size_t space = EncodingDetector::HELD_MAX - held_size_;
  const std::size_t chunk = n < space ? n : space;
  const std::size_t k = detector_->feed(text, chunk);
  std::memcpy(held_.get() + held_size_, text, k);
  held_size_ += k;
  if (!detector_->decided() && held_size_ == EncodingDetector::HELD_MAX) {
    // Not reached: the detector decides once it has looked at HELD_MAX bytes.
    detector_->end_of_text();
  }
  if (detector_->decided()) conclude(detector_->kind());
  return k;
}

void HeldDetection::end_of_text() {
  if (!detector_) return;
  detector_->end_of_text();
  conclude(detector_->kind());
}

void HeldDetection::conclude(TextKind kind) {
  detector_.reset();
  line_ends_held_ = false;
  if (is_refusal(kind)) {
    kind_ = kind;
    held_size_ = held_done_ = 0;
    return;
  }
  if (kind == TextKind::None) {
    // ASCII, read the same either way: the Auto text mode is DOS text's.
    dos_ = mode_ != TextModeChoice::Keep;
    return;
  }
  decided_ = true;
  encoding_ = kind == TextKind::Utf8 ? Encoding::Utf8 : Encoding::ShiftJis;
  kind_ = kind;
  dos_ = mode_ == TextModeChoice::Dos ||
         (mode_ == TextModeChoice::Auto && encoding_ == Encoding::ShiftJis);
}

}  // namespace mojiyose
