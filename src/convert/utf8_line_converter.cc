#include "convert/utf8_line_converter.h"

#include <cstring>

#include "convert/byte_class.h"

namespace mojiyose {
namespace {

using utf8::Bytes3;
using utf8::Entry;

/// What the bytes at a position make.
struct Step {
  enum Act : uint8_t {
    Copy,  ///< the byte passes as it is
    Emit,  ///< `out` replaces `consumed` bytes
    More,  ///< undecided until more bytes come
    Stop,  ///< a control byte comes among the bytes that decide
  };
  Act act;
  const uint8_t* out = nullptr;
  std::size_t out_size = 0;
  std::size_t consumed = 0;
};

Step emit(const Bytes3& out, std::size_t consumed) {
  return {Step::Emit, out.b, out.size, consumed};
}

/// What the bytes from `pos` make where a class converts the other way: an
/// ASCII byte or ¥ widened, a full-width character narrowed; Copy where none
/// of those starts there.
template <bool STOP, typename At>
Step decide_reversed(const utf8::Utf8Lookup& lookup, const At& at, std::size_t pos,
                     std::size_t total, bool final) {
  const uint8_t b = at(pos);
  if (b < 0x80) {
    const Bytes3& wide = lookup.ascii_wide[b];
    return wide.size != 0 ? emit(wide, 1) : Step{Step::Copy};
  }
  if (b != utf8::YEN_FIRST && b != utf8::HALF_FIRST) return {Step::Copy};
  if (b == utf8::YEN_FIRST && lookup.yen_wide.size == 0) return {Step::Copy};
  const Step undecided{final ? Step::Copy : Step::More};
  if (pos + 1 >= total) return undecided;
  const uint8_t second = at(pos + 1);
  if (STOP && is_control(second)) return {Step::Stop};
  if (b == utf8::YEN_FIRST) {
    return second == utf8::YEN_SECOND ? emit(lookup.yen_wide, 2) : Step{Step::Copy};
  }
  if (second < utf8::HALF_SECOND_MIN || second >= utf8::HALF_SECOND_MIN + utf8::HALF_SECONDS ||
      !lookup.half_second[second - utf8::HALF_SECOND_MIN])
    return {Step::Copy};
  if (pos + 2 >= total) return undecided;
  const uint8_t third = at(pos + 2);
  if (STOP && is_control(third)) return {Step::Stop};
  const utf8::Bytes6* half = utf8::find_half(lookup, b, second, third);
  if (half == nullptr) return {Step::Copy};
  return {Step::Emit, half->b, half->size, 3};
}

/// Decides what the bytes from `pos` of a stream of `total` bytes, read
/// through `at`, make. Where `final`, no bytes come after the stream. With
/// STOP, a control byte among the bytes that decide is a Stop.
template <bool STOP, typename At>
Step decide(const utf8::Utf8Lookup& lookup, const At& at, std::size_t pos, std::size_t total,
            bool final) {
  const uint8_t b = at(pos);
  if (STOP && is_control(b)) return {Step::Stop};
  if (lookup.reversed) {
    // The characters that convert the other way and those of the default
    // direction never start alike but the two with first byte E3, which the
    // lookup tells apart (utf8_class.h): the first is tried first.
    const Step r = decide_reversed<STOP>(lookup, at, pos, total, final);
    if (r.act != Step::Copy) return r;
  }
  if (!utf8::may_start(b)) return {Step::Copy};
  const Step undecided{final ? Step::Copy : Step::More};
  if (pos + 1 >= total) return undecided;
  const uint8_t second = at(pos + 1);
  if (STOP && is_control(second)) return {Step::Stop};
  if (!utf8::may_start(lookup, b, second)) return {Step::Copy};
  if (pos + 2 >= total) return undecided;
  const uint8_t third = at(pos + 2);
  if (STOP && is_control(third)) return {Step::Stop};
  const Entry* e = utf8::find(lookup, b, second, third);
  if (e == nullptr) return {Step::Copy};
  const Step alone = emit(e->out, 3);
  if (e->kind != Entry::Kana || (e->voiced.size == 0 && e->semi_voiced.size == 0)) return alone;
  // A katakana that a voicing mark may follow.
  for (std::size_t k = 0; k < 3; ++k) {
    if (pos + 3 + k >= total) return final ? alone : Step{Step::More};
    const uint8_t m = at(pos + 3 + k);
    if (STOP && is_control(m)) return {Step::Stop};
    if (k < 2 && m != utf8::VOICING.b[k]) return alone;
  }
  const uint8_t last = at(pos + 5);
  const Bytes3* voiced = last == utf8::VOICING.b[2]        ? &e->voiced
                         : last == utf8::SEMI_VOICING.b[2] ? &e->semi_voiced
                                                           : nullptr;
  if (voiced != nullptr && voiced->size != 0) return emit(*voiced, 6);
  return alone;
}

/// The scan shared by the three entry points: the carry's bytes, then `n`
/// bytes at `in`, as one stream.
template <bool STOP>
ConvertProgress convert_core(const uint8_t* in, std::size_t n, Utf8Carry& carry, uint8_t* out,
                             std::size_t plain_limit, bool final, const utf8::Utf8Lookup& lookup) {
  const std::size_t held = carry.size;
  uint8_t head[utf8::CARRY_MAX];
  std::memcpy(head, carry.bytes, held);
  auto at = [&](std::size_t k) -> uint8_t { return k < held ? head[k] : in[k - held]; };
  const std::size_t total = held + n;
  uint8_t* o = out;
  std::size_t pos = 0;
  std::size_t plain = 0;
  // Ends the scan before `pos`: what is left of the carry stays in it.
  auto end_at = [&](std::size_t at_pos) -> ConvertProgress {
    carry.size = 0;
    if (at_pos < held) {
      carry.size = static_cast<uint8_t>(held - at_pos);
      std::memcpy(carry.bytes, head + at_pos, carry.size);
    }
    return {at_pos > held ? at_pos - held : 0, static_cast<std::size_t>(o - out)};
  };
  while (pos < total) {
    if (lookup.reversed && pos >= held) {
      // Where a class converts the other way, a run of bytes that each decide
      // alone is gone over a byte at a time: ASCII but control bytes (each
      // widened or as it is), and the bytes above 0x7F that start no
      // character that converts (no first byte of one but ¥'s, E2, E3, EF).
      // A character E3 and two continuation bytes (the katakana, hiragana
      // and punctuation) is decided here too where no character that
      // converts the default way starts so.
      const uint8_t* p = in + (pos - held);
      const uint8_t* const end = in + n;
      const bool yen = lookup.yen_wide.size != 0;
      auto continuation = [](uint8_t c) {
        return c >= utf8::CONTINUATION_MIN && c <= utf8::CONTINUATION_MAX;
      };
      while (p < end) {
        const uint8_t b = *p;
        if (b < 0x80) {
          if (b <= CONTROL_MAX && is_control(b)) break;
          const Bytes3& wide = lookup.ascii_wide[b];
          if (wide.size != 0) {
            std::memcpy(o, wide.b, 3);
            o += 3;
            plain = 0;
            ++p;
            continue;
          }
        } else if (b == utf8::HALF_FIRST && end - p >= 3 && continuation(p[1]) &&
                   continuation(p[2])) {
          if (const utf8::Bytes6* half = utf8::find_half(lookup, b, p[1], p[2]); half != nullptr) {
            if (half->size == 6) {
              std::memcpy(o, half->b, 6);
            } else {
              std::memcpy(o, half->b, 3);
            }
            o += half->size;
            plain = 0;
            p += 3;
            continue;
          }
          if (utf8::find(lookup, b, p[1], p[2]) != nullptr) break;
          std::memcpy(o, p, 3);
          o += 3;
          plain += 3;
          p += 3;
          continue;
        } else if (utf8::may_start(b) || (yen && b == utf8::YEN_FIRST)) {
          break;
        }
        *o++ = b;
        ++plain;
        ++p;
      }
      pos = held + static_cast<std::size_t>(p - in);
      if (pos == total) break;
    }
    const Step s = decide<STOP>(lookup, at, pos, total, final);
    switch (s.act) {
      case Step::Copy:
        *o++ = at(pos);
        ++pos;
        ++plain;
        break;
      case Step::Emit:
        // Of a size known when compiled, the common ones.
        switch (s.out_size) {
          case 3:
            std::memcpy(o, s.out, 3);
            break;
          case 6:
            std::memcpy(o, s.out, 6);
            break;
          default:
            std::memcpy(o, s.out, s.out_size);
            break;
        }
        o += s.out_size;
        pos += s.consumed;
        plain = 0;
        break;
      case Step::More: {
        uint8_t size = 0;
        for (std::size_t p = pos; p < total; ++p) carry.bytes[size++] = at(p);
        carry.size = size;
        return {n, static_cast<std::size_t>(o - out)};
      }
      case Step::Stop:
        return end_at(pos);
    }
    if (STOP && plain >= plain_limit && pos >= held) return end_at(pos);
  }
  return end_at(pos);
}

}  // namespace

std::size_t convert_line_utf8(const uint8_t* in, std::size_t n, Utf8Carry& carry, uint8_t* out,
                              const utf8::Utf8Lookup& lookup) {
  if (n == 0) return 0;
  return convert_core<false>(in, n, carry, out, 0, false, lookup).written;
}

ConvertProgress convert_until_control_utf8(const uint8_t* in, std::size_t n, Utf8Carry& carry,
                                           uint8_t* out, std::size_t plain_limit,
                                           const utf8::Utf8Lookup& lookup) {
  if (n == 0) return {0, 0};
  return convert_core<true>(in, n, carry, out, plain_limit, false, lookup);
}

std::size_t finish_conversion_utf8(Utf8Carry& carry, uint8_t* out, const utf8::Utf8Lookup& lookup) {
  return convert_core<false>(nullptr, 0, carry, out, 0, true, lookup).written;
}

UnitStep utf8_unit(const uint8_t* in, std::size_t n, const utf8::Utf8Lookup& lookup) {
  auto at = [in](std::size_t k) { return in[k]; };
  const Step s = decide<false>(lookup, at, 0, n, true);
  // A katakana that only a pair converts (vu without kana) is emitted as it is.
  if (s.act == Step::Emit) {
    return {s.consumed, s.out_size != s.consumed || std::memcmp(s.out, in, s.consumed) != 0};
  }
  return {1, false};
}

}  // namespace mojiyose
