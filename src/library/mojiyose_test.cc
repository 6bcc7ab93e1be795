// The library as its callers see it (include/mojiyose/mojiyose.h and .hpp):
// the bytes for every cut of the input and every size of the output buffer,
// the output bound, DOS text mode off, the options and their errors, and
// distinct converters on several threads at once.

#include "mojiyose/mojiyose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mojiyose/mojiyose.hpp"
#include "reference_converter.h"
#include "sjis.h"

namespace {

/// The options of a case: those of the C interface, built from a few fields.
struct Choice {
  mojiyose_encoding encoding = MOJIYOSE_ENCODING_AUTO;
  /// The text mode, MOJIYOSE_TEXT_* (true: DOS text, false: kept).
  int dos_text = MOJIYOSE_TEXT_DOS;
  unsigned classes = MOJIYOSE_CLASSES_DEFAULT;
  std::string keep = {};  ///< in UTF-8
  const char* kernel = nullptr;
  unsigned threads = 0;

  mojiyose_options options() const {
    mojiyose_options o;
    mojiyose_options_init(&o);
    o.encoding = encoding;
    o.dos_text = dos_text;
    o.classes = classes;
    o.keep = keep.data();
    o.keep_size = keep.size();
    o.keep_encoding = MOJIYOSE_ENCODING_UTF8;
    o.kernel = kernel;
    o.threads = threads;
    return o;
  }
};

/// The text mode of `setup` (MOJIYOSE_TEXT_*), and the reference's.
int mode_of(const Choice& setup) {
  return setup.dos_text;
}
reference::Mode reference_mode(const Choice& setup) {
  const int m = mode_of(setup);
  return m == MOJIYOSE_TEXT_KEEP   ? reference::Mode::Keep
         : m == MOJIYOSE_TEXT_AUTO ? reference::Mode::Auto
                                   : reference::Mode::Dos;
}

/// The converter of `setup`, freed at the end of the scope.
struct Made {
  explicit Made(const Choice& setup) {
    const mojiyose_options o = setup.options();
    status = mojiyose_converter_create(&o, &c);
  }
  ~Made() { mojiyose_converter_destroy(c); }
  Made(const Made&) = delete;
  Made& operator=(const Made&) = delete;
  mojiyose_converter* c = nullptr;
  mojiyose_status status;
};

const uint8_t* bytes(std::string_view s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

struct Fed {
  std::string bytes;
  uint64_t pieces = 0;
  mojiyose_encoding chosen = MOJIYOSE_ENCODING_AUTO;
  bool ok = true;  ///< every call kept to the contract
  std::size_t calls = 0;
  /// The status a refused text was refused with, in every call from the one
  /// that found it on.
  mojiyose_status refused = MOJIYOSE_OK;
};

bool is_refusal(mojiyose_status s) {
  return s == MOJIYOSE_ERROR_UTF16 || s == MOJIYOSE_ERROR_UTF32 || s == MOJIYOSE_ERROR_EUC_JP ||
         s == MOJIYOSE_ERROR_BINARY;
}

/// Gives `text` to `c` in pieces that end at `cuts` (increasing, within the
/// text), the last with `last`, each call with an output buffer of exactly
/// `room()` bytes (a vector of that size, so that a write past it is caught
/// by the sanitizers); what each call wrote is appended to the result.
Fed feed(mojiyose_converter* c, std::string_view text, const std::vector<std::size_t>& cuts,
         const std::function<std::size_t()>& room) {
  Fed fed;
  std::size_t start = 0;
  auto piece = [&](std::size_t end, bool last) {
    const uint8_t* p = bytes(text) + start;
    std::size_t n = end - start;
    start = end;
    int idle = 0;
    while (fed.ok && fed.refused == MOJIYOSE_OK) {
      std::vector<uint8_t> dst(room());
      std::size_t read = 99, written = 99;
      ++fed.calls;
      const mojiyose_status status = mojiyose_converter_convert(c, p, n, &read, dst.data(),
                                                                dst.size(), &written, last ? 1 : 0);
      if (is_refusal(status) && read <= n && written <= dst.size()) {
        fed.refused = status;
        // And refused from then on.
        std::size_t again = 0, wrote = 0;
        if (mojiyose_converter_convert(c, p, n, &again, dst.data(), dst.size(), &wrote, 1) !=
                status ||
            again != 0 || wrote != 0) {
          ADD_FAILURE() << "a refused text is converted after all";
          fed.ok = false;
        }
        break;
      }
      if ((status != MOJIYOSE_OK && status != MOJIYOSE_OUTPUT_FULL) || read > n ||
          written > dst.size()) {
        ADD_FAILURE() << "status " << status << ", read " << read << " of " << n << ", wrote "
                      << written << " into " << dst.size();
        fed.ok = false;
        break;
      }
      fed.bytes.append(reinterpret_cast<const char*>(dst.data()), written);
      p += read;
      n -= read;
      if (status == MOJIYOSE_OK) {
        if (n != 0) {
          ADD_FAILURE() << "OK with input left";
          fed.ok = false;
        }
        break;
      }
      // A buffer of some room is always used: no call of it stalls.
      if (read == 0 && written == 0 && !dst.empty() && ++idle > 2) {
        ADD_FAILURE() << "no progress with " << dst.size() << " bytes of room";
        fed.ok = false;
      }
    }
  };
  for (std::size_t cut : cuts) piece(cut, false);
  piece(text.size(), true);
  fed.pieces = mojiyose_converter_pieces(c);
  fed.chosen = mojiyose_converter_encoding(c);
  return fed;
}

/// The whole text in one call, with room for all of it.
Fed feed_whole(mojiyose_converter* c, std::string_view text) {
  const std::size_t bound = mojiyose_converter_output_bound(c, text.size());
  return feed(c, text, {}, [bound] { return bound; });
}

/// What the reference makes of `text` read as `setup` says.
reference::Converted expected(const Choice& setup, std::string_view text) {
  reference::Options o;
  o.classes.clear();
  static const char* const NAMES[] = {"kana", "digits", "letters", "symbols", "yen", "punct", "vu"};
  for (int k = 0; k < 7; ++k) {
    if (setup.classes & (1u << k)) o.classes.push_back(NAMES[k]);
  }
  // The keep lists of these tests are written in UTF-8; the reference takes Shift_JIS.
  o.keep = testing_sjis::to_sjis(setup.keep);
  if (setup.encoding == MOJIYOSE_ENCODING_AUTO) {
    return reference::convert_detected(text, o, reference_mode(setup)).converted;
  }
  const bool utf8 = setup.encoding == MOJIYOSE_ENCODING_UTF8;
  const bool dos =
      mode_of(setup) == MOJIYOSE_TEXT_DOS || (mode_of(setup) == MOJIYOSE_TEXT_AUTO && !utf8);
  if (!dos) return reference::convert_records(text, o, utf8);
  return utf8 ? reference::convert_file_utf8(text, o) : reference::convert_file(text, o);
}

/// The status the reference refuses `text` read as `setup` says with (OK
/// where it converts it).
mojiyose_status refusal_expected(const Choice& setup, std::string_view text) {
  if (setup.encoding != MOJIYOSE_ENCODING_AUTO) return MOJIYOSE_OK;
  switch (reference::detect(text, reference_mode(setup)).kind) {
    case reference::Kind::Utf16:
      return MOJIYOSE_ERROR_UTF16;
    case reference::Kind::Utf32:
      return MOJIYOSE_ERROR_UTF32;
    case reference::Kind::EucJp:
      return MOJIYOSE_ERROR_EUC_JP;
    case reference::Kind::Binary:
      return MOJIYOSE_ERROR_BINARY;
    default:
      return MOJIYOSE_OK;
  }
}

std::string repeat(std::string_view s, std::size_t times) {
  std::string out;
  for (std::size_t k = 0; k < times; ++k) out += s;
  return out;
}

// --- The bytes, case by case -------------------------------------------------

TEST(Library, ConvertsEachCaseAsTheTableSays) {
  const struct {
    const char* name;
    Choice setup;
    std::string input;
    std::string output;
  } cases[] = {
      {"kana with a mark, and a LF", {}, "\xB6\xDE\xB1\n", "\x83\x4B\x83\x41\r\n"},
      {"full-width digit and letter", {}, "\x82\x4F\x82\x60", "0A"},
      {"CR dropped, Ctrl-Z ends the text",
       {},
       "a\r\nb\r\x1A"
       "c\n",
       "a\r\nb"},
      {"DOS off: CR, LF, Ctrl-Z as they are",
       {.dos_text = false},
       "a\r\nb\r\x1A"
       "c\n",
       "a\r\nb\r\x1A"
       "c\n"},
      {"DOS off: a CR parts a katakana from its mark",
       {.dos_text = false},
       "\xB6\r\xDE",
       "\x83\x4A\r\xDE"},
      {"DOS on: the CR is dropped, the pair joins", {}, "\xB6\r\xDE", "\x83\x4B"},
      {"UTF-8 detected",
       {},
       "\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBC\xA1\n",
       "\xE3\x82\xAC"
       "A\r\n"},
      {"UTF-8 chosen, ASCII only", {.encoding = MOJIYOSE_ENCODING_UTF8}, "ab\n", "ab\r\n"},
      {"Shift_JIS chosen for UTF-8-looking bytes",
       {.encoding = MOJIYOSE_ENCODING_SHIFT_JIS},
       "\xEF\xBC\xA1",
       "\xEF\xBC\xA1"},
      {"digits only",
       {.classes = MOJIYOSE_CLASS_DIGITS},
       "\xB6\x82\x50",
       "\xB6"
       "1"},
      {"vu without its class", {}, "\xB3\xDE", "\x83\x45\xDE"},
      {"vu with its class",
       {.classes = MOJIYOSE_CLASSES_DEFAULT | MOJIYOSE_CLASS_VU},
       "\xB3\xDE",
       "\x83\x94"},
      {"punctuation with its class",
       {.classes = MOJIYOSE_CLASSES_DEFAULT | MOJIYOSE_CLASS_PUNCT},
       "\xA1",
       "\x81\x42"},
      {"a kept katakana, the list in UTF-8", {.keep = "\xEF\xBD\xB6"}, "\xB6\xB7", "\xB6\x83\x4C"},
      {"empty text", {}, "", ""},
      // The end of the text decides these: what is held for it comes out.
      {"a katakana last, waiting for a mark", {}, "a\n\xB6", "a\r\n\x83\x4A"},
      {"a UTF-8 katakana last", {}, "\xE6\xBC\xA2\xEF\xBD\xB6", "\xE6\xBC\xA2\xE3\x82\xAB"},
      {"bytes held for the detection at the end", {}, "\xB6\xDE", "\x83\x4B"},
      {"a lead byte cut by the end",
       {.encoding = MOJIYOSE_ENCODING_SHIFT_JIS},
       "\xB6\x82",
       "\x83\x4A\x82"},
      {"DOS off: a katakana last", {.dos_text = false}, "\r\xB6", "\r\x83\x4A"},
      // A window that decides nothing (ASCII but a control byte) leaves the
      // reading to the next one, after the held bytes and the ASCII text.
      {"a window that decides nothing, then UTF-8",
       {},
       "\x01" + std::string(70000, 'a') + "\xEF\xBD\xB6",
       "\x01" + std::string(70000, 'a') + "\xE3\x82\xAB"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Made made(k.setup);
    ASSERT_EQ(made.status, MOJIYOSE_OK);
    const Fed fed = feed_whole(made.c, k.input);
    EXPECT_TRUE(fed.ok);
    EXPECT_EQ(fed.bytes, k.output);
    const reference::Converted want = expected(k.setup, k.input);
    EXPECT_EQ(fed.bytes, want.bytes);
    EXPECT_EQ(fed.pieces, want.pieces);
    // And the whole text at once, in C and in C++: the call ends the text.
    const mojiyose_options o = k.setup.options();
    std::vector<uint8_t> dst(mojiyose_buffer_bound(k.input.size()));
    std::size_t written = 0;
    EXPECT_EQ(mojiyose_convert_buffer(&o, bytes(k.input), k.input.size(), dst.data(), dst.size(),
                                      &written),
              MOJIYOSE_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dst.data()), written), k.output);
    mojiyose::Options cpp;
    cpp.encoding(static_cast<mojiyose::TextEncoding>(k.setup.encoding))
        .dos_text(k.setup.dos_text)
        .classes(k.setup.classes)
        .keep(k.setup.keep);
    const mojiyose::Converted once = mojiyose::convert_buffer(k.input, cpp);
    EXPECT_EQ(once.status, mojiyose::Status::ok);
    EXPECT_EQ(once.text, k.output);
  }
}

// --- Any cut, any room -------------------------------------------------------

/// A text with a bit of everything at every offset: katakana and marks, CR LF,
/// lone CR and LF, two-byte characters, full-width forms, a long line.
std::string mixed_sjis() {
  std::string t;
  t += "\xB6\xDE\xB1\xB0 \x82\x60\x82\x50\x88\xB1\r\n";
  t += "\xCA\xDF\xB3\xDE\r\r\n\n\xB6\r\xDE\x81\x8F|";
  t += std::string(4100, 'x') + "\n";
  // A CR LF at a piece's end: a piece of 4095 bytes ends at the CR where it
  // is delivered (DOS text mode off), at the LF where it is not.
  t += std::string(4094, 'z') + "\r\n";
  t += "\x81\x40\xDE\xDF\xB6";
  return t;
}
std::string mixed_utf8() {
  std::string t;
  t += "\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBD\xB1 \xEF\xBC\xA1\xEF\xBC\x90\xE6\xBC\xA2\r\n";
  t += "\xEF\xBE\x8A\xEF\xBE\x9F\xEF\xBD\xB3\xEF\xBE\x9E\r\r\n\n\xEF\xBD\xB6\r\xEF\xBE\x9E|";
  t += std::string(4100, 'y') + "\n";
  t += std::string(4094, 'z') + "\r\n";
  t += "\xEF\xBF\xA5\xF0\x9F\x98\x80\xEF\xBD\xB6";
  return t;
}

std::vector<Choice> setups_for(bool utf8) {
  std::vector<Choice> s;
  for (const bool dos : {true, false}) {
    s.push_back({.encoding = MOJIYOSE_ENCODING_AUTO, .dos_text = dos});
    s.push_back(
        {.encoding = utf8 ? MOJIYOSE_ENCODING_UTF8 : MOJIYOSE_ENCODING_SHIFT_JIS, .dos_text = dos});
  }
  // The default text mode: DOS text in Shift_JIS only.
  s.push_back({.encoding = MOJIYOSE_ENCODING_AUTO, .dos_text = MOJIYOSE_TEXT_AUTO});
  s.push_back({.encoding = utf8 ? MOJIYOSE_ENCODING_UTF8 : MOJIYOSE_ENCODING_SHIFT_JIS,
               .dos_text = MOJIYOSE_TEXT_AUTO});
  s.push_back({.classes = MOJIYOSE_CLASSES_DEFAULT | MOJIYOSE_CLASS_VU | MOJIYOSE_CLASS_PUNCT,
               .keep = "\xEF\xBD\xB1"});
  s.push_back({.dos_text = false, .classes = MOJIYOSE_CLASS_KANA, .keep = "\xEF\xBE\x9E"});
  return s;
}

TEST(Library, TheBytesAreThoseOfOneCallForEveryCutSize) {
  for (const bool utf8 : {false, true}) {
    const std::string text = utf8 ? mixed_utf8() : mixed_sjis();
    for (const Choice& setup : setups_for(utf8)) {
      SCOPED_TRACE(std::string(utf8 ? "UTF-8" : "Shift_JIS") + ", DOS " +
                   (setup.dos_text ? "on" : "off"));
      const reference::Converted want = expected(setup, text);
      Made whole(setup);
      ASSERT_EQ(whole.status, MOJIYOSE_OK);
      const Fed one = feed_whole(whole.c, text);
      ASSERT_EQ(one.bytes, want.bytes);
      ASSERT_EQ(one.pieces, want.pieces);
      // Pieces of every size from 1 byte up to past the longest line, with
      // room for all of each: then each call completes.
      Made c(setup);
      for (std::size_t size = 1; size <= 4200; size += size < 80 ? 1 : 97) {
        mojiyose_converter_reset(c.c);
        std::vector<std::size_t> cuts;
        for (std::size_t at = size; at < text.size(); at += size) cuts.push_back(at);
        std::size_t last_cut = 0;
        std::size_t k = 0;
        const Fed got = feed(c.c, text, cuts, [&] {
          // Each piece's bound, asked before its first call.
          const std::size_t end = k < cuts.size() ? cuts[k] : text.size();
          const std::size_t bound = mojiyose_converter_output_bound(c.c, end - last_cut);
          last_cut = end;
          ++k;
          return bound;
        });
        ASSERT_TRUE(got.ok) << "pieces of " << size;
        // Each piece in one call: the bound was room enough.
        ASSERT_EQ(got.calls, cuts.size() + 1) << "pieces of " << size;
        ASSERT_EQ(got.bytes, want.bytes) << "pieces of " << size;
        ASSERT_EQ(got.pieces, want.pieces) << "pieces of " << size;
        EXPECT_EQ(got.chosen, one.chosen);
      }
    }
  }
}

TEST(Library, TheBytesAreThoseOfOneCallForRandomCutsAndRoom) {
  std::mt19937_64 rng(23);
  static const char* const PIECES[] = {
      "\xB6",         "\xDE",         "\xDF",         "\xB3", "\r",   "\n",
      "\r\n",         "\x1A",         "\x82",         "\x60", "a",    "\xEF\xBD\xB6",
      "\xEF\xBE\x9E", "\xEF\xBC\xA1", "\xE6\xBC\xA2", "\xEF", "\xBD", "\xF0\x9F\x98\x80",
      "\xA1",         "\x81\x8F"};
  int converted = 0, refused = 0;
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const std::size_t size = round % 4 == 0 ? 100000 : 50 + rng() % 3000;
    // Mostly one encoding, so that both are detected.
    const bool utf8ish = round % 2 == 0;
    while (text.size() < size) {
      const std::size_t p = rng() % 20;
      if (utf8ish && (p == 0 || p == 1 || p == 2 || p == 8 || p == 18)) continue;
      if (p == 7 && rng() % 8 != 0) continue;  // Ctrl-Z: now and then
      text += PIECES[p];
    }
    for (Choice setup : setups_for(utf8ish)) {
      setup.kernel = round % 3 == 0 ? "scalar" : nullptr;
      const reference::Converted want = expected(setup, text);
      Made c(setup);
      ASSERT_EQ(c.status, MOJIYOSE_OK);
      std::vector<std::size_t> cuts;
      for (std::size_t at = rng() % 50; at < text.size(); at += 1 + rng() % (text.size() / 3 + 1)) {
        cuts.push_back(at);
      }
      // Room of every kind: none, a byte or two, a few, plenty.
      const Fed got = feed(c.c, text, cuts, [&rng]() -> std::size_t {
        switch (rng() % 5) {
          case 0:
            return rng() % 3;
          case 1:
            return rng() % 16;
          case 2:
            return rng() % 700;
          default:
            return rng() % 300000;
        }
      });
      ASSERT_TRUE(got.ok);
      // Random bytes may be refused (as EUC-JP, say): by both, and then
      // nothing more is compared.
      ASSERT_EQ(got.refused, refusal_expected(setup, text)) << "round " << round;
      ++(got.refused != MOJIYOSE_OK ? refused : converted);
      if (got.refused != MOJIYOSE_OK) continue;
      ASSERT_EQ(got.bytes, want.bytes) << "round " << round;
      ASSERT_EQ(got.pieces, want.pieces) << "round " << round;
    }
  }
  // The random texts are mostly converted, not refused.
  EXPECT_GT(converted, 3 * refused) << refused << " refused";
}

