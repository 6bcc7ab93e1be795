#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "convert/kernel.h"
#include "convert/text_converter.h"
#include "platform/thread.h"
#include "textio/span_writer.h"

namespace mojiyose {

/// How many parts the next block is converted in where they are chosen as
/// they pay (doc/design.md, "parts that pay"), from what the run has just
/// seen: whether the writer was still writing the batch before when a block
/// was sent (then the file sets the pace, and more parts would only wait for
/// it), and how much sooner a split block was done than one thread would have
/// done it.
class PartCount {
 public:
  /// Blocks after a split that did not pay in which no part is added.
  static constexpr int PAUSE = 16;
  /// Blocks after one sent while the writer was busy in which no part is added.
  static constexpr int WRITER_PAUSE = 4;
  /// How the block before went.
  enum class LastSplit {
    None,      ///< not split
    Unjudged,  ///< split, but its helpers had waited (a thread started, or idle
               ///< since before the block before): its time says little
    Paid,      ///< done sooner by a tenth or more than one thread would have
    Unpaid,    ///< not (the processors were busy with other work)
  };

  /// What a split block that took `took` seconds, against the `alone` one
  /// thread would have taken, was.
  static LastSplit judge(double took, double alone);

  /// Up to `most` parts, from one.
  explicit PartCount(int most) : most_(most) {}
  /// The parts of the next block, after one that was sent while the write
  /// before it was under way where `writer_busy`, and split as `last` says.
  /// A part more while the writer was idle after a block not split or one
  /// whose parts paid, as many after a split not judged, a part fewer where
  /// the writer was busy or the split did not pay; and no part more for
  /// WRITER_PAUSE blocks after the writer was busy, PAUSE after a split that
  /// did not pay.
  int next(bool writer_busy, LastSplit last);

 private:
  int most_;
  int parts_ = 1;
  int pause_ = 0;  ///< blocks still to go before a part may be added
};

/// A TextConverter that converts each large block in parts at once, one thread
/// a part (doc/design.md, "parts").
///
/// Each part but the first starts after a byte that ends whatever character
/// it belongs to (a LF, an ASCII byte, the second byte of most characters), a
/// point at which the converter is settled (TextConverter::settled). A part
/// after the first is converted by a new TextConverter into a side writer of
/// its own, on a helper thread; where the converter of the part before ends
/// settled, as it does unless a Ctrl-Z ended the text in it, the side writer's
/// output is taken over as it is, and the new converter's piece count is
/// corrected for the piece fill it began with. Where it does not, the parts
/// after it are not taken over (and if the text has not ended, they are
/// converted again on the caller's thread). The bytes and the piece counts are
/// those of one TextConverter.
class SplitConverter {
 public:
  /// The most parts a block is converted in.
  static constexpr int MAX_PARTS = 8;
  /// Blocks shorter than this are converted on one thread.
  static constexpr std::size_t SPLIT_MIN = 64 * 1024;
  /// Blocks longer than this are converted on one thread: a part after the
  /// first must fit in one batch of its side writer (see split_converter.cc).
  static constexpr std::size_t SPLIT_MAX = SpanWriter::READ_SIZE;

  /// Converts in `parts` parts, or, where `parts` is 0, in as many as pay
  /// (PartCount), up to the processors it may run on
  /// (platform::usable_processors) and MAX_PARTS; with `kernel`; blocks
  /// shorter than `split_min` on one thread (tests split small blocks).
  /// With `rules`, converts by them (TextConverter).
  explicit SplitConverter(int parts = 0, KernelFunction kernel = configured_kernel().run,
                          std::size_t split_min = SPLIT_MIN, Encoding encoding = Encoding::ShiftJis,
                          const ConversionRules* rules = nullptr);
  SplitConverter(const SplitConverter&) = delete;
  SplitConverter& operator=(const SplitConverter&) = delete;

  /// As TextConverter::convert.
  void convert(const uint8_t* text, std::size_t n, SpanWriter& out);
  /// As `convert`, on this thread only. A block may be converted in several
  /// calls between two sends of `out`, but at most one of them may be `convert`:
  /// a side writer switches batches at each take-over, and a second one would
  /// reuse the batch the first left in `out`.
  void convert_unsplit(const uint8_t* text, std::size_t n, SpanWriter& out);
  /// As TextConverter::set_encoding, for the rest of the text.
  void set_encoding(Encoding encoding, KernelFunction kernel);
  void finish(SpanWriter& out) { converters_[current_].finish(out); }
  bool ended() const { return converters_[current_].ended(); }
  uint64_t take_pieces();
  /// Parts after the first whose helper's output was taken over, since the
  /// start: the work that ran beside the caller's thread (tests look at it).
  uint64_t parts_taken_over() const { return parts_taken_over_; }
  /// Calls of `convert` that split their block into parts, since the start
  /// (tests check that it grows by one at most between two sends).
  uint64_t splits() const { return splits_; }

 private:
  /// A part after the first, and the thread that converts it.
  struct Helper {
    std::unique_ptr<SpanWriter> side;  ///< a side writer: gathers the part's output, never writes
    const uint8_t* job = nullptr;      ///< the part to convert
    std::size_t size = 0;
    TextConverter* converter = nullptr;
    std::size_t first_line = 0;  ///< the part's bytes before its first LF (first_line())
    std::optional<platform::Worker> worker;  ///< converts the part; made, with `side`, when
                                             ///< a block is first large enough to split
  };

  /// Where the `wanted` parts of a block after the first start (`starts[parts]` is `n`);
  /// returns the count of parts, 1 where the block is not split.
  int plan_parts(const uint8_t* text, std::size_t n, int wanted,
                 std::size_t (&starts)[MAX_PARTS + 1]) const;
  /// Makes the helpers and their side writers for `wanted` parts (`parts_` at
  /// most) that are not made yet; where memory is short, fewer, and `parts_`
  /// goes down to match.
  void make_helpers(int wanted);
  /// Gives each part after the first to a helper, converts the first part on
  /// this thread, and waits until the helpers are done. How it went
  /// (PartCount::judge), against the time the first part's rate gives for
  /// the whole block.
  PartCount::LastSplit convert_parts(const uint8_t* text, const std::size_t* starts, int parts,
                                     SpanWriter& out);
  /// Takes over the helpers' output in order, each while the part before it
  /// ended settled, rebasing its piece count; from the first that did not,
  /// converts the rest of the block again on this thread.
  void join_parts(const uint8_t* text, std::size_t n, const std::size_t* starts, int parts,
                  SpanWriter& out);

  KernelFunction kernel_;
  Encoding encoding_;
  const ConversionRules* rules_;
  TextConverter converters_[MAX_PARTS];
  int current_ = 0;                 ///< the converter that goes on with the text
  uint64_t pieces_ = 0;             ///< pieces ended and not yet taken
  int parts_ = 1;                   ///< the most parts a block is converted in
  std::optional<PartCount> count_;  ///< where the parts are chosen as they pay (`parts` 0)
  PartCount::LastSplit last_split_ = PartCount::LastSplit::None;  ///< how the block before went
  bool split_before_ = false;  ///< the block before was split: the helpers are awake
  std::size_t split_min_;
  uint64_t parts_taken_over_ = 0;
  uint64_t splits_ = 0;
  int helpers_made_ = 0;
  bool past_first_block_ = false;  ///< a block was converted: the next may be split
  Helper helpers_[MAX_PARTS - 1];  ///< last: their threads end first
};

}  // namespace mojiyose
