#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_rules.h"
#include "convert/encoding_detector.h"
#include "convert/kernel.h"

namespace mojiyose {

/// The check mode's reading of a text (doc/design.md, "check"): finds, for
/// each line, the first character the conversion would change, converting
/// nothing. The text is read as the conversion reads it - the reading chosen
/// or detected, every CR dropped, the first Ctrl-Z ends it - and a line ends
/// at each LF. The kernel's scan passes over the text that no step changes;
/// from where it stops, the steps of the conversion decide, one at a time.
/// Blocks of any size; memory bounded by the detection's window.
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
  /// rules otherwise. The scan is `kernel`'s. With `parts` above 1 (at most
  /// MAX_PARTS), a block of PARTS_MIN bytes or more is gone over in that many
  /// parts at once, one thread a part, each part after the first starting
  /// after a LF: a line's changes never depend on the lines before it.
  explicit ChangeFinder(EncodingChoice choice, const ConversionRules* rules = nullptr,
                        const Kernel& kernel = best_kernel(), int parts = 1);
  ~ChangeFinder();

  static constexpr int MAX_PARTS = 8;
  static constexpr std::size_t PARTS_MIN = 64 * 1024;

  /// How the changes are to be written, where the caller wants text rather
  /// than records: `format` appends the report of one change to `out`. It is
  /// called on the threads of the parts (each with an `out` of its own).
  using Format = std::function<void(const Change& change, std::string& out)>;
  /// From now on the changes are reported as `format` writes them, to
  /// `report()`, in order, rather than added to `found`.
  void report_as(Format format) { format_ = std::move(format); }
  /// The report of the changes found since it was last cleared (report_as).
  std::string& report() { return report_; }

  /// The next `n` bytes of the text; the changes found are added to `found`.
  void feed(const uint8_t* text, std::size_t n, std::vector<Change>& found);
  /// The end of the text.
  void finish(std::vector<Change>& found);
  bool ended() const { return ended_; }
  /// The lines found to change so far.
  uint64_t changed_lines() const { return changed_lines_; }
  /// The reading: UTF-8 where chosen or decided, Shift_JIS otherwise.
  Encoding encoding() const { return encoding_; }

 private:
  /// Goes over `tail_` and then the `n` bytes at `text`, in the reading
  /// decided, as far as they decide (all of them where `final`); what the
  /// bytes after them would decide is left in `tail_`.
  void go_over(const uint8_t* text, std::size_t n, bool final, std::vector<Change>& found);
  /// A change found: to `found`, or as `format_` writes it to `report_`.
  void add(Change&& change, std::vector<Change>& found);
  /// `go_over` of a block whose reading is decided, in parts where it pays.
  void go_over_in_parts(const uint8_t* text, std::size_t n, std::vector<Change>& found);

  /// A part after the first: its own finder (from line 1), on its own thread.
  struct Helper;

  const ConversionRules* rules_;
  const KernelTables& tables_;
  const Kernel& kernel_;
  int parts_;
  Format format_;
  std::string report_;
  std::unique_ptr<Helper[]> helpers_;  ///< made for the first block split
  Encoding encoding_ = Encoding::ShiftJis;
  bool decided_;
  std::optional<EncodingDetector> detector_;
  bool at_start_ = true;
  bool ended_ = false;
  /// Until the reading is decided: the bytes from the first above 0x7F on.
  std::vector<uint8_t> undecided_;
  /// The delivered bytes of a step that the next block decides (at most five).
  std::vector<uint8_t> tail_;
  uint64_t line_ = 1;
  /// The characters of the line before the bytes not yet gone over.
  uint64_t line_columns_ = 0;
  bool line_reported_ = false;
  uint64_t changed_lines_ = 0;
};

}  // namespace mojiyose
