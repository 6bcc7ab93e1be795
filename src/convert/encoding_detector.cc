#include "convert/encoding_detector.h"

#include "convert/byte_class.h"

namespace mojiyose {
namespace {

/// The white-space characters whose code units are the evidence of UTF-16
/// and UTF-32 (every line of a text ends with one).
inline bool white_space(uint8_t b) {
  return b == 0x09 || b == LF || b == CR || b == 0x20;
}

/// A control character that text does not hold (binary data's evidence):
/// not NUL, TAB, LF, FF, CR, Ctrl-Z, ESC nor the separators 0x1C-0x1F.
inline bool binary_control(uint8_t b) {
  return (b >= 0x01 && b <= 0x08) || b == 0x0B || (b >= 0x0E && b <= 0x19);
}

}  // namespace

std::size_t EncodingDetector::feed(const uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && !decided_) {
    look(p[i++]);
    if (!decided_ && (read_ >= WINDOW || raw_ >= HELD_MAX)) decide(verdict());
  }
  return i;
}

void EncodingDetector::end_of_text() {
  if (decided_) return;
  units(NUL_NONE);
  cut_utf8();
  // A mark of two or three bytes is all the text holds.
  if (at_start_ && raw_ >= 2 && raw_ < 4) {
    if (first_[0] == 0xFF && first_[1] == 0xFE) return decide(TextKind::Utf16);
    if (first_[0] == 0xFE && first_[1] == 0xFF) return decide(TextKind::Utf16);
  }
  decide(verdict());
}

void EncodingDetector::look(uint8_t b) {
  if (at_start_ && raw_ < 4) {
    first_[raw_] = b;
    const uint8_t* f = first_;
    if (raw_ == 1 && f[0] == 0xFE && f[1] == 0xFF) return decide(TextKind::Utf16);
    if (raw_ == 2 && f[0] == 0xFF && f[1] == 0xFE && f[2] != 0) return decide(TextKind::Utf16);
    if (raw_ == 3) {
      if (f[0] == 0xFF && f[1] == 0xFE) {
        return decide(f[2] == 0 && f[3] == 0 ? TextKind::Utf32 : TextKind::Utf16);
      }
      if (f[0] == 0 && f[1] == 0 && f[2] == 0xFE && f[3] == 0xFF) return decide(TextKind::Utf32);
    }
  }
  units(b);
  if (binary_control(b)) ++controls_;
  for (int k = 4; k > 0; --k) last_[k] = last_[k - 1];
  last_[0] = b;
  if (last_count_ < 5) ++last_count_;
  ++raw_;
  read(b);
}

void EncodingDetector::units(int next) {
  // The byte before `next` is at `pos` - 1 of the text, counted from a
  // multiple of four; code units end there where `pos` is a multiple of their
  // size. A byte before the window is not a NUL (a NUL starts the window).
  const std::size_t pos = parity_ + raw_;
  const bool next_nul = next == 0;
  auto before = [&](int k) { return k < last_count_ ? last_[k] : uint8_t{1}; };
  if (pos % 2 == 0 && last_count_ >= 2) {
    const uint8_t x = last_[1], y = last_[0];
    if (white_space(x) && y == 0 && !next_nul) ++le16_;
    if (x == 0 && white_space(y) && before(2) != 0) ++be16_;
  }
  if (pos % 4 == 0 && last_count_ >= 4) {
    const uint8_t a = last_[3], b = last_[2], c = last_[1], d = last_[0];
    if (white_space(a) && b == 0 && c == 0 && d == 0 && !next_nul) ++le32_;
    if (a == 0 && b == 0 && c == 0 && white_space(d) && before(4) != 0) ++be32_;
  }
}

void EncodingDetector::cut_utf8() {
  // A character cut here counts as far as it goes.
  need_ = 0;
  low_ = 0x80;
  high_ = 0xBF;
  euc_need_ = 0;
}

void EncodingDetector::read(uint8_t b) {
  if (text_ended_) return;
  if (mode_ != TextModeChoice::Keep && b == CR) return;
  if (mode_ != TextModeChoice::Keep && b == CTRL_Z) {
    cut_utf8();
    if (mode_ == TextModeChoice::Dos) {
      text_ended_ = true;
      return;
    }
  }
  if (at_start_ && read_ < 3) {
    static constexpr uint8_t BOM[3] = {0xEF, 0xBB, 0xBF};
    bom_ = bom_ && b == BOM[read_];
    if (read_ == 2 && bom_) {
      ++read_;
      return decide(TextKind::Utf8);
    }
  }
  ++read_;
  if (b >= 0x80) high_seen_ = true;
  read_euc(b);
  read_utf8(b);
}

void EncodingDetector::read_euc(uint8_t b) {
  if (euc_need_ > 0) {
    if (b >= 0xA1 && b <= euc_high_) {
      euc_strong_now_ = euc_strong_now_ || (b >= 0xE0 && b <= 0xF4);
      if (--euc_need_ == 0) {
        ++euc_valid_;
        if (euc_strong_now_) ++euc_strong_;
      }
      euc_high_ = 0xFE;
      return;
    }
    ++euc_invalid_;
    euc_need_ = 0;
  }
  if (b >= 0x80) {
    euc_high_ = 0xFE;
    if (b == 0x8E) {
      euc_need_ = 1;
      euc_high_ = 0xDF;
      euc_strong_now_ = true;
    } else if (b == 0x8F) {
      euc_need_ = 2;
      euc_strong_now_ = true;
    } else if (b >= 0xA1 && b <= 0xFE) {
      euc_need_ = 1;
      euc_strong_now_ = b >= 0xE0 && b <= 0xF4;
    } else {
      ++euc_invalid_;
    }
  }
}

void EncodingDetector::read_utf8(uint8_t b) {
  if (need_ > 0) {
    if (b >= low_ && b <= high_) {
      low_ = 0x80;
      high_ = 0xBF;
      if (--need_ == 0) {
        ++wellformed_;
        in_malformed_ = false;
      }
      return;
    }
    // A lead byte without its continuation bytes; `b` starts afresh.
    need_ = 0;
    low_ = 0x80;
    high_ = 0xBF;
    if (!in_malformed_) ++malformed_;
    in_malformed_ = true;
  }
  if (b < 0x80) {
    in_malformed_ = false;
    return;
  }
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
    if (!in_malformed_) ++malformed_;
    in_malformed_ = true;
  }
}

TextKind EncodingDetector::verdict() const {
  // Evidence in one byte order, `a`, against the other's, `b`.
  auto one_order = [&](uint32_t a, uint32_t b) {
    return a >= 2 && uint64_t{b} * 8 <= a && uint64_t{a} * NUL_DENSITY >= raw_;
  };
  if (one_order(le32_, be32_) || one_order(be32_, le32_)) return TextKind::Utf32;
  if (one_order(le16_, be16_) || one_order(be16_, le16_)) return TextKind::Utf16;
  if (controls_ > 0 && uint64_t{controls_} * CONTROL_DENSITY >= raw_) return TextKind::Binary;
  if (wellformed_ > 0 && uint64_t{malformed_} * UTF8_RATIO <= wellformed_) return TextKind::Utf8;
  if (euc_strong_ >= EUC_STRONG_MIN && uint64_t{euc_invalid_} * EUC_RATIO <= euc_valid_) {
    return TextKind::EucJp;
  }
  return high_seen_ ? TextKind::ShiftJis : TextKind::None;
}

}  // namespace mojiyose
