#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace mojiyose {

/// A buffer on a page boundary: the kernel copies into and out of such a buffer
/// several times faster than into one that merely has malloc's alignment.
class PageBuffer {
 public:
  static constexpr std::size_t PAGE = 4096;

  explicit PageBuffer(std::size_t size)
      : bytes_(static_cast<uint8_t*>(::operator new (size, std::align_val_t{PAGE}))) {}
  ~PageBuffer() { ::operator delete (bytes_, std::align_val_t{PAGE}); }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  uint8_t* get() const { return bytes_; }

 private:
  uint8_t* bytes_;
};

}  // namespace mojiyose
