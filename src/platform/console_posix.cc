#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_stream.h"

namespace mojiyose::platform {
namespace {

/// The user's locale (LC_ALL, LC_CTYPE, LANG, ...) for the categories named,
/// while it lives; the program's own, "C", before and after, so that nothing
/// else the program does depends on the locale. Made on the thread that runs
/// the program, while no other thread makes a call the locale bears on (the
/// workers read, write and convert by the program's own tables).
class UserLocale {
 public:
  explicit UserLocale(std::initializer_list<int> categories) {
    for (const int category : categories) {
      const char* current = ::setlocale(category, nullptr);
      saved_.push_back({category, current != nullptr ? current : "C"});
      // A locale that is not installed leaves the category as it was.
      if (::setlocale(category, "") == nullptr) set_ = false;
    }
  }
  UserLocale(const UserLocale&) = delete;
  UserLocale& operator=(const UserLocale&) = delete;
  ~UserLocale() {
    for (const auto& [category, name] : saved_) ::setlocale(category, name.c_str());
  }
  /// Whether every category took the user's locale.
  bool set() const { return set_; }

 private:
  std::vector<std::pair<int, std::string>> saved_;
  bool set_ = true;
};

/// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) has the codeset UTF-8.
bool user_codeset_is_utf8() {
  const UserLocale user({LC_CTYPE});
  if (!user.set()) return false;
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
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
  // The user's language (LC_MESSAGES) and codeset (LC_CTYPE) for this call
  // alone. (A locale object of newlocale would need no change of the
  // program's locale, but glibc 2.36's newlocale leaks the path list it
  // makes of LOCPATH.) Where the user's locale is not installed, the C
  // locale's text.
  const UserLocale user({LC_CTYPE, LC_MESSAGES});
  char buffer[256];
  // The GNU strerror_r, which returns the text (in `buffer` or its own).
  return ::strerror_r(code, buffer, sizeof buffer);
}

}  // namespace mojiyose::platform
