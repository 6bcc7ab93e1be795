#include "convert/text_converter.h"

#include <cstring>

#include "convert/byte_class.h"

namespace mojiyose {
namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CTRL_Z = 0x1A;

/// The most bytes one quick step and one slow step take.
constexpr std::size_t QUICK_MAX = 4096;
constexpr std::size_t SLOW_MAX = 256;
/// After this many unchanged characters in a row the unchanged-run kernel takes over.
constexpr std::size_t PLAIN_LIMIT = 8;

bool may_carry(uint8_t b) {
  return CONVERSION_LOOKUP.byte_class[b] != ByteClass::Plain;
}

/// Writes `n` bytes to `out` with every LF as CR LF.
void put_dos(const uint8_t* bytes, std::size_t n, SpanWriter& out) {
  uint8_t* o = out.room(2 * n);
  uint8_t* const begin = o;
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == LF) *o++ = CR;
    *o++ = bytes[i];
  }
  out.commit(static_cast<std::size_t>(o - begin));
}

}  // namespace

TextConverter::TextConverter(FastPathKernel kernel) : kernel_(kernel) {}

void TextConverter::convert(const uint8_t* text, std::size_t n, SpanWriter& out) {
  std::size_t i = 0;
  while (i < n && !ended_) {
    if (carry_.empty()) {
      i += kernel_(text + i, n - i, pieces_, out);
      if (i == n) break;
    }
    // Characters that convert, one at a time, until the text is plain again.
    const std::size_t span = n - i < QUICK_MAX ? n - i : QUICK_MAX;
    const QuickProgress quick =
        convert_quickly(text + i, span, carry_, out.room(converted_size_bound(span)), PLAIN_LIMIT);
    out.commit(quick.written);
    pieces_.add_bytes(quick.consumed);
    i += quick.consumed;
    // CR, LF and Ctrl-Z are left to the full rules of reading.
    if (quick.consumed == 0) i += convert_slowly(text + i, n - i, out);
  }
}

std::size_t TextConverter::convert_slowly(const uint8_t* text, std::size_t n, SpanWriter& out) {
  uint8_t delivered[SLOW_MAX];
  std::size_t k = 0;
  std::size_t i = 0;
  while (i < n && k < SLOW_MAX) {
    const uint8_t b = text[i++];
    if (b == CR) continue;
    if (b == CTRL_Z) {
      ended_ = true;
      break;
    }
    delivered[k++] = b;
    pieces_.add_byte(b == LF);
    if (!may_carry(b)) break;
  }
  uint8_t converted[converted_size_bound(SLOW_MAX)];
  put_dos(converted, convert_line(delivered, k, carry_, converted), out);
  return i;
}

void TextConverter::finish(SpanWriter& out) {
  uint8_t tail[2];
  put_dos(tail, finish_conversion(carry_, tail), out);
  pieces_.finish();
}

uint64_t TextConverter::take_pieces() {
  const uint64_t fresh = pieces_.pieces - pieces_taken_;
  pieces_taken_ = pieces_.pieces;
  return fresh;
}

}  // namespace mojiyose
