// The library's finder as its callers see it (include/mojiyose/mojiyose.h and
// .hpp): the lines, columns and characters of a table of texts for every size
// of buffer, the parts of a large buffer on threads against one thread and
// against the conversion line by line, a report's bytes kept until the second
// call after it, the detected reading, a report that cannot grow, and the
// options and calls it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "mojiyose/mojiyose.h"
#include "mojiyose/mojiyose.hpp"
#include "reference_converter.h"
#include "sjis.h"

namespace {

using testing_sjis::to_sjis;

/// The options of a case, from a few fields.
struct FinderChoice {
  mojiyose_encoding encoding = MOJIYOSE_ENCODING_AUTO;
  unsigned classes = MOJIYOSE_CLASSES_DEFAULT;
  std::string keep = {};  ///< in UTF-8
  bool dos_text = true;
  unsigned threads = 0;
  const char* kernel = nullptr;
  /// Where set, the text mode (MOJIYOSE_TEXT_*), in place of `dos_text`.
  int text_mode = -1;

  mojiyose_options options() const {
    mojiyose_options o;
    mojiyose_options_init(&o);
    o.encoding = encoding;
    o.classes = classes;
    o.keep = keep.data();
    o.keep_size = keep.size();
    o.keep_encoding = MOJIYOSE_ENCODING_UTF8;
    o.dos_text = text_mode >= 0 ? text_mode : dos_text ? MOJIYOSE_TEXT_DOS : MOJIYOSE_TEXT_KEEP;
    o.threads = threads;
    o.kernel = kernel;
    return o;
  }
};

/// What the function of a finder sees: the threads it was called on, and
/// whether a change came with a reading other than the finder's.
struct Seen {
  std::mutex lock;
  std::set<std::thread::id> threads;
};

/// The report line of one change: "LINE:COLUMN:CHARACTER:ENCODING", the
/// character's bytes as they are, the encoding `s` or `u`.
std::string report_line(uint64_t line, uint64_t column, std::string_view character,
                        mojiyose_encoding encoding) {
  return std::to_string(line) + ":" + std::to_string(column) + ":" + std::string(character) + ":" +
         (encoding == MOJIYOSE_ENCODING_UTF8        ? "u"
          : encoding == MOJIYOSE_ENCODING_SHIFT_JIS ? "s"
                                                    : "?") +
         "\n";
}

void append_change(void* context, const mojiyose_change* c, mojiyose_report* report) {
  Seen& seen = *static_cast<Seen*>(context);
  {
    const std::lock_guard<std::mutex> held(seen.lock);
    seen.threads.insert(std::this_thread::get_id());
  }
  const std::string line =
      report_line(c->line, c->column,
                  std::string_view(reinterpret_cast<const char*>(c->character), c->character_size),
                  c->encoding);
  EXPECT_EQ(mojiyose_report_append(report, line.data(), line.size()), MOJIYOSE_OK);
}

/// What a finder found of a text.
struct Found {
  std::string report;
  uint64_t changed = 0;
  mojiyose_encoding encoding = MOJIYOSE_ENCODING_AUTO;
  std::set<std::thread::id> threads;  ///< those the function was called on
};

/// Gives `text` to a finder of `setup` in pieces that end at `cuts`
/// (increasing), then the rest with `last`, taking the report after each call
/// (`take_each`) or after the last only.
Found find(const FinderChoice& setup, std::string_view text, const std::vector<std::size_t>& cuts,
           bool take_each = true) {
  Found found;
  Seen seen;
  const mojiyose_options o = setup.options();
  mojiyose_finder* f = nullptr;
  EXPECT_EQ(mojiyose_finder_create(&o, append_change, &seen, &f), MOJIYOSE_OK);
  if (f == nullptr) return found;
  std::size_t from = 0;
  auto call = [&](std::size_t to, bool last) {
    EXPECT_EQ(mojiyose_finder_find(f, reinterpret_cast<const uint8_t*>(text.data()) + from,
                                   to - from, last ? 1 : 0),
              MOJIYOSE_OK);
    from = to;
    if (!take_each && !last) return;
    const mojiyose_span* spans = nullptr;
    std::size_t count = 0;
    EXPECT_EQ(mojiyose_finder_report(f, &spans, &count), MOJIYOSE_OK);
    for (std::size_t k = 0; k < count; ++k) {
      EXPECT_GT(spans[k].size, 0u);
      found.report.append(static_cast<const char*>(spans[k].data), spans[k].size);
    }
  };
  for (const std::size_t cut : cuts) call(cut, false);
  call(text.size(), true);
  found.changed = mojiyose_finder_changed_lines(f);
  found.encoding = mojiyose_finder_encoding(f);
  found.threads = seen.threads;
  mojiyose_finder_destroy(f);
  return found;
}

/// A report (report_line's) with the reading of each change of the text mode
/// left out: one found before the reading is decided (in the ASCII text that
/// goes on at once) is given with the reading as it was, Shift_JIS, where a
/// finder of the reading chosen gives that reading (the byte is the same in
/// both).
std::string without_control_readings(const std::string& report) {
  static const std::regex control_change("(\\d+:\\d+:[\\r\\n\\x1A]):[su]\\n");
  return std::regex_replace(report, control_change, "$1:?\n");
}

/// Cuts every `step` bytes of a text of `n` bytes.
std::vector<std::size_t> every(std::size_t step, std::size_t n) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = step; at < n; at += step) cuts.push_back(at);
  return cuts;
}

