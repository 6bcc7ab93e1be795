#pragma once

#include <string>

#include "convert/width_tables.h"

/// The conversion written the plain way, straight from the rules: a scan over a
/// whole text with the tables searched by position. Slow, and independent of the
/// lookup arrays the command uses, so the command can be checked against it.
namespace reference {

inline bool is_lead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

inline std::string convert(const std::string& line) {
  using namespace mojiyose;
  std::string out;
  const std::size_t n = line.size();
  std::size_t p = 0;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
  while (p < n) {
    const unsigned char c = at(p);
    if (is_lead(c)) {
      if (p + 1 == n) {
        out.push_back(static_cast<char>(c));
        break;
      }
      const unsigned char d = at(p + 1);
      int single = -1;
      if (c == 0x82 && d >= 0x4F && d <= 0x58) single = d - 0x4F + 0x30;
      for (std::size_t k = 0; single < 0 && k < halfwidth_symbols.size(); ++k) {
        if (line.compare(p, 2, fullwidth_symbols.substr(2 * k, 2)) == 0)
          single = halfwidth_symbols[k];
      }
      if (single < 0 && c == 0x81 && d == 0x8F) single = 0x5C;
      if (single < 0 && c == 0x82 && d >= 0x60 && d <= 0x79) single = d - 0x1F;
      if (single < 0 && c == 0x82 && d >= 0x81 && d <= 0x9A) single = d - 0x20;
      if (single >= 0) {
        out.push_back(static_cast<char>(single));
      } else {
        out += line.substr(p, 2);
      }
      p += 2;
      continue;
    }
    bool done = false;
    for (std::size_t k = 0; !done && p + 1 < n && k < halfwidth_voiced_kana.size() / 2; ++k) {
      if (line.compare(p, 2, halfwidth_voiced_kana.substr(2 * k, 2)) == 0) {
        out += fullwidth_voiced_kana.substr(2 * k, 2);
        p += 2;
        done = true;
      }
    }
    for (std::size_t k = 0; !done && k < halfwidth_kana.size(); ++k) {
      if (static_cast<unsigned char>(halfwidth_kana[k]) == c) {
        out += fullwidth_kana.substr(2 * k, 2);
        p += 1;
        done = true;
      }
    }
    if (!done) {
      out.push_back(static_cast<char>(c));
      p += 1;
    }
  }
  return out;
}

}  // namespace reference
