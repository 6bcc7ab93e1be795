#include "convert/conversion_rules.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace mojiyose {
namespace {

/// The lookups that name every character some class converts, in the
/// default direction and the other.
constexpr ConversionLookup ALL_LOOKUP = make_lookup(ALL_CLASSES, std::array<KeptCode, 0>{});
constexpr ConversionLookup ALL_REVERSED =
    make_lookup(ALL_CLASSES, std::array<KeptCode, 0>{}, ALL_CLASSES);

/// The UTF-8 form of a two-byte code that a class converting the other way
/// narrows (size 0 for any other).
utf8::Bytes3 utf8_of_half(KeptCode code) {
  const int lead = code >> 8;
  const auto* row = lead == NARROW_LEAD_81 ? &ALL_REVERSED.half_81
                    : lead == WIDE_LEAD_83 ? &ALL_REVERSED.half_83
                                           : nullptr;
  if (row == nullptr || (*row)[code & 0xFF] == 0) return {};
  return utf8::encode(utf8::wide_code(code));
}

/// The Shift_JIS code of the character whose UTF-8 form is `c`, where some
/// class converts it (or it is a voicing mark); 0 otherwise.
KeptCode code_of_utf8(const utf8::Bytes3& c) {
  auto same = [&c](const utf8::Bytes3& d) {
    return d.size == c.size && d.b[0] == c.b[0] && d.b[1] == c.b[1] && d.b[2] == c.b[2];
  };
  for (int b = 0xA1; b <= 0xDF; ++b) {
    if (same(utf8::encode(utf8::halfwidth_code(static_cast<uint8_t>(b))))) {
      return static_cast<KeptCode>(b);
    }
  }
  for (const uint8_t lead : {NARROW_LEAD_81, NARROW_LEAD_82}) {
    const auto& row = lead == NARROW_LEAD_81 ? ALL_LOOKUP.narrow_81 : ALL_LOOKUP.narrow_82;
    for (int second = 0; second < 256; ++second) {
      if (row[second] != 0 && same(utf8::encode(utf8::fullwidth_code(row[second])))) {
        return static_cast<KeptCode>(lead << 8 | second);
      }
    }
  }
  for (const uint8_t lead : {NARROW_LEAD_81, WIDE_LEAD_83}) {
    for (int second = 0; second < 256; ++second) {
      const auto code = static_cast<KeptCode>(lead << 8 | second);
      const utf8::Bytes3 u = utf8_of_half(code);
      if (u.size != 0 && same(u)) return code;
    }
  }
  return 0;
}

/// The UTF-8 form of the Shift_JIS code `code` of a character some class
/// converts (or a voicing mark); size 0 for any other.
utf8::Bytes3 utf8_of_code(KeptCode code) {
  // ASCII as it is, but 0x5C, the yen sign of JIS X 0201 (widened by the class yen).
  if (code < 0x80) return utf8::encode(utf8::narrowed_code(static_cast<uint8_t>(code)));
  if (const utf8::Bytes3 half = utf8_of_half(code); half.size != 0) return half;
  if (code >= 0xA1 && code <= 0xDF)
    return utf8::encode(utf8::halfwidth_code(static_cast<uint8_t>(code)));
  const int lead = code >> 8;
  const auto* row = lead == NARROW_LEAD_81   ? &ALL_LOOKUP.narrow_81
                    : lead == NARROW_LEAD_82 ? &ALL_LOOKUP.narrow_82
                                             : nullptr;
  if (row != nullptr && (*row)[code & 0xFF] != 0) {
    return utf8::encode(utf8::fullwidth_code((*row)[code & 0xFF]));
  }
  return {};
}

}  // namespace