// --- A table of texts ---------------------------------------------------------

struct Case {
  const char* name;
  std::string text;  ///< in UTF-8; the Shift_JIS case is its conversion
  FinderChoice setup;
  std::vector<std::tuple<uint64_t, uint64_t, const char*>> changes;
};

TEST(LibraryFinder, FindsEachCaseAsTheTableSaysInBuffersOfEverySize) {
  const std::string plain(200, 'x');
  const Case cases[] = {
      {"nothing changes", "abc\r\n漢字\r\n", {}, {}},
      {"a katakana with its mark", "ab ｶﾞ ｷ\n", {}, {{1, 4, "ｶﾞ"}}},
      {"the first of each line, CR LF lines",
       "x\r\n漢Ａ１\r\nok\r\n　\n",
       {},
       {{2, 2, "Ａ"}, {4, 1, "　"}}},
      {"a two-byte character is one column", "漢字ｶ", {}, {{1, 3, "ｶ"}}},
      {"after a long plain line", plain + "\r\n" + plain + "Ａ", {}, {{2, 201, "Ａ"}}},
      {"only the classes chosen", "漢Ａ１", {.classes = MOJIYOSE_CLASS_DIGITS}, {{1, 3, "１"}}},
      {"punct is off by default", "ｰ｡", {}, {}},
      {"punct", "ｰ｡", {.classes = MOJIYOSE_CLASSES_DEFAULT | MOJIYOSE_CLASS_PUNCT}, {{1, 1, "ｰ"}}},
      {"vu", "ｳﾞ", {.classes = MOJIYOSE_CLASS_VU}, {{1, 1, "ｳﾞ"}}},
      {"without vu the mark stays", "ｳﾞ", {}, {{1, 1, "ｳ"}}},
      {"a kept katakana joins no mark", "ｶﾞｷ", {.keep = "ｶ"}, {{1, 3, "ｷ"}}},
      {"a line that ends at a CR LF after a katakana", "aｶ\r\r\nﾞ", {}, {{1, 2, "ｶ"}}},
      {"a CR is dropped: the mark after it joins", "aｶ\rﾞb", {}, {{1, 2, "ｶﾞ"}}},
      {"a Ctrl-Z ends the text", "a\x1Aｶ", {}, {{1, 2, "\x1A"}}},
      {"without DOS text a CR is a character", "aｶ\rﾞb", {.dos_text = false}, {{1, 2, "ｶ"}}},
      {"without DOS text a CR counts as a column",
       "\r\rＡ\n\rＡ",
       {.dos_text = false},
       {{1, 3, "Ａ"}, {2, 2, "Ａ"}}},
      {"without DOS text each CR of a run is a column, at a buffer's edge too",
       "x\r\r\r\r\rＡ",
       {.dos_text = false},
       {{1, 7, "Ａ"}}},
      {"and in DOS text it does not", "Ａ\r\r\nｶ\rﾞ\r\n", {}, {{1, 1, "Ａ"}, {2, 1, "ｶﾞ"}}},
      // The text mode's changes in DOS text, the character the control byte.
      {"a LF without a CR before it is written as CR LF",
       "ab\ncd\r\n\n漢\n",
       {},
       {{1, 3, "\n"}, {3, 1, "\n"}, {4, 2, "\n"}}},
      {"CR LF lines and a last line without a LF", "ab\r\n\r\n漢字", {}, {}},
      {"a CR without a LF after it is dropped",
       "ab\rcd\r\n\rx\r\n漢\r",
       {},
       {{1, 3, "\r"}, {2, 1, "\r"}, {3, 2, "\r"}}},
      {"the first CR of CR CR LF", "漢字\r\r\nok\r\n", {}, {{1, 3, "\r"}}},
      {"CRs before a LF at a buffer's edge or not", "a\r\r\r\r\r\r\r\r\nb\r\n", {}, {{1, 2, "\r"}}},
      {"a CR between a katakana and its mark, then more CRs",
       "xｶ\r\r\r\rﾞ\r\n",
       {},
       {{1, 2, "ｶﾞ"}}},
      {"a Ctrl-Z in the middle of a line",
       "ab\r\ncd\x1A"
       "ef\r\nＡ\r\n",
       {},
       {{2, 3, "\x1A"}}},
      {"a Ctrl-Z at the end", "ab\r\n漢\x1A", {}, {{2, 2, "\x1A"}}},
      {"a Ctrl-Z at a line's start", "ab\r\n\x1A", {}, {{2, 1, "\x1A"}}},
      {"a Ctrl-Z after a CR: the CR comes first", "ab\r\x1A", {}, {{1, 3, "\r"}}},
      {"a Ctrl-Z after a change on its line", "aＡ\x1A", {}, {{1, 2, "Ａ"}}},
      {"a character's change before its line's LF", "aＡ\nb\n", {}, {{1, 2, "Ａ"}, {2, 2, "\n"}}},
      {"a change after a CR LF pair cut anywhere", "漢\r\n\r\nｶ", {}, {{3, 1, "ｶ"}}},
      {"without DOS text none of it", "ab\ncd\re\r\r\n\x1A", {.dos_text = false}, {}},
      {"without DOS text a Ctrl-Z is a character", "a\x1Aｶ", {.dos_text = false}, {{1, 3, "ｶ"}}},
  };
  // Each case also after enough CR LF lines for parts on threads, in one
  // buffer and cut at the part's end: its lines numbered on.
  std::string lines;
  while (lines.size() < 3 * 64 * 1024) lines += "plain text\r\n";
  const uint64_t lines_before = lines.size() / 12;
  for (const Case& c : cases) {
    for (const mojiyose_encoding encoding : {MOJIYOSE_ENCODING_SHIFT_JIS, MOJIYOSE_ENCODING_UTF8}) {
      const bool utf8 = encoding == MOJIYOSE_ENCODING_UTF8;
      const std::string text = utf8 ? c.text : to_sjis(c.text);
      std::string want;
      for (const auto& [line, column, character] : c.changes) {
        want += report_line(line, column, utf8 ? character : to_sjis(character), encoding);
      }
      FinderChoice setup = c.setup;
      setup.encoding = encoding;
      // Every size of buffer, from one byte to the whole text.
      for (std::size_t step = 1; step <= text.size(); ++step) {
        const Found found = find(setup, text, every(step, text.size()));
        const std::string where = std::string(c.name) + (utf8 ? " (UTF-8)" : " (Shift_JIS)") +
                                  ", buffers of " + std::to_string(step);
        EXPECT_EQ(found.report, want) << where;
        EXPECT_EQ(found.changed, c.changes.size()) << where;
        EXPECT_EQ(found.encoding, encoding) << where;
        // One thread: the function is called on the caller's.
        if (!found.threads.empty()) {
          EXPECT_EQ(found.threads, std::set<std::thread::id>{std::this_thread::get_id()}) << where;
        }
      }
      std::string after;
      for (const auto& [line, column, character] : c.changes) {
        after += report_line(lines_before + line, column, utf8 ? character : to_sjis(character),
                             encoding);
      }
      setup.threads = 4;
      const std::string long_text = lines + text;
      for (const auto& cuts : {std::vector<std::size_t>{}, std::vector<std::size_t>{lines.size()},
                               every(lines.size() / 3 + 1, long_text.size())}) {
        const Found found = find(setup, long_text, cuts);
        const std::string where = std::string(c.name) + (utf8 ? " (UTF-8)" : " (Shift_JIS)") +
                                  " after CR LF lines, " + std::to_string(cuts.size()) + " cuts";
        EXPECT_EQ(found.report, after) << where;
        EXPECT_EQ(found.changed, c.changes.size()) << where;
      }
    }
  }
}

