#pragma once

#include "mojiyose/mojiyose.h"

namespace mojiyose::platform {

/// Bytes to be written, wherever they lie: the library's span, so that the
/// spans it gives are written as they are.
using ByteSpan = ::mojiyose_span;

}  // namespace mojiyose::platform
