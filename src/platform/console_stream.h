#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

/// The stream the console writes to, and how the user's screen wants its text.
namespace mojiyose::platform {

/// How text must be written to the console stream. Decided once, when the
/// stream is opened.
enum class ConsoleEncoding {
  /// The bytes as the program holds them: the messages in Shift_JIS, the names
  /// as given (on Windows, which holds them in UTF-8: in code page 932, '?'
  /// for each character it lacks). Every stream that is not one of the two
  /// below: on POSIX under a locale of any other codeset, C and POSIX
  /// included; on Windows a redirected stream.
  ShiftJis,
  /// Any stream, a terminal, a pipe or a file alike, under a locale whose
  /// codeset is UTF-8 (POSIX): the messages are written in UTF-8, the names
  /// still as given. The locale decides, as it decides how the command line is
  /// read (arguments_are_utf8), so that a log or a pipe reads as the terminal.
  Utf8,
  /// A Windows console: `ConsoleStream::write` decodes the bytes and shows them
  /// as UTF-16 through WriteConsoleW.
  Utf16,
};

/// What a run of console bytes is: the program's own text (Shift_JIS, or
/// UTF-8 where the encoding is Utf8), or a file name as the user gave it (in
/// UTF-8 on Windows, see platform/utf16.h).
enum class ConsoleText { Message, Name };

#ifdef _WIN32
/// `name`, held in UTF-8 on Windows, in code page 932, "?" for each character
/// that has no form there (src/platform/console_windows.cc).
std::string name_in_code_page_932(std::string_view name);
#endif

/// Whether the command line is typed in UTF-8, as the `--keep=` value is read:
/// on POSIX where the user's locale has the codeset UTF-8 (whatever the
/// streams are: a script's arguments are in the locale's encoding even when
/// its output goes to a file); on Windows always, as the program holds its
/// arguments in UTF-8, taken from the wide command line.
bool arguments_are_utf8();

/// The host's text for the error number `code` (errno on POSIX, GetLastError
/// on Windows; not 0), as a diagnostic shows it after the file's name: on
/// POSIX strerror's, in the language of the user's locale (LC_MESSAGES) and
/// the encoding of its codeset (LC_CTYPE), the bytes of any other stream of
/// the user's; on Windows FormatMessage's in the user's language, in UTF-8
/// (as the program holds names: ConsoleStream::shown_name shows it), its final
/// period and line end left out, or "error N" where the system has none.
std::string system_error_text(int code);

/// Standard output or standard error as the console: the stream, borrowed (never
/// closed), with its encoding.
class ConsoleStream {
 public:
  /// Standard error where `standard_error`, else standard output.
  explicit ConsoleStream(bool standard_error);

  ConsoleEncoding encoding() const { return encoding_; }
  /// Whether the stream is standard error (else standard output).
  bool standard_error() const { return standard_error_; }
  /// A terminal or another character device: what is written is seen at once,
  /// so the console writes each message as it comes.
  bool interactive() const { return interactive_; }
  /// `name` as `write` takes it among the messages (ConsoleText::Name): on
  /// Windows, where names are UTF-8, in code page 932 unless the stream is
  /// Utf16, which `write` decodes; elsewhere as given.
  std::string shown_name(std::string_view name) const {
#ifdef _WIN32
    if (encoding_ != ConsoleEncoding::Utf16) return name_in_code_page_932(name);
#endif
    return std::string(name);
  }
  /// A terminal a line can be redrawn on with a carriage return: a POSIX
  /// terminal (isatty), a Windows console.
  bool terminal() const {
    return terminal_;
  }
  /// The terminal's width in columns, asked anew at each call so that a
  /// resized window is followed; 0 where the stream has none.
  int columns() const;
  /// Writes all of `bytes`, which holds whole characters. For Utf16 they are
  /// decoded from code page 932 (Message) or from UTF-8 (Name, on Windows);
  /// otherwise they are written unchanged. False on any failure, whose
  /// reason `error` then gives.
  bool write(std::string_view bytes, ConsoleText kind);
  /// Why the last write that failed did, as File::error tells.
  int error() const {
    return error_;
  }
  /// Whether the stream is `file` itself, a regular file or a pipe (as
  /// `/dev/stdout` is when standard output is one): then what the console
  /// writes would land in the text the run reads or writes. A terminal is not
  /// counted: there the user reads the text and the messages alike. A stream
  /// whose identity cannot be read is counted, as it may be `file`.
  bool is_file(const FileInfo& file) const {
    FileInfo info;
    return !interactive_ && (!file_.info(info) || info.same_file(file));
  }

 private:
  File file_;
  bool standard_error_;  ///< which of the two streams file_ is
  ConsoleEncoding encoding_ = ConsoleEncoding::ShiftJis;
  bool interactive_ = false;
  bool terminal_ = false;
  int error_ = 0;
};

}  // namespace mojiyose::platform
