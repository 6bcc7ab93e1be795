#include "convert/text_converter.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "convert/split_converter.h"
#include "sjis.h"
#include "textio/text_line_reader.h"
#include "textio/text_line_writer.h"

namespace mojiyose {
namespace {

using testing_sjis::hex;
using testing_sjis::to_hex;

struct Converted {
  std::string bytes;
  uint64_t pieces = 0;
};

std::string temp_path() {
  char path[] = "/tmp/text_converter_test.XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  return path;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

/// The text read piece by piece, each piece converted and written: the plain
/// line-by-line way the block converter must agree with.
Converted line_by_line(const std::string& text) {
  const std::string in_path = temp_path();
  const std::string out_path = temp_path();
  std::ofstream(in_path, std::ios::binary) << text;
  Converted result;
  {
    TextLineReader reader;
    EXPECT_TRUE(reader.open(in_path.c_str()));
    platform::File out_file;
    platform::FileInfo none;
    EXPECT_EQ(platform::open_output(out_path.c_str(), none, out_file),
              platform::OpenResult::Opened);
    TextLineWriter writer(std::move(out_file));
    LineStore store;
    LineCarry carry;
    uint8_t converted[converted_size_bound(LINE_PIECE_MAX)];
    while (reader.read_line(store) == TextLineReader::Result::Piece) {
      ++result.pieces;
      writer.write_line(converted, convert_line(store.bytes, store.length, carry, converted));
    }
    writer.write_line(converted, finish_conversion(carry, converted));
    EXPECT_TRUE(writer.flush());
  }
  result.bytes = slurp(out_path);
  unlink(in_path.c_str());
  unlink(out_path.c_str());
  return result;
}

/// The text given to `converter` in blocks cut at `cuts`.
template <typename Converter>
Converted in_blocks_to(const std::string& text, const std::vector<std::size_t>& cuts,
                       Converter& converter) {
  const std::string out_path = temp_path();
  Converted result;
  {
    platform::File out_file;
    platform::FileInfo none;
    EXPECT_EQ(platform::open_output(out_path.c_str(), none, out_file),
              platform::OpenResult::Opened);
    SpanWriter out(std::move(out_file));
    std::size_t start = 0;
    auto block = [&](std::size_t end) {
      if (converter.ended() || end < start || end > text.size()) return;
      // A copy of its own, so that the converter cannot look past the block.
      const std::vector<uint8_t> bytes(text.begin() + start, text.begin() + end);
      converter.convert(bytes.data(), bytes.size(), out);
      result.pieces += converter.take_pieces();
      EXPECT_TRUE(out.flush());
      start = end;
    };
    for (std::size_t cut : cuts) block(cut);
    block(text.size());
    converter.finish(out);
    result.pieces += converter.take_pieces();
    EXPECT_TRUE(out.flush());
  }
  result.bytes = slurp(out_path);
  unlink(out_path.c_str());
  return result;
}

/// The text given to a TextConverter in blocks cut at `cuts`.
Converted in_blocks(const std::string& text, const std::vector<std::size_t>& cuts,
                    FastPathKernel kernel) {
  TextConverter converter(kernel);
  return in_blocks_to(text, cuts, converter);
}

struct Kernel {
  const char* name;
  FastPathKernel run;
};

std::vector<Kernel> kernels() {
  std::vector<Kernel> all;
  for (Kernel k : {Kernel{"scalar", fast_path_scalar}, Kernel{"sse2", fast_path_sse2},
                   Kernel{"avx2", fast_path_avx2}}) {
    if (fast_path_kernel_supported(k.name)) all.push_back(k);
  }
  return all;
}

void expect_same(const std::string& text, const std::vector<std::size_t>& cuts,
                 const std::string& what) {
  const Converted want = line_by_line(text);
  for (const Kernel& k : kernels()) {
    const Converted got = in_blocks(text, cuts, k.run);
    ASSERT_EQ(got.pieces, want.pieces) << k.name << " " << what;
    if (got.bytes != want.bytes) {
      std::size_t at = 0;
      while (at < got.bytes.size() && at < want.bytes.size() && got.bytes[at] == want.bytes[at])
        ++at;
      const std::size_t from = at < 16 ? 0 : at - 16;
      FAIL() << k.name << " " << what << ": differs at output byte " << at << "\n  got  "
             << to_hex(got.bytes.substr(from, 40)) << "\n  want "
             << to_hex(want.bytes.substr(from, 40));
    }
  }
}

/// Random text over every byte value, weighted towards the bytes the rules and
/// the kernels single out, so that they meet block edges, alignments and each other.
std::string random_text(std::mt19937& rng, std::size_t n) {
  static const std::string special = hex(
      "0D 0A 1A 81 82 83 88 9F E0 EA ED FC FD 40 41 4F 58 60 7A 81 8F 97 9A B0 B1 B6 CA CE DD DE "
      "DF A5 A6 00");
  std::string text(n, '\0');
  const unsigned mode = rng() % 4;
  for (char& c : text) {
    const unsigned r = rng() % 100;
    if (mode == 0) {
      c = static_cast<char>(rng());  // uniform bytes
    } else if (r < 50 + 10 * mode) {
      c = static_cast<char>('a' + rng() % 26);  // long plain stretches
    } else if (r < 85) {
      c = special[rng() % special.size()];
    } else if (r < 95) {
      c = "\x88\x9F\x82\xA0\x83\x41"[rng() % 6];  // kanji, hiragana, katakana bytes
    } else {
      c = static_cast<char>(rng());
    }
  }
  return text;
}

TEST(TextConverter, AgreesWithTheLineByLineConversionOnRandomText) {
  std::mt19937 rng(20261223);
  for (int round = 0; round < 400; ++round) {
    const std::string text = random_text(rng, 1 + rng() % 3000);
    std::vector<std::size_t> cuts;
    for (std::size_t at = rng() % 200; at < text.size(); at += 1 + rng() % 300) cuts.push_back(at);
    expect_same(text, cuts, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST(TextConverter, EveryAlignmentAndBlockEdge) {
  // One text, cut once at every offset in turn: each byte meets a block edge,
  // and the SIMD blocks start at every alignment.
  std::mt19937 rng(5);
  for (int round = 0; round < 6; ++round) {
    const std::string text = random_text(rng, 300);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      expect_same(text, {cut}, "cut at " + std::to_string(cut));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(TextConverter, PieceBoundariesOfLongLines) {
  // Characters that convert, and CR LF, at every offset around the 4095-byte
  // piece boundary and its multiples.
  const std::string tails[] = {hex("82 60"),       hex("B6 DE"), hex("88 B1"), hex("0D 0A"),
                               hex("82 0D 0A 41"), hex("0A"),    hex("B1"),    hex("81 40")};
  for (const std::string& tail : tails) {
    for (std::size_t filler = 4088; filler <= 4100; ++filler) {
      for (std::size_t lines : {1u, 3u}) {
        std::string text;
        for (std::size_t l = 0; l < lines; ++l) {
          text += std::string(filler * (l + 1) % 9000, 'x') + tail + "y\r\n";
        }
        const std::string what = to_hex(tail) + " after " + std::to_string(filler);
        expect_same(text, {}, what);
        expect_same(text, {4096, 8191}, what + ", cut");
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(TextConverter, CasesAtBlockEdges) {
  // Each case placed so that its bytes straddle a 64-byte block edge of the
  // SIMD kernels in every way.
  const char* cases[] = {
      "82 60",       "82 0D 0A",    "82 0A",    "0D 0A",       "0D 41",
      "41 0A",       "B6 DE",       "B6 0D DE", "88 B1",       "8D 82 82 60",
      "82 1A 41",    "81 8F",       "E0 82 60", "FC 82 60",    "81 41 81 40",
      "0D 0D 0A",    "0D",          "82",       "B1",          "1A",
      "82 82 82 60", "ED 0D 0A 41", "B6 0D 0A", "B6 0D 0A DE", "CA 0D 0D 0A DF",
      "B1 0D 1A",
  };
  for (const char* c : cases) {
    for (std::size_t before = 56; before <= 72; ++before) {
      for (char fill : {'a', '\x88'}) {
        const std::string text = std::string(before, fill) + hex(c) + std::string(70, 'b') + "\r\n";
        expect_same(text, {}, std::string(c) + " after " + std::to_string(before));
        expect_same(text, {before + 1}, std::string(c) + " cut after " + std::to_string(before));
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(TextConverter, MarksTakenAcrossBlockEdgesInLongTexts) {
  // Every 64-byte block ends with a katakana whose voicing mark starts the next
  // one, for long enough that the kernels' output buffer is refilled at such an
  // edge; in the second text stretches of unchanged blocks come between them.
  const std::string mark_first = hex("DE") + std::string(62, 'a');
  const std::string kana_last = std::string(63, 'a') + hex("B6");
  std::string edges = kana_last;
  std::string stretches = kana_last;
  for (int block = 0; block < 3000; ++block) {
    edges += mark_first + hex("B6");
    stretches += block % 40 == 39 ? mark_first + "a" + std::string(64 * 9, 'x') + kana_last
                                  : mark_first + hex("B6");
  }
  expect_same(edges + hex("DE") + "\r\n", {}, "every edge");
  expect_same(stretches + hex("DE") + "\r\n", {}, "with unchanged stretches");
}

TEST(SplitConverter, AgreesWithTheLineByLineConversionOnLargeBlocks) {
  // Large blocks are converted in two to four parts at once, each after the
  // first from a LF past its share of the block: lines of every length meet
  // those points, among them lines longer than a piece and shares with no LF,
  // and a Ctrl-Z falls in the first part, the last, or at a block's start.
  std::mt19937 rng(1223);
  for (int round = 0; round < 10; ++round) {
    const std::size_t block = round % 2 ? 64 * 1024 : SpanWriter::OWN_SIZE / 2;
    std::string text;
    while (text.size() < 2 * block + 100000) {
      std::string chunk = random_text(rng, 1 + rng() % 3000);
      for (char& c : chunk) {
        if (c == '\x1A') c = 'z';
      }
      text += chunk;
      if (rng() % 8 == 0) text += std::string(rng() % 20000, rng() % 2 ? 'x' : '\xB1');
    }
    // A Ctrl-Z in the first part of the second block, in its second part, or
    // at the start of a block.
    const std::size_t ctrl_z_at[] = {block + block / 8, block + 7 * block / 8, 2 * block};
    if (round >= 7) text.at(ctrl_z_at[round - 7]) = '\x1A';
    std::vector<std::size_t> cuts;
    for (std::size_t at = block; at < text.size(); at += block) cuts.push_back(at);
    const Converted want = line_by_line(text);
    SplitConverter split(SplitConverter::When::Always, 2 + round % 3);
    const Converted got = in_blocks_to(text, cuts, split);
    ASSERT_EQ(got.pieces, want.pieces) << "round " << round;
    ASSERT_EQ(got.bytes.size(), want.bytes.size()) << "round " << round;
    ASSERT_TRUE(got.bytes == want.bytes) << "round " << round;
  }
}

TEST(TextConverter, CtrlZEndsTheTextInAnyBlock) {
  const std::string text = std::string(5000, 'a') + "\x1A" + std::string(3000, '\xB1');
  expect_same(text, {100, 4999, 5000, 5001}, "ctrl-z");
}

}  // namespace
}  // namespace mojiyose
