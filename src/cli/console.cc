#include "cli/console.h"

#include <cstring>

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

void Console::marks(uint64_t n) {
  if (n == 0) return;
  uint8_t run[256];
  std::memset(run, static_cast<uint8_t>(messages::PROGRESS_MARK[0]), sizeof run);
  while (n > 0) {
    const std::size_t k = n < sizeof run ? static_cast<std::size_t>(n) : sizeof run;
    out_.write_line(run, k);
    n -= k;
  }
  if (char_device_ && platform::monotonic_ms() - last_flush_ms_ >= MARK_DELAY_MS) flush();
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
