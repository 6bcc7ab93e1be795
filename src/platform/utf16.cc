// UTF-16 to UTF-8 and back, written out here rather than through
// WideCharToMultiByte, which replaces an unpaired surrogate with U+FFFD: a
// name holding one would then name no file, or another one.

#include "platform/utf16.h"

#include <cstdint>

namespace mojiyose::platform {
namespace {

bool is_high_surrogate(uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

void put_utf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void put_utf16(uint32_t c, std::wstring& out) {
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 | c >> 10);
    out += static_cast<wchar_t>(0xDC00 | (c & 0x3FF));
  }
}

/// Decodes the sequence at `utf8[i]`, advancing `i`; false where none begins
/// there. An unpaired surrogate's three bytes are taken (see the header).
bool next_code_point(std::string_view utf8, std::size_t& i, uint32_t& c) {
  const auto lead = static_cast<unsigned char>(utf8[i]);
  std::size_t length;
  uint32_t least;  // the smallest value a sequence of this length may carry
  if (lead < 0x80) {
    c = lead;
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, least = 0x80, c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, least = 0x800, c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, least = 0x10000, c = lead & 0x07;
  } else {
    return false;
  }
  if (utf8.size() - i < length) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(utf8[i + k]);
    if ((byte & 0xC0) != 0x80) return false;
    c = c << 6 | (byte & 0x3F);
  }
  if (c < least || c > 0x10FFFF) return false;
  i += length;
  return true;
}

}  // namespace

std::string wide_to_utf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = static_cast<uint16_t>(wide[i]);
    if (is_high_surrogate(c) && i + 1 < wide.size() &&
        is_low_surrogate(static_cast<uint16_t>(wide[i + 1]))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(wide[i + 1]) - 0xDC00);
      ++i;
    }
    put_utf8(c, out);
  }
  return out;
}

bool utf8_to_wide(std::string_view utf8, std::wstring& out) {
  out.clear();
  out.reserve(utf8.size());
  bool after_high = false;  // the last code point was an unpaired high surrogate
  for (std::size_t i = 0; i < utf8.size();) {
    uint32_t c;
    if (!next_code_point(utf8, i, c)) return false;
    // A pair written as two sequences: wide_to_utf8 writes a pair as one.
    if (after_high && is_low_surrogate(c)) return false;
    after_high = is_high_surrogate(c);
    put_utf16(c, out);
  }
  return true;
}

}  // namespace mojiyose::platform
