#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_stream.h"
#include "platform/thread.h"

namespace mojiyose {

/// The check mode's report, on standard output: the report lines and the
/// summaries, plain ASCII but for the names and the characters, which are
/// shown as the user types them (platform::arguments_are_utf8; on Windows a
/// console is written in UTF-16 and a redirected stream in code page 932, as
/// the names among the messages are).
///
/// The lines are gathered and written a batch at a time (one write a line
/// would cost more than finding them), but as they come on a terminal. A
/// batch is written on a worker thread (platform::Worker) while the next is
/// filled, so that finding the changes goes on meanwhile: one batch being
/// written, one being filled, as BackgroundWriter does for the conversion.
/// The thread starts with the first batch of BATCH bytes or more, and only
/// where `thread_pays`; until then, and without it, a batch is written at once.
/// Once a write has failed, nothing more is written or gathered.
class Report {
 public:
  /// The bytes that make a batch: gathered lines are sent once they reach it.
  static constexpr std::size_t BATCH = 64 * 1024;

  /// `thread_pays`: the process may run on more than one processor (the
  /// command's thread plan says), so that a thread can write while the caller
  /// finds the changes.
  explicit Report(bool thread_pays);
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  /// Whether the characters are shown in UTF-8.
  bool utf8() const { return utf8_; }
  /// `name` as the report shows it.
  std::string shown(const char* name) const;
  /// `name` then `rest`, a line; false once a write has failed.
  bool line(const char* name, const std::string& rest);
  /// Report lines made elsewhere, the `count` pieces at `pieces` in order:
  /// gathered, and sent once they make a batch; where they make one of their
  /// own, written from where they lie (on the worker, while the caller goes
  /// on), so that the caller must keep their bytes as they are until its next
  /// call of this or of flush, which wait for that write first. False once a
  /// write has failed.
  bool lines(const std::string_view* pieces, std::size_t count);
  /// Writes the lines gathered and waits until every write is done; false once
  /// a write has failed.
  bool flush();
  /// Whether the report goes to `file` itself (standard output redirected to
  /// it, or of an identity that cannot be read): its lines would be read back
  /// as the file is checked, and the file would grow without end.
  bool writes_to(const platform::FileInfo& file) const { return stream_.is_file(file); }
  /// Whether a write has failed, as far as the writes waited for tell.
  bool failed() const { return failed_; }
  /// Why the write that failed did (platform::ConsoleStream::error).
  int error() const { return stream_.error(); }

 private:
  /// Sends the lines gathered, when they make a batch (or on a terminal, at once).
  bool send_if_due();
  /// Sends the lines gathered (send), letting a large storage go.
  bool send_pending();
  /// Waits for the write under way, then starts writing `batch`, which is left
  /// empty (holding the storage of the batch written before). False once a
  /// write has failed (`batch` is then dropped).
  bool send(std::string& batch);
  /// Waits for the write under way; false once a write has failed.
  bool wait();
  /// Writes `pieces` (`size` bytes) where they lie, on the worker where
  /// there is one (started as `send` starts it).
  bool send_pieces(const std::string_view* pieces, std::size_t count, std::size_t size);

  platform::ConsoleStream stream_;
  const bool thread_pays_;
  bool utf8_ = false;
  /// A write failed, as the owner knows it (after the worker's wait).
  bool failed_ = false;
  /// The batch being filled.
  std::string pending_;
  // The batch being written, and whether its write failed: touched by the
  // worker's job, and by the owner only after the worker's wait.
  std::string writing_;
  /// The caller's pieces being written (send_pieces), where they lie.
  std::vector<std::string_view> writing_pieces_;
  bool write_failed_ = false;
  /// None until the first batch of BATCH bytes where a thread pays. Last: it
  /// ends, after its last job, first.
  std::optional<platform::Worker> worker_;
};

}  // namespace mojiyose
