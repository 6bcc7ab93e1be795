#pragma once

#include "platform/platform.h"

namespace mojiyose {

/// The interrupt-cleanup slots (platform::remove_on_interrupt) of the temporary
/// file in the current directory and of a copy beside INPUT.
inline constexpr int TEMP_CLEANUP_SLOT = 0;
inline constexpr int COPY_CLEANUP_SLOT = 1;

enum class ReplaceResult {
  Replaced,     ///< INPUT now holds the converted text; the temporary file is gone
  WriteFailed,  ///< the temporary file could not be made durable; INPUT is untouched
  NotReplaced,  ///< INPUT is untouched; the temporary file keeps the converted text
};

/// Puts the converted text, written to `temp` (named `temp_name`) and not yet
/// synced, in the place of the file `input_name`.
///
/// The text is synced to the disk before INPUT is touched, and INPUT is replaced
/// in one atomic rename, so that at every moment INPUT's name holds either the
/// old text or the new one, whole. When INPUT lies on another file system than
/// the temporary file, the text is first copied beside INPUT. The replaced file
/// keeps INPUT's permission bits, and its owner and group where they can be set;
/// a symbolic link given as INPUT is kept and its target replaced. A read-only
/// INPUT is not replaced.
ReplaceResult replace_input(platform::File& temp, const char* temp_name, const char* input_name);

}  // namespace mojiyose