TEST(Library, ABufferOfOneByteGetsEverythingOut) {
  for (const bool utf8 : {false, true}) {
    const std::string text = utf8 ? mixed_utf8() : mixed_sjis();
    const Choice setup;
    Made c(setup);
    const Fed got = feed(c.c, text, {}, [] { return 1; });
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.bytes, expected(setup, text).bytes);
  }
}

// --- The bound ---------------------------------------------------------------

TEST(Library, TheBoundIsTheMostACallWritesAndNoMore) {
  const struct {
    const char* name;
    Choice setup;
    std::string text;
  } worst[] = {
      {"all katakana", {}, std::string(10000, '\xB6')},
      {"all LF", {}, std::string(10000, '\n')},
      {"all LF, UTF-8", {.encoding = MOJIYOSE_ENCODING_UTF8}, std::string(10000, '\n')},
      {"all katakana, Shift_JIS chosen",
       {.encoding = MOJIYOSE_ENCODING_SHIFT_JIS},
       std::string(70000, '\xB6')},
      {"all katakana with parts", {.threads = 4}, std::string(700000, '\xB6')},
  };
  for (const auto& w : worst) {
    SCOPED_TRACE(w.name);
    const std::size_t n = w.text.size();
    {
      Made c(w.setup);
      const std::size_t bound = mojiyose_converter_output_bound(c.c, n);
      EXPECT_EQ(bound, 2 * n);
      std::vector<uint8_t> dst(bound);
      std::size_t read = 0, written = 0;
      EXPECT_EQ(mojiyose_converter_convert(c.c, bytes(w.text), n, &read, dst.data(), dst.size(),
                                           &written, 1),
                MOJIYOSE_OK);
      EXPECT_EQ(read, n);
      EXPECT_EQ(written, bound);
    }
    {
      Made c(w.setup);
      std::vector<uint8_t> dst(2 * n - 1);
      std::size_t read = 0, written = 0;
      EXPECT_EQ(mojiyose_converter_convert(c.c, bytes(w.text), n, &read, dst.data(), dst.size(),
                                           &written, 1),
                MOJIYOSE_OUTPUT_FULL);
      EXPECT_GT(read, 0u);
      EXPECT_GT(written, 0u);
      EXPECT_LE(written, dst.size());
      // The rest comes with the next call.
      std::vector<uint8_t> more(mojiyose_converter_output_bound(c.c, n - read));
      std::size_t read2 = 0, written2 = 0;
      EXPECT_EQ(mojiyose_converter_convert(c.c, bytes(w.text) + read, n - read, &read2, more.data(),
                                           more.size(), &written2, 1),
                MOJIYOSE_OK);
      EXPECT_EQ(read + read2, n);
      EXPECT_EQ(written + written2, 2 * n);
    }
  }
}

