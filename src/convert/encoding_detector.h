#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/utf8_class.h"

namespace mojiyose {

/// How the reading is chosen (the command's `--encoding=auto`, the default,
/// `--encoding=shift_jis` or `--encoding=utf-8`): Auto leaves it to an
/// EncodingDetector.
enum class EncodingChoice : uint8_t { Auto, ShiftJis, Utf8 };

/// Decides how a text is read, from its bytes (doc/design.md, "detection").
///
/// ASCII reads the same either way, so the text is looked at from its first
/// byte above 0x7F on: it is read as UTF-8 where the WINDOW bytes from there
/// (or all of them, where the text ends sooner) are well-formed UTF-8 - the
/// shortest forms, no surrogates, nothing above U+10FFFF; a character cut by
/// the window's end counts as well-formed, one cut by the text's end does not
/// - and hold a character of more than one byte; a UTF-8 byte-order mark at the
/// start of the text decides UTF-8 at once. Otherwise the text is Shift_JIS,
/// decided at the first byte that is not well-formed (a few bytes into real
/// Shift_JIS text). Constant memory: a few bytes of state.
class EncodingDetector {
 public:
  static constexpr std::size_t WINDOW = 64 * 1024;

  /// Starts at the text's first byte above 0x7F; `at_text_start` where it is
  /// the text's first byte (a byte-order mark may start there).
  explicit EncodingDetector(bool at_text_start) : at_start_(at_text_start) {}

  /// Looks at the next `n` bytes of the text, up to the decision. Returns how
  /// many it looked at: `n`, or fewer once it has decided.
  std::size_t feed(const uint8_t* p, std::size_t n);
  /// The text ended (at its end, or at a Ctrl-Z) before the decision: decides
  /// on what it held.
  void end_of_text();

  bool decided() const { return decided_; }
  /// The reading decided on (Shift_JIS until then).
  Encoding encoding() const { return encoding_; }

 private:
  void decide(Encoding encoding) {
    decided_ = true;
    encoding_ = encoding;
  }

  bool at_start_;
  bool decided_ = false;
  Encoding encoding_ = Encoding::ShiftJis;
  std::size_t seen_ = 0;  ///< bytes looked at
  uint8_t need_ = 0;      ///< continuation bytes still to come in this character
  uint8_t low_ = 0x80;    ///< the range the next continuation byte must lie in
  uint8_t high_ = 0xBF;
  bool multi_byte_ = false;  ///< a character of more than one byte was seen
};

}  // namespace mojiyose
