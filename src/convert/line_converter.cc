#include "convert/line_converter.h"

#include "convert/byte_class.h"

namespace mojiyose {
namespace {

// High byte first, so 0x834B goes out as 83 4B. Like the other put helpers it returns the next
// write position, from which callers work out the length.
uint8_t* put_code(uint8_t* out, uint16_t code) {
  out[0] = static_cast<uint8_t>(code >> 8);
  out[1] = static_cast<uint8_t>(code);
  return out + 2;
}

/// The half-width katakana `kana` alone: its full-width code, or the byte
/// itself where it has none in the run's lookup.
uint8_t* put_kana(uint8_t* out, const ConversionLookup& lookup, uint8_t kana) {
  const uint16_t code = lookup.kana_wide[kana];
  if (code == 0) {
    *out = kana;
    return out + 1;
  }
  return put_code(out, code);
}

/// The two-byte character `lead`, `second`: one byte where it narrows to
/// ASCII, one or two where a class converting the other way narrows it (a
/// voiced katakana becomes the katakana and its mark), else as it is.
uint8_t* put_pair(uint8_t* out, const ConversionLookup& lookup, uint8_t lead, uint8_t second) {
  const uint16_t becomes = pair_becomes(lookup, lead, second);
  if (becomes != 0) {
    out[0] = static_cast<uint8_t>(becomes);
    out[1] = static_cast<uint8_t>(becomes >> 8);
    return out + (becomes > 0xFF ? 2 : 1);
  }
  out[0] = lead;
  out[1] = second;
  return out + 2;
}

/// The full-width code of half-width katakana `kana` followed by `next`, if the two
/// form a voiced pair; 0 otherwise.
uint16_t voiced_code(const ConversionLookup& lookup, uint8_t kana, uint8_t next) {
  if (next == VOICING_MARK) return lookup.voiced_wide[kana];
  if (next == SEMI_VOICING_MARK) return lookup.semi_voiced_wide[kana];
  return 0;
}

/// The scan shared by `convert_line` and `convert_until_control`. With
/// STOP_AT_CONTROLS it stops before a control byte and before a character that
/// one of them follows, and once `plain_limit` characters in a row have passed
/// unchanged.
template <bool STOP_AT_CONTROLS>
ConvertProgress convert_core(const uint8_t* in, std::size_t n, LineCarry& carry, uint8_t* out,
                             std::size_t plain_limit, const ConversionLookup& lookup) {
  auto stops_at = [](uint8_t b) { return STOP_AT_CONTROLS && is_control(b); };
  uint8_t* o = out;
  std::size_t i = 0;
  if (!carry.empty() && n > 0) {
    if (stops_at(in[0])) return {0, 0};
    if (carry.kind == LineCarry::Kind::Lead) {
      o = put_pair(o, lookup, carry.byte, in[0]);
      i = 1;
    } else if (const uint16_t voiced = voiced_code(lookup, carry.byte, in[0]); voiced != 0) {
      o = put_code(o, voiced);
      i = 1;
    } else {
      o = put_kana(o, lookup, carry.byte);
    }
    carry = LineCarry{};
  }
  std::size_t plain = 0;
  while (i < n) {
    if (lookup.reversed) {
      // Where a class converts the other way, the characters that decide
      // alone go in one loop: ASCII (widened, no mark joins it) but control
      // bytes, other single bytes that no rule changes, and two-byte
      // characters whose second byte is here and no control byte.
      while (i < n) {
        const uint8_t b = in[i];
        const ByteClass c = lookup.byte_class[b];
        if (c == ByteClass::Lead) {
          if (i + 1 == n || is_control(in[i + 1])) break;
          const uint16_t becomes = pair_becomes(lookup, b, in[i + 1]);
          if (becomes != 0) {
            o[0] = static_cast<uint8_t>(becomes);
            o[1] = static_cast<uint8_t>(becomes >> 8);
            o += becomes > 0xFF ? 2 : 1;
            plain = 0;
          } else {
            o[0] = b;
            o[1] = in[i + 1];
            o += 2;
            ++plain;
          }
          i += 2;
        } else if (c == ByteClass::Kana && b < 0x80) {
          o = put_code(o, lookup.kana_wide[b]);
          plain = 0;
          ++i;
        } else if (c == ByteClass::Plain && !(STOP_AT_CONTROLS && is_control(b))) {
          *o++ = b;
          ++plain;
          ++i;
        } else {
          break;
        }
      }
      if (i == n) break;
    }
    const uint8_t b = in[i];
    switch (lookup.byte_class[b]) {
      case ByteClass::Plain:
        if (stops_at(b)) return {i, static_cast<std::size_t>(o - out)};
        *o++ = b;
        ++i;
        ++plain;
        break;
      case ByteClass::Lead: {
        if (i + 1 == n) {
          carry = LineCarry{LineCarry::Kind::Lead, b};
          return {n, static_cast<std::size_t>(o - out)};
        }
        const uint8_t second = in[i + 1];
        if (stops_at(second)) return {i, static_cast<std::size_t>(o - out)};
        const bool changes = pair_becomes(lookup, b, second) != 0;
        o = put_pair(o, lookup, b, second);
        i += 2;
        plain = changes ? 0 : plain + 1;
        break;
      }
      case ByteClass::Kana:
        if (i + 1 == n) {
          carry = LineCarry{LineCarry::Kind::Kana, b};
          return {n, static_cast<std::size_t>(o - out)};
        }
        if (stops_at(in[i + 1])) return {i, static_cast<std::size_t>(o - out)};
        if (const uint16_t voiced = voiced_code(lookup, b, in[i + 1]); voiced != 0) {
          o = put_code(o, voiced);
          i += 2;
        } else {
          o = put_kana(o, lookup, b);
          i += 1;
        }
        plain = 0;
        break;
    }
    if (STOP_AT_CONTROLS && plain >= plain_limit) break;
  }
  return {i, static_cast<std::size_t>(o - out)};
}

}  // namespace

std::size_t convert_line(const uint8_t* in, std::size_t n, LineCarry& carry, uint8_t* out,
                         const ConversionLookup& lookup) {
  // The limit 0 is never looked at without STOP_AT_CONTROLS, and all `n` bytes are always
  // consumed, so only the written count matters.
  return convert_core<false>(in, n, carry, out, 0, lookup).written;
}

ConvertProgress convert_until_control(const uint8_t* in, std::size_t n, LineCarry& carry,
                                      uint8_t* out, std::size_t plain_limit,
                                      const ConversionLookup& lookup) {
  return convert_core<true>(in, n, carry, out, plain_limit, lookup);
}

std::size_t finish_conversion(LineCarry& carry, uint8_t* out, const ConversionLookup& lookup) {
  std::size_t n = 0;
  if (carry.kind == LineCarry::Kind::Lead) {
    out[0] = carry.byte;
    n = 1;
  } else if (carry.kind == LineCarry::Kind::Kana) {
    n = static_cast<std::size_t>(put_kana(out, lookup, carry.byte) - out);
  }
  // Emptied so that a second call writes nothing and the carry can serve another text.
  carry = LineCarry{};
  return n;
}

UnitStep sjis_unit(const uint8_t* in, std::size_t n, const ConversionLookup& lookup) {
  const uint8_t b = in[0];
  switch (lookup.byte_class[b]) {
    case ByteClass::Lead: {
      if (n < 2) return {1, false};
      return {2, pair_becomes(lookup, b, in[1]) != 0};
    }
    case ByteClass::Kana:
      if (n >= 2 && voiced_code(lookup, b, in[1]) != 0) return {2, true};
      return {1, lookup.kana_wide[b] != 0};
    case ByteClass::Plain:
      break;
  }
  return {1, false};
}

}  // namespace mojiyose
