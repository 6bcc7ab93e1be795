// The detection's rule proved both ways on real text, from windows that start
// at every 4 KiB: no Shift_JIS text of the benchmark's corpora, of a
// dictionary (Debian's mecab-ipadic, EUC-JP converted to Shift_JIS) or of
// random Shift_JIS characters is ever read as anything but Shift_JIS; the
// same texts in UTF-8, with one damaged byte a KiB, CRs put anywhere and cut
// anywhere, are always UTF-8; and the dictionary in EUC-JP is EUC-JP.
//
// The corpora are made by bench/make_corpus into the folder
// MOJIYOSE_PROOF_CORPUS (CTest's fixture does it).

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "convert/encoding_detector.h"

namespace mojiyose {
namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string convert(const std::string& s, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
  std::string in = s, out(s.size() * 2 + 16, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  // The dictionary holds a few characters code page 932 lacks: passed over.
  while (il > 0 && iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
    if (errno != EILSEQ) break;
    ++ip;
    --il;
  }
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

const char* const NAMES[] = {"none", "Shift_JIS", "UTF-8", "UTF-16", "UTF-32", "EUC-JP", "binary"};

/// What the window of `text` from `at` is found to be, the text ending at
/// `end` (the detector given every byte up to its decision).
TextKind detect_at(const std::string& text, std::size_t at, std::size_t end) {
  EncodingDetector d(at, TextModeChoice::Auto);
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  d.feed(p + at, end - at);
  if (!d.decided()) d.end_of_text();
  return d.kind();
}

/// Every window of `text` from every 4 KiB (`step`) is `want`; the texts are
/// cut where `cut` says (the end of the text otherwise).
void expect_every_window(const std::string& text, TextKind want, const std::string& what,
                         std::size_t step = 4096, std::mt19937_64* cut = nullptr) {
  ASSERT_GT(text.size(), 8192u) << what;
  int wrong = 0;
  for (std::size_t at = 0; at + 1024 < text.size(); at += step) {
    std::size_t end = text.size();
    if (cut != nullptr) end = at + 256 + (*cut)() % (text.size() - at - 256);
    const TextKind got = detect_at(text, at, end);
    if (got != want && ++wrong <= 3) {
      ADD_FAILURE() << what << ": the window from " << at << " to " << end << " is "
                    << NAMES[static_cast<int>(got)] << ", not " << NAMES[static_cast<int>(want)];
    }
  }
}

std::filesystem::path corpus_dir() {
  const char* dir = std::getenv("MOJIYOSE_PROOF_CORPUS");
  return dir == nullptr ? std::filesystem::path() : std::filesystem::path(dir);
}

const char* const CORPORA[] = {"japanese.txt", "hankaku.txt", "dense.txt", "dense_noline.txt"};

/// The dictionary's CSVs, in EUC-JP, as Debian installs them; empty where
/// they are not installed.
std::string dictionary() {
  const std::filesystem::path dir = "/usr/share/mecab/dic/ipadic";
  std::string all;
  if (!std::filesystem::is_directory(dir)) return all;
  for (const char* csv : {"Noun.csv", "Verb.csv", "Adj.csv", "Noun.proper.csv", "Adverb.csv"}) {
    all += read_all(dir / csv);
  }
  return all;
}

bool required() {
  const char* v = std::getenv("MOJIYOSE_REQUIRE_CAPABILITIES");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

#define NEED(have, what)                                     \
  if (!(have)) {                                             \
    if (required()) FAIL() << "this machine lacks " << what; \
    GTEST_SKIP() << "this machine lacks " << what;           \
  }

TEST(DetectionProof, ShiftJisTextIsShiftJisFromEveryWindow) {
  NEED(!corpus_dir().empty(), "MOJIYOSE_PROOF_CORPUS (the corpora bench/make_corpus makes)");
  for (const char* name : CORPORA) {
    expect_every_window(read_all(corpus_dir() / name).substr(0, 3000000), TextKind::ShiftJis, name);
  }
  // Random Shift_JIS: half-width katakana, JIS X 0208 characters of every
  // lead byte, vendor characters, ASCII and line ends.
  std::mt19937_64 rng(41);
  std::string random;
  while (random.size() < 2000000) {
    const unsigned r = static_cast<unsigned>(rng() % 100);
    if (r < 30) {
      random += static_cast<char>(0xA1 + rng() % 63);
    } else if (r < 75) {
      const unsigned lead = rng() % 2 == 0 ? 0x81 + rng() % 31 : 0xE0 + rng() % 29;
      unsigned trail = 0x40 + rng() % 188;
      if (trail >= 0x7F) ++trail;
      random += static_cast<char>(lead);
      random += static_cast<char>(trail);
    } else if (r < 97) {
      random += static_cast<char>(0x20 + rng() % 95);
    } else {
      random += "\r\n";
    }
  }
  expect_every_window(random, TextKind::ShiftJis, "random Shift_JIS");
  const std::string euc = dictionary();
  NEED(!euc.empty(), "mecab-ipadic's dictionary (/usr/share/mecab/dic/ipadic)");
  const std::string sjis = convert(euc, "EUC-JP", "CP932");
  expect_every_window(sjis, TextKind::ShiftJis, "the dictionary in Shift_JIS", 16384);
  expect_every_window(euc, TextKind::EucJp, "the dictionary in EUC-JP", 16384);
}

TEST(DetectionProof, DamagedUtf8IsUtf8FromEveryWindow) {
  NEED(!corpus_dir().empty(), "MOJIYOSE_PROOF_CORPUS (the corpora bench/make_corpus makes)");
  std::mt19937_64 rng(43);
  std::vector<std::string> texts;
  for (const char* name : CORPORA) {
    texts.push_back(convert(read_all(corpus_dir() / name).substr(0, 2000000), "CP932", "UTF-8"));
  }
  const std::string euc = dictionary();
  NEED(!euc.empty(), "mecab-ipadic's dictionary (/usr/share/mecab/dic/ipadic)");
  texts.push_back(convert(euc.substr(0, 3000000), "EUC-JP", "UTF-8"));
  for (std::size_t k = 0; k < texts.size(); ++k) {
    std::string& t = texts[k];
    const std::string what = k < std::size(CORPORA) ? CORPORA[k] : "the dictionary";
    expect_every_window(t, TextKind::Utf8, what + " in UTF-8", 4096);
    // One damaged byte a KiB, anywhere in it, of any value.
    for (std::size_t at = 0; at + 1024 <= t.size(); at += 1024) {
      t[at + rng() % 1024] = static_cast<char>(rng() % 256);
    }
    // CRs put anywhere, one in 64 bytes on average.
    std::string with_crs;
    with_crs.reserve(t.size() + t.size() / 32);
    for (char c : t) {
      if (rng() % 64 == 0) with_crs += '\r';
      with_crs += c;
    }
    expect_every_window(with_crs, TextKind::Utf8, what + " damaged, with CRs, cut anywhere", 4096,
                        &rng);
  }
}

}  // namespace
}  // namespace mojiyose
