// The portable kernel family, "scalar": one character at a time, on every
// processor. It converts no character (it ends at the first that converts);
// the SIMD kernels run it over the bytes after their last whole vector block,
// and the tests hold every kernel to it.

#include <bit>
#include <cstring>

#include "convert/byte_class.h"
#include "convert/kernel.h"
#include "convert/lf_count.h"
#include "convert/utf8_class.h"

namespace mojiyose {

namespace {

/// The length of the text from `text` on that passes through unchanged and
/// needs no reading rule.
std::size_t unchanged_length(const uint8_t* text, std::size_t n, const ConversionLookup& lookup) {
  std::size_t i = 0;
  while (i < n) {
    const uint8_t b = text[i];
    switch (lookup.byte_class[b]) {
      case ByteClass::Kana:
        return i;
      case ByteClass::Lead: {
        if (i + 1 == n) return i;
        const uint8_t second = text[i + 1];
        if (is_control(second)) return i;
        if (pair_becomes(lookup, b, second) != 0) return i;
        i += 2;
        break;
      }
      case ByteClass::Plain:
        if (b == CR) {
          // A CR LF pair is written as it is; a CR alone needs the reading rules.
          if (i + 1 == n || text[i + 1] != LF) return i;
          i += 2;
        } else if (b == LF || b == CTRL_Z) {
          return i;
        } else {
          ++i;
        }
        break;
    }
  }
  return i;
}

/// Whether a character that a class converting the other way converts starts
/// at `i` (or may: one that the text's end cuts), or one whose bytes a control
/// byte comes among.
bool converts_reversed(const uint8_t* text, std::size_t i, std::size_t n,
                       const utf8::Utf8Lookup& lookup) {
  const uint8_t b = text[i];
  if (b < 0x80) return lookup.ascii_wide[b].size != 0;
  if (b == utf8::YEN_FIRST) {
    if (lookup.yen_wide.size == 0) return false;
    return i + 1 == n || text[i + 1] == utf8::YEN_SECOND || is_control(text[i + 1]);
  }
  if (b != utf8::HALF_FIRST) return false;
  if (i + 2 >= n) return true;
  if (is_control(text[i + 1]) || is_control(text[i + 2])) return true;
  return utf8::find_half(lookup, b, text[i + 1], text[i + 2]) != nullptr;
}

/// `unchanged_length` for UTF-8: stops at the first byte of a character that
/// converts, and before one that a control byte comes among the bytes of.
std::size_t unchanged_length_utf8(const uint8_t* text, std::size_t n,
                                  const utf8::Utf8Lookup& lookup) {
  std::size_t i = 0;
  while (i < n) {
    const uint8_t b = text[i];
    if (lookup.reversed && converts_reversed(text, i, n, lookup)) return i;
    if (utf8::may_start(b)) {
      if (i + 2 >= n) return i;
      const uint8_t second = text[i + 1], third = text[i + 2];
      if (is_control(second) || is_control(third)) return i;
      if (utf8::find(lookup, b, second, third) != nullptr) return i;
      ++i;
    } else if (b == CR) {
      if (i + 1 == n || text[i + 1] != LF) return i;
      i += 2;
    } else if (b == LF || b == CTRL_Z) {
      return i;
    } else {
      ++i;
    }
  }
  return i;
}

/// The scans of the portable kernel: its length, with the LFs passed (those
/// of CR LF pairs within it, and each LF it ends at, but one without a CR
/// before it where `lone_lf` stops there) counted. With `rest_of_line`, from
/// the byte after the first LF (ScanFunction). Where `SJIS`, the characters
/// after the last LF are counted, a lead byte and its second byte one (the
/// scan passes no lead byte without its second byte).
template <bool SJIS, typename Length>
ScanRun scan_by(const uint8_t* text, std::size_t n, bool rest_of_line, LoneLf lone_lf,
                Length length) {
  ScanRun r;
  std::size_t i = 0;
  bool cr_before = lone_lf == LoneLf::StopsAfterCr;
  if (rest_of_line) {
    const void* lf = std::memchr(text, LF, n);
    if (lf == nullptr) {
      r.length = n;
      return r;
    }
    i = static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - text) + 1;
    r.lines = 1;
    r.line_start = i;
    cr_before = false;
  }
  while (true) {
    const std::size_t from = i;
    i += length(text + i, n - i);
    // `length` ends at every LF but that of a CR LF pair within it.
    const bool after_cr = i > 0 ? text[i - 1] == CR : cr_before;
    if (i < n && text[i] == LF && (lone_lf == LoneLf::Passes || after_cr)) ++i;
    for (std::size_t k = from; k < i; ++k) {
      if (text[k] != LF) continue;
      ++r.lines;
      r.line_start = k + 1;
    }
    if (i == from || i == n || text[i - 1] != LF) break;
  }
  r.length = i;
  if (SJIS) {
    r.columns = 0;
    for (std::size_t k = r.lines > 0 ? r.line_start : 0; k < i; ++r.columns) {
      k += is_lead_byte(text[k]) ? 2 : 1;
    }
  }
  return r;
}

}  // namespace