TEST(Library, TheBoundCountsWhatTheConverterHolds) {
  // A katakana waits for its mark; the bytes of undecided text wait for the
  // detection: the next call may write them as well.
  Made c(Choice{});
  std::size_t read = 0, written = 0;
  uint8_t dst[16];
  ASSERT_EQ(
      mojiyose_converter_convert(c.c, bytes("\xE3\x81"), 2, &read, dst, sizeof dst, &written, 0),
      MOJIYOSE_OK);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(mojiyose_converter_output_bound(c.c, 1), 2u * (1 + 2));
  Made k(Choice{.encoding = MOJIYOSE_ENCODING_SHIFT_JIS});
  ASSERT_EQ(mojiyose_converter_convert(k.c, bytes("\xB6"), 1, &read, dst, sizeof dst, &written, 0),
            MOJIYOSE_OK);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(mojiyose_converter_output_bound(k.c, 0), 2u);
  // With exactly that room, the end of the text writes the katakana.
  ASSERT_EQ(mojiyose_converter_convert(k.c, nullptr, 0, &read, dst, 2, &written, 1), MOJIYOSE_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), written), "\x83\x4A");
  EXPECT_EQ(mojiyose_converter_output_bound(k.c, SIZE_MAX), SIZE_MAX);
  // Three bytes a byte, whatever the options: an ASCII byte widened in UTF-8.
  EXPECT_EQ(mojiyose_buffer_bound(SIZE_MAX / 3 + 1), SIZE_MAX);
  EXPECT_EQ(mojiyose_buffer_bound(SIZE_MAX / 3), SIZE_MAX / 3 * 3);
  EXPECT_EQ(mojiyose_buffer_bound(7), 21u);
}

