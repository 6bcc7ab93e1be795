#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "convert/encoding_detector.h"
#include "convert/kernel.h"
#include "convert/output_sink.h"
#include "convert/split_converter.h"

namespace mojiyose {

/// How the command is told to read: `--encoding=auto` (the default),
/// `--encoding=shift_jis` or `--encoding=utf-8`.
enum class EncodingChoice : uint8_t { Auto, ShiftJis, Utf8 };

/// A SplitConverter that reads the text in the encoding chosen, or, for
/// EncodingChoice::Auto, in the one an EncodingDetector decides on
/// (doc/design.md, "detection").
///
/// The ASCII text before the first byte above 0x7F is converted at once (it
/// reads the same either way). From that byte on, nothing is converted until
/// the detector has decided: the bytes of blocks that end before it decides
/// are held in a buffer of at most EncodingDetector::WINDOW bytes, and
/// converted, once, when it has. The held bytes stay unchanged until the
/// converter goes (the two-buffer rule of SpanWriter: the output may refer to
/// them).
class DetectingConverter {
 public:
  /// With `rules` (which must outlive the converter), converts by them.
  explicit DetectingConverter(EncodingChoice choice, int parts = 0,
                              const Kernel& kernel = best_kernel(),
                              std::size_t split_min = SplitConverter::SPLIT_MIN,
                              const ConversionRules* rules = nullptr);

  /// As TextConverter::convert.
  void convert(const uint8_t* text, std::size_t n, OutputSink& out);
  /// As TextConverter::finish; decides first where the text was too short.
  void finish(OutputSink& out);
  bool ended() const { return converter_.ended(); }
  uint64_t take_pieces() { return converter_.take_pieces(); }
  /// As SplitConverter::splits.
  uint64_t splits() const { return converter_.splits(); }

  /// The reading: UTF-8 where chosen or decided; Shift_JIS otherwise (a text
  /// that is ASCII only reads the same either way, and is shown as Shift_JIS).
  Encoding encoding() const { return encoding_; }

 private:
  void decide(Encoding encoding);

  const Kernel& kernel_;
  SplitConverter converter_;
  Encoding encoding_ = Encoding::ShiftJis;
  bool decided_;
  std::optional<EncodingDetector> detector_;  ///< from the first byte above 0x7F on
  uint64_t offset_ = 0;                       ///< bytes given so far
  std::vector<uint8_t> held_;  ///< bytes from that byte on, while the detector has not decided
};

}  // namespace mojiyose
