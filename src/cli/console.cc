#include "cli/console.h"

#include <cstring>

#include "cli/messages.h"

namespace mojiyose {

Console::Console(bool char_device)
    : out_(platform::File::standard_output(), 64 * 1024), char_device_(char_device) {}

void Console::print(std::string_view text) {
  out_.write_line(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (char_device_) out_.flush();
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
  if (char_device_) out_.flush();
}

void Console::flush() {
  (void)out_.flush();
}

}  // namespace mojiyose