TEST(Library, NoRoomAtAllSaysOutputFull) {
  Made c(Choice{});
  std::size_t read = 9, written = 9;
  uint8_t none[1];
  EXPECT_EQ(mojiyose_converter_convert(c.c, bytes("ab"), 2, &read, none, 0, &written, 1),
            MOJIYOSE_OUTPUT_FULL);
  EXPECT_EQ(written, 0u);
  // Whatever it took is written by the calls after.
  std::string out;
  std::size_t at = read;
  for (int k = 0; k < 10; ++k) {
    uint8_t one[1];
    const mojiyose_status s =
        mojiyose_converter_convert(c.c, bytes("ab") + at, 2 - at, &read, one, 1, &written, 1);
    out.append(reinterpret_cast<char*>(one), written);
    at += read;
    if (s == MOJIYOSE_OK) break;
  }
  EXPECT_EQ(out, "ab");
  // Nothing to do needs no room.
  Made e(Choice{});
  EXPECT_EQ(mojiyose_converter_convert(e.c, nullptr, 0, &read, nullptr, 0, &written, 1),
            MOJIYOSE_OK);
}

// --- The options, the state, the errors --------------------------------------

TEST(Library, ReportsTheEncodingItReadsIn) {
  const struct {
    Choice setup;
    std::string text;
    mojiyose_encoding chosen;
  } cases[] = {
      {{}, "ascii\n", MOJIYOSE_ENCODING_AUTO},
      {{}, "\xE6\xBC\xA2", MOJIYOSE_ENCODING_UTF8},
      {{}, "\x8A\xBF", MOJIYOSE_ENCODING_SHIFT_JIS},
      {{}, "\xEF\xBB\xBF", MOJIYOSE_ENCODING_UTF8},
      // DOS text mode ends the text at a Ctrl-Z; off, the bytes after count.
      {{}, "a\x1A\xE6\xBC\xA2", MOJIYOSE_ENCODING_AUTO},
      {{.dos_text = false}, "a\x1A\xE6\xBC\xA2", MOJIYOSE_ENCODING_UTF8},
      {{.encoding = MOJIYOSE_ENCODING_SHIFT_JIS}, "", MOJIYOSE_ENCODING_SHIFT_JIS},
      {{.encoding = MOJIYOSE_ENCODING_UTF8}, "", MOJIYOSE_ENCODING_UTF8},
  };
  for (const auto& k : cases) {
    Made c(k.setup);
    EXPECT_EQ(feed_whole(c.c, k.text).chosen, k.chosen) << testing::PrintToString(k.text);
  }
}

TEST(Library, ACtrlZEndsTheTextInDosTextMode) {
  Made c(Choice{});
  std::size_t read = 0, written = 0;
  uint8_t dst[32];
  EXPECT_EQ(mojiyose_converter_convert(c.c,
                                       bytes("ab\x1A"
                                             "cd"),
                                       5, &read, dst, sizeof dst, &written, 0),
            MOJIYOSE_OK);
  EXPECT_EQ(read, 5u);
  EXPECT_EQ(mojiyose_converter_ended(c.c), 1);
  // What follows is consumed and dropped.
  EXPECT_EQ(
      mojiyose_converter_convert(c.c, bytes("ef"), 2, &read, dst + 2, sizeof dst - 2, &written, 1),
      MOJIYOSE_OK);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 2), "ab");
}

