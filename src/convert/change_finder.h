#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_rules.h"
#include "convert/detecting_converter.h"
#include "convert/encoding_detector.h"

namespace mojiyose {

/// The check mode's reading of a text (doc/design.md, "check"): finds, for
/// each line, the first character the conversion would change, converting
/// nothing. The text is read as the conversion reads it - the reading chosen
/// or detected, every CR dropped, the first Ctrl-Z ends it - and a line ends
/// at each LF. Blocks of any size; memory bounded by the detection's window.
class ChangeFinder {
 public:
  /// A line that would change: its number and the column of its first
  /// character that would (both from 1; columns count characters), and that
  /// character's bytes in the text (a katakana with the mark it joins).
  struct Change {
    uint64_t line;
    uint64_t column;
    std::string character;
  };

  /// With `rules` (which must outlive the finder), by them; by the default
  /// rules otherwise.
  explicit ChangeFinder(EncodingChoice choice, const ConversionRules* rules = nullptr);

  /// The next `n` bytes of the text; the changes found are added to `found`.
  void feed(const uint8_t* text, std::size_t n, std::vector<Change>& found);
  /// The end of the text.
  void finish(std::vector<Change>& found);
  bool ended() const { return ended_; }
  /// The lines found to change so far.
  uint64_t changed_lines() const { return changed_lines_; }
  /// The reading, as DetectingConverter::encoding.
  Encoding encoding() const { return encoding_; }

 private:
  /// Goes over the held bytes as far as they decide (all of them where `final`).
  void scan(bool final, std::vector<Change>& found);

  const ConversionLookup& lookup_;
  const utf8::Utf8Lookup& utf8_lookup_;
  Encoding encoding_ = Encoding::ShiftJis;
  bool decided_;
  std::optional<EncodingDetector> detector_;
  bool at_start_ = true;
  bool ended_ = false;
  std::vector<uint8_t> held_;  ///< the text read, CRs dropped, not yet gone over
  uint64_t line_ = 1;
  uint64_t column_ = 1;
  bool line_reported_ = false;
  uint64_t changed_lines_ = 0;
};

}  // namespace mojiyose