ScanRun scan_scalar(const uint8_t* text, std::size_t n, const KernelTables& tables,
                    bool rest_of_line, LoneLf lone_lf) {
  return scan_by<true>(text, n, rest_of_line, lone_lf, [&](const uint8_t* p, std::size_t m) {
    return unchanged_length(p, m, tables.sjis);
  });
}

ScanRun scan_scalar_utf8(const uint8_t* text, std::size_t n, const KernelTables& tables,
                         bool rest_of_line, LoneLf lone_lf) {
  return scan_by<false>(text, n, rest_of_line, lone_lf, [&](const uint8_t* p, std::size_t m) {
    return unchanged_length_utf8(p, m, tables.utf8);
  });
}

std::size_t kernel_scalar_utf8(const uint8_t* text, std::size_t n, OutputSink& out,
                               const KernelTables& tables) {
  const std::size_t length = unchanged_length_utf8(text, n, tables.utf8);
  out.reference(text, length);
  return length;
}

std::size_t kernel_scalar(const uint8_t* text, std::size_t n, OutputSink& out,
                          const KernelTables& tables) {
  const std::size_t length = unchanged_length(text, n, tables.sjis);
  out.reference(text, length);
  return length;
}

void count_pieces_scalar(const uint8_t* text, std::size_t n, std::size_t, PieceCounter& pieces) {
  std::size_t from = 0;  // where the line not yet counted starts
  // A LF ends the line; the byte before it, its CR, is not delivered.
  const auto line_ends_at = [&](std::size_t lf) {
    const std::size_t line = lf - from;
    pieces.add_bytes(line - (line > 0 && text[lf - 1] == CR ? 1 : 0));
    pieces.add_byte(true);
    from = lf + 1;
  };
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // 8 bytes at a time: the LFs are the zero bytes of the word xor 0x0A...,
    // each found exactly by its high bit (no carry crosses a byte).
    constexpr uint64_t ONES = 0x0101010101010101ULL;
    constexpr uint64_t HIGH = ONES << 7;
    for (; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, text + i, 8);
      const uint64_t x = word ^ (ONES * LF);
      for (uint64_t lf = ~(((x & ~HIGH) + ~HIGH) | x) & HIGH; lf != 0; lf &= lf - 1) {
        line_ends_at(i + static_cast<std::size_t>(std::countr_zero(lf)) / 8);
      }
    }
  }
  for (; i < n; ++i) {
    if (text[i] == LF) line_ends_at(i);
  }
  pieces.add_bytes(n - from);  // no LF after `from`, so no CR
}

void count_pieces_kept(const uint8_t* text, std::size_t n, std::size_t, PieceCounter& pieces) {
  // Every byte is delivered, the CR of a CR LF pair too. In chunks shorter
  // than a piece: no line but the first can reach a piece's length within
  // one, so each LF after the first ends exactly one piece; the first line
  // and the bytes after the last LF are counted from the fill.
  constexpr std::size_t CHUNK = LINE_PIECE_MAX - 1;
  for (std::size_t at = 0; at < n; at += CHUNK) {
    const uint8_t* chunk = text + at;
    const std::size_t m = n - at < CHUNK ? n - at : CHUNK;
    const void* first = std::memchr(chunk, LF, m);
    if (first == nullptr) {
      pieces.add_bytes(m);
      continue;
    }
    const auto head = static_cast<std::size_t>(static_cast<const uint8_t*>(first) - chunk) + 1;
    pieces.add_line(head);
    const std::size_t rest = count_lf(chunk + head, m - head);
    pieces.pieces += rest;
    std::size_t tail = m;
    while (chunk[tail - 1] != LF) --tail;
    pieces.fill = m - tail;
  }
}

namespace {
bool always() {
  return true;
}
}  // namespace

extern constinit const KernelFamily SCALAR_KERNELS = {
    always,
    {kernel_scalar, kernel_scalar_utf8, scan_scalar, scan_scalar_utf8, count_pieces_scalar}};

}  // namespace mojiyose
