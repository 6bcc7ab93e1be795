// UTF-8 text, end to end: recognised in every form, converted by the same
// rules as Shift_JIS (the reference's UTF-8 rules, derived through iconv), its
// line ends kept, and never damaged; the console names a UTF-8 reading;
// --encoding chooses the reading and --eol the text mode.

#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e_support.h"

namespace {

using namespace e2e;

constexpr std::size_t WINDOW = reference::DETECTION_WINDOW;
constexpr std::size_t BLOCK = 512 * 1024;  // the command's read size

/// The console of a successful run whose reading is UTF-8.
std::string utf8_success(const std::string& input, const std::string& output_shown,
                         std::size_t pieces) {
  return expected::opened(input, output_shown) + expected::marks(pieces) +
         expected::sjis_console("\n文字コード・・・UTF-8") + expected::finished();
}

/// Japanese UTF-8 text with everything the rules convert.
std::string utf8_text() {
  return "データの確認をお願いします。\r\n東京都新宿区\r\n"
         "ﾃﾞｰﾀ番号：１２３４５\r\n品名，ｶﾞｲﾄﾞﾌﾞｯｸ　ＶＯＬ．３\r\n価格：￥１，５００（税込）\r\n"
         "ﾊﾟｿｺﾝ用 ＣＳＶ ｴｸｽﾎﾟｰﾄ ｳﾞ ’ｶ\rﾞ\n";
}

TEST(Utf8Text, IsConvertedInPlaceAndNamedOnTheConsole) {
  TempDir dir;
  const std::string text = utf8_text();
  write_file(dir / "u.txt", text);
  const tool::Result r = tool::run({"u.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(to_hex(r.out), to_hex(utf8_success("u.txt", "u.txt", 6)));
  // Its bytes but those the rules convert pass as they are, line ends and
  // the CR between the last katakana and its mark included.
  const std::string want =
      "データの確認をお願いします。\r\n東京都新宿区\r\nデｰタ番号:12345\r\n品名,ガイドブック "
      "VOL.3\r\n"
      "価格:\xC2\xA5"
      "1,500(税込)\r\nパソコン用 CSV エクスポｰト ウﾞ 'カ\rﾞ\n";
  EXPECT_EQ(to_hex(read_file(dir / "u.txt")), to_hex(want));
  EXPECT_EQ(read_file(dir / "u.txt"), reference::convert_detected(text).converted.bytes);
  EXPECT_EQ(tool::list_dir(dir.path()), only({"u.txt"}));
  // As DOS text, as the command read it before: CRs dropped, LF as CR LF.
  write_file(dir / "u.txt", text);
  const tool::Result dos = tool::run({"--eol=dos", "u.txt"}, {dir.path()});
  EXPECT_EQ(dos.exit_code, 0);
  EXPECT_EQ(to_hex(read_file(dir / "u.txt")), to_hex(want.substr(0, want.size() - 8) + "ガ\r\n"));
  EXPECT_EQ(read_file(dir / "u.txt"), reference::convert_file_utf8(text).bytes);
}

TEST(Utf8Text, TheBatchExampleConvertsEachFileInItsOwnEncoding) {
  SKIP_ON_WINDOWS_BUILD("find and xargs");
  TempDir dir;
  const std::string sjis = to_sjis("ﾃﾞｰﾀ番号：１２３４５\r\nｶﾞｲﾄﾞ　￥１００\r\n");
  const std::string utf8 = "ﾃﾞｰﾀ番号：１２３４５\r\nｶﾞｲﾄﾞ　￥１００\r\n";
  ASSERT_EQ(std::system(("mkdir -p '" + dir.path() + "/sub'").c_str()), 0);
  std::vector<std::pair<std::string, std::string>> files;  // name, text
  for (int k = 0; k < 8; ++k) {
    const std::string repeat(static_cast<std::size_t>(k) * 1000, 'x');
    files.push_back({"s" + std::to_string(k) + ".csv", repeat + sjis});
    files.push_back({"sub/u" + std::to_string(k) + ".csv", repeat + utf8});
  }
  for (const auto& [name, text] : files) write_file(dir / name, text);
  const std::string command = "cd '" + dir.path() +
                              "' && find . -name '*.csv' -print0 | xargs -0 -n1 -P8 " +
                              tool::shell_command() + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const auto& [name, text] : files) {
    const bool is_utf8 = name.find('u') != std::string::npos;
    const std::string want =
        is_utf8 ? reference::convert_detected(text).converted.bytes : converted(text);
    EXPECT_EQ(to_hex(read_file(dir / name)), to_hex(want)) << name;
  }
  EXPECT_EQ(to_hex(read_file(dir / "sub/u0.csv")), to_hex("デｰタ番号:12345\r\nガイド \xC2\xA5"
                                                          "100\r\n"));
  EXPECT_EQ(to_hex(read_file(dir / "s0.csv")),
            to_hex(to_sjis("デｰタ番号:12345\r\nガイド ") + "\\100\r\n"));
}

TEST(Utf8Text, TheFirstNonAsciiBytePastABlockAndAPartBoundary) {
  // ASCII lines past the first block and past 7/8 of the second, the first
  // block that is split into parts; then UTF-8 text over several blocks.
  TempDir dir;
  std::string text;
  while (text.size() < BLOCK + BLOCK * 7 / 8) text += "plain ascii line, 0123456789\r\n";
  while (text.size() < 4 * BLOCK) text += utf8_text();
  const reference::Converted want = reference::convert_detected(text).converted;
  write_file(dir / "in.txt", text);
  const tool::Result r = tool::run({"in.txt", "out.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, utf8_success("in.txt", "out.txt", want.pieces));
  EXPECT_TRUE(read_file(dir / "out.txt") == want.bytes);
  // And through a pipe that delivers it in pieces that cut characters.
  tool::Options options{dir.path()};
  options.stdin_piped = true;
  options.stdin_bytes = text;
  options.stdin_chunks = {4097, 1, 65536, 7};
  const tool::Result piped = tool::run({"-"}, options);
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_TRUE(piped.out == want.bytes);
  EXPECT_EQ(piped.err, utf8_success("-", "-", want.pieces));
}

TEST(Utf8Text, AByteOrderMarkDecidesAtOnce) {
  // After the mark, bytes that are no UTF-8 (Shift_JIS) pass as they are.
  TempDir dir;
  const std::string text = "\xEF\xBB\xBF" + to_sjis("ｶﾞｲﾄﾞ\r\n") + "ｶﾞｲﾄﾞ\r\n";
  write_file(dir / "bom.txt", text);
  const tool::Result r = tool::run({"bom.txt", "-"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(to_hex(r.out), to_hex("\xEF\xBB\xBF" + to_sjis("ｶﾞｲﾄﾞ\r\n") + "ガイド\r\n"));
  EXPECT_EQ(r.err, utf8_success("bom.txt", "-", 2));
}

TEST(Utf8Text, AsciiOnlyIsDosTextUnlessReadAsUtf8) {
  // ASCII text reads the same either way; its text mode is Shift_JIS's (DOS
  // text), but where UTF-8 is chosen, or --eol=keep.
  TempDir dir;
  const std::string text =
      "name,price\r\nabc,100\nlast\x1A"
      "after";
  write_file(dir / "a.txt", text);
  for (const char* option :
       {"", "--encoding=auto", "--encoding=shift_jis", "--encoding=utf-8", "--eol=keep"}) {
    std::vector<std::string> args = {"a.txt", "o.txt"};
    if (*option != '\0') args.insert(args.begin(), option);
    const tool::Result r = tool::run(args, {dir.path()});
    EXPECT_EQ(r.exit_code, 0) << option;
    const bool keeps =
        std::string(option) == "--encoding=utf-8" || std::string(option) == "--eol=keep";
    EXPECT_EQ(read_file(dir / "o.txt"), keeps ? text : "name,price\r\nabc,100\r\nlast") << option;
    // Only a reading chosen as UTF-8 is named: auto has nothing to decide here.
    const bool named = std::string(option) == "--encoding=utf-8";
    EXPECT_EQ(r.out,
              named ? utf8_success("a.txt", "o.txt", 3) : expected::success("a.txt", "o.txt", 3))
        << option;
  }
}

TEST(Utf8Text, ShiftJisThatIsWellFormedUtf8ByChance) {
  // ﾃｽ is C3 BD in Shift_JIS, "ý" in UTF-8: alone, it reads as UTF-8 and
  // passes unchanged; --encoding=shift_jis reads it as Shift_JIS.
  TempDir dir;
  const std::string text = to_sjis("ﾃｽ\r\n");
  ASSERT_EQ(to_hex(text), "C3 BD 0D 0A");
  write_file(dir / "t.txt", text);
  const tool::Result by_chance = tool::run({"t.txt", "o.txt"}, {dir.path()});
  EXPECT_EQ(by_chance.exit_code, 0);
  EXPECT_EQ(by_chance.out, utf8_success("t.txt", "o.txt", 1));
  EXPECT_EQ(read_file(dir / "o.txt"), text);
  for (const char* option : {"--encoding=shift_jis", "--encoding=SJIS", "--encoding=Cp932"}) {
    const tool::Result told = tool::run({option, "t.txt", "o.txt"}, {dir.path()});
    EXPECT_EQ(told.exit_code, 0) << option;
    EXPECT_EQ(told.out, expected::success("t.txt", "o.txt", 1)) << option;
    EXPECT_EQ(to_hex(read_file(dir / "o.txt")), to_hex(to_sjis("テス\r\n"))) << option;
  }
  // One more katakana and it is no UTF-8.
  write_file(dir / "t3.txt", to_sjis("ﾃｽﾄ\r\n"));
  const tool::Result three = tool::run({"t3.txt", "o.txt"}, {dir.path()});
  EXPECT_EQ(three.out, expected::success("t3.txt", "o.txt", 1));
  EXPECT_EQ(to_hex(read_file(dir / "o.txt")), to_hex(to_sjis("テスト\r\n")));
}

TEST(Utf8Text, AMalformedByteAfterTheWindowPassesUnchanged) {
  TempDir dir;
  std::string text;
  while (text.size() < WINDOW + 100) text += utf8_text();
  text +=
      "\xFF\xEF\xBD"
      "ｶﾞ\r\n";
  const reference::Converted want = reference::convert_detected(text).converted;
  ASSERT_NE(want.bytes.find("\xFF\xEF\xBDガ\r\n"), std::string::npos);
  write_file(dir / "m.txt", text);
  const tool::Result r = tool::run({"m.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, utf8_success("m.txt", "m.txt", want.pieces));
  EXPECT_TRUE(read_file(dir / "m.txt") == want.bytes);
}

TEST(Utf8Text, TheWindowIsExactly64KiBOfTheTextAsRead) {
  // "é", then ASCII lines with CR LF ends, and a stray 0xFF: as the window's
  // last byte as read (the CRs not counted) it weighs against the one
  // well-formed character, and the text is Shift_JIS; as the byte after it,
  // it is not looked at. And a character cut by the window's end counts as
  // far as it goes.
  TempDir dir;
  struct {
    std::size_t at;  ///< in the text as read, from the "é" on
    bool utf8;
  } cases[] = {{WINDOW - 1, false}, {WINDOW, true}, {WINDOW + 1, true}};
  for (const auto& c : cases) {
    std::string read = "\xC3\xA9";
    while (read.size() < WINDOW + 200) read += read.size() % 50 == 49 ? '\n' : 'x';
    read[c.at] = '\xFF';
    std::string text;
    for (char ch : read) text += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    ASSERT_EQ(reference::detect(text).utf8(), c.utf8) << c.at;
    write_file(dir / "w.txt", text);
    const tool::Result r = tool::run({"w.txt", "o.txt"}, {dir.path()});
    EXPECT_EQ(r.exit_code, 0);
    const reference::Converted want = reference::convert_detected(text).converted;
    EXPECT_EQ(r.out, c.utf8 ? utf8_success("w.txt", "o.txt", want.pieces)
                            : expected::success("w.txt", "o.txt", want.pieces))
        << c.at;
    EXPECT_TRUE(read_file(dir / "o.txt") == want.bytes) << c.at;
  }
  // "あ" from the window's last byte on: cut by its end.
  const std::string cut = "\xC3\xA9" + std::string(WINDOW - 3, 'x') + "あｶﾞ\r\n";
  write_file(dir / "c.txt", cut);
  const tool::Result r = tool::run({"c.txt", "o.txt"}, {dir.path()});
  const reference::Converted want = reference::convert_detected(cut).converted;
  EXPECT_EQ(r.out, utf8_success("c.txt", "o.txt", want.pieces));
  EXPECT_EQ(read_file(dir / "o.txt"), want.bytes);
}

TEST(Utf8Text, CharactersCutAtABlocksEnd) {
  // A katakana and its mark, and a full-width letter, at every cut around the
  // end of the first block.
  TempDir dir;
  for (std::size_t before = BLOCK - 6; before <= BLOCK; ++before) {
    const std::string text = "é" + std::string(before - 2, 'x') + "ｶﾞＡ\r\n";
    write_file(dir / "b.txt", text);
    const tool::Result r = tool::run({"b.txt", "o.txt"}, {dir.path()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, utf8_success("b.txt", "o.txt", before / 4095 + 1));
    const std::string out = read_file(dir / "o.txt");
    EXPECT_EQ(out.substr(out.size() - 6), "ガA\r\n") << before;
    EXPECT_TRUE(out == reference::convert_detected(text).converted.bytes) << before;
  }
}

TEST(Utf8Text, EncodingNamesAndMisspellings) {
  TempDir dir;
  write_file(dir / "u.txt", "ｱ\n");
  for (const char* good : {"--encoding=utf-8", "--encoding=UTF-8", "--encoding=utf8",
                           "--encoding=Utf8", "--encoding=auto", "--encoding=AUTO"}) {
    const tool::Result r = tool::run({good, "u.txt", "o.txt"}, {dir.path()});
    EXPECT_EQ(r.exit_code, 0) << good;
    EXPECT_EQ(r.out, utf8_success("u.txt", "o.txt", 1)) << good;
    EXPECT_EQ(read_file(dir / "o.txt"), "ア\n") << good;
  }
  for (const char* bad :
       {"--encoding=utf-9", "--encoding", "--encoding=", "--Encoding=utf-8", "--encoding=shift-jis",
        "--encoding=utf-8 ", "--encoding=euc-jp", "--encoding:utf-8"}) {
    const tool::Result r = tool::run({bad, "u.txt", "o.txt"}, {dir.path()});
    EXPECT_EQ(r.exit_code, 1) << bad;
    EXPECT_EQ(r.out, expected::banner() + expected::sjis_console("オプションが違います\n") +
                         expected::help())
        << bad;
  }
  EXPECT_EQ(tool::list_dir(dir.path()), only({"o.txt", "u.txt"}));
}

}  // namespace
