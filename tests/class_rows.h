#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "convert/conversion_rules.h"
#include "convert/kernel.h"
#include "convert/split_converter.h"
#include "in_blocks.h"
#include "reference_converter.h"
#include "sjis.h"

namespace testing_classes {

/// The text converted by `rules` in blocks cut at `cuts`, by a SplitConverter
/// in `parts` parts that splits blocks of any size: the parts of small
/// blocks, which the library does not split (it splits blocks of
/// SplitConverter::SPLIT_MIN bytes or more), start after bytes settled by the
/// run's rules.
inline std::string convert_in_parts(const std::string& text, mojiyose::Encoding encoding,
                                    const mojiyose::ConversionRules& rules,
                                    const std::vector<std::size_t>& cuts, int parts) {
  reference::Converted got;
  const mojiyose::Kernel& kernel = mojiyose::best_kernel();
  mojiyose::SplitConverter converter(
      parts, encoding == mojiyose::Encoding::Utf8 ? kernel.run_utf8 : kernel.run, 1, encoding,
      &rules);
  EXPECT_TRUE(testing_blocks::convert_in_blocks(text, cuts, converter, got));
  return got.bytes;
}

/// Checks one row of a table of cases of the classes, read in `encoding`:
/// that `input` converts to `expected` through the library (`by_library`, the
/// output for the input cut at the cuts it is given), whole and cut after
/// every byte, in two parts by `rules` cut there, and by the reference given
/// the same choice (`options`). `where` names the row in the messages.
inline void expect_row(
    mojiyose::Encoding encoding, const std::string& input, const std::string& expected,
    const std::function<std::string(const std::vector<std::size_t>&)>& by_library,
    const mojiyose::ConversionRules& rules, const reference::Options& options,
    const std::string& where) {
  using testing_sjis::to_hex;
  EXPECT_EQ(to_hex(by_library({})), to_hex(expected)) << where;
  for (std::size_t cut = 1; cut < input.size(); ++cut) {
    EXPECT_EQ(to_hex(by_library({cut})), to_hex(expected)) << where << " cut at " << cut;
    EXPECT_EQ(to_hex(convert_in_parts(input, encoding, rules, {cut}, 2)), to_hex(expected))
        << where << " cut at " << cut << ", in parts";
  }
  const reference::Converted want = encoding == mojiyose::Encoding::Utf8
                                        ? reference::convert_file_utf8(input, options)
                                        : reference::convert_file(input, options);
  EXPECT_EQ(to_hex(want.bytes), to_hex(expected)) << where << " (the reference)";
}

}  // namespace testing_classes
