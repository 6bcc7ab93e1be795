// The console on Windows: a real console is written in UTF-16, so that the
// Japanese messages show on any system whatever its code page; a redirected
// standard stream gets the Shift_JIS bytes.

#include <windows.h>

#include <climits>
#include <string>

#include "platform/console.h"

namespace mojiyose::platform {
namespace {

/// The code page the messages are written in.
constexpr UINT MESSAGE_CODE_PAGE = 932;

HANDLE handle_of(bool standard_error) {
  return GetStdHandle(standard_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

}  // namespace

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
  if (encoding_ != ConsoleEncoding::Utf16) return file_.write_all(bytes.data(), bytes.size());
  if (bytes.empty()) return true;
  // The caller writes whole characters, so each run decodes on its own.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const UINT code_page = kind == ConsoleText::Message ? MESSAGE_CODE_PAGE : CP_ACP;
  const int n = static_cast<int>(bytes.size());
  const int wide_size = MultiByteToWideChar(code_page, 0, bytes.data(), n, nullptr, 0);
  if (wide_size <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  if (MultiByteToWideChar(code_page, 0, bytes.data(), n, wide.data(), wide_size) != wide_size) {
    return false;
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
    if (!WriteConsoleW(h, p, want, &put, nullptr) || put == 0) return false;
    p += put;
    left -= put;
  }
  return true;
}

}  // namespace mojiyose::platform
