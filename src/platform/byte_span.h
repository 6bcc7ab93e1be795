#pragma once

#include <cstddef>

namespace mojiyose::platform {

/// Bytes to be written, wherever they lie.
struct ByteSpan {
  const void* data;
  std::size_t size;
};

}  // namespace mojiyose::platform
