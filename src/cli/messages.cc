/*
 * Holds the command's wording as constant Shift_JIS bytes, with the functions that classify a
 * message, fill it in and turn it into UTF-8. The hex escapes fix the bytes whatever encoding the
 * source file is read in. A message is matched against FAILURES in its unfilled form, so the order
 * is is_failure on the constant, then format, then to_utf8 on the filled text. FAILURES and ALL
 * are lists of views of the same literals, so they hold no second copy of the wording. Nothing
 * here changes after start-up, and the functions keep no state between calls.
 */
#include "cli/messages.h"

#include <algorithm>
#include <iterator>

#include "cli/message_glyphs.h"

namespace mojiyose::messages {

// clang-format off

/// "\n全角半角変換ツール Ver %s by pelaru-z\n"
const std::string_view BANNER =
    "\n\x91S\x8A" "p\x94\xBC\x8A" "p\x95\xCF\x8A\xB7\x83" "c\x81[\x83\x8B Ver %s by pelaru-z\n";

// One entry for each printed line. A hex escape takes in every hex digit that follows it, so a
// literal is cut wherever a character's second byte is a plain 0-9, a-f or A-F: ツ is 0x83 0x63,
// written "\x83" "c", because "\x83c" would be read as a single escape too large for a char. A
// second byte such as 'S' or 'g' needs no cut. The size is repeated in the header and has to
// change with the entries.
const std::array<std::string_view, 9> HELP = {
    // "\n[このプログラムの目的]\n"
    "\n[\x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xCC\x96\xDA\x93I]\n",
    // "    テキストファイルのうち、以下のとおり、半角<-->全角　の変換を行う。\n"
    "    \x83" "e\x83L\x83X\x83g\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x82\xA4\x82\xBF\x81" "A\x88\xC8"
    "\x89\xBA\x82\xCC\x82\xC6\x82\xA8\x82\xE8\x81" "A\x94\xBC\x8A" "p<-->\x91S\x8A" "p\x81@\x82\xCC"
    "\x95\xCF\x8A\xB7\x82\xF0\x8Ds\x82\xA4\x81" "B\n",
    // "\t1)半角カタカナ\t\t-->\t全角\n"
    "\t1)\x94\xBC\x8A" "p\x83J\x83^\x83J\x83i\t\t-->\t\x91S\x8A" "p\n",
    // "\t2)全角数字\t\t-->\t半角\n"
    "\t2)\x91S\x8A" "p\x90\x94\x8E\x9A\t\t-->\t\x94\xBC\x8A" "p\n",
    // "\t3)全角記号\t\t-->\t半角\n"
    "\t3)\x91S\x8A" "p\x8BL\x8D\x86\t\t-->\t\x94\xBC\x8A" "p\n",
    // "\t4)全角アルファベット\t-->\t半角\n"
    "\t4)\x91S\x8A" "p\x83" "A\x83\x8B\x83t\x83@\x83x\x83" "b\x83g\t-->\t\x94\xBC\x8A" "p\n",
    // "[使用方法]\n"
    "[\x8Eg\x97p\x95\xFB\x96@]\n",
    // "\tmojiyose [入力ファイル名]　[出力ファイル名](省略可)   [リターン]\n"
    "\tmojiyose [\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x96\xBC]\x81@[\x8Fo\x97\xCD\x83t\x83@"
    "\x83" "C\x83\x8B\x96\xBC](\x8F\xC8\x97\xAA\x89\xC2)   [\x83\x8A\x83^\x81[\x83\x93]\n",
    // "\t( [出力ファイル名] を省略した場合、[入力ファイル名] が上書きされる。)\n"
    "\t( [\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x96\xBC] \x82\xF0\x8F\xC8\x97\xAA\x82\xB5\x82\xBD"
    "\x8F\xEA\x8D\x87\x81" "A[\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x96\xBC] \x82\xAA\x8F\xE3"
    "\x8F\x91\x82\xAB\x82\xB3\x82\xEA\x82\xE9\x81" "B)\n",
};

/// "引数の数が違います\n"
const std::string_view WRONG_ARGUMENT_COUNT =
    "\x88\xF8\x90\x94\x82\xCC\x90\x94\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7\n";

/// "オプションが違います\n"
const std::string_view UNKNOWN_OPTION =
    "\x83I\x83v\x83V\x83\x87\x83\x93\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7\n";

/// "入力ファイルがオープンできません\n"
const std::string_view INPUT_NOT_OPENED =
    "\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1\n";

/// "入力ファイル・・・%s\n"
const std::string_view INPUT_NAME =
    "\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x81" "E\x81" "E\x81" "E%s\n";

/// "出力ファイルがオープンできません\n"
const std::string_view OUTPUT_NOT_OPENED =
    "\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC"
    "\x82\xB9\x82\xF1\n";

/// "出力ファイル・・・%s\n"
const std::string_view OUTPUT_NAME =
    "\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x81" "E\x81" "E\x81" "E%s\n";

/// " [進行状態]"
const std::string_view PROGRESS = " [\x90i\x8Ds\x8F\xF3\x91\xD4]";

/// "･", the half-width middle dot: one for each piece read.
const std::string_view PROGRESS_MARK = "\xA5";

/// "\n文字コード・・・UTF-8": the reading, where it is UTF-8, before the message that ends
/// the run (which starts with a line end).
const std::string_view READING_UTF8 =
    "\n\x95\xB6\x8E\x9A\x83R\x81[\x83h\x81" "E\x81" "E\x81" "EUTF-8";

/// "MOJIYOSE_KERNEL は使えません。既定の方法で変換します\n"
const std::string_view KERNEL_NOT_USED =
    "MOJIYOSE_KERNEL \x82\xCD\x8E" "g\x82\xA6\x82\xDC\x82\xB9\x82\xF1\x81" "B\x8A\xF9\x92\xE8\x82\xCC"
    "\x95\xFB\x96@\x82\xC5\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB7\n";

/// "\n終了しました\n"
const std::string_view FINISHED = "\n\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n";

/// "\n入力ファイルが読み込めません\n"
const std::string_view INPUT_NOT_READ =
    "\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC"
    "\x82\xB9\x82\xF1\n";

/// "\n出力ファイルに書き込めません\n"
const std::string_view OUTPUT_NOT_WRITTEN =
    "\n\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82"
    "\xB9\x82\xF1\n";

/// "入力ファイルと出力ファイルが同じです\n"
const std::string_view SAME_INPUT_AND_OUTPUT =
    "\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xC6\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82"
    "\xAA\x93\xAF\x82\xB6\x82\xC5\x82\xB7\n";

/// "\n入力ファイルを置き換えられません。変換結果は %s にあります\n"
const std::string_view INPUT_NOT_REPLACED =
    "\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x92u\x82\xAB\x8A\xB7\x82\xA6\x82\xE7\x82"
    "\xEA\x82\xDC\x82\xB9\x82\xF1\x81" "B\x95\xCF\x8A\xB7\x8C\x8B\x89\xCA\x82\xCD %s \x82\xC9\x82"
    "\xA0\x82\xE8\x82\xDC\x82\xB7\n";

/// "\n入力ファイルは UTF-16 のテキストです。変換しません\n", and the same of
/// UTF-32, EUC-JP and binary data ("バイナリデータ"): the text is neither
/// Shift_JIS nor UTF-8, and is not converted.
const std::string_view REFUSED_UTF16 =
    "\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xCD UTF-16 \x82\xCC\x83" "e\x83L\x83X\x83g"
    "\x82\xC5\x82\xB7\x81" "B\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB9\x82\xF1\n";
const std::string_view REFUSED_UTF32 =
    "\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xCD UTF-32 \x82\xCC\x83" "e\x83L\x83X\x83g"
    "\x82\xC5\x82\xB7\x81" "B\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB9\x82\xF1\n";
const std::string_view REFUSED_EUC_JP =
    "\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xCD EUC-JP \x82\xCC\x83" "e\x83L\x83X\x83g"
    "\x82\xC5\x82\xB7\x81" "B\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB9\x82\xF1\n";
// The cut after "\x83" keeps the 'f' of デ (0x83 0x66) out of the escape, while the '[' of ー (0x81
// 0x5B) can follow its lead byte directly.
const std::string_view REFUSED_BINARY =
    "\n\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xCD\x83o\x83" "C\x83i\x83\x8A\x83" "f"
    "\x81[\x83^\x82\xC5\x82\xB7\x81" "B\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB9\x82\xF1\n";

/// "残り"
const std::string_view PROGRESS_LEFT = "\x8E" "c\x82\xE8";

// One entry for each printed line, so an option whose explanation stands on its own line takes two
// entries. The second byte of 表 is 0x5C, the ASCII backslash, which has to be escaped in the
// literal: 表示 is written "\x95\\\x8E\xA6". Losing one of those backslashes would change the bytes
// of the characters after it.
const std::array<std::string_view, 18> OPTIONS_HELP = {
    // "[オプション]\n"
    "[\x83I\x83v\x83V\x83\x87\x83\x93]\n",
    "\t--encoding=auto|shift_jis|utf-8\n",
    // "\t\t入力ファイルの文字コードを選ぶ\n"
    "\t\t\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x95\xB6\x8E\x9A\x83R\x81[\x83h\x82\xF0\x91I\x82\xD4\n",
    "\t--convert=LIST\n",
    // "\t\t変換する種類: kana digits letters symbols yen (既定) punct vu\n"
    "\t\t\x95\xCF\x8A\xB7\x82\xB7\x82\xE9\x8E\xED\x97\xDE: kana digits letters symbols yen (\x8A\xF9"
    "\x92\xE8) punct vu\n",
    // "\t\t+punct で加え、-yen で除く\n"
    "\t\t+punct \x82\xC5\x89\xC1\x82\xA6\x81" "A-yen \x82\xC5\x8F\x9C\x82\xAD\n",
    // "\t--to-full=LIST\t全角にする種類 (既定 kana)\n"
    "\t--to-full=LIST\t\x91S\x8Ap\x82\xC9\x82\xB7\x82\xE9\x8E\xED\x97\xDE (\x8A\xF9\x92\xE8 kana)\n",
    // "\t--to-half=LIST\t半角にする種類 (既定 digits,letters,symbols,yen)\n"
    "\t--to-half=LIST\t\x94\xBC\x8Ap\x82\xC9\x82\xB7\x82\xE9\x8E\xED\x97\xDE (\x8A\xF9\x92\xE8 "
    "digits,letters,symbols,yen)\n",
    // "\t--keep=CHARS\tこの文字は変換しない\n"
    "\t--keep=CHARS\t\x82\xB1\x82\xCC\x95\xB6\x8E\x9A\x82\xCD\x95\xCF\x8A\xB7\x82\xB5\x82\xC8\x82\xA2\n",
    // "\t--check\t\t変換せずに、変わる行を表示する\n"
    "\t--check\t\t\x95\xCF\x8A\xB7\x82\xB9\x82\xB8\x82\xC9\x81" "A\x95\xCF\x82\xED\x82\xE9\x8Ds\x82"
    "\xF0\x95\\\x8E\xA6\x82\xB7\x82\xE9\n",
    "\t--eol=auto|dos|keep\n",
    // "\t\t改行と Ctrl-Z の扱いを選ぶ (既定: Shift_JIS は dos、UTF-8 は keep)\n"
    "\t\t\x89\xFC\x8Ds\x82\xC6 Ctrl-Z \x82\xCC\x88\xB5\x82\xA2\x82\xF0\x91I\x82\xD4 (\x8A\xF9"
    "\x92\xE8: Shift_JIS \x82\xCD dos\x81" "AUTF-8 \x82\xCD keep)\n",
    "\t--progress=bar|marks|none\n",
    // "\t\t進行状態の表示を選ぶ (端末では bar、ほかでは marks)\n"
    "\t\t\x90i\x8Ds\x8F\xF3\x91\xD4\x82\xCC\x95\\\x8E\xA6\x82\xF0\x91I\x82\xD4 (\x92[\x96\x96\x82"
    "\xC5\x82\xCD bar\x81" "A\x82\xD9\x82\xA9\x82\xC5\x82\xCD marks)\n",
    // "\t-q, --quiet\t失敗のメッセージのほかは表示しない\n"
    "\t-q, --quiet\t\x8E\xB8\x94s\x82\xCC\x83\x81\x83" "b\x83Z\x81[\x83W\x82\xCC\x82\xD9\x82\xA9\x82"
    "\xCD\x95\\\x8E\xA6\x82\xB5\x82\xC8\x82\xA2\n",
    // "\t--help\t\tこの画面を表示する\n"
    "\t--help\t\t\x82\xB1\x82\xCC\x89\xE6\x96\xCA\x82\xF0\x95\\\x8E\xA6\x82\xB7\x82\xE9\n",
    // "\t--version\tバージョンを表示する\n"
    "\t--version\t\x83o\x81[\x83W\x83\x87\x83\x93\x82\xF0\x95\\\x8E\xA6\x82\xB7\x82\xE9\n",
    // "\t--\t\tオプションの終わり\n"
    "\t--\t\t\x83I\x83v\x83V\x83\x87\x83\x93\x82\xCC\x8FI\x82\xED\x82\xE8\n",
};

// clang-format on

const std::array<std::string_view, 12> FAILURES = {
    WRONG_ARGUMENT_COUNT, UNKNOWN_OPTION,     INPUT_NOT_OPENED,      OUTPUT_NOT_OPENED,
    INPUT_NOT_READ,       OUTPUT_NOT_WRITTEN, SAME_INPUT_AND_OUTPUT, INPUT_NOT_REPLACED,
    REFUSED_UTF16,        REFUSED_UTF32,      REFUSED_EUC_JP,        REFUSED_BINARY,
};

// Compares the whole text by content, not by address. INPUT_NOT_REPLACED is listed with its "%s"
// still in place, so the question has to be asked of the constant: once format has put a name in,
// the text equals no entry and the answer is false.
bool is_failure(std::string_view text) {
  return std::find(FAILURES.begin(), FAILURES.end(), text) != FAILURES.end();
}

// The order is that of the case table in messages_test.cc, which compares the two entry by entry
// by the address of the text. A new message needs an entry here, the new size here and in the
// header, a row in that table and a GLYPHS entry for each character not yet there. A size larger
// than the list would leave empty views at the end.
const std::array<std::string_view, 48> ALL = {
    BANNER,
    HELP[0],
    HELP[1],
    HELP[2],
    HELP[3],
    HELP[4],
    HELP[5],
    HELP[6],
    HELP[7],
    HELP[8],
    WRONG_ARGUMENT_COUNT,
    UNKNOWN_OPTION,
    INPUT_NOT_OPENED,
    INPUT_NAME,
    OUTPUT_NOT_OPENED,
    OUTPUT_NAME,
    PROGRESS,
    PROGRESS_MARK,
    FINISHED,
    INPUT_NOT_READ,
    OUTPUT_NOT_WRITTEN,
    SAME_INPUT_AND_OUTPUT,
    INPUT_NOT_REPLACED,
    PROGRESS_LEFT,
    OPTIONS_HELP[0],
    OPTIONS_HELP[1],
    OPTIONS_HELP[2],
    OPTIONS_HELP[3],
    OPTIONS_HELP[4],
    OPTIONS_HELP[5],
    OPTIONS_HELP[6],
    OPTIONS_HELP[7],
    OPTIONS_HELP[8],
    OPTIONS_HELP[9],
    OPTIONS_HELP[10],
    OPTIONS_HELP[11],
    OPTIONS_HELP[12],
    OPTIONS_HELP[13],
    OPTIONS_HELP[14],
    OPTIONS_HELP[15],
    OPTIONS_HELP[16],
    OPTIONS_HELP[17],
    READING_UTF8,
    KERNEL_NOT_USED,
    REFUSED_UTF16,
    REFUSED_UTF32,
    REFUSED_EUC_JP,
    REFUSED_BINARY,
};

// Joins bytes without converting them, so `arg` has to be in Shift_JIS already if the result is to
// go through to_utf8. Only the first "%s" is replaced, and `arg` itself is not searched: "[%s]"
// with "a%sb" gives "[a%sb]".
std::string format(std::string_view text, std::string_view arg) {
  // A byte search is enough: the second byte of a Shift_JIS character is 0x40 or above, so '%'
  // (0x25) cannot be half of one.
  const std::size_t at = text.find("%s");
  // Without a placeholder `arg` is dropped and the text comes back unchanged.
  if (at == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + arg.size());
  out.append(text.substr(0, at));
  out.append(arg);
  // The match is two bytes long, so `at` + 2 is at most the size and substr cannot throw; a
  // placeholder at the very end leaves an empty tail.
  out.append(text.substr(at + 2));
  return out;
}

// Walks the text one character at a time, one or two bytes each. For example 0x91 'S' (0x53) is
// joined to 0x9153, which GLYPHS gives as 全.
std::string to_utf8(std::string_view sjis) {
  std::string out;
  // Two bytes become three for the kanji and full-width kana, so half as much again is enough for
  // them. The one-byte "･" also becomes three, in which case the string may have to grow.
  out.reserve(sjis.size() * 3 / 2);
  for (std::size_t i = 0; i < sjis.size();) {
    // Made unsigned first, since a plain char may be signed and bytes from 0x80 up would then
    // compare as negative.
    const auto byte = static_cast<uint8_t>(sjis[i]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    // A lead byte and the byte after it are one character; any other byte
    // (the half-width katakana and symbols, 0xA1-0xDF) is one on its own.
    const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    // A lead byte that ends the text has no partner and stays a one-byte code. GLYPHS has no such
    // code, so it comes out as U+FFFD and nothing past the end is read.
    uint16_t code = byte;
    if (lead && i + 1 < sjis.size())
      code = static_cast<uint16_t>(byte << 8 | static_cast<uint8_t>(sjis[i + 1]));
    // A joined code is at least 0x8100, so its size alone tells whether two bytes were used. The
    // step is never zero, so the loop ends.
    i += code > 0xFF ? 2 : 1;
    // Finds the first entry not below `code`, which relies on the ascending order asserted beside
    // GLYPHS.
    const auto at = std::lower_bound(std::begin(GLYPHS), std::end(GLYPHS), code,
                                     [](const Glyph& g, uint16_t c) { return g.sjis < c; });
    // The entry found may be a neighbour, so it has to be compared: 0x889F lands on 0x88B5 (扱) and
    // becomes U+FFFD. The test for the end comes first, because a code above the last entry,
    // 0x97DE, finds no entry to read.
    out.append(at != std::end(GLYPHS) && at->sjis == code ? at->utf8 : "\xEF\xBF\xBD");
  }
  return out;
}

}  // namespace mojiyose::messages
