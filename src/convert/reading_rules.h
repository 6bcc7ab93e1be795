#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/byte_class.h"
#include "convert/kernel.h"
#include "convert/kernel_tables.h"
#include "convert/output_sink.h"
#include "convert/piece_counter.h"

namespace mojiyose {

/// The reading stage of a TextConverter: how DOS text is read and written
/// (doc/design.md, "reading rules" and "DOS text mode") and what it delivers,
/// for both readings. In DOS text mode every CR is dropped, the first Ctrl-Z
/// ends the text and every LF is written as CR LF; without it, CR, LF and
/// Ctrl-Z are ordinary bytes. It counts the pieces of everything delivered,
/// whichever step converted it:
/// - `pass`: the kernel's step, whose consumed bytes it counts right after the
///   kernel returns, with the kernel's own count (`PieceCount`);
/// - `pass_plain`: the bytes of a `convert_until_control` step;
/// - `deliver`, `deliver_utf8`: the control bytes and the bytes they follow,
///   which it applies the rules to and hands back for conversion.
class ReadingRules {
 public:
  /// The most bytes one `deliver` step takes.
  static constexpr std::size_t DELIVER_MAX = 256;
  /// The most bytes a kernel is given at once (`pass`).
  static constexpr std::size_t KERNEL_STEP = 64 * 1024;

  ReadingRules(bool dos_text, PieceCount count) : count_(count), dos_text_(dos_text) {}

  bool dos_text() const { return dos_text_; }
  /// DOS text mode on or off from the next byte on (before any CR, LF or
  /// Ctrl-Z is delivered, where the text so far reads the same either way).
  void set_dos_text(bool dos_text) { dos_text_ = dos_text; }
  /// True once a Ctrl-Z has ended the text (DOS text mode only).
  bool ended() const { return ended_; }
  /// Counts what kernels consume with `count` from now on.
  void set_count(PieceCount count) { count_ = count; }

  /// The kernel's step over the `n` bytes at `text`, with the run's `tables`:
  /// returns how many it consumed, and counts their pieces. The kernel is
  /// given at most KERNEL_STEP bytes at a time, and what it consumed is counted
  /// at once, while it is still in the processor's cache; it is given the next
  /// ones where it ended within the tail of the last (KERNEL_TAIL). The
  /// kernels pass a CR LF through as it is, the same bytes DOS text writes for
  /// it, and stop before every other control byte, which `deliver` then takes
  /// as DOS text or, without DOS text mode, as an ordinary byte; without DOS
  /// text mode the CR of a pair is a delivered byte, and the pieces are
  /// counted so (count_pieces_kept).
  std::size_t pass(KernelFunction kernel, const uint8_t* text, std::size_t n, OutputSink& out,
                   const KernelTables& tables) {
    const std::size_t given = n;
    const PieceCount count = dos_text_ ? count_ : &count_pieces_kept;
    std::size_t done = 0;
    while (true) {
      const std::size_t rest = given - done;
      const std::size_t step = rest < KERNEL_STEP ? rest : KERNEL_STEP;
      const std::size_t consumed = kernel(text + done, step, out, tables);
      if (consumed == 0) return done;
      count(text + done, consumed, n - done, pieces_);
      done += consumed;
      if (step == rest || consumed + KERNEL_TAIL < step) return done;
    }
  }

  /// `n` delivered bytes without a LF (what `convert_until_control` consumed:
  /// it stops before every control byte).
  void pass_plain(std::size_t n) { pieces_.add_bytes(n); }

  /// What `deliver` did: the input bytes it consumed (at least one) and the
  /// bytes it delivered.
  struct Delivery {
    std::size_t consumed;
    std::size_t delivered;
  };
  /// Applies the rules to the Shift_JIS text at `text` (`n` bytes, at least
  /// one) and copies what they deliver to `delivered` (room for DELIVER_MAX
  /// bytes), up to and including the first delivered byte that leaves the
  /// carry empty whatever it held (a byte of class Plain by `lookup`), or to a
  /// Ctrl-Z, which ends the text.
  Delivery deliver(const uint8_t* text, std::size_t n, uint8_t* delivered,
                   const ConversionLookup& lookup);
  /// The same for UTF-8 text: up to and including the first delivered ASCII
  /// byte.
  Delivery deliver_utf8(const uint8_t* text, std::size_t n, uint8_t* delivered);

  /// Writes `n` converted bytes: every LF as CR LF in DOS text mode.
  void write(const uint8_t* bytes, std::size_t n, OutputSink& out) const;

  /// The end of the text: a last line without a LF is a piece of its own.
  void finish() { pieces_.finish(); }
  /// Pieces ended since the last call.
  uint64_t take_pieces() {
    const uint64_t ended = pieces_.pieces - pieces_taken_;
    pieces_taken_ = pieces_.pieces;
    return ended;
  }
  /// The bytes delivered since the last piece ended.
  std::size_t piece_fill() const { return pieces_.fill; }
  /// PieceCounter::rebase; before `take_pieces`.
  void rebase_pieces(std::size_t start_fill, std::size_t first_line) {
    pieces_.rebase(start_fill, first_line);
  }

 private:
  PieceCount count_;
  PieceCounter pieces_;
  uint64_t pieces_taken_ = 0;
  bool dos_text_;
  bool ended_ = false;
};

}  // namespace mojiyose
