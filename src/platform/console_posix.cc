#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/console_stream.h"

namespace mojiyose::platform {
namespace {

/// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) has the codeset UTF-8.
/// The program's own locale is "C" before and after: only the codeset is
/// read, so that nothing else the program does depends on the locale.
bool user_codeset_is_utf8() {
  const char* current = ::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = ::nl_langinfo(CODESET);
    utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  }
  ::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

}  // namespace

bool arguments_are_utf8() {
  return user_codeset_is_utf8();
}

ConsoleStream::ConsoleStream(bool standard_error)
    : file_(standard_error ? File::standard_error() : File::standard_output()),
      standard_error_(standard_error) {
  const int fd = standard_error_ ? STDERR_FILENO : STDOUT_FILENO;
  struct stat st;
  interactive_ = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
  terminal_ = ::isatty(fd) == 1;
  // The locale decides, whatever the stream: a pipe or a log read under it is
  // read as its terminal is.
  if (user_codeset_is_utf8()) encoding_ = ConsoleEncoding::Utf8;
}

int ConsoleStream::columns() const {
  struct winsize size;
  if (!terminal_ ||
      ::ioctl(standard_error_ ? STDERR_FILENO : STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
    return 0;
  }
  return size.ws_col;
}

// A POSIX terminal takes bytes: the caller has put the messages in the
// encoding, and names are shown as the bytes they are.
bool ConsoleStream::write(std::string_view bytes, ConsoleText) {
  if (file_.write_all(bytes.data(), bytes.size())) return true;
  error_ = file_.error();
  return false;
}

std::string system_error_text(int code) {
  // A locale object of the user's language and codeset, used for this call
  // alone: the program's own locale stays "C". One that cannot be had (a
  // locale not installed) gives the text of "C".
  locale_t user = ::newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0))
    user = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return "error " + std::to_string(code);
  std::string text = ::strerror_l(code, user);
  ::freelocale(user);
  return text;
}

}  // namespace mojiyose::platform
