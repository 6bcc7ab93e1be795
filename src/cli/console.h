#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "cli/console_bar.h"
#include "platform/console_stream.h"

namespace mojiyose {

/// The console: the messages, the help screen and the progress marks, written
/// as DOS text (every LF as CR LF) to standard output, or to standard error
/// while the converted text goes to standard output.
///
/// The messages are held in Shift_JIS (messages.h) and shown in the stream's
/// encoding (platform::ConsoleEncoding): UTF-8 under a locale whose codeset is
/// UTF-8, UTF-16 on a Windows console, Shift_JIS bytes everywhere else. A file
/// name is always shown as the bytes the user gave.
///
/// Beside the messages, every failure gets a **diagnostic** (`diagnose`): one
/// line on standard error, "mojiyose: " and what failed and why, as GNU tools
/// write theirs, written after the messages gathered so far, so that it comes
/// after the failure's message where both reach one terminal or, in a filter
/// form, one standard error.
///
/// On a terminal or another character device each message is shown as soon as
/// it is printed, and the progress marks of each block read (a millisecond's
/// work on a fast disk) are shown together, in writes of about WRITE_SIZE
/// (64 KiB): a file of millions of short lines is not slowed by a write per
/// mark. Redirected to a file or a pipe, the output is written in blocks.
///
/// The progress is shown as the marks, as a progress bar (progress_line in
/// console_bar.h: one line redrawn in place after a carriage return, at most
/// ten times a second, the last drawing when the reading ends), or not at all;
/// by default a bar on a terminal and the marks everywhere else. Quiet, the
/// console shows the messages of failures (messages::FAILURES) and their
/// diagnostics, nothing else.
///
/// The messages are advisory: once a write to the stream fails (closed, full, a
/// pipe whose reader left), or an interruption held off after INPUT was
/// replaced has ended the console (platform::hold_off_interrupts), the console
/// falls silent and the run goes on as before.
class Console {
 public:
  explicit Console(platform::ConsoleStream stream, Progress progress = Progress::Auto,
                   bool quiet = false);

  void print(std::string_view text);
  /// `text` with its "%s" standing for `name`, which is shown as it is.
  void print(std::string_view text, std::string_view name);
  /// Prints " [進行状態]" and starts the progress display of an input of
  /// `total` bytes where `sized`, of unknown size otherwise.
  void begin_progress(bool sized, uint64_t total);
  /// `n` progress marks, those of one block read.
  void marks(uint64_t n);
  /// `n` more bytes read: the bar is redrawn where a tenth of a second has
  /// gone by since it last was.
  void bytes_read(uint64_t n);
  /// The reading has ended, the whole text read where `complete`: the last
  /// drawing of the bar, which the next message's line feed ends.
  void end_progress(bool complete);
  /// Writes out what is gathered.
  void flush();
  /// The diagnostic "mojiyose: `text`" and a LF on standard error (a `text`
  /// of two lines, as a wrong command line's, has its second as it is).
  /// `text` is bytes as the user's streams take them: ASCII, names as given,
  /// the host's reasons (platform::system_error_text). Shown whether quiet or
  /// not. Where the console is on standard output, the messages gathered so
  /// far are written first and the line at once after them. Where the
  /// console is on standard error (a filter form, the check mode), the line
  /// joins what is gathered, its LF as it is, and goes as the messages go: so
  /// that a check that goes on after a file's failure to a file that standard
  /// error is (`mojiyose --check a f 2>> f`) drops it with the rest rather
  /// than write it into the file. Not shown where standard error is a file
  /// the run reads or writes (see silence_if_it_is), nor once a write to it
  /// has failed.
  void diagnose(std::string_view text);
  /// Where the console stream is `file`, INPUT or OUTPUT (as in
  /// `mojiyose f >> f` or `mojiyose f /dev/stdout | ...`), drops what is
  /// gathered and writes nothing more: the messages must not become part of
  /// the text. False where it is not. The diagnostics likewise, where standard
  /// error is `file`.
  bool silence_if_it_is(const platform::FileInfo& file);

 private:
  /// Adds message text (Shift_JIS) in the stream's encoding.
  void add_message(std::string_view sjis);
  /// Adds `bytes` of the given kind, every LF as CR LF unless `lf_as_it_is`.
  void add(std::string_view bytes, platform::ConsoleText kind, bool lf_as_it_is = false);
  /// Writes what is gathered.
  void write_out();
  /// Writes what is gathered where the stream is interactive.
  void show();
  /// Draws the bar anew, and writes it out.
  void draw_bar(bool ended, bool complete);

  platform::ConsoleStream stream_;
  /// Standard error, for the diagnostics; silent as `failed_` is for stream_.
  platform::ConsoleStream errors_{true};
  bool errors_silent_ = false;
  /// Gathered and not yet written: DOS text in the stream's encoding, all of
  /// one kind (`pending_kind_`) where the encoding tells names apart (Utf16).
  std::string pending_;
  platform::ConsoleText pending_kind_ = platform::ConsoleText::Message;
  /// MARK_RUN progress marks in the stream's encoding, each mark_size_ bytes.
  std::string mark_run_;
  std::size_t mark_size_ = 1;
  bool failed_ = false;
  /// The progress shown: Bar, Marks or None (Auto is decided in the constructor).
  Progress progress_;
  bool quiet_;
  /// The bar: the input's size where known, the bytes read, when the reading
  /// began and when the bar was last drawn, and how wide (in columns).
  bool sized_ = false;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point drawn_at_;
  std::size_t drawn_width_ = 0;
};

/// A diagnostic's reason for a failure whose host error number is `code`
/// (platform::system_error_text), or `otherwise` where it has none (0).
std::string failure_reason(int code, std::string_view otherwise = "unknown error");

}  // namespace mojiyose