TEST(Library, AResetForgetsEverythingOfTheTextBefore) {
  // Text A is given in one call (with `room` bytes of output room, 0 for its
  // bound, and `last` as said), the converter is reset, and text B then
  // converts as in a new converter: nothing of A's pending output, held
  // bytes, carried character, decided reading, pieces or end is left.
  const struct {
    const char* name;
    Choice setup;
    std::string a;
    std::size_t room;
    bool a_last;
    std::string b;
    std::string output;
    mojiyose_encoding chosen;
  } cases[] = {
      {"output of A still pending", {}, "\xB6", 1, true, "a", "a", MOJIYOSE_ENCODING_AUTO},
      {"several bytes pending",
       {.encoding = MOJIYOSE_ENCODING_SHIFT_JIS},
       "\xB6\xB7\xB8\n",
       3,
       false,
       "b",
       "b",
       MOJIYOSE_ENCODING_SHIFT_JIS},
      {"UTF-8 decided, then Shift_JIS",
       {},
       "\xEF\xBD\xB6\n",
       0,
       false,
       "\xB6\n",
       "\x83\x4A\r\n",
       MOJIYOSE_ENCODING_SHIFT_JIS},
      {"Shift_JIS decided, then UTF-8",
       {},
       "\x8A\xBF\n",
       0,
       true,
       "\xEF\xBD\xB6\n",
       "\xE3\x82\xAB\r\n",
       MOJIYOSE_ENCODING_UTF8},
      {"bytes held for the detection",
       {},
       "\xB6",
       0,
       false,
       "a\n",
       "a\r\n",
       MOJIYOSE_ENCODING_AUTO},
      {"a katakana carried for its mark",
       {.encoding = MOJIYOSE_ENCODING_SHIFT_JIS},
       "\xB6",
       0,
       false,
       "\xDE",
       "\xDE",
       MOJIYOSE_ENCODING_SHIFT_JIS},
      {"a UTF-8 katakana carried for its mark",
       {.encoding = MOJIYOSE_ENCODING_UTF8},
       "\xEF\xBD\xB6",
       0,
       false,
       "\xEF\xBE\x9E",
       "\xEF\xBE\x9E",
       MOJIYOSE_ENCODING_UTF8},
      {"ended by a Ctrl-Z", {}, "a\x1A", 0, false, "b\n", "b\r\n", MOJIYOSE_ENCODING_AUTO},
      {"ended by last", {}, "a\n", 0, true, "b", "b", MOJIYOSE_ENCODING_AUTO},
      {"DOS off, bytes held for the detection",
       {.dos_text = false},
       "\xB6",
       0,
       false,
       "\xDE",
       "\xDE",
       MOJIYOSE_ENCODING_SHIFT_JIS},
  };
  for (const auto& k : cases) {
    for (const unsigned threads : {0u, 2u}) {
      SCOPED_TRACE(std::string(k.name) + (threads != 0 ? ", with threads" : ""));
      Choice setup = k.setup;
      setup.threads = threads;
      Made made(setup);
      ASSERT_EQ(made.status, MOJIYOSE_OK);
      const std::size_t room =
          k.room != 0 ? k.room : mojiyose_converter_output_bound(made.c, k.a.size());
      std::vector<uint8_t> dst(room);
      std::size_t read = 0, written = 0;
      const mojiyose_status a = mojiyose_converter_convert(
          made.c, bytes(k.a), k.a.size(), &read, dst.data(), room, &written, k.a_last ? 1 : 0);
      ASSERT_EQ(a, k.room != 0 ? MOJIYOSE_OUTPUT_FULL : MOJIYOSE_OK);
      mojiyose_converter_reset(made.c);
      EXPECT_EQ(mojiyose_converter_encoding(made.c),
                setup.encoding == MOJIYOSE_ENCODING_AUTO ? MOJIYOSE_ENCODING_AUTO : setup.encoding);
      EXPECT_EQ(mojiyose_converter_pieces(made.c), 0u);
      EXPECT_EQ(mojiyose_converter_ended(made.c), 0);
      const Fed fed = feed_whole(made.c, k.b);
      EXPECT_TRUE(fed.ok);
      EXPECT_EQ(fed.bytes, k.output);
      EXPECT_EQ(fed.chosen, k.chosen);
      const reference::Converted want = expected(setup, k.b);
      EXPECT_EQ(fed.bytes, want.bytes);
      EXPECT_EQ(fed.pieces, want.pieces);
    }
  }
}

TEST(Library, EveryKernelByNameGivesTheSameBytes) {
  const std::string text = repeat(mixed_sjis(), 20);
  Made best(Choice{});
  const Fed want = feed_whole(best.c, text);
  for (const char* name : {"avx512", "avx2", "sse2", "neon", "scalar"}) {
    Made c(Choice{.kernel = name});
    if (c.status == MOJIYOSE_ERROR_KERNEL) continue;  // not on this processor
    ASSERT_EQ(c.status, MOJIYOSE_OK) << name;
    EXPECT_STREQ(mojiyose_converter_kernel_name(c.c), name);
    EXPECT_EQ(feed_whole(c.c, text).bytes, want.bytes) << name;
  }
  Made scalar(Choice{.kernel = "scalar"});
  EXPECT_EQ(scalar.status, MOJIYOSE_OK);
}