TEST(LibraryFinder, TheTextModesChangesAreTheReadingsOwn) {
  // Texts as they are (no conversion between the two readings), each in the
  // text mode and reading given, in buffers of every size: in Auto, DOS text
  // for Shift_JIS (and for ASCII, which both read alike) and none of the text
  // mode's changes for UTF-8; none in Keep; a CR inside a character.
  const struct {
    const char* name;
    std::string text;
    FinderChoice setup;
    mojiyose_encoding read;
    std::string want;
  } cases[] = {
      {"UTF-8 in Auto keeps its line ends",
       "漢字\nab\rc\x1A"
       "d\r\r\n",
       {.text_mode = MOJIYOSE_TEXT_AUTO},
       MOJIYOSE_ENCODING_UTF8,
       ""},
      {"Shift_JIS in Auto is DOS text",
       to_sjis("漢字\nab\r\nc\rd\r\n"),
       {.text_mode = MOJIYOSE_TEXT_AUTO},
       MOJIYOSE_ENCODING_SHIFT_JIS,
       "1:3:\n:s\n3:2:\r:s\n"},
      {"ASCII in Auto is DOS text",
       "abc\n",
       {.text_mode = MOJIYOSE_TEXT_AUTO},
       MOJIYOSE_ENCODING_AUTO,
       "1:4:\n:s\n"},
      {"a Ctrl-Z in ASCII in Auto ends it",
       "abc\x1A"
       "def\n",
       {.text_mode = MOJIYOSE_TEXT_AUTO},
       MOJIYOSE_ENCODING_AUTO,
       "1:4:\x1A:s\n"},
      {"Keep, Shift_JIS chosen",
       to_sjis("ab\ncd\re\r\r\n漢\x1A"),
       {.encoding = MOJIYOSE_ENCODING_SHIFT_JIS, .text_mode = MOJIYOSE_TEXT_KEEP},
       MOJIYOSE_ENCODING_SHIFT_JIS,
       ""},
      {"UTF-8 chosen in DOS text",
       "漢\nx\r\n",
       {.encoding = MOJIYOSE_ENCODING_UTF8},
       MOJIYOSE_ENCODING_UTF8,
       "1:2:\n:u\n"},
      {"a CR inside a Shift_JIS character that stays: after its first byte",
       "a\x8A\r\xBF\r\n",
       {.encoding = MOJIYOSE_ENCODING_SHIFT_JIS},
       MOJIYOSE_ENCODING_SHIFT_JIS,
       "1:3:\r:s\n"},
      {"a CR inside a Shift_JIS character that changes: the character first",
       "a\x82\r\x60\r\n",
       {.encoding = MOJIYOSE_ENCODING_SHIFT_JIS},
       MOJIYOSE_ENCODING_SHIFT_JIS,
       "1:2:\x82\x60:s\n"},
  };
  // After a window of ASCII (DOS text in Auto), a CR just before a window
  // that decides UTF-8 is dropped by the conversion as DOS text drops it; the
  // text goes on as UTF-8, its CRs kept.
  const std::string window(70000, 'y');
  const std::string after_window = "a\r\n" + window + "\rｶ\r\nb\rc\n";
  for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                                 std::size_t{65536 + 3}, after_window.size()}) {
    const Found found =
        find({.text_mode = MOJIYOSE_TEXT_AUTO}, after_window, every(step, after_window.size()));
    EXPECT_EQ(found.report, "2:70001:\r:s\n") << "buffers of " << step;
    EXPECT_EQ(found.encoding, MOJIYOSE_ENCODING_UTF8) << "buffers of " << step;
  }
  for (const auto& c : cases) {
    for (std::size_t step = 1; step <= c.text.size(); ++step) {
      const Found found = find(c.setup, c.text, every(step, c.text.size()));
      const std::string where = std::string(c.name) + ", buffers of " + std::to_string(step);
      EXPECT_EQ(found.report, c.want) << where;
      EXPECT_EQ(found.changed,
                static_cast<uint64_t>(std::count(c.want.begin(), c.want.end(), ':')) / 3)
          << where;
      EXPECT_EQ(found.encoding, c.read) << where;
    }
  }
}

