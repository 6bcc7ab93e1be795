#pragma once

// The reference's conversions (tests/reference_converter.h) as the fuzz
// target calls them, compiled apart (fuzz/reference_calls.cc) without the
// fuzzer's coverage instrumentation: the reference is the slow part of each
// input, and its branches are no coverage worth steering the inputs towards.

#include <string_view>

#include "reference_converter.h"

namespace fuzz_reference {

reference::Converted convert_file(std::string_view file,
                                  const reference::Options& options = reference::Options{});
reference::Converted convert_file_utf8(std::string_view file,
                                       const reference::Options& options = reference::Options{});
reference::Converted convert_records(std::string_view text, const reference::Options& options,
                                     bool utf8);
bool detect_utf8(std::string_view file, bool dos_text = true);
reference::DetectedConversion convert_detected(std::string_view file,
                                               const reference::Options& options,
                                               reference::Mode mode, bool ascii_changes);

}  // namespace fuzz_reference
