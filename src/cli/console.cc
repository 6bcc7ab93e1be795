#include "cli/console.h"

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

}  // namespace

Console::Console(platform::ConsoleStream stream) : stream_(std::move(stream)) {
  const std::string mark = stream_.encoding() == ConsoleEncoding::Utf8
                               ? messages::to_utf8(messages::PROGRESS_MARK)
                               : std::string(messages::PROGRESS_MARK);
  mark_size_ = mark.size();
  for (uint64_t k = 0; k < MARK_RUN; ++k) mark_run_ += mark;
}

void Console::add_message(std::string_view sjis) {
  if (stream_.encoding() == ConsoleEncoding::Utf8) {
    add(messages::to_utf8(sjis), ConsoleText::Message);
  } else {
    add(sjis, ConsoleText::Message);
  }
}

void Console::add(std::string_view bytes, ConsoleText kind) {
  if (failed_ || bytes.empty()) return;
  // A Windows console decodes names and messages from different code pages:
  // what is gathered holds one kind at a time.
  if (kind != pending_kind_ && stream_.encoding() == ConsoleEncoding::Utf16) write_out();
  pending_kind_ = kind;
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
  if (!stream_.is_file(file)) return false;
  pending_.clear();
  failed_ = true;
  return true;
}

void Console::show() {
  if (stream_.interactive()) write_out();
}

void Console::print(std::string_view text) {
  add_message(text);
  show();
}

void Console::print(std::string_view text, std::string_view name) {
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

void Console::marks(uint64_t n) {
  if (n == 0) return;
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
