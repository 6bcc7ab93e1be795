#include "convert/encoding_detector.h"

namespace mojiyose {

std::size_t EncodingDetector::feed(const uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i < n && !decided_; ++i, ++seen_) {
    if (seen_ == WINDOW) {
      // The window is whole: well-formed so far, a character cut at its end included.
      decide(multi_byte_ ? Encoding::Utf8 : Encoding::ShiftJis);
      break;
    }
    const uint8_t b = p[i];
    if (at_start_ && seen_ < 3) {
      static constexpr uint8_t BOM[3] = {0xEF, 0xBB, 0xBF};
      if (b != BOM[seen_]) {
        at_start_ = false;
      } else if (seen_ == 2) {
        decide(Encoding::Utf8);
        ++i;
        break;
      }
    }
    if (need_ > 0) {
      if (b < low_ || b > high_) {
        decide(Encoding::ShiftJis);
        break;
      }
      low_ = 0x80;
      high_ = 0xBF;
      if (--need_ == 0) multi_byte_ = true;
      continue;
    }
    if (b < 0x80) continue;
    // A lead byte: how many continuation bytes, and the range of the first
    // (which rules out overlong forms, surrogates and code points past U+10FFFF).
    if (b >= 0xC2 && b <= 0xDF) {
      need_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need_ = 2;
      if (b == 0xE0) low_ = 0xA0;
      if (b == 0xED) high_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need_ = 3;
      if (b == 0xF0) low_ = 0x90;
      if (b == 0xF4) high_ = 0x8F;
    } else {
      decide(Encoding::ShiftJis);
      break;
    }
  }
  if (!decided_ && seen_ == WINDOW) decide(multi_byte_ ? Encoding::Utf8 : Encoding::ShiftJis);
  return i;
}

void EncodingDetector::end_of_text() {
  if (decided_) return;
  // A character cut by the end of the text is not well-formed.
  decide(multi_byte_ && need_ == 0 ? Encoding::Utf8 : Encoding::ShiftJis);
}

}  // namespace mojiyose
