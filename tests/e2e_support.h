#pragma once

#include <gtest/gtest.h>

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
namespace expected {

inline std::string sjis_console(std::string_view utf8) {
  return testing_sjis::crlf(testing_sjis::to_sjis(utf8));
}

inline std::string banner() {
  return sjis_console("\n全角半角変換ツール Ver 0.60 by pelaru-z\n");
}

/// Everything up to the progress marks.
inline std::string opened(const std::string& input, const std::string& output_shown) {
  return banner() + sjis_console("入力ファイル・・・") + input + "\r\n" +
         sjis_console("出力ファイル・・・") + output_shown + "\r\n" + sjis_console(" [進行状態]");
}

inline std::string marks(std::size_t n) {
  return std::string(n, '\xA5');
}

inline std::string finished() {
  return sjis_console("\n終了しました\n");
}

/// The message of an overwrite run whose result is kept in `kept`.
inline std::string not_replaced(const std::string& kept) {
  return sjis_console("\n入力ファイルを置き換えられません。変換結果は ") + kept +
         sjis_console(" にあります\n");
}

/// The whole output of a successful run with `n` pieces read.
inline std::string success(const std::string& input, const std::string& output_shown,
                           std::size_t n) {
  return opened(input, output_shown) + marks(n) + finished();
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

/// Whether MOJIYOSE_REQUIRE_CAPABILITIES is set (to anything but 0): the
/// machine is meant to have every capability the tests use, as .ci/run's has.
inline bool capabilities_required() {
  const char* value = std::getenv("MOJIYOSE_REQUIRE_CAPABILITIES");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

/// The names a directory is expected to hold, for comparing with tool::list_dir.
inline std::vector<std::string> only(std::initializer_list<std::string> names) {
  return names;
}

}  // namespace e2e

/// Skips a test that has no meaning for the Windows build (POSIX modes, owners,
/// signals, links, terminals), saying why; the test then runs wherever else.
#define SKIP_ON_WINDOWS_BUILD(why) \
  if (tool::testing_windows_build()) GTEST_SKIP() << "not for the Windows build: " << why

/// Skips the test, saying what the machine lacks, unless `have`; where
/// e2e::capabilities_required(), fails it instead. `what` is streamed, after
/// `have` is evaluated (so it may read errno).
#define REQUIRE_CAPABILITY(have, what)                                                         \
  if (have) {                                                                                  \
  } else if (::e2e::capabilities_required())                                                   \
    FAIL() << "this machine lacks " << what << " (required by MOJIYOSE_REQUIRE_CAPABILITIES)"; \
  else                                                                                         \
    GTEST_SKIP() << "this machine lacks " << what
