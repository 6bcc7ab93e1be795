// The console on Windows: a real console is written in UTF-16, so that the
// Japanese messages and any name show on any system whatever its code page; a
// redirected standard stream gets the Shift_JIS bytes, names included.

#include <windows.h>

#include <climits>
#include <string>

#include "platform/console_stream.h"
#include "platform/utf16.h"

namespace mojiyose::platform {
namespace {

/// The code page the messages are written in.
constexpr UINT MESSAGE_CODE_PAGE = 932;

HANDLE handle_of(bool standard_error) {
  return GetStdHandle(standard_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

}  // namespace

bool arguments_are_utf8() {
  return true;
}

ConsoleStream::ConsoleStream(bool standard_error)
    : file_(standard_error ? File::standard_error() : File::standard_output()),
      standard_error_(standard_error) {
  const HANDLE h = handle_of(standard_error_);
  interactive_ = GetFileType(h) == FILE_TYPE_CHAR;
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    encoding_ = ConsoleEncoding::Utf16;
    terminal_ = true;
  }
}

int ConsoleStream::columns() const {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!terminal_ || !GetConsoleScreenBufferInfo(handle_of(standard_error_), &info)) return 0;
  // The visible window, not the buffer, which may be wider.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool ConsoleStream::write(std::string_view bytes, ConsoleText kind) {
  if (encoding_ != ConsoleEncoding::Utf16) {
    if (file_.write_all(bytes.data(), bytes.size())) return true;
    error_ = file_.error();
    return false;
  }
  if (bytes.empty()) return true;
  std::wstring wide;
  if (kind == ConsoleText::Name) {
    if (!utf8_to_wide(bytes, wide)) {
      error_ = ERROR_NO_UNICODE_TRANSLATION;
      return false;
    }
  } else {
    // The caller writes whole characters, so each run decodes on its own.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int n = static_cast<int>(bytes.size());
    const int wide_size = MultiByteToWideChar(MESSAGE_CODE_PAGE, 0, bytes.data(), n, nullptr, 0);
    if (wide_size <= 0) {
      error_ = static_cast<int>(GetLastError());
      return false;
    }
    wide.assign(static_cast<std::size_t>(wide_size), L'\0');
    if (MultiByteToWideChar(MESSAGE_CODE_PAGE, 0, bytes.data(), n, wide.data(), wide_size) !=
        wide_size) {
      error_ = static_cast<int>(GetLastError());
      return false;
    }
  }
  const HANDLE h = handle_of(standard_error_);
  // WriteConsoleW takes a bounded buffer on older systems: a few thousand
  // characters a call.
  constexpr DWORD MAX_CALL = 8192;
  const wchar_t* p = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    const DWORD want = left < MAX_CALL ? static_cast<DWORD>(left) : MAX_CALL;
    DWORD put = 0;
    if (!WriteConsoleW(h, p, want, &put, nullptr) || put == 0) {
      error_ = static_cast<int>(GetLastError());
      return false;
    }
    p += put;
    left -= put;
  }
  return true;
}

std::string system_error_text(int code) {
  wchar_t* text = nullptr;
  // In the user's language (0: the system's choice for the user), allocated by the system.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide;
  if (n > 0 && text != nullptr) wide.assign(text, n);
  if (text != nullptr) LocalFree(text);
  // The line end the system puts after it, and its final period: a
  // diagnostic's reason ends the line, without one, as strerror's does.
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                           wide.back() == L'.' || wide.back() == L'\x3002')) {
    wide.pop_back();
  }
  if (wide.empty()) return "error " + std::to_string(code);
  // One line: a text of several lines is joined.
  for (wchar_t& c : wide) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  return wide_to_utf8(wide);
}

// WC_NO_BEST_FIT_CHARS keeps a look-alike from standing in (é as e, ¥ as the
// byte of '\\'); each character is converted alone where one lacks a form, so
// that one '?' stands for one character, a surrogate pair included. Bytes
// that are not UTF-8, which no name from the command line is, are kept.
std::string name_in_code_page_932(std::string_view name) {
  std::wstring wide;
  if (!utf8_to_wide(name, wide) || wide.size() > static_cast<std::size_t>(INT_MAX / 2)) {
    return std::string(name);
  }
  std::string out;
  const auto convert = [](std::wstring_view w, std::string& into) {
    if (w.empty()) return true;
    BOOL defaulted = FALSE;
    const int n = static_cast<int>(w.size());
    const int size = WideCharToMultiByte(MESSAGE_CODE_PAGE, WC_NO_BEST_FIT_CHARS, w.data(), n,
                                         nullptr, 0, "?", &defaulted);
    if (size <= 0 || defaulted) return false;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(MESSAGE_CODE_PAGE, WC_NO_BEST_FIT_CHARS, w.data(), n, bytes.data(),
                            size, "?", &defaulted) != size ||
        defaulted) {
      return false;
    }
    into += bytes;
    return true;
  };
  if (convert(wide, out)) return out;
  out.clear();
  for (std::size_t i = 0; i < wide.size();) {
    std::size_t length = 1;
    if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      length = 2;
    }
    if (!convert(wide.substr(i, length), out)) out += '?';
    i += length;
  }
  return out;
}

}  // namespace mojiyose::platform