// --- Large buffers on threads ---------------------------------------------------

/// A text of about `size` bytes in UTF-8: lines of plain text and lines of
/// characters that convert, kanji, marks, CRs and long runs of ASCII.
std::string random_text(std::mt19937_64& rng, std::size_t size) {
  static const char* const PIECES[] = {"abc ", "漢字", "ｶﾞ", "ｶ",  "ﾞ",  "Ａ", "１", "ｰ",
                                       "｡",    "　",   "￥", "ｳﾞ", "\r", ",",  "ﾊﾟ"};
  std::string text;
  while (text.size() < size) {
    if (rng() % 2 == 0) {
      text += std::string(rng() % 300, 'x');
    } else {
      for (int k = static_cast<int>(rng() % 12); k > 0; --k)
        text += PIECES[rng() % std::size(PIECES)];
    }
    text += rng() % 3 == 0 ? "\r\n" : "\n";
  }
  return text;
}

/// The lines of `text` (DOS text, no Ctrl-Z) that the conversion changes, as
/// the reference converts them line by line: the line as read (CRs dropped)
/// converted, and written with CR LF where it ends at a LF, is not the line
/// as it is.
std::set<uint64_t> changed_lines(const std::string& text, bool utf8) {
  std::set<uint64_t> changed;
  uint64_t number = 1;
  std::string line, as_is;
  for (std::size_t k = 0; k <= text.size(); ++k) {
    if (k < text.size()) as_is.push_back(text[k]);
    if (k < text.size() && text[k] != '\n') {
      if (text[k] != '\r') line.push_back(text[k]);
      continue;
    }
    const std::string written = (utf8 ? reference::convert_utf8(line) : reference::convert(line)) +
                                (k < text.size() ? "\r\n" : "");
    if (written != as_is) changed.insert(number);
    line.clear();
    as_is.clear();
    ++number;
  }
  return changed;
}

/// The line numbers of a report (report_line's: the character, a LF
/// perhaps, is followed by ":s\n" or ":u\n", which no character holds).
std::set<uint64_t> reported_lines(const std::string& report) {
  std::set<uint64_t> lines;
  for (std::size_t at = 0; at < report.size();) {
    lines.insert(std::stoull(report.substr(at, report.find(':', at) - at)));
    const std::size_t character = report.find(':', report.find(':', at) + 1) + 1;
    const std::size_t s = report.find(":s\n", character + 1),
                      u = report.find(":u\n", character + 1);
    at = std::min(s, u) + 3;
  }
  return lines;
}

