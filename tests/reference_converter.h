#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/piece_counter.h"
#include "convert/width_tables.h"

/// The reference: what the command does to a file, written the plain way,
/// straight from the rules, for the unit tests, the end-to-end tests and the
/// fuzzer to check the command against. It has the three stages of the
/// pipeline (doc/design.md) in their simplest form:
/// - `read_pieces`: the reading rules, a byte at a time;
/// - `convert`: the width rules, a scan with the tables searched by position,
///   independent of the lookup arrays the command uses;
/// - `write_dos`: every LF written as CR LF.
/// `convert_file` chains them. Slow, and meant to be.
namespace reference {

/// The pieces DOS text is read in: every CR is dropped, the first Ctrl-Z ends
/// the text, and a piece ends after a LF or after LINE_PIECE_MAX delivered
/// bytes; a last line without a LF is a piece of its own.
inline std::vector<std::string> read_pieces(std::string_view file) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : file) {
    if (c == '\x1A') break;
    if (c == '\r') continue;
    piece.push_back(c);
    if (c == '\n' || piece.size() == mojiyose::LINE_PIECE_MAX) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

inline bool is_lead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

/// The width rules over `line`, which may be a whole text as read: the result
/// does not depend on where a text is cut into lines or pieces.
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

/// `text` as written to a DOS text file: every LF as CR LF, nothing added.
inline std::string write_dos(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

/// What the command makes of a file: the bytes it writes, and the count of
/// pieces it reads (one progress mark each).
struct Converted {
  std::string bytes;
  uint64_t pieces = 0;
};

inline Converted convert_file(std::string_view file) {
  const std::vector<std::string> pieces = read_pieces(file);
  std::string delivered;
  for (const std::string& piece : pieces) delivered += piece;
  return {write_dos(convert(delivered)), pieces.size()};
}

}  // namespace reference
