#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_rules.h"
#include "convert/encoding_detector.h"
#include "convert/held_detection.h"
#include "convert/kernel.h"

namespace mojiyose {

/// The check mode's reading of a text (doc/design.md, "check"): finds, for
/// each line, the first character the conversion would change, converting
/// nothing. The text is read as the conversion reads it - the reading chosen
/// or detected, every CR dropped, the first Ctrl-Z ends it - and a line ends
/// at each LF. In DOS text the text mode's changes are changes too, their
/// character the control byte: a LF without a CR before it (written as CR LF),
/// a CR without a LF after it (dropped), the Ctrl-Z that ends the text (it and
/// all after it dropped). The kernel's scan passes over the text that no step changes;
/// from where it stops, the steps of the conversion decide, one at a time.
/// Blocks of any size; memory bounded by the detection's window, made with
/// the finder (and the report).
class ChangeFinder {
 public:
  /// A line that would change: its number and the column of its first
  /// character that would (both from 1; columns count characters), and that
  /// character's bytes in the text (a katakana with the mark it joins).
  struct Change {
    uint64_t line;
    uint64_t column;
    std::string character;
    /// The reading of `character`, as the finder that found it read it.
    Encoding encoding = Encoding::ShiftJis;
  };

  /// With `rules` (which must outlive the finder), by them; by the default
  /// rules otherwise. The scan is `kernel`'s. With `parts` above 1 (at most
  /// MAX_PARTS), a block of PARTS_MIN bytes or more is gone over in that many
  /// parts at once, one thread a part, each part after the first starting
  /// after a LF: a line's changes never depend on the lines before it. The
  /// text is read in the text mode `mode` as the library's converter reads
  /// it: in Keep (or in Auto once the text is read as UTF-8) CR and Ctrl-Z
  /// are ordinary bytes (a line still ends at a LF).
  explicit ChangeFinder(EncodingChoice choice, const ConversionRules* rules = nullptr,
                        const Kernel& kernel = best_kernel(), int parts = 1,
                        TextModeChoice mode = TextModeChoice::Dos);
  ~ChangeFinder();
  ChangeFinder(const ChangeFinder&) = delete;
  ChangeFinder& operator=(const ChangeFinder&) = delete;

  static constexpr int MAX_PARTS = 8;
  static constexpr std::size_t PARTS_MIN = 64 * 1024;

  /// How the changes are to be written, where the caller wants text rather
  /// than records: `format` appends the report of one change to `out`. It is
  /// called on the threads of the parts (each with an `out` of its own).
  using Format = std::function<void(const Change& change, std::string& out)>;
  /// From now on the changes are reported as `format` writes them, to
  /// `report()`, in order, rather than added to `found`. Each part's finder
  /// has a copy of its own (no thread reads what another writes beside it).
  void report_as(Format format);
  /// A change as the finder finds it: as Change, its character the `size`
  /// bytes at `character`, where they lie (valid during the call only).
  struct Found {
    uint64_t line;
    uint64_t column;
    const uint8_t* character;
    std::size_t size;
    Encoding encoding;
  };
  /// Appends the report of `found` to `out`, with the context given to report_to.
  using Write = void (*)(const void* context, const Found& found, std::string& out);
  /// As report_as, by a plain function and its context (which must outlive
  /// the finder's use of it): no record of a change is made, and no call
  /// goes through a std::function.
  void report_to(Write write, const void* context);
  /// The report of the changes found since it was last cleared (report_as),
  /// the parts' reports joined to it first.
  std::string& report() {
    join_parts();
    return report_;
  }
  /// The same report unjoined, where it lies: its pieces in order, the first
  /// `report_` itself, then the reports of the last block's parts that are not
  /// yet joined to it (a block's parts are joined only once the finder goes
  /// on). Returns how many (1 to MAX_PARTS).
  int report_pieces(const std::string* (&pieces)[MAX_PARTS]) const;
  /// Empties the report, its parts' pieces with it. Their bytes stay as they
  /// were, where they were, until the next clear_report (reset empties both):
  /// a caller may write them out while the finder goes on.
  void clear_report();

  /// The next `n` bytes of the text; the changes found are added to `found`.
  /// An exception (from `format`, or memory for the report) leaves the finder
  /// to be reset before it is used again.
  void feed(const uint8_t* text, std::size_t n, std::vector<Change>& found);
  /// The end of the text.
  void finish(std::vector<Change>& found);
  /// A new text, as a new finder would start it (its report emptied), with
  /// the buffers and threads made so far.
  void reset();
  bool ended() const { return ended_; }
  /// The lines found to change so far.
  uint64_t changed_lines() const { return changed_lines_; }
  /// The reading: UTF-8 where chosen or decided, Shift_JIS otherwise.
  Encoding encoding() const { return encoding_; }
  /// The detection of the reading, whether it has decided, and whether it
  /// refused the text (nothing more is found then).
  const HeldDetection& detection() const { return detection_; }

