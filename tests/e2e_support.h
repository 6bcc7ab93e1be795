#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "reference_converter.h"
#include "sjis.h"
#include "tool_runner.h"

/// What the command prints, written out independently of its own message table.
/// Each text is given in UTF-8 and shown in the console's encoding: Shift_JIS
/// (by iconv) unless the console is a UTF-8 terminal. Names are bytes as given.
namespace expected {

enum class Encoding { ShiftJis, Utf8 };

inline std::string sjis_console(std::string_view utf8) {
  return testing_sjis::crlf(testing_sjis::to_sjis(utf8));
}

/// `utf8` as the console shows it in `encoding`, every LF as CR LF.
inline std::string console(std::string_view utf8, Encoding encoding = Encoding::ShiftJis) {
  return encoding == Encoding::Utf8 ? testing_sjis::crlf(utf8) : sjis_console(utf8);
}

inline std::string banner(Encoding encoding = Encoding::ShiftJis) {
  return console("\n全角半角変換ツール Ver 0.60 by pelaru-z\n", encoding);
}

inline std::string help(Encoding encoding = Encoding::ShiftJis) {
  return console(
      "\n[このプログラムの目的]\n"
      "    テキストファイルのうち、以下のとおり、半角<-->全角　の変換を行う。\n"
      "\t1)半角カタカナ\t\t-->\t全角\n"
      "\t2)全角数字\t\t-->\t半角\n"
      "\t3)全角記号\t\t-->\t半角\n"
      "\t4)全角アルファベット\t-->\t半角\n"
      "[使用方法]\n"
      "\tmojiyose [入力ファイル名]　[出力ファイル名](省略可)   [リターン]\n"
      "\t( [出力ファイル名] を省略した場合、[入力ファイル名] が上書きされる。)\n",
      encoding);
}

/// The options that `--help` lists after the help screen.
inline std::string options_help(Encoding encoding = Encoding::ShiftJis) {
  return console(
      "[オプション]\n"
      "\t--encoding=auto|shift_jis|utf-8\n"
      "\t\t入力ファイルの文字コードを選ぶ\n"
      "\t--convert=LIST\n"
      "\t\t変換する種類: kana digits letters symbols yen (既定) punct vu\n"
      "\t\t+punct で加え、-yen で除く\n"
      "\t--to-full=LIST\t全角にする種類 (既定 kana)\n"
      "\t--to-half=LIST\t半角にする種類 (既定 digits,letters,symbols,yen)\n"
      "\t--keep=CHARS\tこの文字は変換しない\n"
      "\t--check\t\t変換せずに、変わる行を表示する\n"
      "\t--eol=auto|dos|keep\n"
      "\t\t改行と Ctrl-Z の扱いを選ぶ (既定: Shift_JIS は dos、UTF-8 は keep)\n"
      "\t--progress=bar|marks|none\n"
      "\t\t進行状態の表示を選ぶ (端末では bar、ほかでは marks)\n"
      "\t-q, --quiet\t失敗のメッセージのほかは表示しない\n"
      "\t--help\t\tこの画面を表示する\n"
      "\t--version\tバージョンを表示する\n"
      "\t--\t\tオプションの終わり\n",
      encoding);
}

/// The banner and "入力ファイル・・・INPUT".
inline std::string input_opened(const std::string& input, Encoding encoding = Encoding::ShiftJis) {
  return banner(encoding) + console("入力ファイル・・・", encoding) + input + "\r\n";
}

/// Everything up to the progress marks.
inline std::string opened(const std::string& input, const std::string& output_shown,
                          Encoding encoding = Encoding::ShiftJis) {
  return input_opened(input, encoding) + console("出力ファイル・・・", encoding) + output_shown +
         "\r\n" + console(" [進行状態]", encoding);
}

/// `n` progress marks: the byte A5 in Shift_JIS, U+FF65 (EF BD A5) in UTF-8.
inline std::string marks(std::size_t n, Encoding encoding = Encoding::ShiftJis) {
  std::string out;
  for (std::size_t k = 0; k < n; ++k) out += encoding == Encoding::Utf8 ? "\xEF\xBD\xA5" : "\xA5";
  return out;
}

/// The console's encoding on a stream that is not a Windows console, under a
/// locale whose codeset is UTF-8 where `utf8_locale`: the locale's on POSIX
/// (UTF-8 or Shift_JIS), code page 932 on the Windows build, which follows no
/// locale.
inline Encoding under_locale(bool utf8_locale) {
  return utf8_locale && !tool::testing_windows_build() ? Encoding::Utf8 : Encoding::ShiftJis;
}

/// The lines a wrong command line gets on standard error: `what` is wrong,
/// and where the options are told of.
inline std::string usage_diagnostic(const std::string& what) {
  return "mojiyose: " + what + "\nTry 'mojiyose --help' for more information.\n";
}

inline std::string finished(Encoding encoding = Encoding::ShiftJis) {
  return console("\n終了しました\n", encoding);
}

/// The message of an overwrite run whose result is kept in `kept`.
inline std::string not_replaced(const std::string& kept) {
  return sjis_console("\n入力ファイルを置き換えられません。変換結果は ") + kept +
         sjis_console(" にあります\n");
}

/// The whole output of a successful run with `n` pieces read.
inline std::string success(const std::string& input, const std::string& output_shown, std::size_t n,
                           Encoding encoding = Encoding::ShiftJis) {
  return opened(input, output_shown, encoding) + marks(n, encoding) + finished(encoding);
}

}  // namespace expected

