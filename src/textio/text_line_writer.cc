/*
 * Expands each LF to CR LF while gathering the output in a fixed buffer. `write_line` splits its
 * input at LFs and hands the runs to `put`, which calls `flush` when it needs room; `failed_`
 * carries a write failure back and stops later writes.
 */
#include "textio/text_line_writer.h"

#include <algorithm>
#include <cstring>

#include "convert/byte_class.h"

namespace mojiyose {

TextLineWriter::TextLineWriter(platform::File file, std::size_t buffer_size)
    : file_(std::move(file)), buffer_(new uint8_t[buffer_size]), size_(buffer_size) {}

void TextLineWriter::put(const uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    // A full buffer is flushed only when another byte comes, so a CR LF may be split between two
    // writes.
    if (used_ == size_ && !flush()) return;
    const std::size_t take = std::min(n, size_ - used_);
    std::memcpy(buffer_.get() + used_, bytes, take);
    used_ += take;
    bytes += take;
    n -= take;
  }
}

bool TextLineWriter::write_line(const uint8_t* bytes, std::size_t n) {
  static constexpr uint8_t CR_LF[] = {CR, LF};
  while (n > 0 && !failed_) {
    const auto* lf = static_cast<const uint8_t*>(std::memchr(bytes, LF, n));
    const std::size_t run = lf == nullptr ? n : static_cast<std::size_t>(lf - bytes);
    put(bytes, run);
    if (lf == nullptr) break;
    put(CR_LF, 2);
    bytes += run + 1;
    n -= run + 1;
  }
  return !failed_;
}

bool TextLineWriter::flush() {
  if (failed_) return false;
  if (used_ > 0 && !file_.write_all(buffer_.get(), used_)) failed_ = true;
  used_ = 0;
  return !failed_;
}

}  // namespace mojiyose
