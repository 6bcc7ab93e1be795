#include "cli/console.h"

#include "cli/messages.h"

namespace mojiyose {

Console::Console(bool char_device)
    : out_(platform::File::standard_output(), 64 * 1024), char_device_(char_device) {}

void Console::print(std::string_view text) {
  out_.write_line(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (char_device_) flush();
}

void Console::mark() {
  const std::string_view m = messages::PROGRESS_MARK;
  out_.write_line(reinterpret_cast<const uint8_t*>(m.data()), m.size());
  if (!char_device_ || ++marks_since_check_ < MARKS_PER_CLOCK_CHECK) return;
  marks_since_check_ = 0;
  if (platform::monotonic_ms() - last_flush_ms_ >= MARK_DELAY_MS) flush();
}

void Console::flush() {
  out_.flush();
  marks_since_check_ = 0;
  last_flush_ms_ = platform::monotonic_ms();
}

bool Console::finish() {
  return out_.flush();
}

}  // namespace mojiyose