/// What the end-to-end tests use throughout.
namespace e2e {

using testing_sjis::hex;
using testing_sjis::to_hex;
using testing_sjis::to_sjis;
using tool::read_file;
using tool::TempDir;
using tool::write_file;

/// DOS text `text` (without a Ctrl-Z) as the command converts it: CRs dropped,
/// the rest through the reference conversion, every LF written as CR LF.
inline std::string converted(const std::string& text) {
  std::string read;
  for (char c : text) {
    if (c != '\r') read.push_back(c);
  }
  return testing_sjis::crlf(reference::convert(read));
}

/// Whether `actual` is `expected`, byte for byte. Where not, the message says
/// both sizes and where they first differ, and shows the bytes about there in
/// hex: never the whole texts, which may be megabytes.
inline ::testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
      actual.begin());
  constexpr std::size_t AROUND = 48;
  const std::size_t from = at < AROUND ? 0 : at - AROUND;
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size()
         << " were expected, the first difference at byte " << at << "; from byte " << from
         << ":\n  actual:   " << to_hex(actual.substr(from, 2 * AROUND)) << "\n  expected: "
         << to_hex(expected.substr(std::min(from, expected.size()), 2 * AROUND));
}

/// Whether MOJIYOSE_REQUIRE_CAPABILITIES is set (to anything but 0): the
/// machine is meant to have every capability the tests use, as .ci/run's has.
inline bool capabilities_required() {
  const char* value = std::getenv("MOJIYOSE_REQUIRE_CAPABILITIES");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

/// The POSIX access ACL of `path` as the file system stores it, whatever its
/// size; "" for none.
inline std::string access_acl(const std::string& path) {
  const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0);
  if (size <= 0) return std::string();
  std::string acl(static_cast<std::size_t>(size), '\0');
  const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size());
  acl.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return acl;
}