 private:
  /// The most bytes one step of the conversion looks at: a UTF-8 katakana and its mark.
  static constexpr std::size_t UNIT_MAX = 6;
  /// The most bytes held for the next block: a step's bytes that it did not
  /// decide (at most five) with, in DOS text, the CRs after each (a run of
  /// CRs kept as its first two: all CRs of a run but the last are followed by
  /// a CR, and the run's column is one).
  static constexpr std::size_t TAIL_MAX = 3 * UNIT_MAX;
  /// The room each report storage is made with: more than any string holds
  /// within itself.
  static constexpr std::size_t REPORT_MIN = 256;

  /// Goes over `tail_` and then the `n` bytes at `text`, in the reading
  /// decided, as far as they decide (all of them where `final`); what the
  /// bytes after them would decide is left in `tail_`.
  void go_over(const uint8_t* text, std::size_t n, bool final, std::vector<Change>& found);
  /// `go_over` in DOS text (`DOS`) or not: one loop, compiled for each.
  template <bool DOS>
  void go_over_as(const uint8_t* text, std::size_t n, bool final, std::vector<Change>& found);
  /// `go_over` of the bytes the detection held, once it has decided.
  void go_over_held(bool final, std::vector<Change>& found);
  /// report_as's Write: `context` is the finder whose format_ writes.
  static void write_by_format(const void* context, const Found& found, std::string& out);
  /// Makes `helper` report as this finder does.
  void report_like_this(ChangeFinder& helper) const;
  /// `go_over` of a block whose reading is decided, in parts where it pays.
  void go_over_in_parts(const uint8_t* text, std::size_t n, std::vector<Change>& found);
  /// Appends the reports of the parts not yet joined to `report_`.
  void join_parts();
  /// Makes the helpers of the parts after the first; false where memory is short.
  bool make_helpers();
  /// The state of a part's finder at the start of a part: line `line`, read
  /// in `reading`, as DOS text where `dos`; its report, empty then, as it is.
  void start_part(uint64_t line, Encoding reading, bool dos);
  /// How many of the `n` bytes at `text` are text: all, or, in DOS text,
  /// those before a Ctrl-Z, which ends it (and is then to be reported:
  /// `ctrl_z_`).
  std::size_t text_before_end(const uint8_t* text, std::size_t n);
  /// Where a Ctrl-Z has ended the text: the bytes held go over as the text's
  /// last, and the Ctrl-Z is reported where its line is not yet.
  void end_at_ctrl_z(std::vector<Change>& found);
  /// Reports a change at `column` of the current line, its character the
  /// `size` bytes at `character`.
  void report_change(uint64_t column, const uint8_t* character, std::size_t size,
                     std::vector<Change>& found);
  /// reset but for the report.
  void restart();

  /// A part after the first: its own finder, on its own thread.
  struct Helper;

  const ConversionRules* rules_;
  const KernelTables& tables_;
  const Kernel& kernel_;
  int parts_;
  TextModeChoice mode_;
  /// The text is gone over as DOS text (the detection's text mode; a helper's:
  /// its owner's).
  bool dos_ = true;
  Format format_;
  /// How the changes are written to `report_`; none: they are added to `found`.
  Write write_ = nullptr;
  const void* write_context_ = nullptr;
  std::string report_;
  /// The report as clear_report emptied it last, its storage kept for the next.
  std::string report_before_;
  /// The two have changed places since the finder was made or reset.
  bool rotated_ = false;
  std::unique_ptr<Helper[]> helpers_;  ///< made for the first block split
  /// The helpers whose reports come after `report_`, not yet joined to it.
  int parts_pending_ = 0;
  HeldDetection detection_;
  /// The reading the bytes are gone over in (a helper's: its owner's).
  Encoding encoding_ = Encoding::ShiftJis;
  uint64_t offset_ = 0;  ///< the bytes of the text fed so far
  bool ended_ = false;
  /// The bytes of a step that the next block decides, as they are in the text
  /// but for runs of CRs (TAIL_MAX); in DOS text also a CR last in the block,
  /// which the next byte makes a pair or not.
  uint8_t tail_[TAIL_MAX];
  std::size_t tail_size_ = 0;
  /// In DOS text: the byte before those not yet gone over (`tail_` first) is a CR.
  bool cr_before_ = false;
  /// A Ctrl-Z has ended the text and is not yet reported (text_before_end).
  bool ctrl_z_ = false;
  uint64_t line_ = 1;
  /// The characters of the line before the bytes not yet gone over.
  uint64_t line_columns_ = 0;
  bool line_reported_ = false;
  uint64_t changed_lines_ = 0;
};

}  // namespace mojiyose
