#include "textio/block_reader.h"

namespace mojiyose {

BlockReader::BlockReader(platform::File& input, bool ahead) : input_(input), ahead_(ahead) {}

BlockReader::Block BlockReader::next() {
  uint8_t* const bytes = buffers_[next_].get();
  std::ptrdiff_t got;
  if (reading_) {
    worker_->wait();
    reading_ = false;
    got = read_size_;
  } else {
    got = input_.read(bytes, READ_SIZE);
  }
  next_ = (next_ + 1) % BUFFERS;
  // A full block: the file may go on. The buffer read into now held the block
  // returned two calls ago, which the caller is done with.
  if (ahead_ && got == static_cast<std::ptrdiff_t>(READ_SIZE)) {
    if (!worker_) worker_.emplace();
    uint8_t* const ahead_bytes = buffers_[next_].get();
    reading_ = true;
    worker_->start([this, ahead_bytes] { read_size_ = input_.read(ahead_bytes, READ_SIZE); });
  }
  return {bytes, got};
}

void BlockReader::stop() {
  if (reading_) worker_->wait();
  reading_ = false;
}

}  // namespace mojiyose
