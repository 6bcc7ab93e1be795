#pragma once

#include <cstdint>

#include "convert/conversion_rules.h"
#include "convert/kernel.h"
#include "convert/line_converter.h"
#include "convert/output_sink.h"
#include "convert/reading_rules.h"
#include "convert/utf8_line_converter.h"

namespace mojiyose {

/// Converts DOS text as it comes from the file, in blocks of any size: the
/// reading rules are applied (every CR is dropped, the first Ctrl-Z ends the
/// text), then the width rules, and every LF is written as CR LF. The bytes
/// written, and the count of the pieces the text is read in, are exactly those
/// of reading the text piece by piece, converting each piece with
/// `convert_line` and writing it (the reference in tests/reference_converter.h);
/// they never depend on how the text is cut into blocks.
///
/// Each pass of `convert` takes one of three steps (doc/design.md):
/// - the kernel, over text that needs no reading rule, while the carry is empty:
///   most text goes this way;
/// - `convert_until_control`, over characters that convert, until the text
///   goes on unchanged (the kernel takes over) or a control byte comes;
/// - `apply_reading_rules`, over control bytes and the bytes they follow.
/// The reading rules, and the piece count of all three, are its reading stage's
/// (`ReadingRules`).
class TextConverter {
 public:
  /// Reads the text in `encoding`; `kernel` must be a kernel for it (Kernel::run
  /// for Shift_JIS, Kernel::run_utf8 for UTF-8). With `rules` (which must
  /// outlive the converter), converts by them, the kernel by their tables,
  /// instead of the default rules. Without `dos_text`, the reading rules are
  /// off (doc/design.md, "DOS text mode"): CR, LF and Ctrl-Z are ordinary
  /// bytes, delivered and written as they are.
  explicit TextConverter(KernelFunction kernel = best_kernel().run,
                         Encoding encoding = Encoding::ShiftJis,
                         const ConversionRules* rules = nullptr, bool dos_text = true);

  /// Reads the rest of the text in `encoding`, with `kernel`. Only where the
  /// carry is empty (after ASCII text, which reads the same in both).
  void set_encoding(Encoding encoding, KernelFunction kernel);
  Encoding encoding() const { return encoding_; }
  /// DOS text mode on or off for the rest of the text; only where the text so
  /// far reads the same either way (no CR, LF or Ctrl-Z in it).
  void set_dos_text(bool dos_text) { reading_.set_dos_text(dos_text); }

  /// Converts the `n` bytes at `text`, the next block of the file. `out` may
  /// refer to `text` (the two-buffer rule of SpanWriter applies).
  void convert(const uint8_t* text, std::size_t n, OutputSink& out);
  /// Ends the text: what the carry still holds is written out.
  void finish(OutputSink& out);

  /// True once a Ctrl-Z has ended the text; the rest of the file is not read.
  bool ended() const { return reading_.ended(); }
  /// Pieces ended since the last call.
  uint64_t take_pieces() { return reading_.take_pieces(); }
  /// True where the carry is empty and no Ctrl-Z has ended the text, as after
  /// any delivered byte that is neither a lead byte nor a katakana: the text
  /// after a settled point converts to the same bytes whether this converter or
  /// a new one goes on with it; only the piece count depends on what came
  /// before, through the piece fill (see `rebase_pieces`).
  bool settled() const { return carry_.empty() && utf8_carry_.empty() && !reading_.ended(); }
  /// The input bytes the carry holds: what the next call may write besides
  /// what it is given (two output bytes at most for each).
  std::size_t carried() const {
    return (carry_.empty() ? 0 : 1) + static_cast<std::size_t>(utf8_carry_.size);
  }
  /// The bytes delivered since the last piece ended.
  std::size_t piece_fill() const { return reading_.piece_fill(); }
  /// For a new converter that went on from a settled point: makes its piece
  /// count what it would be had it begun with the piece fill `start_fill`
  /// (PieceCounter::rebase). Call before `take_pieces`.
  void rebase_pieces(std::size_t start_fill, std::size_t first_line) {
    reading_.rebase_pieces(start_fill, first_line);
  }

 private:
  /// The conversion steps, carry and lookup of each reading (text_converter.cc).
  struct ShiftJisSteps;
  struct Utf8Steps;
  /// `convert` in the reading of `Steps`.
  template <typename Steps>
  void convert_in(const uint8_t* text, std::size_t n, OutputSink& out);
  /// Applies the reading rules to the bytes at the start of `text`, at least
  /// one (ReadingRules::deliver), converting what they deliver, up to and
  /// including the first delivered byte that leaves the carry empty. Returns
  /// the count of bytes consumed.
  template <typename Steps>
  std::size_t apply_reading_rules(const uint8_t* text, std::size_t n, OutputSink& out);

  KernelFunction kernel_;
  Encoding encoding_;
  const KernelTables* tables_;           ///< the run's, or DEFAULT_KERNEL_TABLES
  const ConversionLookup* lookup_;       ///< the Shift_JIS rules, of `tables_`
  const utf8::Utf8Lookup* utf8_lookup_;  ///< the UTF-8 rules, of `tables_`
  ReadingRules reading_;
  LineCarry carry_;
  Utf8Carry utf8_carry_;
};

}  // namespace mojiyose
