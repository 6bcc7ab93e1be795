#include "cli/console.h"

#include <new>
#include <utility>

#include "cli/messages.h"
#include "platform/interrupt.h"

namespace mojiyose {
namespace {

using platform::ConsoleEncoding;
using platform::ConsoleText;

/// What is gathered before a write when the stream is not interactive.
constexpr std::size_t WRITE_SIZE = 64 * 1024;
/// The progress marks added at once, so that a block's marks take bounded memory.
constexpr uint64_t MARK_RUN = 256;
/// The room had for what is gathered when the console is made: WRITE_SIZE and
/// the largest text added at once beyond it (a run of marks, a drawn bar).
constexpr std::size_t GATHER_ROOM = 2 * WRITE_SIZE;
/// The least time between two drawings of the bar: ten a second at most.
constexpr std::chrono::milliseconds REDRAW_INTERVAL{100};
/// The width of a stream that tells none (a redirected --progress=bar), and
/// the most that is used of a wider one.
constexpr int DEFAULT_COLUMNS = 80;
constexpr int MAX_COLUMNS = 512;

}  // namespace

Console::Console(platform::ConsoleStream stream, Progress progress, bool quiet)
    : stream_(std::move(stream)), progress_(progress), quiet_(quiet) {
  if (progress_ == Progress::Auto) progress_ = stream_.terminal() ? Progress::Bar : Progress::Marks;
  if (quiet_) progress_ = Progress::None;
  const std::string mark = stream_.encoding() == ConsoleEncoding::Utf8
                               ? messages::to_utf8(messages::PROGRESS_MARK)
                               : std::string(messages::PROGRESS_MARK);
  mark_size_ = mark.size();
  for (uint64_t k = 0; k < MARK_RUN; ++k) mark_run_ += mark;
  // Had now, before the run's buffers: grown later, with the marks, it could
  // fail mid-run under an address-space limit (after the temporary file is
  // made, or once helper threads took the room) where the run had room for
  // everything else. Where even this is too much, it grows as it is used.
  try {
    pending_.reserve(GATHER_ROOM);
  } catch (const std::bad_alloc&) {
  }
}

void Console::add_message(std::string_view sjis) {
  if (stream_.encoding() == ConsoleEncoding::Utf8) {
    add(messages::to_utf8(sjis), ConsoleText::Message);
  } else {
    add(sjis, ConsoleText::Message);
  }
}

void Console::add(std::string_view bytes, ConsoleText kind, bool lf_as_it_is) {
  if (failed_ || bytes.empty()) return;
  // A Windows console decodes names and messages from different code pages:
  // what is gathered holds one kind at a time.
  if (kind != pending_kind_ && stream_.encoding() == ConsoleEncoding::Utf16) write_out();
  pending_kind_ = kind;
  if (lf_as_it_is) {
    pending_.append(bytes);
    bytes = {};
  }
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      pending_.append(bytes);
      break;
    }
    pending_.append(bytes.substr(0, lf));
    pending_.append("\r\n");
    bytes.remove_prefix(lf + 1);
  }
  // Whole characters only, so a write never cuts one.
  if (pending_.size() >= WRITE_SIZE) write_out();
}

void Console::write_out() {
  // An interruption held off after INPUT was replaced ends the console.
  if (!failed_ && platform::console_dropped_by_interrupt()) failed_ = true;
  if (!failed_ && !pending_.empty() && !stream_.write(pending_, pending_kind_)) failed_ = true;
  pending_.clear();
}

bool Console::silence_if_it_is(const platform::FileInfo& file) {
  if (errors_.is_file(file)) errors_silent_ = true;
  if (!stream_.is_file(file)) return false;
  pending_.clear();
  failed_ = true;
  return true;
}

void Console::diagnose(std::string_view text) {
  std::string line = "mojiyose: ";
  line.append(text);
  line.push_back('\n');
  if (stream_.standard_error()) {
    add(stream_.shown_name(line), ConsoleText::Name, true);
    show();
    return;
  }
  write_out();
  if (errors_silent_) return;
  // One write, the line whole: runs at once on one standard error do not cut
  // into each other's lines.
  if (!errors_.write(errors_.shown_name(line), ConsoleText::Name)) errors_silent_ = true;
}

void Console::show() {
  if (stream_.interactive()) write_out();
}

void Console::print(std::string_view text) {
  if (quiet_ && !messages::is_failure(text)) return;
  add_message(text);
  show();
}

void Console::print(std::string_view text, std::string_view name) {
  if (quiet_ && !messages::is_failure(text)) return;
  const std::size_t at = text.find("%s");
  if (at == std::string_view::npos) {
    print(text);
    return;
  }
  add_message(text.substr(0, at));
  add(stream_.shown_name(name), ConsoleText::Name);
  add_message(text.substr(at + 2));
  show();
}

void Console::begin_progress(bool sized, uint64_t total) {
  print(messages::PROGRESS);
  sized_ = sized;
  total_ = total;
  started_ = drawn_at_ = std::chrono::steady_clock::now();
}

void Console::bytes_read(uint64_t n) {
  done_ += n;
  if (progress_ != Progress::Bar || failed_) return;
  // One clock reading a block (512 KiB, or what a pipe delivered).
  const auto now = std::chrono::steady_clock::now();
  if (now - drawn_at_ < REDRAW_INTERVAL) return;
  drawn_at_ = now;
  draw_bar(false, false);
}

void Console::end_progress(bool complete) {
  if (progress_ == Progress::Bar && !failed_) draw_bar(true, complete);
}

void Console::draw_bar(bool ended, bool complete) {
  ProgressFigures figures;
  figures.sized = sized_;
  // A file that grew during the run is as large as what was read of it.
  figures.total = total_ > done_ ? total_ : done_;
  figures.done = done_;
  figures.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  figures.ended = ended;
  figures.complete = complete;
  int columns = stream_.columns();
  if (columns <= 0) columns = DEFAULT_COLUMNS;
  if (columns > MAX_COLUMNS) columns = MAX_COLUMNS;
  std::string line = progress_line(figures, columns);
  if (line.empty()) return;
  // Spaces over what is left of a wider drawing before (the window was
  // narrowed), as far as the line may reach.
  const std::size_t room = static_cast<std::size_t>(columns) - 1;
  const std::size_t cover = drawn_width_ < room ? drawn_width_ : room;
  if (line.size() < cover) line.append(cover - line.size(), ' ');
  drawn_width_ = line.size();
  add("\r", ConsoleText::Message);
  add_message(line);
  write_out();
}

std::string failure_reason(int code, std::string_view otherwise) {
  return code != 0 ? platform::system_error_text(code) : std::string(otherwise);
}

void Console::marks(uint64_t n) {
  if (n == 0 || progress_ != Progress::Marks) return;
  while (n > 0 && !failed_) {
    const uint64_t k = n < MARK_RUN ? n : MARK_RUN;
    add(std::string_view(mark_run_).substr(0, static_cast<std::size_t>(k) * mark_size_),
        ConsoleText::Message);
    n -= k;
  }
  show();
}

void Console::flush() {
  write_out();
}

}  // namespace mojiyose
