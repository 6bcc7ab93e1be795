#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/utf8_class.h"

namespace mojiyose {

/// How the reading is chosen (the command's `--encoding=auto`, the default,
/// `--encoding=shift_jis` or `--encoding=utf-8`): Auto leaves it to an
/// EncodingDetector.
enum class EncodingChoice : uint8_t { Auto, ShiftJis, Utf8 };

/// How CR, LF and Ctrl-Z are read and written (doc/design.md, "text mode"):
/// Dos is DOS text (every CR dropped, every LF written as CR LF, the first
/// Ctrl-Z ends the text); Keep passes every byte as it is; Auto is Dos for a
/// text read as Shift_JIS (and for ASCII text) and Keep for UTF-8.
enum class TextModeChoice : uint8_t { Keep, Dos, Auto };

/// What a window of a text shows it to be (doc/design.md, "detection"): one
/// of the two readings; a text in neither, which is refused; or None, where
/// the window held no byte above 0x7F and nothing that refuses it.
enum class TextKind : uint8_t { None, ShiftJis, Utf8, Utf16, Utf32, EucJp, Binary };

/// Whether a text of kind `k` is refused (read in neither reading).
inline bool is_refusal(TextKind k) {
  return k == TextKind::Utf16 || k == TextKind::Utf32 || k == TextKind::EucJp ||
         k == TextKind::Binary;
}

/// Decides what a text is from a window of it, on the evidence of its bytes
/// (doc/design.md, "detection"). The window starts at a byte that ASCII text
/// does not hold (HeldDetection says which) and is WINDOW bytes of the text as
/// it is read: in Dos and Auto text modes without its CRs; in Dos text mode up
/// to the first Ctrl-Z. It is also over after HELD_MAX bytes as they come, CRs
/// and all, or at the end of the text. What it decides, in this order:
///
/// 1. A byte-order mark at the text's start decides at once: UTF-8's
///    (EF BB BF, in the text as read), UTF-32's (FF FE 00 00, 00 00 FE FF),
///    UTF-16's (FF FE, FE FF).
/// 2. UTF-32, then UTF-16, by the NULs of their ASCII characters: the code
///    units (aligned from the text's start) that are a white-space character
///    (TAB, LF, CR, space) in one byte order, NUL bytes around it, and not a
///    NUL between other NULs; at least 2 in one byte order, at most one eighth
///    as many in the other, and one for every NUL_DENSITY bytes of the window.
///    A run of NULs (fixed-width records padded with NULs) is no evidence.
/// 3. Binary data: a control character that text does not hold (0x01-0x08,
///    VT, 0x0E-0x19: not TAB, LF, FF, CR, Ctrl-Z, ESC, the separators
///    0x1C-0x1F, nor NUL) for every CONTROL_DENSITY bytes of the window.
/// 4. UTF-8: at least one well-formed character of more than one byte, and at
///    most one malformed sequence for every UTF8_RATIO of them. Malformed:
///    an overlong form (C0, C1, E0 80-9F, F0 80-8F), a surrogate (ED A0-BF), a
///    code point past U+10FFFF (F4 90-BF, F5-FF), a stray continuation byte, a
///    lead byte without its continuation bytes; a run of such bytes is one
///    sequence. A character cut by the end of the text or the window (or, in
///    the Dos and Auto text modes, by a Ctrl-Z) counts as far as it goes.
/// 5. EUC-JP: its two-byte and three-byte characters (A1-FE A1-FE; SS2 8E
///    before A1-DF; SS3 8F before two of A1-FE) with at most one byte that
///    breaks them for every EUC_RATIO characters, and EUC_STRONG_MIN
///    characters that Shift_JIS text of half-width katakana does not have (a byte of
///    E0-F4 in it, the rows of JIS X 0208's kanji and of most hiragana; or
///    SS2, or SS3).
/// 6. Shift_JIS, where a byte above 0x7F came; None otherwise.
///
/// Constant memory: a few counters.
class EncodingDetector {
 public:
  static constexpr std::size_t WINDOW = 64 * 1024;
  static constexpr std::size_t HELD_MAX = 2 * WINDOW;
  static constexpr uint32_t UTF8_RATIO = 8;
  static constexpr uint32_t EUC_RATIO = 64;
  static constexpr uint32_t EUC_STRONG_MIN = 2;
  static constexpr uint32_t NUL_DENSITY = 4096;
  static constexpr uint32_t CONTROL_DENSITY = 128;

  /// Starts at the byte at `offset` of the text (from 0; the byte-order
  /// marks are looked for at 0 only), in text mode `mode`.
  EncodingDetector(uint64_t offset, TextModeChoice mode)
      : at_start_(offset == 0), mode_(mode), parity_(static_cast<uint8_t>(offset & 3)) {}

  /// Looks at the next `n` bytes of the text, up to the decision. Returns how
  /// many it looked at: `n`, or fewer once it has decided.
  std::size_t feed(const uint8_t* p, std::size_t n);
  /// The text ended before the decision: decides on what it looked at.
  void end_of_text();

  bool decided() const { return decided_; }
  /// What it decided (None until then).
  TextKind kind() const { return kind_; }

 private:
  void look(uint8_t b);
  /// The next byte of the text as read, and its evidence of each reading.
  void read(uint8_t b);
  void read_euc(uint8_t b);
  void read_utf8(uint8_t b);
  /// The code units that end with the byte before `next` (NUL_NONE: the end).
  void units(int next);
  void cut_utf8();
  void decide(TextKind kind) {
    decided_ = true;
    kind_ = kind;
  }
  /// The decision on what was looked at.
  TextKind verdict() const;

  static constexpr int NUL_NONE = -1;

  bool at_start_;
  TextModeChoice mode_;
  bool decided_ = false;
  TextKind kind_ = TextKind::None;
  /// The text's offset of the first byte, modulo 4: where code units start.
  uint8_t parity_;
  bool text_ended_ = false;  ///< a Ctrl-Z ended the text as read (Dos)
  bool high_seen_ = false;   ///< a byte above 0x7F, in the text as read
  bool bom_ = true;          ///< the text as read may still start with UTF-8's mark
  std::size_t raw_ = 0;      ///< bytes looked at
  std::size_t read_ = 0;     ///< bytes of the text as read
  /// The last five bytes looked at, the newest first, and how many there are.
  uint8_t last_[5] = {0, 0, 0, 0, 0};
  uint8_t last_count_ = 0;
  uint8_t first_[4] = {0, 0, 0, 0};  ///< the text's first bytes (byte-order marks)
  // UTF-8: the character under way and the evidence.
  uint8_t need_ = 0;
  uint8_t low_ = 0x80;
  uint8_t high_ = 0xBF;
  bool in_malformed_ = false;
  uint32_t wellformed_ = 0;
  uint32_t malformed_ = 0;
  // EUC-JP: the character under way and the evidence.
  uint8_t euc_need_ = 0;
  uint8_t euc_high_ = 0xFE;
  bool euc_strong_now_ = false;
  uint32_t euc_valid_ = 0;
  uint32_t euc_invalid_ = 0;
  uint32_t euc_strong_ = 0;
  // The NULs of UTF-16 and UTF-32, little- and big-endian, and control bytes.
  uint32_t le16_ = 0, be16_ = 0, le32_ = 0, be32_ = 0;
  uint32_t controls_ = 0;
};

}  // namespace mojiyose