TEST(LibraryFinder, PartsOnThreadsFindWhatOneThreadFinds) {
  std::mt19937_64 rng(41);
  // ASCII lines first: gone over before the reading is decided, in parts too.
  std::string ascii;
  while (ascii.size() < 300000) ascii += std::string(rng() % 200, 'a') + "\r\n";
  const std::string utf8 = ascii + random_text(rng, 1 << 20);
  const std::string sjis = to_sjis(utf8);
  for (const bool is_utf8 : {false, true}) {
    const std::string& text = is_utf8 ? utf8 : sjis;
    FinderChoice one;
    one.encoding = is_utf8 ? MOJIYOSE_ENCODING_UTF8 : MOJIYOSE_ENCODING_SHIFT_JIS;
    const Found want = find(one, text, {});
    ASSERT_GT(want.changed, 1000u);
    // The reference, line by line, changes exactly the lines reported.
    EXPECT_EQ(reported_lines(want.report), changed_lines(text, is_utf8));
    EXPECT_EQ(reported_lines(want.report).size(), want.changed);
    for (const unsigned threads : {2u, 3u, 8u}) {
      // Whole, in blocks the size of the command's reads, and in random cuts.
      std::vector<std::size_t> random_cuts;
      for (std::size_t at = rng() % 100000; at < text.size(); at += 1 + rng() % 300000) {
        random_cuts.push_back(at);
      }
      for (const auto& cuts :
           {std::vector<std::size_t>{}, every(1 << 18, text.size()), random_cuts}) {
        FinderChoice setup = one;
        setup.threads = threads;
        // With detection too: the same reading is decided.
        for (const mojiyose_encoding encoding : {one.encoding, MOJIYOSE_ENCODING_AUTO}) {
          setup.encoding = encoding;
          // The report taken after each call, or once at the end.
          const Found found = find(setup, text, cuts, encoding == MOJIYOSE_ENCODING_AUTO);
          const std::string where = std::string(is_utf8 ? "UTF-8" : "Shift_JIS") + ", " +
                                    std::to_string(threads) + " threads, " +
                                    std::to_string(cuts.size()) + " cuts, encoding " +
                                    std::to_string(encoding);
          EXPECT_TRUE(without_control_readings(found.report) ==
                      without_control_readings(want.report))
              << where;
          EXPECT_EQ(found.changed, want.changed) << where;
          EXPECT_EQ(found.encoding, one.encoding) << where;
          // The parts were gone over on threads of the finder's.
          EXPECT_GT(found.threads.size(), 1u) << where;
        }
      }
    }
  }
}

TEST(LibraryFinder, AReportsBytesStayUntilTheSecondCallAfterIt) {
  // The bytes of the spans one call gives stay as they are while the next
  // call finds and gives the next report (the command writes them meanwhile),
  // in parts on threads and on one.
  std::mt19937_64 rng(43);
  const std::string text = to_sjis(random_text(rng, 1 << 20));
  for (const unsigned threads : {0u, 4u}) {
    FinderChoice setup;
    setup.encoding = MOJIYOSE_ENCODING_SHIFT_JIS;
    setup.threads = threads;
    const mojiyose_options o = setup.options();
    Seen seen;
    mojiyose_finder* f = nullptr;
    ASSERT_EQ(mojiyose_finder_create(&o, append_change, &seen, &f), MOJIYOSE_OK);
    std::vector<std::string_view> given;
    std::vector<std::string> as_given;
    constexpr std::size_t BLOCK = 256 * 1024;
    for (std::size_t at = 0; at < text.size(); at += BLOCK) {
      const std::size_t n = text.size() - at < BLOCK ? text.size() - at : BLOCK;
      ASSERT_EQ(mojiyose_finder_find(f, reinterpret_cast<const uint8_t*>(text.data()) + at, n,
                                     at + n == text.size()),
                MOJIYOSE_OK);
      const mojiyose_span* spans = nullptr;
      std::size_t count = 0;
      ASSERT_EQ(mojiyose_finder_report(f, &spans, &count), MOJIYOSE_OK);
      for (std::size_t k = 0; k < given.size(); ++k) {
        EXPECT_TRUE(std::string(given[k]) == as_given[k]) << threads << " threads, at " << at;
      }
      given.clear();
      as_given.clear();
      for (std::size_t k = 0; k < count; ++k) {
        given.emplace_back(static_cast<const char*>(spans[k].data), spans[k].size);
        as_given.emplace_back(given.back());
      }
      ASSERT_FALSE(given.empty()) << threads << " threads, at " << at;
    }
    if (threads > 0) {
      EXPECT_GT(seen.threads.size(), 1u);
    }
    mojiyose_finder_destroy(f);
  }
}

