#include "textio/block_reader.h"

#include <cstring>

namespace mojiyose {

BlockReader::BlockReader(platform::File& input, bool ahead, uint8_t end, std::size_t size,
                         std::optional<platform::Worker>* worker)
    : input_(input),
      ahead_(ahead),
      end_(end),
      size_(size),
      buffers_{PageBuffer(size), PageBuffer(size), PageBuffer(size), PageBuffer(size)},
      worker_(worker != nullptr ? worker : &own_worker_) {}

bool BlockReader::may_read_past(const uint8_t* bytes, std::ptrdiff_t size) const {
  // A full block: the file may go on, and the text does unless it ends here.
  return size == static_cast<std::ptrdiff_t>(size_) && std::memchr(bytes, end_, size_) == nullptr;
}

BlockReader::Block BlockReader::next() {
  uint8_t* const bytes = buffers_[next_].get();
  std::ptrdiff_t got;
  bool read_on;
  if (reading_) {
    (*worker_)->wait();
    reading_ = false;
    got = read_size_;
    read_on = read_on_;
  } else {
    got = input_.read(bytes, size_);
    read_on = ahead_ && may_read_past(bytes, got);
  }
  next_ = (next_ + 1) % BUFFERS;
  // The buffer read into now held the block returned three calls ago, which
  // the caller is done with.
  if (read_on) {
    if (!*worker_) worker_->emplace();
    uint8_t* const ahead_bytes = buffers_[next_].get();
    reading_ = true;
    (*worker_)->start([this, ahead_bytes] {
      read_size_ = input_.read(ahead_bytes, size_);
      read_on_ = may_read_past(ahead_bytes, read_size_);
    });
  }
  return {bytes, got};
}

void BlockReader::stop() {
  if (reading_) (*worker_)->wait();
  reading_ = false;
}

void BlockReader::settle() {
  if (reading_) (*worker_)->wait();
}

}  // namespace mojiyose
