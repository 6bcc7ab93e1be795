#include "convert/byte_class.h"
#include "convert/kernel.h"
#include "convert/utf8_class.h"

namespace mojiyose {

namespace {

/// The length of the text from `text` on that passes through unchanged and
/// needs no reading rule; counts its pieces.
std::size_t unchanged_length(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                             const ConversionLookup& lookup) {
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
        if ((b == NARROW_LEAD_81 && lookup.narrow_81[second] != 0) ||
            (b == NARROW_LEAD_82 && lookup.narrow_82[second] != 0)) {
          return i;
        }
        pieces.add_byte(false);
        pieces.add_byte(false);
        i += 2;
        break;
      }
      case ByteClass::Plain:
        if (b == CR) {
          // A CR LF pair is written as it is; a CR alone needs the reading rules.
          if (i + 1 == n || text[i + 1] != LF) return i;
          pieces.add_byte(true);
          i += 2;
        } else if (b == LF || b == CTRL_Z) {
          return i;
        } else {
          pieces.add_byte(false);
          ++i;
        }
        break;
    }
  }
  return i;
}

/// `unchanged_length` for UTF-8: stops at the first byte of a character that
/// converts, and before one that a control byte comes among the bytes of.
std::size_t unchanged_length_utf8(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                                  const utf8::Utf8Lookup& lookup) {
  std::size_t i = 0;
  while (i < n) {
    const uint8_t b = text[i];
    if (utf8::may_start(b)) {
      if (i + 2 >= n) return i;
      const uint8_t second = text[i + 1], third = text[i + 2];
      if (is_control(second) || is_control(third)) return i;
      if (utf8::find(lookup, b, second, third) != nullptr) return i;
      pieces.add_byte(false);
      ++i;
    } else if (b == CR) {
      if (i + 1 == n || text[i + 1] != LF) return i;
      pieces.add_byte(true);
      i += 2;
    } else if (b == LF || b == CTRL_Z) {
      return i;
    } else {
      pieces.add_byte(false);
      ++i;
    }
  }
  return i;
}

}  // namespace

std::size_t kernel_scalar_utf8(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                               OutputSink& out) {
  const std::size_t length = unchanged_length_utf8(text, n, pieces, utf8::UTF8_LOOKUP);
  out.reference(text, length);
  return length;
}

std::size_t kernel_scalar_utf8_rules(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                                     OutputSink& out, const utf8::Utf8Lookup& lookup) {
  const std::size_t length = unchanged_length_utf8(text, n, pieces, lookup);
  out.reference(text, length);
  return length;
}

std::size_t kernel_scalar(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                          OutputSink& out) {
  const std::size_t length = unchanged_length(text, n, pieces, CONVERSION_LOOKUP);
  out.reference(text, length);
  return length;
}

std::size_t kernel_scalar_rules(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                                OutputSink& out, const ConversionLookup& lookup) {
  const std::size_t length = unchanged_length(text, n, pieces, lookup);
  out.reference(text, length);
  return length;
}

}  // namespace mojiyose
