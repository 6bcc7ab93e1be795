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
/// "letters", "symbols", "yen", "punct", "vu"; the first five by default),
/// those of them that convert the other way (`reversed`: kana, punct and vu to
/// half width, the others to full width) and the characters kept as they are,
/// in Shift_JIS. A kept katakana forms no pair and a kept voicing mark joins
/// none; a kept character of a class converting the other way stays.
struct Options {
  std::vector<std::string> classes = {"kana", "digits", "letters", "symbols", "yen"};
  std::string keep;
  std::vector<std::string> reversed;

  /// Whether `name` converts in its default direction.
  bool has(std::string_view name) const {
    return std::find(classes.begin(), classes.end(), name) != classes.end() && !reverses(name);
  }
  /// Whether `name` converts the other way.
  bool reverses(std::string_view name) const {
    return std::find(classes.begin(), classes.end(), name) != classes.end() &&
           std::find(reversed.begin(), reversed.end(), name) != reversed.end();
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
    for (const std::string& c : classes) k += c + (reverses(c) ? "<," : ",");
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
  // The other way, each table read from its other side.
  const Chosen r{options.reverses("kana"),    options.reverses("digits"),
                 options.reverses("letters"), options.reverses("symbols"),
                 options.reverses("yen"),     options.reverses("punct"),
                 options.reverses("vu"),      options};
  auto entry = [](std::string_view table, std::size_t width, std::size_t k) {
    return table.substr(width * k, width);
  };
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
      // The other way: a full-width katakana (a voiced one becomes the katakana
      // and its mark), ヴ, or the punctuation becomes its half-width form.
      std::string half;
      for (std::size_t k = 0; r.kana && k < halfwidth_kana.size(); ++k) {
        if (text.substr(p, 2) == entry(fullwidth_kana, 2, k)) half = entry(halfwidth_kana, 1, k);
      }
      for (std::size_t k = 0; r.kana && k < halfwidth_voiced_kana.size() / 2; ++k) {
        if (text.substr(p, 2) == entry(fullwidth_voiced_kana, 2, k))
          half = entry(halfwidth_voiced_kana, 2, k);
      }
      if (r.vu && text.substr(p, 2) == fullwidth_vu) half = halfwidth_vu;
      for (std::size_t k = 0; r.punct && k < halfwidth_punct.size(); ++k) {
        if (text.substr(p, 2) == entry(fullwidth_punct, 2, k)) half = entry(halfwidth_punct, 1, k);
      }
      if (o.kept(text.substr(p, 2))) {
        single = -1;
        half.clear();
      }
      if (!half.empty()) {
        out += half;
      } else if (single >= 0) {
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
    // The other way: an ASCII digit, letter, symbol or the yen sign 0x5C
    // becomes the full-width character that becomes it.
    std::string wide;
    if (r.digits && c >= '0' && c <= '9') wide = {'\x82', static_cast<char>(c - 0x30 + 0x4F)};
    if (r.letters && c >= 'A' && c <= 'Z') wide = {'\x82', static_cast<char>(c + 0x1F)};
    if (r.letters && c >= 'a' && c <= 'z') wide = {'\x82', static_cast<char>(c + 0x20)};
    for (std::size_t k = 0; r.symbols && k < halfwidth_symbols.size(); ++k) {
      if (c == static_cast<unsigned char>(halfwidth_symbols[k]))
        wide = entry(fullwidth_symbols, 2, k);
    }
    if (r.yen && c == 0x5C) wide = "\x81\x8F";
    if (!wide.empty()) {
      out += wide;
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
    // The byte 0x5C both ways: the yen sign ¥ of UTF-8.
    auto in_utf8 = [](const std::string& sjis) {
      return sjis == "\\" ? std::string("\xC2\xA5") : cp932_to_utf8(sjis);
    };
    auto add = [&r, &in_utf8](const std::string& sjis, const std::string& becomes) {
      r.push_back({in_utf8(sjis), in_utf8(becomes)});
    };
    for (int b = 0x20; b < 0x7F; ++b) {
      const std::string c(1, static_cast<char>(b));
      if (convert(c) != c) add(c, convert(c));
    }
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
    for (const std::size_t size :
         {std::size_t{6}, std::size_t{3}, std::size_t{2}, std::size_t{1}}) {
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

/// What the detection finds a text to be (doc/design.md, "detection").
enum class Kind { None, ShiftJis, Utf8, Utf16, Utf32, EucJp, Binary };
/// How the text's CR, LF and Ctrl-Z are read: the library's `dos_text`.
enum class Mode { Keep, Dos, Auto };

inline const char* kind_name(Kind k) {
  static const char* const NAMES[] = {"none",   "Shift_JIS", "UTF-8", "UTF-16",
                                      "UTF-32", "EUC-JP",    "binary"};
  return NAMES[static_cast<int>(k)];
}
inline bool refused(Kind k) {
  return k == Kind::Utf16 || k == Kind::Utf32 || k == Kind::EucJp || k == Kind::Binary;
}

/// The window of the detection: bytes of the text as read, and at most
/// twice that of the bytes as they come.
inline constexpr std::size_t DETECTION_WINDOW = 64 * 1024;
inline constexpr std::size_t DETECTION_HELD_MAX = 2 * DETECTION_WINDOW;

/// What one window, from `start` of `file`, shows the text to be, read in
/// `mode` (Auto: CRs dropped and a Ctrl-Z cuts a character under way; Dos:
/// CRs dropped and the text ends at a Ctrl-Z; Keep: as the bytes are). Sets
/// `end` to the window's end. The rule, the plain way: the byte-order marks
/// at the text's start; the white-space code units of UTF-32 and UTF-16, with
/// NULs around them and none beside, in one byte order (at least 2, an eighth
/// as many at most in the other, one every 4096 bytes); control characters
/// of binary data, one every 128 bytes; UTF-8's well-formed characters and
/// malformed sequences (runs of bad bytes one each), one of these for every
/// 8 of those; EUC-JP's characters, two strong ones at least, and the
/// bytes that break them, one for every 64 characters; then Shift_JIS where
/// a byte above 0x7F came. `ended` is set where
/// a Ctrl-Z ended the text (Dos).
inline Kind detect_window(std::string_view file, std::size_t start, Mode mode, std::size_t& end,
                          bool& ended) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(file[k]); };
  // The window: raw bytes and the text as read.
  std::string as_read;
  std::size_t raw = start;
  bool text_ended = false;
  bool bom = start == 0;
  bool by_size = false;
  while (raw < file.size()) {
    const unsigned char b = byte(raw++);
    if (start == 0 && raw - start <= 4) {
      const std::string_view f = file.substr(0, raw);
      if (f == std::string_view("\xFE\xFF", 2)) return end = raw, Kind::Utf16;
      if (f.size() == 3 && f.substr(0, 2) == "\xFF\xFE" && f[2] != 0) return end = raw, Kind::Utf16;
      if (f == std::string_view("\xFF\xFE\0\0", 4) || f == std::string_view("\0\0\xFE\xFF", 4)) {
        return end = raw, Kind::Utf32;
      }
      if (f.size() == 4 && f.substr(0, 2) == "\xFF\xFE") return end = raw, Kind::Utf16;
    }
    if (!text_ended && !(mode != Mode::Keep && b == '\r')) {
      if (mode == Mode::Dos && b == 0x1A) {
        text_ended = true;
      } else {
        if (bom && as_read.size() < 3) {
          bom = b == static_cast<unsigned char>("\xEF\xBB\xBF"[as_read.size()]);
          if (bom && as_read.size() == 2) return end = raw, Kind::Utf8;
        }
        as_read.push_back(static_cast<char>(b));
      }
    }
    if (as_read.size() >= DETECTION_WINDOW || raw - start >= DETECTION_HELD_MAX) {
      by_size = true;
      break;
    }
  }
  end = raw;
  ended = text_ended;
  const bool text_end = !by_size;
  if (text_end && start == 0 && raw >= 2 && raw < 4 &&
      (file.substr(0, 2) == "\xFF\xFE" || file.substr(0, 2) == "\xFE\xFF")) {
    return Kind::Utf16;
  }
  // The NULs of UTF-16 and UTF-32: code units aligned from the text's start,
  // within the window, counted where the byte after them is in the window or
  // the text ends there; a byte before the window counts as no NUL.
  auto at = [&](std::size_t k) -> int { return k < start ? 1 : byte(k); };
  auto ws = [](int b) { return b == 0x09 || b == 0x0A || b == 0x0D || b == 0x20; };
  uint64_t le16 = 0, be16 = 0, le32 = 0, be32 = 0, controls = 0;
  for (std::size_t k = start; k < raw; ++k) {
    const unsigned char b = byte(k);
    if ((b >= 1 && b <= 8) || b == 0x0B || (b >= 0x0E && b <= 0x19)) ++controls;
    const std::size_t last = k;  // a unit ending here
    const bool counted = last + 1 < raw || (text_end && last + 1 == raw);
    if (!counted) continue;
    const int next = last + 1 < raw ? byte(last + 1) : 1;
    if (last % 2 == 1 && last >= start + 1) {
      const int x = byte(last - 1), y = byte(last);
      if (ws(x) && y == 0 && next != 0) ++le16;
      if (x == 0 && ws(y) && (last < 2 ? 1 : at(last - 2)) != 0) ++be16;
    }
    if (last % 4 == 3 && last >= start + 3) {
      const int a = byte(last - 3), b2 = byte(last - 2), c = byte(last - 1), d = byte(last);
      if (ws(a) && b2 == 0 && c == 0 && d == 0 && next != 0) ++le32;
      if (a == 0 && b2 == 0 && c == 0 && ws(d) && (last < 4 ? 1 : at(last - 4)) != 0) ++be32;
    }
  }
  const uint64_t raw_size = raw - start;
  auto one_order = [&](uint64_t a, uint64_t b) {
    return a >= 2 && b * 8 <= a && a * 4096 >= raw_size;
  };
  if (one_order(le32, be32) || one_order(be32, le32)) return Kind::Utf32;
  if (one_order(le16, be16) || one_order(be16, le16)) return Kind::Utf16;
  if (controls > 0 && controls * 128 >= raw_size) return Kind::Binary;
  // UTF-8 and EUC-JP on the text as read; in Auto a Ctrl-Z cuts a character
  // under way and is then an ASCII byte.
  const std::string& t = as_read;
  auto cuts = [&](unsigned char c) { return mode == Mode::Auto && c == 0x1A; };
  uint64_t wellformed = 0, malformed = 0;
  bool in_bad = false;
  for (std::size_t p = 0; p < t.size();) {
    const auto b = static_cast<unsigned char>(t[p]);
    if (b < 0x80) {
      in_bad = false;
      ++p;
      continue;
    }
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) need = 1;
    if (b >= 0xE0 && b <= 0xEF)
      need = 2, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    if (b >= 0xF0 && b <= 0xF4)
      need = 3, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    if (need == 0) {
      if (!in_bad) ++malformed;
      in_bad = true;
      ++p;
      continue;
    }
    int j = 1;
    for (; j <= need; ++j) {
      if (p + j >= t.size()) break;  // cut by the window's end
      const auto c = static_cast<unsigned char>(t[p + j]);
      if (cuts(c)) break;
      if (c < lo || c > hi) {
        if (!in_bad) ++malformed;
        in_bad = true;
        break;
      }
      lo = 0x80, hi = 0xBF;
    }
    if (j > need) {
      ++wellformed;
      in_bad = false;
    }
    p += static_cast<std::size_t>(j > need ? need + 1 : j);
  }
  uint64_t euc_valid = 0, euc_invalid = 0, euc_strong = 0;
  for (std::size_t p = 0; p < t.size();) {
    const auto b = static_cast<unsigned char>(t[p]);
    if (b < 0x80) {
      ++p;
      continue;
    }
    int need = 0;
    unsigned char hi = 0xFE;
    bool strong = false;
    if (b == 0x8E) need = 1, hi = 0xDF, strong = true;
    if (b == 0x8F) need = 2, strong = true;
    if (b >= 0xA1 && b <= 0xFE) need = 1, strong = b >= 0xE0 && b <= 0xF4;
    if (need == 0) {
      ++euc_invalid;
      ++p;
      continue;
    }
    int j = 1;
    for (; j <= need; ++j) {
      if (p + j >= t.size()) break;
      const auto c = static_cast<unsigned char>(t[p + j]);
      if (cuts(c)) break;
      if (c < 0xA1 || c > hi) {
        ++euc_invalid;
        break;
      }
      strong = strong || (c >= 0xE0 && c <= 0xF4);
      hi = 0xFE;
    }
    if (j > need) {
      ++euc_valid;
      if (strong) ++euc_strong;
    }
    p += static_cast<std::size_t>(j > need ? need + 1 : j);
  }
  if (wellformed > 0 && malformed * 8 <= wellformed) return Kind::Utf8;
  if (euc_strong >= 2 && euc_invalid * 64 <= euc_valid) return Kind::EucJp;
  for (char c : t) {
    if (static_cast<unsigned char>(c) >= 0x80) return Kind::ShiftJis;
  }
  return Kind::None;
}

/// What the library, told MOJIYOSE_ENCODING_AUTO, makes of `file` read in
/// `mode`: its kind (None where no window decided: ASCII text, read as
/// Shift_JIS) and whether it is read as DOS text.
struct Detected {
  Kind kind = Kind::None;
  bool dos = true;
  bool utf8() const { return kind == Kind::Utf8; }
};
/// With `ascii_changes` (a run that widens ASCII, whose result depends on
/// the reading), nothing reads the same either way: the window starts at the
/// text's start, and a window that decides nothing decides Shift_JIS.
inline Detected detect(std::string_view file, Mode mode = Mode::Auto, bool ascii_changes = false) {
  // The text that reads the same whatever is decided: ASCII but NUL and the
  // controls of binary data; in Auto until a window is over, but CR, LF and
  // Ctrl-Z too. Windows start at the first other byte.
  bool line_ends_held = mode == Mode::Auto;
  bool dos = mode != Mode::Keep;
  std::size_t pos = 0;
  while (true) {
    std::size_t t = pos;
    for (; t < file.size() && !ascii_changes; ++t) {
      const auto b = static_cast<unsigned char>(file[t]);
      if ((b >= 0x20 && b < 0x80) || b == 0x09 || b == 0x0C || (b >= 0x1B && b <= 0x1F)) continue;
      if (!line_ends_held && (b == '\r' || b == '\n')) continue;
      if (!line_ends_held && b == 0x1A) {
        if (dos) return {Kind::None, dos};
        continue;
      }
      break;
    }
    if (t == file.size()) return {Kind::None, dos};
    const Mode window = mode == Mode::Auto && !line_ends_held ? Mode::Dos : mode;
    std::size_t end = 0;
    bool ended = false;
    Kind k = detect_window(file, t, window, end, ended);
    if (ascii_changes && k == Kind::None) k = Kind::ShiftJis;
    if (k != Kind::None) {
      return {k, mode == Mode::Dos || (mode == Mode::Auto && k == Kind::ShiftJis)};
    }
    // A Ctrl-Z ended the DOS text in the window: nothing after it is read.
    if (ended) return {Kind::None, true};
    line_ends_held = false;
    dos = mode != Mode::Keep;
    pos = end;
  }
}

/// Whether the library, told MOJIYOSE_ENCODING_AUTO, reads `file` as UTF-8,
/// DOS text where `dos_text` (a Ctrl-Z ends it) and not otherwise.
/// `ascii_changes` as for `detect`.
inline bool detect_utf8(std::string_view file, bool dos_text = true, bool ascii_changes = false) {
  return detect(file, dos_text ? Mode::Dos : Mode::Keep, ascii_changes).utf8();
}

/// What the library makes of `file` with MOJIYOSE_ENCODING_AUTO in `mode`:
/// the kind detected, and the bytes and pieces where it is not refused.
struct DetectedConversion {
  Detected detected;
  Converted converted;
};
inline DetectedConversion convert_detected(std::string_view file,
                                           const Options& options = Options{},
                                           Mode mode = Mode::Auto, bool ascii_changes = false) {
  const Detected d = detect(file, mode, ascii_changes);
  if (refused(d.kind)) return {d, {}};
  if (!d.dos) return {d, convert_records(file, options, d.utf8())};
  return {d, d.utf8() ? convert_file_utf8(file, options) : convert_file(file, options)};
}

}  // namespace reference
