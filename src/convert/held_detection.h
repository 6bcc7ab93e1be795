#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "convert/encoding_detector.h"
#include "convert/utf8_class.h"

namespace mojiyose {

/// The detection of a text's reading and text mode with the bytes it holds
/// (doc/design.md, "detection"), for the library's converter and the check
/// mode alike. The text that reads the same whatever is decided goes on at
/// once: ASCII bytes but NUL and the control characters of binary data, and,
/// in the Auto text mode until a window has been looked at, but CR, LF and
/// Ctrl-Z too (their handling depends on the reading). From the first byte
/// that is not such a byte the bytes are held, in a buffer of
/// EncodingDetector::HELD_MAX bytes made with this object, and looked at
/// until the window is over; then the held bytes go on, and the rest of the
/// text after them. A window that decides nothing (ASCII, with NULs or a
/// control character or two) settles the Auto text mode as DOS text, and the
/// next byte above 0x7F (or NUL, or control character) starts a new window.
/// A refused text's held bytes never go on. Where the reading is chosen,
/// nothing is held. Where ASCII itself converts (it is widened), what it
/// becomes depends on the reading: nothing goes on before the decision, the
/// first window starts at the text's first byte, and a window that decides
/// nothing decides Shift_JIS.
///
/// Its user goes over the text with it: while neither decided() nor
/// refused(), and while not holding(), `passing` bytes go on at once and the
/// others are given to `hold`; once not holding, the held bytes (`held`,
/// `held_left`, `went_on`) come first, read as `dos_text()` says.
class HeldDetection {
 public:
  /// Detects where `chosen` is empty; `mode`: the text mode asked for;
  /// `ascii_changes`: ASCII text converts (above).
  HeldDetection(std::optional<Encoding> chosen, TextModeChoice mode, bool ascii_changes = false);

  /// A new text: nothing held, undecided unless the reading is chosen.
  void start();

  /// The reading is known: chosen, or decided on the evidence.
  bool decided() const { return decided_; }
  /// The reading: the one chosen or decided; Shift_JIS until then.
  Encoding encoding() const { return encoding_; }
  /// The text is refused: it is what `refusal()` says, read in neither.
  bool refused() const { return is_refusal(kind_); }
  TextKind refusal() const { return kind_; }
  /// A window's bytes are held and looked at.
  bool holding() const { return detector_.has_value(); }
  /// Whether the text goes on as DOS text (from the next byte on).
  bool dos_text() const { return dos_; }

  /// While neither decided nor refused nor holding: how many of the `n`
  /// bytes at `text` go on at once (in DOS text, all from a Ctrl-Z on: the
  /// text ends there). Zero where the first is to be held.
  std::size_t passing(const uint8_t* text, std::size_t n) const;
  /// Holds the next of the `n` bytes at `text`, `offset` the offset of the
  /// first of them in the text, and looks at them; returns how many it took.
  /// The window may be over after them (decided, refused, or neither).
  std::size_t hold(const uint8_t* text, std::size_t n, uint64_t offset);
  /// The text ended: where a window is held, it is over on what it holds.
  void end_of_text();

  /// The held bytes not yet gone on with: all of them while holding.
  std::size_t held_left() const { return held_size_ - held_done_; }
  /// Once not holding: the first held byte not yet gone on with.
  const uint8_t* held() const { return held_.get() + held_done_; }
  /// Once not holding: `k` more held bytes have gone on.
  void went_on(std::size_t k) {
    held_done_ += k;
    if (held_done_ == held_size_) held_done_ = held_size_ = 0;
  }

 private:
  /// The window is over with `kind`.
  void conclude(TextKind kind);

  std::optional<Encoding> chosen_;
  TextModeChoice mode_;
  bool ascii_changes_;
  bool decided_ = false;
  Encoding encoding_ = Encoding::ShiftJis;
  TextKind kind_ = TextKind::None;
  bool dos_ = true;
  /// CR, LF and Ctrl-Z are held too: the Auto text mode is not settled.
  bool line_ends_held_ = false;
  std::optional<EncodingDetector> detector_;  ///< while a window is held
  std::unique_ptr<uint8_t[]> held_;           ///< HELD_MAX bytes, where it detects
  std::size_t held_size_ = 0;
  std::size_t held_done_ = 0;
};

}  // namespace mojiyose
