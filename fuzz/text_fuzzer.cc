// Fuzzes reading, conversion and writing together: arbitrary bytes, cut into
// arbitrary blocks, go through every kernel this CPU runs. The result must be
// the same for every cut and kernel: the reference's bytes
// (tests/reference_converter.h) and its count of pieces.
// The first eight bytes of an input are its seed: they choose the way the
// input goes and its cuts; the rest is the text, which may also be tried
// repeated up to a few hundred bytes, so that short inputs reach the 64-byte
// vector blocks of the SIMD kernels at every alignment, or made into a text
// in which each byte from 0xC0 up stands for a piece of UTF-8 the rules
// single out, so that arbitrary bytes reach the UTF-8 characters that convert.
// Each input goes one of these ways, so that each costs about one conversion
// by the reference (the slow part: an input that went every way ran some 30
// times a second, too few to find anything):
// - read as Shift_JIS, through every kernel whole and cut, and through a
//   converter that splits each block into parts converted on threads of
//   their own, whatever the block's size;
// - read as UTF-8, through every kernel's UTF-8 entry and the parts, against
//   the reference's UTF-8 rules, and through the library's detection;
// - converted by a random choice of classes and kept characters, in one of
//   the two readings, through every kernel (and now and then the parts),
//   against the reference given the same;
// - through the library's interface (mojiyose.h) with options drawn from the
//   seed (encoding, DOS text mode, classes and kept characters, kernel,
//   threads now and then), cut at random and into output buffers of random
//   sizes, after a text begun and reset now and then.
// The converters that split are made once and reset for each input: their
// threads and buffers are made once.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/conversion_rules.h"
#include "convert/kernel.h"
#include "convert/split_converter.h"
#include "convert/text_converter.h"
#include "in_blocks.h"
#include "library_blocks.h"
#include "mojiyose/mojiyose.h"
#include "mojiyose/mojiyose.hpp"
#include "reference_calls.h"
#include "reference_converter.h"

namespace {

using namespace mojiyose;

template <typename Converter>
reference::Converted convert(const std::string& text, const std::vector<std::size_t>& cuts,
                             Converter& converter) {
  // One writer for every conversion of every input: a writer's buffers are
  // large, and making them for each conversion would take most of the time.
  static std::string sink;
  static SpanWriter out(sink);
  reference::Converted r;
  if (!testing_blocks::convert_in_blocks(text, cuts, converter, out, sink, r)) std::abort();
  return r;
}

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s (text of %zu bytes)\n", what, text.size());
  std::abort();
}

/// A converter in 2, 3 or 4 parts, drawn from `seed`, that splits every
/// block: made once (with its threads), reset for each text.
SplitConverter& split_converter(uint64_t seed, Encoding encoding) {
  static SplitConverter splits[3] = {SplitConverter(2, best_kernel().run, 1),
                                     SplitConverter(3, best_kernel().run, 1),
                                     SplitConverter(4, best_kernel().run, 1)};
  SplitConverter& split = splits[seed % 3];
  const Kernel& kernel = best_kernel();
  split.reset(encoding, encoding == Encoding::Utf8 ? kernel.run_utf8 : kernel.run);
  return split;
}

