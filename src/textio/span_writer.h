#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace mojiyose {

/// Gathers output bytes and writes them with as few calls as it can. Long spans
/// of the caller's buffer are written from where they lie, without a copy; short
/// ones and newly made bytes go into a buffer of the writer's own.
class SpanWriter {
 public:
  /// The most bytes `room` hands out at once.
  static constexpr std::size_t OWN_SIZE = 1 << 20;

  explicit SpanWriter(platform::File file);

  /// Adds `n` bytes at `bytes`, which must stay as they are until `flush`.
  void reference(const uint8_t* bytes, std::size_t n);
  /// Adds `n` bytes, copied.
  void copy(const uint8_t* bytes, std::size_t n);
  /// Room for `n` bytes (at most OWN_SIZE) at the end of the output; `commit`
  /// says how many were written there.
  uint8_t* room(std::size_t n);
  void commit(std::size_t n);

  /// Writes everything added. False once any write has failed.
  bool flush();

  platform::File& file() { return file_; }

 private:
  static constexpr std::size_t MAX_SPANS = 1024;
  /// Spans shorter than this are copied rather than written from where they lie.
  static constexpr std::size_t MIN_REFERENCE = 512;

  platform::File file_;
  std::vector<platform::ByteSpan> spans_;
  std::unique_ptr<uint8_t, decltype(&std::free)> own_;
  std::size_t own_used_ = 0;
  bool failed_ = false;
};

}  // namespace mojiyose
