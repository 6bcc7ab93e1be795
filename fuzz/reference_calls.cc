/*
 * Each function passes its arguments unchanged to its namesake in the reference namespace and
 * returns that result, keeping no state.
 */
#include "reference_calls.h"

namespace fuzz_reference {

reference::Converted convert_file(std::string_view file, const reference::Options& options) {
  return reference::convert_file(file, options);
}

reference::Converted convert_file_utf8(std::string_view file, const reference::Options& options) {
  return reference::convert_file_utf8(file, options);
}

// The fuzz target takes this path when DOS text mode is off, with utf8 naming the reading.
reference::Converted convert_records(std::string_view text, const reference::Options& options,
                                     bool utf8) {
  return reference::convert_records(text, options, utf8);
}

bool detect_utf8(std::string_view file, bool dos_text) {
  // Without the reference:: qualifier the name would find this same function, which would call
  // itself endlessly.
  return reference::detect_utf8(file, dos_text);
}

reference::DetectedConversion convert_detected(std::string_view file,
                                               const reference::Options& options,
                                               reference::Mode mode, bool ascii_changes) {
  return reference::convert_detected(file, options, mode, ascii_changes);
}

}  // namespace fuzz_reference