/// A Shift_JIS locale, ja_JP with glibc's WINDOWS-31J charmap under the
/// codeset name CP932, made once with localedef in a directory of its own
/// (the environment variables that select it, for tool::Options::env; empty
/// where localedef could not make it). The locale's messages are glibc's
/// Japanese ones where the system has them.
inline const std::vector<std::string>& shift_jis_locale() {
  static const tool::TempDir dir;
  static const std::vector<std::string> env = [] {
    const std::string make =
        "zcat /usr/share/i18n/charmaps/WINDOWS-31J.gz | sed "
        "'s/^<code_set_name> .*/<code_set_name> CP932/' >'" +
        dir.path() + "/CP932' && localedef --no-warnings=ascii -i ja_JP -f '" + dir.path() +
        "/CP932' '" + dir.path() + "/ja_JP.CP932' >/dev/null 2>&1";
    // Readable by the runs as another user too.
    if (chmod(dir.path().c_str(), 0755) != 0 || std::system(make.c_str()) != 0) {
      return std::vector<std::string>();
    }
    return std::vector<std::string>{"LOCPATH=" + dir.path(), "LC_ALL=ja_JP.CP932"};
  }();
  return env;
}

/// No core files while it lives: a run ended by SIGSEGV or SIGQUIT would
/// otherwise leave one in its working directory (core_pattern "core").
class NoCoreFiles {
 public:
  NoCoreFiles() {
    getrlimit(RLIMIT_CORE, &saved_);
    struct rlimit none = {0, saved_.rlim_max};
    setrlimit(RLIMIT_CORE, &none);
  }
  ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &saved_); }

 private:
  struct rlimit saved_;
};

/// The names a directory is expected to hold, for comparing with tool::list_dir.
inline std::vector<std::string> only(std::initializer_list<std::string> names) {
  return names;
}

}  // namespace e2e

/// Skips a test that has no meaning for the Windows build (POSIX modes, owners,
/// signals, links, terminals), saying why; the test then runs wherever else.
#define SKIP_ON_WINDOWS_BUILD(why) \
  if (tool::testing_windows_build()) GTEST_SKIP() << "not for the Windows build: " << why

/// Skips a test that cannot work when the command runs under an emulator
/// (qemu-user for a build for another processor), saying why.
#define SKIP_UNDER_EMULATOR(why) \
  if (tool::testing_under_emulator()) GTEST_SKIP() << "not under an emulator: " << why

/// Skips the test, saying what the machine lacks, unless `have`; where
/// e2e::capabilities_required(), fails it instead. `what` is streamed, after
/// `have` is evaluated (so it may read errno).
#define REQUIRE_CAPABILITY(have, what)                                                         \
  if (have) {                                                                                  \
  } else if (::e2e::capabilities_required())                                                   \
    FAIL() << "this machine lacks " << what << " (required by MOJIYOSE_REQUIRE_CAPABILITIES)"; \
  else                                                                                         \
    GTEST_SKIP() << "this machine lacks " << what

/// Skips the test where no Shift_JIS locale can be made (shift_jis_locale),
/// saying why, and on the Windows build, whose console follows no locale.
#define REQUIRE_SHIFT_JIS_LOCALE()                               \
  SKIP_ON_WINDOWS_BUILD("the POSIX locale");                     \
  REQUIRE_CAPABILITY(!::e2e::shift_jis_locale().empty(),         \
                     "localedef, or the ja_JP locale source or " \
                     "the WINDOWS-31J charmap (package locales)")

/// Skips the test where a limit on the address space (prlimit --as) cannot
/// show what the run itself takes: on the Windows build (no such limit), under
/// an emulator (the limit holds the emulator too) and in a sanitized build
/// (whose runtime reserves more than any limit here); requires prlimit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define REQUIRE_ADDRESS_SPACE_LIMITS() \
  GTEST_SKIP() << "a sanitized build reserves more address space than any limit here"
#else
#define REQUIRE_ADDRESS_SPACE_LIMITS()                                                 \
  SKIP_ON_WINDOWS_BUILD("POSIX resource limits");                                      \
  SKIP_UNDER_EMULATOR("the limit holds the emulator's own address space and threads"); \
  REQUIRE_CAPABILITY(std::system("prlimit --as=1000000000 true >/dev/null 2>&1") == 0, "prlimit")
#endif