TEST(Library, RefusesWhatIsWrong) {
  mojiyose_converter* c = reinterpret_cast<mojiyose_converter*>(1);
  EXPECT_EQ(mojiyose_converter_create(nullptr, &c), MOJIYOSE_ERROR_ARGUMENT);
  EXPECT_EQ(c, nullptr);
  mojiyose_options o;
  mojiyose_options_init(&o);
  EXPECT_EQ(mojiyose_converter_create(&o, nullptr), MOJIYOSE_ERROR_ARGUMENT);
  const struct {
    const char* name;
    std::function<void(mojiyose_options&)> spoil;
    mojiyose_status status;
  } wrong[] = {
      {"size", [](mojiyose_options& w) { w.size = 8; }, MOJIYOSE_ERROR_ARGUMENT},
      {"encoding", [](mojiyose_options& w) { w.encoding = static_cast<mojiyose_encoding>(3); },
       MOJIYOSE_ERROR_ARGUMENT},
      {"classes", [](mojiyose_options& w) { w.classes = 0x80; }, MOJIYOSE_ERROR_ARGUMENT},
      {"keep without bytes", [](mojiyose_options& w) { w.keep_size = 2; }, MOJIYOSE_ERROR_ARGUMENT},
      {"keep not UTF-8",
       [](mojiyose_options& w) {
         w.keep = "\xB6";
         w.keep_size = 1;
       },
       MOJIYOSE_ERROR_ARGUMENT},
      {"keep with an overlong UTF-8 form",
       [](mojiyose_options& w) {
         w.keep = "\xF0\x80\x80\xA1";
         w.keep_size = 4;
       },
       MOJIYOSE_ERROR_ARGUMENT},
      {"keep past U+10FFFF",
       [](mojiyose_options& w) {
         w.keep = "\xF4\x90\x80\x80";
         w.keep_size = 4;
       },
       MOJIYOSE_ERROR_ARGUMENT},
      {"keep with a Shift_JIS lead byte before no trail byte",
       [](mojiyose_options& w) {
         w.keep = "\x82\x0A";
         w.keep_size = 2;
         w.keep_encoding = MOJIYOSE_ENCODING_SHIFT_JIS;
       },
       MOJIYOSE_ERROR_ARGUMENT},
      {"keep in no encoding",
       [](mojiyose_options& w) {
         w.keep = "a";
         w.keep_size = 1;
         w.keep_encoding = MOJIYOSE_ENCODING_AUTO;
       },
       MOJIYOSE_ERROR_ARGUMENT},
      {"unknown kernel", [](mojiyose_options& w) { w.kernel = "neon9"; }, MOJIYOSE_ERROR_KERNEL},
  };
  for (const auto& w : wrong) {
    mojiyose_options spoilt;
    mojiyose_options_init(&spoilt);
    w.spoil(spoilt);
    c = reinterpret_cast<mojiyose_converter*>(1);
    EXPECT_EQ(mojiyose_converter_create(&spoilt, &c), w.status) << w.name;
    EXPECT_EQ(c, nullptr) << w.name;
  }
  // The same keep list read as Shift_JIS is right.
  mojiyose_options sjis_keep;
  mojiyose_options_init(&sjis_keep);
  sjis_keep.keep = "\xB6";
  sjis_keep.keep_size = 1;
  sjis_keep.keep_encoding = MOJIYOSE_ENCODING_SHIFT_JIS;
  ASSERT_EQ(mojiyose_converter_create(&sjis_keep, &c), MOJIYOSE_OK);
  std::size_t read = 0, written = 0;
  uint8_t dst[8];
  EXPECT_EQ(mojiyose_converter_convert(nullptr, bytes("a"), 1, &read, dst, 8, &written, 0),
            MOJIYOSE_ERROR_ARGUMENT);
  EXPECT_EQ(mojiyose_converter_convert(c, nullptr, 1, &read, dst, 8, &written, 0),
            MOJIYOSE_ERROR_ARGUMENT);
  EXPECT_EQ(mojiyose_converter_convert(c, bytes("a"), 1, &read, nullptr, 8, &written, 0),
            MOJIYOSE_ERROR_ARGUMENT);
  EXPECT_EQ(mojiyose_converter_convert(c, bytes("a"), 1, nullptr, dst, 8, &written, 0),
            MOJIYOSE_ERROR_ARGUMENT);
  EXPECT_EQ(mojiyose_converter_convert(c, bytes("a"), 1, &read, dst, 8, nullptr, 0),
            MOJIYOSE_ERROR_ARGUMENT);
  EXPECT_EQ(mojiyose_converter_convert(c, bytes("\xB6\xB7"), 2, &read, dst, 8, &written, 1),
            MOJIYOSE_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), written), "\xB6\x83\x4C");
  // Text after the end of the text; nothing after it is still right.
  EXPECT_EQ(mojiyose_converter_convert(c, bytes("a"), 1, &read, dst, 8, &written, 0),
            MOJIYOSE_ERROR_FINISHED);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(mojiyose_converter_convert(c, nullptr, 0, &read, dst, 8, &written, 1), MOJIYOSE_OK);
  // A reset starts a new text.
  mojiyose_converter_reset(c);
  EXPECT_EQ(mojiyose_converter_convert(c, bytes("\xB7"), 1, &read, dst, 8, &written, 1),
            MOJIYOSE_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), written), "\x83\x4C");
  EXPECT_EQ(mojiyose_converter_pieces(c), 1u);
  mojiyose_converter_destroy(c);
  mojiyose_converter_destroy(nullptr);
  // Every status, from MOJIYOSE_ERROR_INTERNAL to MOJIYOSE_INPUT_LEFT, says
  // what it is in words of its own.
  std::set<std::string> said;
  for (int s = MOJIYOSE_ERROR_INTERNAL; s <= MOJIYOSE_INPUT_LEFT; ++s) {
    const std::string words = mojiyose_status_string(static_cast<mojiyose_status>(s));
    EXPECT_NE(words, "unknown status") << s;
    EXPECT_TRUE(said.insert(words).second) << s << ": " << words;
  }
  EXPECT_STREQ(mojiyose_status_string(static_cast<mojiyose_status>(42)), "unknown status");
}

// --- Threads -----------------------------------------------------------------

