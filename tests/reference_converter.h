#pragma once

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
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
///
/// For UTF-8 text, `convert_utf8` and `convert_file_utf8` apply the same rules
/// (`utf8_rules`: every Shift_JIS conversion of `convert`, decoded through
/// iconv), and `detect_utf8` decides the reading as the command does, plainly.
namespace reference {

/// The pieces DOS text is read in: every CR is dropped, the first Ctrl-Z ends
/// the text, and a piece ends after a LF or after LINE_PIECE_MAX delivered
/// bytes; a last line without a LF is a piece of its own. Without
/// `dos_text` (the library's DOS text mode off), every byte is delivered, CR,
/// LF and Ctrl-Z as any other.
inline std::vector<std::string> read_pieces(std::string_view file, bool dos_text = true) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : file) {
    if (dos_text && c == '\x1A') break;
    if (dos_text && c == '\r') continue;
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

/// What a run chose: the classes that convert (by name: "kana", "digits",
/// "letters", "symbols", "yen", "punct", "vu"; the first five by default) and
/// the characters kept as they are, in Shift_JIS. A kept katakana forms no
/// pair and a kept voicing mark joins none.
struct Options {
  std::vector<std::string> classes = {"kana", "digits", "letters", "symbols", "yen"};
  std::string keep;

  bool has(std::string_view name) const {
    return std::find(classes.begin(), classes.end(), name) != classes.end();
  }
  /// Whether the Shift_JIS character `c` (one or two bytes) is kept.
  bool kept(std::string_view c) const {
    for (std::size_t p = 0; p < keep.size();) {
      const std::size_t n = is_lead(static_cast<unsigned char>(keep[p])) ? 2 : 1;
      if (keep.compare(p, n, c) == 0) return true;
      p += n;
    }
    return false;
  }
  std::string key() const {
    std::string k;
    for (const std::string& c : classes) k += c + ",";
    return k + "|" + keep;
  }
};

/// The width rules over `line`, which may be a whole text as read: the result
/// does not depend on where a text is cut into lines or pieces.
inline std::string convert(const std::string& line, const Options& options = Options{}) {
  using namespace mojiyose;
  // The choice read once: the texts converted here run to megabytes.
  struct Chosen {
    bool kana, digits, letters, symbols, yen, punct, vu;
    const Options& options;
    bool kept(std::string_view c) const { return !options.keep.empty() && options.kept(c); }
  };
  const Chosen o{
      options.has("kana"), options.has("digits"), options.has("letters"), options.has("symbols"),
      options.has("yen"),  options.has("punct"),  options.has("vu"),      options};
  const std::string_view text(line);
  std::string out;
  const std::size_t n = line.size();
  std::size_t p = 0;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
  // Whether the two bytes at `p` are `two`, byte by byte (no call of memcmp
  // for each entry of a table: the fuzzer's hook on it would cost most of
  // the time).
  auto pair_is = [&](std::string_view two) {
    return p + 1 < n && line[p] == two[0] && line[p + 1] == two[1];
  };
  while (p < n) {
    const unsigned char c = at(p);
    if (is_lead(c)) {
      if (p + 1 == n) {
        out.push_back(static_cast<char>(c));
        break;
      }
      const unsigned char d = at(p + 1);
      int single = -1;
      if (o.digits && c == 0x82 && d >= 0x4F && d <= 0x58) single = d - 0x4F + 0x30;
      for (std::size_t k = 0; o.symbols && single < 0 && k < halfwidth_symbols.size(); ++k) {
        if (pair_is(fullwidth_symbols.substr(2 * k, 2))) single = halfwidth_symbols[k];
      }
      if (o.yen && single < 0 && c == 0x81 && d == 0x8F) single = 0x5C;
      if (o.letters && single < 0 && c == 0x82 && d >= 0x60 && d <= 0x79) single = d - 0x1F;
      if (o.letters && single < 0 && c == 0x82 && d >= 0x81 && d <= 0x9A) single = d - 0x20;
      if (o.kept(text.substr(p, 2))) single = -1;
      if (single >= 0) {
        out.push_back(static_cast<char>(single));
      } else {
        out.append(line, p, 2);
      }
      p += 2;
      continue;
    }
    if (o.kept(text.substr(p, 1))) {
      out.push_back(static_cast<char>(c));
      p += 1;
      continue;
    }
    bool done = false;
    const bool pairs = p + 1 < n && !o.kept(text.substr(p + 1, 1));
    for (std::size_t k = 0; !done && pairs && o.kana && k < halfwidth_voiced_kana.size() / 2; ++k) {
      if (pair_is(halfwidth_voiced_kana.substr(2 * k, 2))) {
        out += fullwidth_voiced_kana.substr(2 * k, 2);
        p += 2;
        done = true;
      }
    }
    if (!done && pairs && o.vu && pair_is(halfwidth_vu)) {
      out += fullwidth_vu;
      p += 2;
      done = true;
    }
    for (std::size_t k = 0; !done && o.kana && k < halfwidth_kana.size(); ++k) {
      if (static_cast<unsigned char>(halfwidth_kana[k]) == c) {
        out += fullwidth_kana.substr(2 * k, 2);
        p += 1;
        done = true;
      }
    }
    for (std::size_t k = 0; !done && o.punct && k < halfwidth_punct.size(); ++k) {
      if (static_cast<unsigned char>(halfwidth_punct[k]) == c) {
        out += fullwidth_punct.substr(2 * k, 2);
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

inline Converted convert_file(std::string_view file, const Options& options = Options{}) {
  const std::vector<std::string> pieces = read_pieces(file);
  std::string delivered;
  for (const std::string& piece : pieces) delivered += piece;
  return {write_dos(convert(delivered, options)), pieces.size()};
}

/// `sjis` decoded from code page 932 to UTF-8 by iconv; aborts where it cannot.
inline std::string cp932_to_utf8(const std::string& sjis) {
  static iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
  std::string in = sjis;
  std::string out(4 * in.size() + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) std::abort();
  out.resize(out.size() - ol);
  return out;
}

/// One width rule for UTF-8 text: the bytes `from` become `to`.
struct Utf8Rule {
  std::string from, to;
};

/// The width rules for UTF-8, derived from the Shift_JIS rules of `convert`:
/// every one- or two-byte Shift_JIS character that `convert` changes, and
/// every pair of a half-width katakana and a voicing mark that it joins,
/// with what they become, both decoded through iconv. The one exception is
/// written out: the full-width yen sign becomes 0x5C in Shift_JIS, the yen
/// sign of JIS X 0201, which is U+00A5 in UTF-8 (iconv's code page 932 reads
/// 0x5C as the backslash). Longest first.
inline const std::vector<Utf8Rule>& utf8_rules(const Options& options = Options{}) {
  // Made once for each choice of options.
  static std::map<std::string, std::vector<Utf8Rule>> made;
  const auto found = made.find(options.key());
  if (found != made.end()) return found->second;
  auto convert = [&options](const std::string& c) { return reference::convert(c, options); };
  const std::vector<Utf8Rule> rules = [&] {
    std::vector<Utf8Rule> r;
    auto add = [&r](const std::string& sjis, const std::string& becomes) {
      const std::string to = sjis == "\x81\x8F" ? std::string("\xC2\xA5") : cp932_to_utf8(becomes);
      r.push_back({cp932_to_utf8(sjis), to});
    };
    for (int b = 0xA1; b <= 0xDF; ++b) {
      const std::string c(1, static_cast<char>(b));
      if (convert(c) != c) add(c, convert(c));
      for (const char mark : {'\xDE', '\xDF'}) {
        const std::string pair = c + mark;
        if (convert(pair) != convert(c) + mark) add(pair, convert(pair));
      }
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!is_lead(static_cast<unsigned char>(lead))) continue;
      for (int second = 0x40; second <= 0xFC; ++second) {
        if (second == 0x7F) continue;
        const std::string c{static_cast<char>(lead), static_cast<char>(second)};
        if (convert(c) != c) add(c, convert(c));
      }
    }
    // Longest first (no std::stable_sort: its buffer comes from a nothrow new,
    // which the allocation test's replaced operators do not pair).
    std::vector<Utf8Rule> longest_first;
    for (const std::size_t size : {std::size_t{6}, std::size_t{3}}) {
      for (const Utf8Rule& rule : r) {
        if (rule.from.size() == size) longest_first.push_back(rule);
      }
    }
    if (longest_first.size() != r.size()) std::abort();
    return longest_first;
  }();
  // A few choices kept at a time (the fuzzer draws many).
  if (made.size() >= 1024) made.clear();
  return made.emplace(options.key(), rules).first->second;
}

/// The width rules over UTF-8 `line`, as `convert` over Shift_JIS: at each
/// byte the longest rule that matches applies; a byte that none matches passes.
inline std::string convert_utf8(const std::string& line, const Options& options = Options{}) {
  // The rules by their first byte, in their order (a shortcut only: the same
  // rules tried in the same order), once for each choice of options.
  static std::map<std::string, std::vector<std::vector<Utf8Rule>>> made;
  auto found = made.find(options.key());
  if (found == made.end()) {
    std::vector<std::vector<Utf8Rule>> t(256);
    for (const Utf8Rule& rule : utf8_rules(options)) {
      t[static_cast<unsigned char>(rule.from[0])].push_back(rule);
    }
    if (made.size() >= 1024) made.clear();
    found = made.emplace(options.key(), std::move(t)).first;
  }
  const std::vector<std::vector<Utf8Rule>>& by_first = found->second;
  std::string out;
  std::size_t p = 0;
  while (p < line.size()) {
    bool done = false;
    for (const Utf8Rule& rule : by_first[static_cast<unsigned char>(line[p])]) {
      if (line.compare(p, rule.from.size(), rule.from) == 0) {
        out += rule.to;
        p += rule.from.size();
        done = true;
        break;
      }
    }
    if (!done) out.push_back(line[p++]);
  }
  return out;
}

inline Converted convert_file_utf8(std::string_view file, const Options& options = Options{}) {
  const std::vector<std::string> pieces = read_pieces(file);
  std::string delivered;
  for (const std::string& piece : pieces) delivered += piece;
  return {write_dos(convert_utf8(delivered, options)), pieces.size()};
}

/// What the library makes of `text` with DOS text mode off: the width rules
/// over every byte, in UTF-8 where `utf8`, and nothing added on writing.
inline Converted convert_records(std::string_view text, const Options& options = Options{},
                                 bool utf8 = false) {
  const std::string all(text);
  return {utf8 ? convert_utf8(all, options) : convert(all, options),
          read_pieces(text, false).size()};
}

/// Where the bytes at `p` (up to `end`) are a well-formed UTF-8 character:
/// its length; 0 where they are not, and -1 where they are its start, cut at `end`.
inline int utf8_character(std::string_view s, std::size_t p, std::size_t end) {
  const auto b = static_cast<unsigned char>(s[p]);
  int n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF)
    n = 2;
  else if (b >= 0xE0 && b <= 0xEF)
    n = 3;
  else if (b >= 0xF0 && b <= 0xF4)
    n = 4;
  else
    return 0;
  if (b == 0xE0) lo = 0xA0;
  if (b == 0xED) hi = 0x9F;
  if (b == 0xF0) lo = 0x90;
  if (b == 0xF4) hi = 0x8F;
  for (int k = 1; k < n; ++k) {
    if (p + k >= end) return -1;
    const auto c = static_cast<unsigned char>(s[p + k]);
    if (c < lo || c > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
  }
  return n;
}

/// The window of the detection, in bytes from the text's first byte above 0x7F.
inline constexpr std::size_t DETECTION_WINDOW = 64 * 1024;

/// Whether the command, told `--encoding=auto`, reads `file` as UTF-8: a
/// byte-order mark at the start; or, from the first byte above 0x7F before the
/// end of the text (a Ctrl-Z ends it), DETECTION_WINDOW bytes, or all to the
/// end of the text, that are well-formed UTF-8 (a character cut by the
/// window's end counts, one cut by the text's end does not) and hold a
/// character of more than one byte.
/// Without `dos_text` a Ctrl-Z is an ordinary byte, and the text ends at its end.
inline bool detect_utf8(std::string_view file, bool dos_text = true) {
  const std::size_t text_end = dos_text ? std::min(file.find('\x1A'), file.size()) : file.size();
  if (file.substr(0, std::min<std::size_t>(3, text_end)) == "\xEF\xBB\xBF") return true;
  std::size_t first = 0;
  while (first < text_end && static_cast<unsigned char>(file[first]) < 0x80) ++first;
  if (first == text_end) return false;
  const bool whole = text_end - first >= DETECTION_WINDOW;
  const std::size_t end = whole ? first + DETECTION_WINDOW : text_end;
  bool multi = false;
  for (std::size_t p = first; p < end;) {
    const int n = utf8_character(file, p, end);
    if (n == 0 || (n < 0 && !whole)) return false;
    if (n < 0) break;
    multi = multi || n > 1;
    p += static_cast<std::size_t>(n);
  }
  return multi;
}

}  // namespace reference
