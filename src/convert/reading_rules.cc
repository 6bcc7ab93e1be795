#include "convert/reading_rules.h"

#include <cstring>

namespace mojiyose {
namespace {

/// `ReadingRules::deliver` for either reading: `empties(b)` says whether the
/// delivered byte `b` leaves the carry empty whatever it held.
template <typename Empties>
ReadingRules::Delivery deliver_until(const uint8_t* text, std::size_t n, uint8_t* delivered,
                                     bool dos_text, bool& ended, PieceCounter& pieces,
                                     Empties empties) {
  std::size_t k = 0;
  std::size_t i = 0;
  while (i < n && k < ReadingRules::DELIVER_MAX) {
    const uint8_t b = text[i++];
    if (dos_text) {
      if (b == CR) continue;
      if (b == CTRL_Z) {
        ended = true;
        break;
      }
    }
    delivered[k++] = b;
    pieces.add_byte(b == LF);
    if (empties(b)) break;
  }
  return {i, k};
}

}  // namespace

ReadingRules::Delivery ReadingRules::deliver(const uint8_t* text, std::size_t n, uint8_t* delivered,
                                             const ConversionLookup& lookup) {
  // A byte that is neither a lead byte nor a katakana ends the character.
  return deliver_until(text, n, delivered, dos_text_, ended_, pieces_,
                       [&](uint8_t b) { return lookup.byte_class[b] == ByteClass::Plain; });
}

ReadingRules::Delivery ReadingRules::deliver_utf8(const uint8_t* text, std::size_t n,
                                                  uint8_t* delivered) {
  // An ASCII byte decides whatever the carry held.
  return deliver_until(text, n, delivered, dos_text_, ended_, pieces_,
                       [](uint8_t b) { return b < 0x80; });
}

void ReadingRules::write(const uint8_t* bytes, std::size_t n, OutputSink& out) const {
  if (!dos_text_) {
    std::memcpy(out.room(n), bytes, n);
    out.commit(n);
    return;
  }
  uint8_t* o = out.room(2 * n);
  uint8_t* const begin = o;
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == LF) *o++ = CR;
    *o++ = bytes[i];
  }
  out.commit(static_cast<std::size_t>(o - begin));
}

}  // namespace mojiyose
