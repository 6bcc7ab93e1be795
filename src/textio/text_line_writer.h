#pragma once

#include <memory>

#include "platform/file.h"

namespace mojiyose {

/// Writes a DOS text file: every LF goes out as CR LF, every other byte (a CR
/// included) unchanged, and nothing is added at the end. Bytes are gathered in a
/// buffer and reach the file when it fills and at `flush`.
class TextLineWriter {
 public:
  static constexpr std::size_t DEFAULT_BUFFER_SIZE = 64 * 1024;

  explicit TextLineWriter(platform::File file, std::size_t buffer_size = DEFAULT_BUFFER_SIZE);

  /// Writes `n` bytes. False once any write to the file has failed.
  bool write_line(const uint8_t* bytes, std::size_t n);
  /// Passes the buffered bytes to the file. False once any write has failed.
  bool flush();
  /// Bytes written but not yet passed to the file.
  std::size_t buffered() const { return used_; }

  platform::File& file() { return file_; }

 private:
  void put(const uint8_t* bytes, std::size_t n);

  platform::File file_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t size_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace mojiyose