TEST(Library, DistinctConvertersRunOnSeveralThreadsAtOnce) {
  // Each thread its own converter and text, in small pieces, at once.
  constexpr int THREADS = 6;
  std::vector<std::string> texts;
  std::vector<reference::Converted> wants;
  for (int t = 0; t < THREADS; ++t) {
    const bool utf8 = t % 2 == 1;
    texts.push_back(repeat(utf8 ? mixed_utf8() : mixed_sjis(), 8 + t));
    wants.push_back(expected(Choice{.dos_text = t % 3 != 2}, texts.back()));
  }
  std::vector<std::string> got(THREADS);
  std::vector<uint64_t> pieces(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([t, &texts, &got, &pieces] {
      mojiyose_options o;
      mojiyose_options_init(&o);
      o.dos_text = t % 3 != 2;
      mojiyose_converter* c = nullptr;
      if (mojiyose_converter_create(&o, &c) != MOJIYOSE_OK) return;
      const std::string& text = texts[t];
      uint8_t dst[777];
      std::size_t at = 0;
      while (true) {
        const std::size_t n = std::min<std::size_t>(100 + t, text.size() - at);
        const int last = at + n == text.size();
        std::size_t read = 0, written = 0;
        const mojiyose_status s = mojiyose_converter_convert(c, bytes(text) + at, n, &read, dst,
                                                             sizeof dst, &written, last);
        got[t].append(reinterpret_cast<char*>(dst), written);
        at += read;
        if (s < 0) break;
        if (s == MOJIYOSE_OK && last) break;
      }
      pieces[t] = mojiyose_converter_pieces(c);
      mojiyose_converter_destroy(c);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < THREADS; ++t) {
    EXPECT_EQ(got[t], wants[t].bytes) << "thread " << t;
    EXPECT_EQ(pieces[t], wants[t].pieces) << "thread " << t;
  }
}

TEST(Library, ALargeBufferInPartsGivesTheSameBytes) {
  for (const bool utf8 : {false, true}) {
    const std::string text = repeat(utf8 ? mixed_utf8() : mixed_sjis(), 150);
    for (const unsigned threads : {3u, 100u}) {
      const Choice setup{.threads = threads};
      Made c(setup);
      ASSERT_EQ(c.status, MOJIYOSE_OK);
      const reference::Converted want = expected(setup, text);
      // Blocks of the size the command reads, each with room for all of it.
      std::vector<std::size_t> cuts;
      for (std::size_t at = 512 * 1024; at < text.size(); at += 512 * 1024) cuts.push_back(at);
      const Fed got = feed(c.c, text, cuts, [] { return std::size_t{1} << 21; });
      EXPECT_EQ(got.bytes, want.bytes);
      EXPECT_EQ(got.pieces, want.pieces);
    }
  }
}

// --- Output as spans ---------------------------------------------------------

/// Gives `text` to a converter of `setup` with `spans` set, in blocks of
/// `block` bytes (each in a buffer of its own that lives to the end), and
/// joins the spans of each call only after the next two calls have returned:
/// they are still as they were.
reference::Converted feed_spans(Choice setup, const std::string& text, std::size_t block) {
  mojiyose_options o = setup.options();
  o.spans = 1;
  mojiyose_converter* c = nullptr;
  EXPECT_EQ(mojiyose_converter_create(&o, &c), MOJIYOSE_OK);
  std::vector<std::string> blocks;
  for (std::size_t at = 0; at < text.size(); at += block) blocks.push_back(text.substr(at, block));
  reference::Converted got;
  auto join = [](const mojiyose_span* spans, std::size_t count) {
    std::string joined;
    for (std::size_t k = 0; k < count; ++k) {
      joined.append(static_cast<const char*>(spans[k].data), spans[k].size);
    }
    return joined;
  };
  // The calls whose spans are not joined yet, oldest first, each with a copy
  // of its bytes as given.
  struct Given {
    const mojiyose_span* spans;
    std::size_t count;
    std::string copy;
  };
  std::deque<Given> given;
  auto take_oldest = [&] {
    const std::string joined = join(given.front().spans, given.front().count);
    EXPECT_TRUE(joined == given.front().copy) << "the spans changed before the third call after";
    got.bytes += joined;
    given.pop_front();
  };
  for (std::size_t k = 0; k <= blocks.size(); ++k) {
    const bool last = k == blocks.size();
    const uint8_t* p = last ? nullptr : bytes(blocks[k]);
    std::size_t n = last ? 0 : blocks[k].size();
    while (true) {
      std::size_t read = 0, count = 0;
      const mojiyose_span* spans = nullptr;
      const mojiyose_status status =
          mojiyose_converter_convert_spans(c, p, n, &read, &spans, &count, last ? 1 : 0);
      EXPECT_TRUE(status == MOJIYOSE_OK || status == MOJIYOSE_INPUT_LEFT) << status;
      if (status < 0) return got;
      given.push_back({spans, count, join(spans, count)});
      if (given.size() > 2) take_oldest();
      p += read;
      n -= read;
      if (status == MOJIYOSE_OK) break;
      EXPECT_EQ(read, MOJIYOSE_SPANS_INPUT_MAX);
    }
  }
  while (!given.empty()) take_oldest();
  got.pieces = mojiyose_converter_pieces(c);
  mojiyose_converter_destroy(c);
  return got;
}

TEST(LibrarySpans, TheSpansHoldTheBytesOfOneCall) {
  for (const bool utf8 : {false, true}) {
    // Longer than two blocks.
    const std::string text = repeat(utf8 ? mixed_utf8() : mixed_sjis(), 70);
    const std::vector<Choice> setups = setups_for(utf8);
    // Detected and chosen, DOS text mode on; classes and keep lists, with DOS
    // text mode on and off.
    for (const std::size_t k : {0, 1, 4, 5}) {
      Choice setup = setups[k];
      // With parts for every other choice.
      const std::vector<unsigned> thread_counts =
          k % 2 == 0 ? std::vector<unsigned>{0, 4} : std::vector<unsigned>{0};
      for (const unsigned threads : thread_counts) {
        setup.threads = threads;
        const reference::Converted want = expected(setup, text);
        // Blocks of the size the command reads, and of a few other sizes
        // (one larger than a call takes).
        for (const std::size_t block :
             {std::size_t{512 * 1024}, std::size_t{4093}, std::size_t{1} << 20}) {
          const reference::Converted got = feed_spans(setup, text, block);
          ASSERT_TRUE(got.bytes == want.bytes) << "blocks of " << block;
          ASSERT_EQ(got.pieces, want.pieces) << "blocks of " << block;
        }
      }
    }
  }
}

/// The bytes of ASCII text before the block that a converter with threads
/// first splits, in blocks of 512 KiB: the first block, and the 13 of its
/// split choice's first round before the round's trials of parts
/// (doc/design.md, the split choice).
constexpr std::size_t WHOLE_BEFORE_TRIALS = 14 * 512 * 1024;

TEST(LibrarySpans, ACallSplitsOneStepAtMost) {
  // ASCII text into the first block tried in parts, then UTF-8 text that
  // holds the whole detection window: one call converts the ASCII text, the
  // held bytes and the rest, of which only one may be split into parts, or
  // the parts' side sinks would reuse what an earlier call's spans refer to.
  std::string text(WHOLE_BEFORE_TRIALS + 88 * 1024, 'a');
  while (text.size() < WHOLE_BEFORE_TRIALS + 3 * 1024 * 1024) {
    text += "\xE6\xBC\xA2\xEF\xBD\xB6\xEF\xBE\x9E\n";
  }
  const Choice setup{.threads = 4};
  const reference::Converted want = expected(setup, text);
  const reference::Converted got = feed_spans(setup, text, 512 * 1024);
  EXPECT_TRUE(got.bytes == want.bytes);
  EXPECT_EQ(got.pieces, want.pieces);
}

TEST(LibrarySpans, TheDetectionWindowEndsInASplitBlockOrInTheNext) {
  // As the command drives it: blocks of the size it reads, in parts on eight
  // threads, each call's spans joined only after the next call has returned.
  // The first byte above 0x7F comes in the middle of the first block tried in
  // parts, and the window ends in it (the ASCII text before it, then the
  // rest, split) or in the next (the held bytes, then the next block, split).
  constexpr std::size_t block = 512 * 1024;
  for (const std::size_t ascii :
       {WHOLE_BEFORE_TRIALS + block / 2, WHOLE_BEFORE_TRIALS + block - 1000}) {
    std::string text;
    while (text.size() < ascii) text += "plain ascii line, 0123456789\r\n";
    while (text.size() < WHOLE_BEFORE_TRIALS + 4 * block) {
      text += "データの確認をお願いします。ｶﾞｲﾄﾞ　ＡＢＣ\r\n";
    }
    const Choice setup{.threads = 8};
    const reference::Converted want = expected(setup, text);
    const reference::Converted got = feed_spans(setup, text, block);
    EXPECT_TRUE(got.bytes == want.bytes) << ascii;
    EXPECT_EQ(got.pieces, want.pieces) << ascii;
  }
}

TEST(LibrarySpans, ACopyingCallLeavesTheSpansOfTheCallBeforeAsTheyWere) {
  // A call of mojiyose_converter_convert between calls of spans converts its
  // input in many steps, each split into parts where the split choice takes
  // them; its output is copied out, so its parts must not go on through the
  // side sinks' storages, which the spans of the call before refer to until
  // the third call after it. The choice is led to take parts: the blocks its
  // first round times whole are half-width katakana, which take long to
  // convert, and its three trials of parts are ASCII lines, which take next to
  // no time; from then on every block but the next round's trials is split.
  constexpr std::size_t block = 512 * 1024;
  std::mt19937 random(11);
  auto katakana = [&random](std::size_t n) {
    std::string text;
    while (text.size() < n) {
      // A line of half-width katakana, voiced ones among them: every byte converts.
      for (int k = 0; k < 40; ++k) text += static_cast<char>(0xB6 + random() % 20);
      if (random() % 2 == 0) text += '\xDE';
      text += "\r\n";
    }
    text.resize(n);
    return text;
  };
  std::string text = katakana(WHOLE_BEFORE_TRIALS);
  while (text.size() < WHOLE_BEFORE_TRIALS + 3 * block) text += "plain ascii line, 0123456789\r\n";
  text.resize(WHOLE_BEFORE_TRIALS + 3 * block);
  text += katakana(5 * block);
  const Choice setup{.encoding = MOJIYOSE_ENCODING_SHIFT_JIS, .threads = 4};
  mojiyose_options o = setup.options();
  o.spans = 1;
  // The choice is the converter's own timing, which other work on the machine
  // may sway (a test run beside this one): a converter that kept the watched
  // block whole is tried again, a new one, up to ten times.
  for (int attempt = 0; attempt < 10; ++attempt) {
    mojiyose_converter* c = nullptr;
    ASSERT_EQ(mojiyose_converter_create(&o, &c), MOJIYOSE_OK);
    std::size_t at = 0, read = 0, count = 0, written = 0;
    const mojiyose_span* spans = nullptr;
    auto spans_call = [&] {
      ASSERT_EQ(
          mojiyose_converter_convert_spans(c, bytes(text) + at, block, &read, &spans, &count, 0),
          MOJIYOSE_OK);
      at += read;
    };
    while (at < WHOLE_BEFORE_TRIALS + 3 * block) spans_call();
    // The call whose spans are watched, then a copying call of three blocks,
    // then a call of spans: the spans stay as they were through both.
    spans_call();
    const std::vector<mojiyose_span> watched(spans, spans + count);
    std::string before;
    for (const mojiyose_span& s : watched) before.append(static_cast<const char*>(s.data), s.size);
    auto now = [&watched] {
      std::string bytes_now;
      for (const mojiyose_span& s : watched) {
        bytes_now.append(static_cast<const char*>(s.data), s.size);
      }
      return bytes_now;
    };
    std::vector<uint8_t> copied(3 * 3 * block);
    ASSERT_EQ(mojiyose_converter_convert(c, bytes(text) + at, 3 * block, &read, copied.data(),
                                         copied.size(), &written, 0),
              MOJIYOSE_OK);
    at += read;
    const bool kept_through_copying = now() == before;
    spans_call();
    const bool kept_through_next = now() == before;
    mojiyose_converter_destroy(c);
    // A block converted whole gives its katakana's bytes in one span or two; in
    // parts, one at least for each part.
    if (watched.size() < 3) continue;
    EXPECT_TRUE(kept_through_copying) << "the spans changed during the copying call after them";
    EXPECT_TRUE(kept_through_next) << "the spans changed during the second call after them";
    return;
  }
  GTEST_SKIP() << "the split choice kept the watched block whole ten times (its timings on this "
                  "machine did not favour parts): no part's output to watch";
}

TEST(LibrarySpans, RefersToTheInputWhereItDoesNotChange) {
  mojiyose_options o;
  mojiyose_options_init(&o);
  o.spans = 1;
  mojiyose_converter* c = nullptr;
  ASSERT_EQ(mojiyose_converter_create(&o, &c), MOJIYOSE_OK);
  const std::string text = std::string(3000, 'a') + "\xB6" + std::string(3000, 'b') + "\n";
  std::size_t read = 0, count = 0;
  const mojiyose_span* spans = nullptr;
  ASSERT_EQ(mojiyose_converter_convert_spans(c, bytes(text), text.size(), &read, &spans, &count, 1),
            MOJIYOSE_OK);
  bool in_text = false;
  for (std::size_t k = 0; k < count; ++k) {
    const auto* at = static_cast<const char*>(spans[k].data);
    if (at >= text.data() && at < text.data() + text.size()) in_text = true;
  }
  EXPECT_TRUE(in_text) << "the run of 'a' is not referred to where it lies: " << count
                       << " spans, the first of " << (count > 0 ? spans[0].size : 0);
  // Mixed with copying calls, and refused without the option.
  mojiyose_converter_reset(c);
  uint8_t dst[16];
  std::size_t written = 0;
  EXPECT_EQ(mojiyose_converter_convert(c, bytes("\xB6"), 1, &read, dst, 1, &written, 1),
            MOJIYOSE_OUTPUT_FULL);
  EXPECT_EQ(mojiyose_converter_convert_spans(c, nullptr, 0, &read, &spans, &count, 1), MOJIYOSE_OK);
  std::string rest;
  for (std::size_t k = 0; k < count; ++k) {
    rest.append(static_cast<const char*>(spans[k].data), spans[k].size);
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), written) + rest, "\x83\x4A");
  mojiyose_converter_destroy(c);
  Made plain(Choice{});
  EXPECT_EQ(mojiyose_converter_convert_spans(plain.c, bytes("a"), 1, &read, &spans, &count, 1),
            MOJIYOSE_ERROR_ARGUMENT);
}