std::size_t convertible_into(std::string_view text, Encoding from, bool to_utf8, char* out) {
  char* const start = out;
  auto put = [&out](const void* bytes, std::size_t n) {
    std::memcpy(out, bytes, n);
    out += n;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (from == Encoding::ShiftJis) {
      KeptCode code = b;
      std::size_t length = 1;
      if (is_lead_byte(b) && i + 1 < text.size()) {
        code = static_cast<KeptCode>(b << 8 | static_cast<uint8_t>(text[i + 1]));
        length = 2;
      }
      if (!to_utf8) {
        put(text.data() + i, length);
      } else if (const utf8::Bytes3 u = utf8_of_code(code); u.size != 0) {
        put(u.b, u.size);
      } else {
        *out++ = '?';
      }
      i += length;
      continue;
    }
    // UTF-8: every character that converts, and each mark, is three bytes,
    // but ASCII and ¥ (the byte 0x5C of Shift_JIS).
    if (b == utf8::YEN_FIRST && i + 2 <= text.size() &&
        static_cast<uint8_t>(text[i + 1]) == utf8::YEN_SECOND) {
      if (to_utf8) {
        put(text.data() + i, 2);
      } else {
        *out++ = '\\';
      }
      i += 2;
      continue;
    }
    if (i + 3 <= text.size() && b >= 0xE0 && b <= 0xEF) {
      if (to_utf8) {
        put(text.data() + i, 3);
      } else {
        utf8::Bytes3 c;
        for (std::size_t k = 0; k < 3; ++k) c.b[k] = static_cast<uint8_t>(text[i + k]);
        c.size = 3;
        const KeptCode code = code_of_utf8(c);
        if (code == 0) {
          *out++ = '?';
        } else if (code > 0xFF) {
          *out++ = static_cast<char>(code >> 8);
          *out++ = static_cast<char>(code & 0xFF);
        } else {
          *out++ = static_cast<char>(code);
        }
      }
      i += 3;
      continue;
    }
    *out++ = b < 0x80 ? static_cast<char>(b) : '?';
    ++i;
  }
  return static_cast<std::size_t>(out - start);
}

std::string convertible_in(std::string_view text, Encoding from, bool to_utf8) {
  // Sized for the worst case, then cut to what was written: 2 bytes of text reserve 6, and two
  // half-width katakana going to UTF-8 fill them all.
  std::string out(CONVERTIBLE_GROWTH * text.size(), '\0');
  out.resize(convertible_into(text, from, to_utf8, out.data()));
  return out;
}

ConversionRules make_rules(ClassSet classes, const std::vector<KeptCode>& kept, ClassSet reversed) {
  ConversionRules r;
  r.classes = classes;
  r.reversed = reversed & classes;
  r.tables = make_kernel_tables(make_lookup(classes, kept, r.reversed));
  return r;
}

bool is_default_rules(ClassSet classes, const std::vector<KeptCode>& kept, ClassSet reversed) {
  if (classes != DEFAULT_CLASSES || (reversed & classes) != 0) return false;
  const ConversionLookup l = make_lookup(classes, kept);
  return l.byte_class == CONVERSION_LOOKUP.byte_class &&
         l.kana_wide == CONVERSION_LOOKUP.kana_wide &&
         l.voiced_wide == CONVERSION_LOOKUP.voiced_wide &&
         l.semi_voiced_wide == CONVERSION_LOOKUP.semi_voiced_wide &&
         l.narrow_81 == CONVERSION_LOOKUP.narrow_81 && l.narrow_82 == CONVERSION_LOOKUP.narrow_82;
}

bool parse_kept(std::string_view text, bool utf8, std::vector<KeptCode>& kept) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (!utf8) {
      if (is_lead_byte(b)) {
        // A lead byte needs a trail byte: 0x40-0x7E or 0x80-0xFC.
        if (i + 1 == text.size()) return false;
        const auto t = static_cast<uint8_t>(text[i + 1]);
        if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
        kept.push_back(static_cast<KeptCode>(b << 8 | static_cast<uint8_t>(text[i + 1])));
        i += 2;
      } else {
        kept.push_back(b);
        ++i;
      }
      continue;
    }
    // UTF-8: the length from the first byte, the continuation bytes checked;
    // only characters of three bytes or fewer can be ones that convert.
    std::size_t length = b < 0x80                 ? 1
                         : b >= 0xC2 && b <= 0xDF ? 2
                         : b >= 0xE0 && b <= 0xEF ? 3
                         : b >= 0xF0 && b <= 0xF4 ? 4
                                                  : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    if (length == 4) {
      // U+10000 to U+10FFFF only: no overlong form, nothing past U+10FFFF.
      const auto second = static_cast<uint8_t>(text[i + 1]);
      if ((b == 0xF0 && second < 0x90) || (b == 0xF4 && second > 0x8F)) return false;
    }
    if (length == 1) kept.push_back(b);  // ASCII, widened by some classes
    if (length == 2 && b == utf8::YEN_FIRST &&
        static_cast<uint8_t>(text[i + 1]) == utf8::YEN_SECOND) {
      kept.push_back('\\');  // ¥: the byte 0x5C of Shift_JIS text
    }
    if (length == 3) {
      utf8::Bytes3 c;
      for (std::size_t k = 0; k < 3; ++k) c.b[k] = static_cast<uint8_t>(text[i + k]);
      c.size = 3;
      const char32_t code = (c.b[0] & 0x0F) << 12 | (c.b[1] & 0x3F) << 6 | (c.b[2] & 0x3F);
      if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) return false;
      if (const KeptCode k = code_of_utf8(c); k != 0) kept.push_back(k);
    }
    i += length;
  }
  return true;
}

}  // namespace mojiyose