TEST(LibraryFinder, AReportsBytesStayWhateverTheCallsBetweenAndTheFinderReused) {
  // The same promise where the calls vary as a caller may make them: buffers
  // of random sizes, from a few bytes (one part) to several parts' worth (as
  // many parts as the lines allow), the report taken once, twice in a row or
  // not at all after a call, and the finder reset and used again for the
  // same text. The reports taken make the whole text's report, and each
  // one's bytes are as they were given until the second call after it.
  std::mt19937_64 rng(47);
  const std::string text = random_text(rng, 5 << 20);
  for (const unsigned threads : {0u, 3u, 8u}) {
    FinderChoice setup;
    setup.threads = threads;
    const Found want = find(setup, text, {});
    ASSERT_GT(want.changed, 1000u);
    const mojiyose_options o = setup.options();
    Seen seen;
    mojiyose_finder* f = nullptr;
    ASSERT_EQ(mojiyose_finder_create(&o, append_change, &seen, &f), MOJIYOSE_OK);
    for (int round = 0; round < 3; ++round) {
      std::string got;
      long calls = 0;
      // Each report taken: the call it was given at, its spans and their bytes then.
      struct Given {
        long at;
        std::vector<std::string_view> spans;
        std::vector<std::string> bytes;
      };
      std::vector<Given> given;
      auto called = [&] {
        ++calls;
        for (const Given& g : given) {
          if (calls - g.at > 1) continue;
          for (std::size_t k = 0; k < g.spans.size(); ++k) {
            EXPECT_TRUE(g.spans[k] == g.bytes[k])
                << threads << " threads, round " << round << ", given at call " << g.at
                << ", changed by call " << calls;
          }
        }
      };
      auto take = [&] {
        const mojiyose_span* spans = nullptr;
        std::size_t count = 0;
        ASSERT_EQ(mojiyose_finder_report(f, &spans, &count), MOJIYOSE_OK);
        called();
        Given g{calls, {}, {}};
        for (std::size_t k = 0; k < count; ++k) {
          g.spans.emplace_back(static_cast<const char*>(spans[k].data), spans[k].size);
          g.bytes.emplace_back(g.spans.back());
          got += g.bytes.back();
        }
        given.push_back(std::move(g));
      };
      for (std::size_t at = 0, n = 0; at < text.size(); at += n) {
        const std::size_t sizes[] = {1 + rng() % 100, 1 + rng() % 100000, 1 + rng() % (3 << 20)};
        n = std::min(sizes[rng() % 3], text.size() - at);
        const bool last = at + n == text.size();
        ASSERT_EQ(
            mojiyose_finder_find(f, reinterpret_cast<const uint8_t*>(text.data()) + at, n, last),
            MOJIYOSE_OK)
            << threads << " threads, round " << round << ", at " << at << " of " << text.size();
        called();
        const unsigned takes = last ? 1 : static_cast<unsigned>(rng() % 3);
        for (unsigned k = 0; k < takes; ++k) take();
      }
      EXPECT_EQ(got.size(), want.report.size()) << threads << " threads, round " << round;
      EXPECT_TRUE(got == want.report) << threads << " threads, round " << round;
      EXPECT_EQ(mojiyose_finder_changed_lines(f), want.changed);
      mojiyose_finder_reset(f);
    }
    if (threads > 0) {
      EXPECT_GT(seen.threads.size(), 1u);
    }
    mojiyose_finder_destroy(f);
  }
}

// --- The reading --------------------------------------------------------------

TEST(LibraryFinder, DetectsTheReadingAsTheConverterDoes) {
  const std::string window(70000, 'y');
  const struct {
    const char* name;
    std::string text;
  } texts[] = {
      {"UTF-8", "ab\nｶﾞ Ａ\n"},
      {"Shift_JIS", to_sjis("ab\nｶﾞ Ａ\n")},
      {"ASCII only", "abc\r\nxyz"},
      {"a byte-order mark", "\xEF\xBB\xBFｶ"},
      {"UTF-8 after a long ASCII text", window + "\nｶ" + window + "Ａ\n"},
      // Well-formed UTF-8 for the whole window: decided at its end.
      {"a window of well-formed UTF-8, then Shift_JIS", "é" + window + to_sjis("ｶ")},
      {"Shift_JIS after a window's worth of it", to_sjis("ｶ") + window + "Ａ"},
      {"a Ctrl-Z before the decision", "é\x1A" + to_sjis("ｶ")},
  };
  // A change of the text mode found before the reading is decided is given
  // with the reading as it was (without_control_readings).
  for (const int mode : {MOJIYOSE_TEXT_DOS, MOJIYOSE_TEXT_AUTO}) {
    for (const auto& t : texts) {
      // The converter's decision on the same text, in the same text mode.
      mojiyose_options o;
      mojiyose_options_init(&o);
      o.dos_text = mode;
      mojiyose_converter* c = nullptr;
      ASSERT_EQ(mojiyose_converter_create(&o, &c), MOJIYOSE_OK);
      std::string out(mojiyose_buffer_bound(t.text.size()), '\0');
      std::size_t read = 0, written = 0;
      ASSERT_EQ(mojiyose_converter_convert(
                    c, reinterpret_cast<const uint8_t*>(t.text.data()), t.text.size(), &read,
                    reinterpret_cast<uint8_t*>(out.data()), out.size(), &written, 1),
                MOJIYOSE_OK);
      const mojiyose_encoding decided = mojiyose_converter_encoding(c);
      mojiyose_converter_destroy(c);
      // What a finder of that reading, chosen, reports.
      FinderChoice chosen;
      chosen.text_mode = mode;
      chosen.encoding = decided == MOJIYOSE_ENCODING_AUTO ? MOJIYOSE_ENCODING_SHIFT_JIS : decided;
      const Found want = find(chosen, t.text, {});
      FinderChoice detecting;
      detecting.text_mode = mode;
      for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                                     std::size_t{65536 + 3}, t.text.size()}) {
        const Found found = find(detecting, t.text, every(step, t.text.size()));
        const std::string where = std::string(t.name) + ", text mode " + std::to_string(mode) +
                                  ", buffers of " + std::to_string(step);
        EXPECT_EQ(found.encoding, decided) << where;
        EXPECT_EQ(without_control_readings(found.report), without_control_readings(want.report))
            << where;
      }
    }
  }
}

