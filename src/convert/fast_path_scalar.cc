/*
 * Passes on the leading stretch of Shift_JIS text that is its own output, as one reference into
 * the input. The scan counts pieces as it goes and stops before the first character it cannot
 * settle, so the count and the returned length cover the same bytes.
 */
#include "convert/byte_class.h"
#include "convert/fast_path.h"

namespace mojiyose {

namespace {

/// How far the text passes through unchanged.
std::size_t unchanged_run(const uint8_t* text, std::size_t n, PieceCounter& pieces) {
  const ConversionLookup& lookup = CONVERSION_LOOKUP;
  std::size_t i = 0;
  while (i < n) {
    const uint8_t b = text[i];
    switch (lookup.byte_class[b]) {
      case ByteClass::Kana:
        return i;
      case ByteClass::Lead: {
        // Without its second byte the character cannot be judged, so the lead byte stays
        // unconsumed.
        if (i + 1 == n) return i;
        const uint8_t second = text[i + 1];
        if (second == 0x0D || second == 0x0A || second == 0x1A) return i;
        if ((b == 0x81 && lookup.narrow_81[second] != 0) ||
            (b == 0x82 && lookup.narrow_82[second] != 0)) {
          return i;
        }
        pieces.add_byte(false);
        pieces.add_byte(false);
        i += 2;
        break;
      }
      case ByteClass::Plain:
        if (b == 0x0D) {
          // A CR LF pair is its own output; a CR alone is dropped.
          if (i + 1 == n || text[i + 1] != 0x0A) return i;
          // Counted once for two bytes, as the CR is left out: "A" CR LF adds two to the count but
          // three to i.
          pieces.add_byte(true);
          i += 2;
        } else if (b == 0x0A || b == 0x1A) {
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

}  // namespace

std::size_t fast_path_scalar(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                             SpanWriter& out) {
  const std::size_t run = unchanged_run(text, n, pieces);
  out.reference(text, run);
  return run;
}

}  // namespace mojiyose