/// The input with each byte from 0xC0 up replaced by a piece of UTF-8.
std::string utf8_pieces(const std::string& input) {
  static const char* const PIECES[64] = {
      "\xEF\xBD\xB6",
      "\xEF\xBE\x9E",
      "\xEF\xBE\x9F",
      "\xEF\xBE\x8A",
      "\xEF\xBD\xB1",
      "\xEF\xBD\xB3",
      "\xEF\xBD\xB0",
      "\xEF\xBD\xA5",
      "\xEF\xBC\xA1",
      "\xEF\xBC\x90",
      "\xEF\xBD\x9A",
      "\xE3\x80\x80",
      "\xE2\x80\x99",
      "\xEF\xBF\xA5",
      "\xEF\xBF\xA3",
      "\xEF\xBC\xBC",
      "\xE3\x81\x82",
      "\xE6\xBC\xA2",
      "\xE3\x80\x81",
      "\xEF\xBB\xBF",
      "\xEF",
      "\xEF\xBD",
      "\xEF\xBE",
      "\xE3",
      "\xE3\x80",
      "\xE2\x80",
      "\xE2",
      "\x80",
      "\xBF",
      "\xBE",
      "\xF0\x9F\x98\x80",
      "\xC3\xA9",
      "\r",
      "\n",
      "\r\n",
      "\x1A",
  };
  std::string out;
  for (const char c : input) {
    const auto b = static_cast<unsigned char>(c);
    const char* piece = b >= 0xC0 ? PIECES[(b - 0xC0) % 36] : nullptr;
    if (piece != nullptr) {
      out += piece;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

/// The UTF-8 reading of `text`: every kernel, in blocks cut by `rng`, the
/// parts, and the library's detection.
void check_utf8(const std::string& text, std::mt19937_64& rng, uint64_t seed) {
  const reference::Converted want = fuzz_reference::convert_file_utf8(text);
  std::vector<std::size_t> cuts;
  if (!text.empty()) {
    for (std::size_t at = rng() % (text.size() + 1); at < text.size();
         at += 1 + rng() % (1 + text.size() / 4)) {
      cuts.push_back(at);
    }
  }
  for (const Kernel& kernel : kernels()) {
    if (!kernel.supported) continue;
    for (const bool cut : {false, true}) {
      TextConverter converter(kernel.run_utf8, Encoding::Utf8);
      const reference::Converted got =
          convert(text, cut ? cuts : std::vector<std::size_t>{}, converter);
      if (got.bytes != want.bytes) fail("the UTF-8 result is not the reference conversion", text);
      if (got.pieces != want.pieces) fail("the UTF-8 piece count is wrong", text);
    }
  }
  // The parts one time in two: each part is a thread to wake and wait for.
  if (rng() % 2 == 0) {
    SplitConverter& split = split_converter(seed, Encoding::Utf8);
    const reference::Converted got = convert(text, cuts, split);
    if (got.bytes != want.bytes) fail("the UTF-8 split result is not the reference", text);
    if (got.pieces != want.pieces) fail("the UTF-8 split piece count is wrong", text);
  }
  // The detection, the library's, in each text mode: the same blocks, each
  // call with room for all of its output, on the caller's thread or with
  // parts; refused where the reference refuses the text.
  static const reference::Mode MODES[] = {reference::Mode::Auto, reference::Mode::Dos,
                                          reference::Mode::Keep};
  static const mojiyose::TextMode LIBRARY_MODES[] = {
      mojiyose::TextMode::automatic, mojiyose::TextMode::dos, mojiyose::TextMode::keep};
  static mojiyose::Converter detecting[2][3] = {
      {mojiyose::Converter(mojiyose::Options().text_mode(LIBRARY_MODES[0])),
       mojiyose::Converter(mojiyose::Options().text_mode(LIBRARY_MODES[1])),
       mojiyose::Converter(mojiyose::Options().text_mode(LIBRARY_MODES[2]))},
      {mojiyose::Converter(mojiyose::Options().threads(2).text_mode(LIBRARY_MODES[0])),
       mojiyose::Converter(mojiyose::Options().threads(2).text_mode(LIBRARY_MODES[1])),
       mojiyose::Converter(mojiyose::Options().threads(2).text_mode(LIBRARY_MODES[2]))}};
  const std::size_t m = (seed / 2) % 3;
  const reference::DetectedConversion as =
      fuzz_reference::convert_detected(text, reference::Options{}, MODES[m], false);
  reference::Converted detected;
  mojiyose::Converter& library = detecting[seed % 2][m];
  mojiyose::Status refused = mojiyose::Status::ok;
  if (!testing_library::convert_in_blocks(library, text, cuts, detected, &refused)) {
    fail("the library refused a block", text);
  }
  if ((refused != mojiyose::Status::ok) != reference::refused(as.detected.kind)) {
    fail("the refusal differs", text);
  }
  if (refused != mojiyose::Status::ok) return;
  if ((library.encoding_chosen() == mojiyose::TextEncoding::utf8) != as.detected.utf8()) {
    fail("the detection differs", text);
  }
  if (detected.bytes != as.converted.bytes || detected.pieces != as.converted.pieces) {
    fail("the detected reading's result is not the reference", text);
  }
}

/// A random choice of classes, of the classes that convert the other way
/// (none in half the choices) and of one of a few lists of kept characters (in
/// Shift_JIS): few enough that the reference derives the rules of each once.
struct Choice {
  ClassSet classes;
  ClassSet reversed;
  std::string keep;
  ConversionRules rules;
  reference::Options options;
};
Choice random_choice(std::mt19937_64& rng) {
  static const char* const KEEP_LISTS[] = {
      "",                                      // nothing
      "\xB6\xDF\x82\x50",                      // ｶ ﾟ １
      "\xDE\xB3\xB0\x81\x40",                  // ﾞ ｳ ｰ 　
      "\x82\x60\x82\x9A\x81\x8F\xA1\x8A\xBF",  // Ａ ｚ ￥ ｡ 漢
      "\x83\x4B\x41\x31\x81\x5B\x5C",          // ガ A 1 ー 0x5C (the yen sign)
  };
  static const char* const NAMES[] = {"kana", "digits", "letters", "symbols", "yen", "punct", "vu"};
  static const ClassSet BITS[] = {CLASS_KANA, CLASS_DIGITS, CLASS_LETTERS, CLASS_SYMBOLS,
                                  CLASS_YEN,  CLASS_PUNCT,  CLASS_VU};
  Choice c;
  c.classes = static_cast<ClassSet>(rng() % 128);
  c.reversed = rng() % 2 == 0 ? 0 : static_cast<ClassSet>(rng() % 128) & c.classes;
  c.keep = KEEP_LISTS[rng() % std::size(KEEP_LISTS)];
  std::vector<KeptCode> kept;
  if (!parse_kept(c.keep, false, kept)) std::abort();
  c.rules = make_rules(c.classes, kept, c.reversed);
  c.options.classes.clear();
  c.options.reversed.clear();
  for (int k = 0; k < 7; ++k) {
    if (c.classes & BITS[k]) c.options.classes.push_back(NAMES[k]);
    if (c.reversed & BITS[k]) c.options.reversed.push_back(NAMES[k]);
  }
  c.options.keep = c.keep;
  return c;
}

/// `text` converted by a random choice of classes and kept characters, in
/// both readings, in one converter and in parts.
void check_choice(const std::string& text, std::mt19937_64& rng, uint64_t seed) {
  const Choice c = random_choice(rng);
  std::vector<std::size_t> cuts;
  for (std::size_t at = rng() % 64; at < text.size(); at += 1 + rng() % 100) cuts.push_back(at);
  // One of the two readings; the parts, whose converter is made for the
  // choice's rules, one time in four.
  {
    const Encoding encoding = rng() % 2 == 0 ? Encoding::ShiftJis : Encoding::Utf8;
    const bool utf8 = encoding == Encoding::Utf8;
    const reference::Converted want = utf8 ? fuzz_reference::convert_file_utf8(text, c.options)
                                           : fuzz_reference::convert_file(text, c.options);
    // Every kernel, by the tables made from the choice.
    for (const Kernel& k : kernels()) {
      if (!k.supported) continue;
      TextConverter converter(utf8 ? k.run_utf8 : k.run, encoding, &c.rules);
      const reference::Converted got = convert(text, cuts, converter);
      if (got.bytes != want.bytes || got.pieces != want.pieces) {
        fail("the result of the classes chosen is not the reference's", text);
      }
    }
    if (rng() % 4 != 0) return;
    const Kernel& kernel = best_kernel();
    SplitConverter split(2 + static_cast<int>(seed % 3), utf8 ? kernel.run_utf8 : kernel.run, 1,
                         encoding, &c.rules);
    const reference::Converted parts = convert(text, cuts, split);
    if (parts.bytes != want.bytes || parts.pieces != want.pieces) {
      fail("the split result of the classes chosen is not the reference's", text);
    }
  }
}

/// `text` through the library, with options, cuts and output buffers drawn
/// from `rng`, against the reference.
void check_library(const std::string& text, std::mt19937_64& rng) {
  mojiyose_options o;
  mojiyose_options_init(&o);
  static const mojiyose_encoding ENCODINGS[] = {MOJIYOSE_ENCODING_AUTO, MOJIYOSE_ENCODING_SHIFT_JIS,
                                                MOJIYOSE_ENCODING_UTF8};
  o.encoding = ENCODINGS[rng() % 3];
  o.dos_text = static_cast<int>(rng() % 3);  // keep, DOS text, or Auto
  const bool chosen = rng() % 2 == 0;
  const Choice c = random_choice(rng);
  if (chosen) {
    o.classes = c.classes;
    o.keep = c.keep.data();
    o.keep_size = c.keep.size();
    o.keep_encoding = MOJIYOSE_ENCODING_SHIFT_JIS;
    o.reversed = c.reversed;
  }
  static const char* const KERNELS[] = {nullptr, "avx512", "avx2", "sse2", "neon", "scalar"};
  o.kernel = KERNELS[rng() % std::size(KERNELS)];
  // Threads one time in four: a converter with them has large buffers to make.
  o.threads = rng() % 4 != 0 ? 0 : 2 + static_cast<unsigned>(rng() % 3);
  mojiyose_converter* converter = nullptr;
  const mojiyose_status made = mojiyose_converter_create(&o, &converter);
  if (made == MOJIYOSE_ERROR_KERNEL) return;  // a kernel this processor lacks
  if (made != MOJIYOSE_OK) fail("the library refused right options", text);
  const reference::Mode mode = o.dos_text == MOJIYOSE_TEXT_KEEP  ? reference::Mode::Keep
                               : o.dos_text == MOJIYOSE_TEXT_DOS ? reference::Mode::Dos
                                                                 : reference::Mode::Auto;
  const reference::Options& ro = chosen ? c.options : reference::Options{};
  bool refused = false;
  reference::Converted want;
  if (o.encoding == MOJIYOSE_ENCODING_AUTO) {
    const reference::DetectedConversion d =
        fuzz_reference::convert_detected(text, ro, mode, chosen && widens_ascii(c.rules));
    refused = reference::refused(d.detected.kind);
    want = d.converted;
  } else {
    const bool utf8 = o.encoding == MOJIYOSE_ENCODING_UTF8;
    const bool dos = mode == reference::Mode::Dos || (mode == reference::Mode::Auto && !utf8);
    want = !dos   ? fuzz_reference::convert_records(text, ro, utf8)
           : utf8 ? fuzz_reference::convert_file_utf8(text, ro)
                  : fuzz_reference::convert_file(text, ro);
  }
  std::string got;
  std::vector<uint8_t> dst;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  // Now and then a text begun and dropped: some of the text's bytes from a
  // random offset, in calls with little room, then a reset. Nothing of it
  // (output pending, bytes held, the reading decided, a Ctrl-Z) may show in
  // the text that follows.
  if (rng() % 3 == 0) {
    const std::size_t from = rng() % (text.size() + 1);
    const std::size_t n = rng() % (text.size() - from + 1);
    const int last = rng() % 2 == 0 ? 1 : 0;
    std::size_t done = 0;
    for (int call = 0; call < 3; ++call) {
      dst.assign(rng() % 8, 0);
      std::size_t read = 0, written = 0;
      const mojiyose_status s = mojiyose_converter_convert(
          converter, p + from + done, n - done, &read, dst.data(), dst.size(), &written, last);
      // A piece of the text may well be refused (it is dropped all the same).
      if (s == MOJIYOSE_ERROR_UTF16 || s == MOJIYOSE_ERROR_UTF32 || s == MOJIYOSE_ERROR_EUC_JP ||
          s == MOJIYOSE_ERROR_BINARY) {
        break;
      }
      if (s != MOJIYOSE_OK && s != MOJIYOSE_OUTPUT_FULL) {
        fail((std::string("the library gave an error: ") + mojiyose_status_string(s)).c_str(),
             text);
      }
      done += read;
      if (s == MOJIYOSE_OK) break;
    }
    mojiyose_converter_reset(converter);
  }
  std::size_t at = 0;
  int idle = 0;
  while (true) {
    const std::size_t left = text.size() - at;
    const std::size_t n = rng() % 4 == 0 ? left : rng() % (left + 1);
    const int last = n == left ? 1 : 0;
    const std::size_t bound = mojiyose_converter_output_bound(converter, n);
    const std::size_t room = rng() % 3 == 0 ? bound : rng() % (rng() % 2 == 0 ? 4 : 600);
    dst.assign(room, 0);
    std::size_t read = 0, written = 0;
    const mojiyose_status s =
        mojiyose_converter_convert(converter, p + at, n, &read, dst.data(), room, &written, last);
    if (refused && (s == MOJIYOSE_ERROR_UTF16 || s == MOJIYOSE_ERROR_UTF32 ||
                    s == MOJIYOSE_ERROR_EUC_JP || s == MOJIYOSE_ERROR_BINARY)) {
      mojiyose_converter_destroy(converter);
      return;
    }
    if (s != MOJIYOSE_OK && s != MOJIYOSE_OUTPUT_FULL) {
      fail((std::string("the library gave an error: ") + mojiyose_status_string(s)).c_str(), text);
    }
    if (read > n || written > room) fail("the library went past a buffer", text);
    if (s == MOJIYOSE_OUTPUT_FULL && room >= bound) fail("the bound was not room enough", text);
    got.append(reinterpret_cast<const char*>(dst.data()), written);
    at += read;
    if (s == MOJIYOSE_OK && last) break;
    if (read == 0 && written == 0 && room > 0 && n > 0 && ++idle > 3) {
      fail("the library made no progress", text);
    }
  }
  if (refused) fail("the library converted a text the reference refuses", text);
  if (got != want.bytes) fail("the library's result is not the reference's", text);
  if (mojiyose_converter_pieces(converter) != want.pieces)
    fail("the library's piece count is wrong", text);
  mojiyose_converter_destroy(converter);
}

/// `text` read as Shift_JIS: every kernel, whole and cut by `rng`, and the parts.
void check_sjis(const std::string& text, std::mt19937_64& rng, uint64_t seed) {
  const reference::Converted want = fuzz_reference::convert_file(text);
  for (const Kernel& kernel : kernels()) {
    if (!kernel.supported) continue;
    for (int round = 0; round < 2; ++round) {
      std::vector<std::size_t> cuts;
      if (round == 1 && !text.empty()) {
        for (std::size_t at = rng() % (text.size() + 1); at < text.size();
             at += 1 + rng() % (1 + text.size() / 4)) {
          cuts.push_back(at);
        }
      }
      TextConverter converter(kernel.run);
      const reference::Converted got = convert(text, cuts, converter);
      if (got.bytes != want.bytes) fail("the result is not the reference conversion", text);
      if (got.pieces != want.pieces) fail("the piece count is wrong", text);
    }
  }
  // The parts one time in two, as for UTF-8.
  if (rng() % 2 != 0) return;
  std::vector<std::size_t> cuts;
  for (std::size_t at = 1 + rng() % 64; at < text.size(); at += 1 + rng() % 200) {
    cuts.push_back(at);
  }
  SplitConverter& split = split_converter(seed, Encoding::ShiftJis);
  const reference::Converted got = convert(text, cuts, split);
  if (got.bytes != want.bytes) fail("the split result is not the reference conversion", text);
  if (got.pieces != want.pieces) fail("the split piece count is wrong", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  uint64_t seed = 0;
  const std::size_t head = size < 8 ? size : 8;
  std::memcpy(&seed, data, head);
  const std::string input(reinterpret_cast<const char*>(data) + head, size - head);
  std::mt19937_64 rng(seed);
  // The text: the input as it is, repeated, or made into UTF-8 pieces.
  auto repeated = [](const std::string& once) {
    std::string r = once;
    while (!once.empty() && r.size() < 300) r += once;
    return r;
  };
  const unsigned form = static_cast<unsigned>(rng() % 4);
  const std::string text = form == 0   ? input
                           : form == 1 ? repeated(input)
                           : form == 2 ? utf8_pieces(input)
                                       : repeated(utf8_pieces(input));
  switch (rng() % 5) {
    case 0:
      check_sjis(text, rng, seed);
      break;
    case 1:
      check_utf8(text, rng, seed);
      break;
    case 2:
      check_choice(text, rng, seed);
      break;
    default:
      check_library(text, rng);
      break;
  }
  return 0;
}