// --- Errors -------------------------------------------------------------------

/// Appends more than any string can hold, so that the append fails: on every
/// thread, or (`context` a thread's id) on the others only, the parts' threads.
void append_too_much(void* context, const mojiyose_change*, mojiyose_report* report) {
  if (context != nullptr && *static_cast<std::thread::id*>(context) == std::this_thread::get_id()) {
    return;
  }
  EXPECT_EQ(mojiyose_report_append(report, "x", SIZE_MAX), MOJIYOSE_ERROR_MEMORY);
}

TEST(LibraryFinder, AReportThatCannotGrowFailsTheCallUntilReset) {
  std::mt19937_64 rng(43);
  const std::string text = random_text(rng, 1 << 19);
  std::thread::id caller = std::this_thread::get_id();
  for (const unsigned threads : {0u, 4u}) {
    FinderChoice setup;
    setup.threads = threads;
    // Read as chosen, the first buffer goes in parts at once; with threads,
    // only the parts' threads fail.
    setup.encoding = MOJIYOSE_ENCODING_UTF8;
    const mojiyose_options o = setup.options();
    mojiyose_finder* f = nullptr;
    ASSERT_EQ(mojiyose_finder_create(&o, append_too_much, threads > 0 ? &caller : nullptr, &f),
              MOJIYOSE_OK);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(mojiyose_finder_find(f, bytes, text.size(), 0), MOJIYOSE_ERROR_MEMORY) << threads;
    EXPECT_EQ(mojiyose_finder_find(f, bytes, 1, 1), MOJIYOSE_ERROR_MEMORY) << threads;
    // A new text with no change goes through.
    mojiyose_finder_reset(f);
    EXPECT_EQ(mojiyose_finder_find(f, reinterpret_cast<const uint8_t*>("abc"), 3, 1), MOJIYOSE_OK);
    EXPECT_EQ(mojiyose_finder_changed_lines(f), 0u);
    mojiyose_finder_destroy(f);
  }
}

