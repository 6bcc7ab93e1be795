#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "convert/encoding_detector.h"
#include "convert/utf8_class.h"

namespace mojiyose {

/// The detection of a text's reading with the bytes it holds (doc/design.md,
/// "detection"), for the library's converter and the check mode alike: the
/// ASCII text before the first byte above 0x7F goes on at once (it reads the
/// same either way); from that byte the bytes are held, in a buffer of
/// EncodingDetector::WINDOW bytes made with this object, and looked at until
/// the detector decides; then the held bytes go on, and the rest of the text
/// after them. Where the reading is chosen, nothing is held.
///
/// Its user goes over the text with it: while not `decided()`, `passing`
/// bytes go on at once and the others are given to `hold`; once decided, the
/// held bytes (`held`, `held_left`, `went_on`) come first.
class HeldDetection {
 public:
  /// Detects where `chosen` is empty; `dos_text`: a Ctrl-Z ends the text.
  HeldDetection(std::optional<Encoding> chosen, bool dos_text);

  /// A new text: nothing held, undecided unless the reading is chosen.
  void start();

  bool decided() const { return decided_; }
  /// The reading: the one chosen or decided; Shift_JIS until then.
  Encoding encoding() const { return encoding_; }
  /// Whether a byte above 0x7F has come (only then has the detection a
  /// decision to make).
  bool detecting() const { return detector_.has_value(); }

  /// Before the first byte above 0x7F: how many of the `n` bytes at `text` go
  /// on at once, the ASCII text before that byte and, in DOS text, all from a
  /// Ctrl-Z on (the text ends there). Zero once detecting.
  std::size_t passing(const uint8_t* text, std::size_t n) const;
  /// Holds the next of the `n` bytes at `text`, not decided, the first of them
  /// the text's first byte where `at_text_start`, and looks at them (in DOS
  /// text up to a Ctrl-Z, where the text ends); returns how many it took. It
  /// may decide.
  std::size_t hold(const uint8_t* text, std::size_t n, bool at_text_start);
  /// The text ended: where it is detecting and not yet decided, decides on
  /// what it held.
  void end_of_text();

  /// The held bytes not yet gone on with: all of them until the decision.
  std::size_t held_left() const { return decided_ ? held_size_ - held_done_ : held_size_; }
  /// After the decision: the first held byte not yet gone on with.
  const uint8_t* held() const { return held_.get() + held_done_; }
  /// After the decision: `k` more held bytes have gone on.
  void went_on(std::size_t k) { held_done_ += k; }

 private:
  void decide(Encoding e) {
    decided_ = true;
    encoding_ = e;
  }

  std::optional<Encoding> chosen_;
  bool dos_text_;
  bool decided_ = false;
  Encoding encoding_ = Encoding::ShiftJis;
  std::optional<EncodingDetector> detector_;  ///< from the first byte above 0x7F on
  std::unique_ptr<uint8_t[]> held_;           ///< WINDOW bytes, where it detects
  std::size_t held_size_ = 0;
  std::size_t held_done_ = 0;
};

}  // namespace mojiyose
