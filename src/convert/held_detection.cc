#include "convert/held_detection.h"

#include <cstring>

#include "convert/byte_class.h"

namespace mojiyose {
namespace {

/// Whether the byte `b` goes on at once: ASCII but NUL and the control
/// characters of binary data (TAB, FF, ESC and the separators 0x1C-0x1F go
/// on), CR and LF where line ends are not held; never Ctrl-Z, which the
/// caller looks at.
inline bool plain(uint8_t b, bool line_ends_held) {
  if (b >= 0x20 && b < 0x80) return true;
  if (b == 0x09 || b == 0x0C || (b >= 0x1B && b <= 0x1F)) return true;
  return !line_ends_held && (b == CR || b == LF);
}

/// The length of the text at `text` before its first byte that is not
/// plain. Where the compiler has vectors (GCC and Clang: SSE2 on x86-64,
/// NEON on arm64), sixteen bytes at a time: a vector goes on where none of
/// its bytes is above 0x7F or a control character other than those plain.
std::size_t plain_length(const uint8_t* text, std::size_t n, bool line_ends_held) {
  std::size_t i = 0;
#if defined(__GNUC__)
  using Bytes16 = uint8_t __attribute__((vector_size(16)));
  constexpr std::size_t LANES = 16;
  auto all = [](uint8_t b) {
    Bytes16 v;
    for (std::size_t k = 0; k < LANES; ++k) v[k] = b;
    return v;
  };
  const Bytes16 space = all(0x20), tab = all(0x09), ff = all(0x0C), sep = all(0x1B),
                cr = all(line_ends_held ? 0x20 : CR), lf = all(line_ends_held ? 0x20 : LF);
  for (; i + LANES <= n; i += LANES) {
    Bytes16 v;
    std::memcpy(&v, text + i, LANES);
    // Bytes above 0x7F are below 0x20 as signed; ESC and the separators are
    // 0x1B-0x1F.
    using Signed16 = int8_t __attribute__((vector_size(16)));
    const auto control = reinterpret_cast<Signed16>(v) < reinterpret_cast<Signed16>(space);
    const auto allowed =
        (v == tab) | (v == ff) | (v == cr) | (v == lf) | ((v >= sep) & (v < space));
    const auto stop = control & ~reinterpret_cast<Signed16>(allowed);
    uint64_t halves[2];
    std::memcpy(halves, &stop, LANES);
    if ((halves[0] | halves[1]) != 0) break;
  }
#endif
  while (i < n && plain(text[i], line_ends_held)) ++i;
  return i;
}

}  // namespace

HeldDetection::HeldDetection(std::optional<Encoding> chosen, TextModeChoice mode,
                             bool ascii_changes)
    : chosen_(chosen), mode_(mode), ascii_changes_(ascii_changes) {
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
  if (ascii_changes_) return 0;
  std::size_t i = 0;
  while (true) {
    i += plain_length(text + i, n - i, line_ends_held_);
    if (i == n) return n;
    const uint8_t b = text[i];
    if (b == CTRL_Z && !line_ends_held_) {
      // The end of DOS text: the rest goes on to be dropped. Elsewhere an
      // ordinary byte.
      if (dos_) return n;
      ++i;
      continue;
    }
    return i;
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
  if (kind == TextKind::None && !ascii_changes_) {
    // ASCII, read the same either way: the Auto text mode stays DOS text's,
    // as start() made it, and line ends are no longer held.
    return;
  }
  // Where ASCII converts, its reading cannot wait: nothing decided is Shift_JIS.
  if (kind == TextKind::None) kind = TextKind::ShiftJis;
  decided_ = true;
  encoding_ = kind == TextKind::Utf8 ? Encoding::Utf8 : Encoding::ShiftJis;
  kind_ = kind;
  dos_ = mode_ == TextModeChoice::Dos ||
         (mode_ == TextModeChoice::Auto && encoding_ == Encoding::ShiftJis);
}

}  // namespace mojiyose