TEST(LibraryFinder, RefusesWhatIsWrong) {
  mojiyose_options o;
  mojiyose_options_init(&o);
  mojiyose_finder* f = reinterpret_cast<mojiyose_finder*>(&o);
  EXPECT_EQ(mojiyose_finder_create(nullptr, nullptr, nullptr, &f), MOJIYOSE_ERROR_ARGUMENT);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(mojiyose_finder_create(&o, nullptr, nullptr, nullptr), MOJIYOSE_ERROR_ARGUMENT);
  o.size = sizeof o - 1;
  EXPECT_EQ(mojiyose_finder_create(&o, nullptr, nullptr, &f), MOJIYOSE_ERROR_ARGUMENT);
  mojiyose_options_init(&o);
  o.classes = 1u << 20;
  EXPECT_EQ(mojiyose_finder_create(&o, nullptr, nullptr, &f), MOJIYOSE_ERROR_ARGUMENT);
  mojiyose_options_init(&o);
  o.keep = "\xFF";
  o.keep_size = 1;
  EXPECT_EQ(mojiyose_finder_create(&o, nullptr, nullptr, &f), MOJIYOSE_ERROR_ARGUMENT);
  mojiyose_options_init(&o);
  o.kernel = "no such kernel";
  EXPECT_EQ(mojiyose_finder_create(&o, nullptr, nullptr, &f), MOJIYOSE_ERROR_KERNEL);
  EXPECT_EQ(f, nullptr);

  // Without a function the lines are counted.
  mojiyose_options_init(&o);
  ASSERT_EQ(mojiyose_finder_create(&o, nullptr, nullptr, &f), MOJIYOSE_OK);
  EXPECT_EQ(mojiyose_finder_find(f, nullptr, 1, 0), MOJIYOSE_ERROR_ARGUMENT);
  EXPECT_EQ(mojiyose_finder_find(nullptr, nullptr, 0, 0), MOJIYOSE_ERROR_ARGUMENT);
  const std::string text = "Ａ\nb\nｶ";
  EXPECT_EQ(mojiyose_finder_find(f, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 1),
            MOJIYOSE_OK);
  EXPECT_EQ(mojiyose_finder_changed_lines(f), 2u);
  EXPECT_EQ(mojiyose_finder_encoding(f), MOJIYOSE_ENCODING_UTF8);
  EXPECT_EQ(mojiyose_finder_find(f, reinterpret_cast<const uint8_t*>("x"), 1, 0),
            MOJIYOSE_ERROR_FINISHED);
  EXPECT_EQ(mojiyose_finder_find(f, nullptr, 0, 1), MOJIYOSE_OK);
  const mojiyose_span* report = nullptr;
  std::size_t count = 1;
  EXPECT_EQ(mojiyose_finder_report(f, &report, &count), MOJIYOSE_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(mojiyose_finder_report(f, nullptr, &count), MOJIYOSE_ERROR_ARGUMENT);
  EXPECT_EQ(mojiyose_finder_report(nullptr, &report, &count), MOJIYOSE_ERROR_ARGUMENT);
  EXPECT_EQ(mojiyose_report_append(nullptr, "x", 1), MOJIYOSE_ERROR_ARGUMENT);
  // By default a Ctrl-Z ends Shift_JIS text only: before UTF-8 it is a byte.
  mojiyose_finder_reset(f);
  EXPECT_EQ(mojiyose_finder_encoding(f), MOJIYOSE_ENCODING_AUTO);
  EXPECT_EQ(mojiyose_finder_find(f, reinterpret_cast<const uint8_t*>("a\x1A"), 2, 0), MOJIYOSE_OK);
  EXPECT_EQ(mojiyose_finder_ended(f), 0);
  EXPECT_EQ(mojiyose_finder_find(f, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 1),
            MOJIYOSE_OK);
  EXPECT_EQ(mojiyose_finder_changed_lines(f), 2u);
  mojiyose_finder_destroy(f);
  // In DOS text it ends the text: what follows is dropped.
  o.dos_text = MOJIYOSE_TEXT_DOS;
  ASSERT_EQ(mojiyose_finder_create(&o, nullptr, nullptr, &f), MOJIYOSE_OK);
  EXPECT_EQ(mojiyose_finder_find(f, reinterpret_cast<const uint8_t*>("a\x1A"), 2, 0), MOJIYOSE_OK);
  EXPECT_EQ(mojiyose_finder_ended(f), 1);
  EXPECT_EQ(mojiyose_finder_find(f, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 1),
            MOJIYOSE_OK);
  // The one change: the Ctrl-Z.
  EXPECT_EQ(mojiyose_finder_changed_lines(f), 1u);
  mojiyose_finder_destroy(f);
  mojiyose_finder_destroy(nullptr);
  mojiyose_finder_reset(nullptr);
  EXPECT_EQ(mojiyose_finder_changed_lines(nullptr), 0u);
  EXPECT_EQ(mojiyose_finder_ended(nullptr), 0);
  EXPECT_EQ(mojiyose_finder_encoding(nullptr), MOJIYOSE_ENCODING_AUTO);
}

// --- From C++ -----------------------------------------------------------------

TEST(LibraryFinderCpp, FindsThroughTheWrapper) {
  using mojiyose::Status;
  auto line = [](const mojiyose::Change& c, mojiyose::Report& report) {
    report.append(std::to_string(c.line) + ":" + std::to_string(c.column) + ":" +
                  std::string(c.character) + "\n");
  };
  mojiyose::Finder finder(mojiyose::Options().classes(MOJIYOSE_CLASS_KANA).threads(2), line);
  ASSERT_EQ(finder.status(), Status::ok);
  EXPECT_EQ(finder.find("xＡ\n ｶ"), Status::ok);
  EXPECT_EQ(finder.find("ﾞ\n", true), Status::ok);
  mojiyose::Finder moved = std::move(finder);
  std::string report;
  EXPECT_EQ(moved.take_report(report), Status::ok);
  EXPECT_EQ(report, "2:2:ｶﾞ\n");
  EXPECT_TRUE(moved.take_report().empty());
  EXPECT_EQ(moved.changed_lines(), 1u);
  EXPECT_EQ(moved.encoding(), mojiyose::TextEncoding::utf8);
  EXPECT_FALSE(moved.ended());
  moved.reset();
  EXPECT_EQ(moved.find(to_sjis("ｱ"), true), Status::ok);
  report.clear();
  EXPECT_EQ(moved.take_report(report), Status::ok);
  EXPECT_EQ(report, "1:1:" + to_sjis("ｱ") + "\n");
  EXPECT_EQ(moved.encoding(), mojiyose::TextEncoding::shift_jis);

  mojiyose::Finder counting;
  EXPECT_EQ(counting.find("Ａ\nＢ\n", true), Status::ok);
  EXPECT_EQ(counting.changed_lines(), 2u);
  mojiyose::Finder refused(mojiyose::Options().kernel("no such kernel"));
  EXPECT_EQ(refused.status(), Status::error_kernel);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.find("Ａ"), Status::error_kernel);
}

}  // namespace