// --- The C++ interface -------------------------------------------------------

TEST(LibraryCpp, ConvertsOnceAndInSteps) {
  const mojiyose::Converted once = mojiyose::convert_buffer("\xB6\xDE\n");
  EXPECT_EQ(once.status, mojiyose::Status::ok);
  EXPECT_EQ(once.text, "\x83\x4B\r\n");
  const mojiyose::Converted records =
      mojiyose::convert_buffer("\xB6\xDE\n", mojiyose::Options().dos_text(false));
  EXPECT_EQ(records.text, "\x83\x4B\n");
  const mojiyose::Converted bad = mojiyose::convert_buffer("a", mojiyose::Options().kernel("x"));
  EXPECT_EQ(bad.status, mojiyose::Status::error_kernel);
  EXPECT_EQ(bad.text, "");
  EXPECT_STREQ(mojiyose::to_string(mojiyose::Status::output_full), "the output buffer is full");

  mojiyose::Converter c(mojiyose::Options()
                            .encoding(mojiyose::TextEncoding::utf8)
                            .classes(MOJIYOSE_CLASS_KANA)
                            .keep("\xEF\xBD\xB1"));
  ASSERT_TRUE(c);
  std::string out;
  EXPECT_EQ(c.convert_append("\xEF\xBD\xB6", out), mojiyose::Status::ok);
  EXPECT_EQ(out, "");  // the katakana waits for a mark
  EXPECT_EQ(c.convert_append("\xEF\xBE\x9E\xEF\xBD\xB1\xEF\xBC\xA1", out, true),
            mojiyose::Status::ok);
  EXPECT_EQ(out, "\xE3\x82\xAC\xEF\xBD\xB1\xEF\xBC\xA1");
  EXPECT_EQ(c.encoding_chosen(), mojiyose::TextEncoding::utf8);
  EXPECT_EQ(c.pieces(), 1u);

  char small[2];
  mojiyose::Converter d;
  const mojiyose::Step step = d.convert(std::string_view("abc"), small, true);
  EXPECT_EQ(step.status, mojiyose::Status::output_full);
  EXPECT_EQ(step.written, 2u);
  mojiyose::Converter moved = std::move(d);
  EXPECT_FALSE(d);
  EXPECT_TRUE(moved);

  const mojiyose::Converter refused(mojiyose::Options().threads(2).kernel("nonesuch"));
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.status(), mojiyose::Status::error_kernel);
}

TEST(LibraryCpp, TheVersionIsMajorDotMinor) {
  const std::string v = mojiyose_version();
  ASSERT_NE(v.find('.'), std::string::npos);
  EXPECT_EQ(v.find_first_not_of("0123456789."), std::string::npos);
}

}  // namespace
