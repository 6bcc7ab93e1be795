// The Windows build's own conversions, checked where they run (under Wine in
// .ci/run): names between UTF-16 and UTF-8, a name as a redirected console
// shows it, and a name made a path for the wide file API. Wine, unlike Windows, opens paths past
// MAX_PATH without the
// "\\?\" prefix, so only this test, not the end-to-end one, fails when the
// prefix is not added. No test framework is cross-built: each failure is
// printed, and the exit status is 1 if there was any.

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/console_stream.h"
#include "platform/utf16.h"
#include "platform/windows_path.h"

namespace {

using mojiyose::platform::name_in_code_page_932;
using mojiyose::platform::utf8_to_wide;
using mojiyose::platform::wide_path;
using mojiyose::platform::wide_to_utf8;

int failures = 0;

std::string units(const std::wstring& w) {
  std::string out;
  char hex[8];
  for (wchar_t c : w) {
    std::snprintf(hex, sizeof hex, c < 0x80 && c >= 0x20 ? "%c" : "<%04X>",
                  static_cast<unsigned>(c));
    out += hex;
  }
  return out;
}

std::string bytes(const std::string& s) {
  std::string out;
  char hex[4];
  for (unsigned char c : s) {
    std::snprintf(hex, sizeof hex, "%02X", c);
    out += hex;
  }
  return out;
}

void check(bool ok, const char* what, const std::string& detail) {
  if (ok) return;
  ++failures;
  std::fprintf(stderr, "FAILED: %s: %s\n", what, detail.c_str());
}

/// Names as Windows holds them and as the program holds them, both ways.
void utf16_round_trips() {
  const struct {
    const char* what;
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {"ASCII", L"a.txt", "a.txt"},
      {"Latin-1", L"caf\u00E9", "caf\xC3\xA9"},
      {"code page 932", L"\u8868\u30BD", "\xE8\xA1\xA8\xE3\x82\xBD"},
      {"surrogate pair", std::wstring{0xD842, 0xDFB7}, "\xF0\xA0\xAE\xB7"},
      {"lone high surrogate", std::wstring{L'a', 0xD800, L'b'},
       "a\xED\xA0\x80"
       "b"},
      {"lone low surrogate", std::wstring{0xDC00}, "\xED\xB0\x80"},
      {"low before high", std::wstring{0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80"},
  };
  for (const auto& c : cases) {
    const std::string utf8 = wide_to_utf8(c.wide);
    check(utf8 == c.utf8, c.what, "to UTF-8 gave " + bytes(utf8));
    std::wstring wide;
    check(utf8_to_wide(c.utf8, wide) && wide == c.wide, c.what, "to UTF-16 gave " + units(wide));
  }
  const struct {
    const char* what;
    std::string utf8;
  } refused[] = {
      {"a pair as two sequences", "\xED\xA0\x80\xED\xB0\x80"},
      {"longer form than needed", "\xC0\xAF"},
      {"cut short", "\xE3\x81"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"a lone continuation byte", "\x80"},
      {"a byte no UTF-8 has", "\xFF"},
  };
  for (const auto& c : refused) {
    std::wstring wide;
    check(!utf8_to_wide(c.utf8, wide), c.what, "was taken as " + units(wide));
  }
}

/// Names in code page 932 for a redirected console: one '?' for each
/// character it lacks, never a look-alike.
void shown_names() {
  const struct {
    const char* what;
    std::wstring wide;
    std::string shown;
  } cases[] = {
      {"Shift_JIS with 0x5C", L"\u8868\\\u30BD.txt", "\x95\x5C\\\x83\x5C.txt"},
      {"e acute", L"caf\u00E9", "caf?"},
      {"yen sign, not the byte of '\\'", L"\u00A5.txt", "?.txt"},
      {"surrogate pair", std::wstring{0xD842, 0xDFB7, L'\u91CE'}, "?\x96\xEC"},
      {"lone surrogate", std::wstring{L'a', 0xD800, L'b'}, "a?b"},
      {"hangul and emoji", std::wstring{0xD55C, 0xD83D, 0xDE00}, "??"},
  };
  for (const auto& c : cases) {
    const std::string shown = name_in_code_page_932(wide_to_utf8(c.wide));
    check(shown == c.shown, c.what, "shown as " + bytes(shown) + ", not " + bytes(c.shown));
  }
}

/// `path` ('/' for '\') as the wide file API is given it.
void long_paths() {
  wchar_t cwd_buffer[MAX_PATH];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd_buffer);
  check(n > 0 && n < MAX_PATH, "current directory", "not read");
  std::wstring cwd(cwd_buffer, n);
  if (!cwd.empty() && cwd.back() == L'\\') cwd.pop_back();
  const std::wstring a(150, L'a');
  const std::wstring b(150, L'b');
  const std::wstring deep = a + L"\\" + b + L"\\f.txt";
  // A name that makes cwd + '\' + name exactly `length` characters long.
  const auto of_length = [&](std::size_t length) {
    return std::wstring(length - cwd.size() - 1, L'n');
  };
  const struct {
    const char* what;
    std::wstring given;
    std::wstring expected;
  } cases[] = {
      {"short relative: as given", L"a.txt", L"a.txt"},
      {"short, other characters: as given", L"caf\u00E9\\\u8868.txt", L"caf\u00E9\\\u8868.txt"},
      {"short share: as given", L"\\\\server\\share\\f.txt", L"\\\\server\\share\\f.txt"},
      {"259 characters: as given", of_length(259), of_length(259)},
      {"260 characters: prefixed", of_length(260), L"\\\\?\\" + cwd + L"\\" + of_length(260)},
      {"long relative: absolute, prefixed", deep, L"\\\\?\\" + cwd + L"\\" + deep},
      {"long with '/' and '..': normalised", a + L"/../" + a + L"/./" + b + L"/f.txt",
       L"\\\\?\\" + cwd + L"\\" + deep},
      {"long absolute", L"C:\\" + deep, L"\\\\?\\C:\\" + deep},
      {"long share: UNC prefix", L"\\\\server\\share\\" + deep,
       L"\\\\?\\UNC\\server\\share\\" + deep},
      {"long share with '..'", L"\\\\server\\share\\x\\..\\" + deep,
       L"\\\\?\\UNC\\server\\share\\" + deep},
      {"long, prefixed already: as given", L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep},
  };
  for (const auto& c : cases) {
    std::wstring got;
    const bool ok = wide_path(wide_to_utf8(c.given), got);
    check(ok && got == c.expected, c.what,
          "gave " + (ok ? units(got) : std::string("false")) + ", not " + units(c.expected));
  }
  std::wstring got;
  check(!wide_path("", got), "empty name", "was taken");
  check(!wide_path("a\xFF", got), "name not UTF-8", "was taken as " + units(got));
  check(!wide_path(std::string("a\0b", 3), got), "name with a NUL", "was taken as " + units(got));
}

}  // namespace

int main() {
  utf16_round_trips();
  shown_names();
  long_paths();
  if (failures == 0) std::fprintf(stderr, "windows_platform_test: all passed\n");
  return failures == 0 ? 0 : 1;
}
