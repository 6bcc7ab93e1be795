#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "convert/kernel.h"
#include "convert/output_sink.h"
#include "convert/text_converter.h"
#include "platform/page_buffer.h"
#include "platform/thread.h"

namespace mojiyose {

/// Chooses, block by block, whether a block is converted in parts or whole,
/// from the run's own timings (doc/design.md, "split choice"). The time from
/// the start of one block to the start of the next is the cost of the first,
/// per byte, the whole loop of its caller included (reading, waiting for the
/// writer). Each round is converted the way chosen but for its last TRIAL
/// blocks, the trials of the other way; at its end the way whose median cost
/// over its last TRIAL blocks is lower is chosen, parts only where they cost
/// less than GAIN times as much as the whole block (threads that gain less
/// than a tenth are not worth their processor time). The first round, of
/// ROUND_MIN blocks, is whole until its trials, so a text shorter than that
/// starts no helper; a round that keeps the way makes the next one twice as
/// long, up to ROUND_MAX blocks, so that a clear choice costs few trials.
class SplitChoice {
 public:
  static constexpr int TRIAL = 3;
  static constexpr int ROUND_MIN = 16;
  static constexpr int ROUND_MAX = 128;
  static constexpr double GAIN = 0.9;

  /// Whether the block of `n` bytes that starts at `now` (seconds, any
  /// steady origin) is to be split; the time since the last call's `now`
  /// is the cost of the block that call was for, converted as `ran` said.
  bool next(double now, std::size_t n);
  /// How the block of the last `next` was converted (it may have had no
  /// point to split at).
  void ran(bool split) { last_split_ = split; }
  /// The next block is not measured against the last one: a call that is
  /// not one of the caller's loop over large blocks came between.
  void pause() { measured_ = false; }
  /// The way chosen: parts, or whole.
  bool chosen_split() const { return split_; }

 private:
  /// The costs (seconds per byte) of the last TRIAL blocks of one way in this
  /// round.
  struct Costs {
    double last[TRIAL] = {};
    int count = 0;
    void add(double cost) { last[count++ % TRIAL] = cost; }
    double median() const;
  };
  bool split_ = false;     ///< the way chosen
  int round_ = ROUND_MIN;  ///< the blocks of this round
  int at_ = 0;             ///< the place in the round of the block `next` is for
  bool measured_ = false;
  double start_ = 0;  ///< when the last block started, if `measured_`
  std::size_t size_ = 0;
  bool last_split_ = false;
  Costs costs_[2];  ///< whole, split
};

/// A TextConverter that converts each large block in parts at once, one thread
/// a part (doc/design.md, "parts").
///
/// Each part but the first starts after a byte that ends whatever character
/// it belongs to (a LF, an ASCII byte, the second byte of most characters), a
/// point at which the converter is settled (TextConverter::settled). A part
/// after the first is converted by a new TextConverter into a side sink of
/// its own, on a helper thread; where the converter of the part before ends
/// settled, as it does unless a Ctrl-Z ended the text in it, the side sink's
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
  /// first must fit in one storage of its side sink (see split_converter.cc).
  static constexpr std::size_t SPLIT_MAX = 512 * 1024;

  /// Converts in `parts` parts (MAX_PARTS at most; 1 or less: on the caller's
  /// thread only), with `kernel`; blocks shorter than `split_min` on one
  /// thread (tests split small blocks).
  /// With `rules`, converts by them; without `dos_text`, with the reading
  /// rules off (TextConverter).
  /// Where `choose` (the library's converters), a block that may be split is
  /// split only where SplitChoice finds that it pays; else (the tests, the
  /// fuzzer) every one is.
  explicit SplitConverter(int parts = 0, KernelFunction kernel = best_kernel().run,
                          std::size_t split_min = SPLIT_MIN, Encoding encoding = Encoding::ShiftJis,
                          const ConversionRules* rules = nullptr, bool dos_text = true,
                          bool choose = false);
  SplitConverter(const SplitConverter&) = delete;
  SplitConverter& operator=(const SplitConverter&) = delete;

  /// As TextConverter::convert.
  void convert(const uint8_t* text, std::size_t n, OutputSink& out);
  /// Whether the output `convert` gives is copied out of `out` before the next
  /// `convert` (the library's copying call): the side sinks then go on in the
  /// storage they are in, rather than the next, so that a call of many split
  /// blocks reuses one storage, and the two others keep what the spans of the
  /// calls before refer to. False (the default): each take-over goes on to the
  /// next storage.
  void set_output_copied(bool copied) { output_copied_ = copied; }
  /// As `convert`, on this thread only. A block may be converted in several
  /// calls between two sends of `out`, but at most one of them may be `convert`:
  /// a side sink switches storages at each take-over, and a second one would
  /// reuse the batch the first left in `out`.
  void convert_unsplit(const uint8_t* text, std::size_t n, OutputSink& out);
  /// Starts a new text in `encoding` with `kernel`, as a new converter would;
  /// the helpers made are kept.
  void reset(Encoding encoding, KernelFunction kernel);
  /// As TextConverter::set_encoding, for the rest of the text.
  void set_encoding(Encoding encoding, KernelFunction kernel);
  /// As TextConverter::set_dos_text, for the rest of the text.
  void set_dos_text(bool dos_text);
  void finish(OutputSink& out) { converters_[current_].finish(out); }
  bool ended() const { return converters_[current_].ended(); }
  /// As TextConverter::carried.
  std::size_t carried() const { return converters_[current_].carried(); }

  uint64_t take_pieces();
  /// Parts after the first whose helper's output was taken over, since the
  /// start: the work that ran beside the caller's thread (tests look at it).
  uint64_t parts_taken_over() const { return parts_taken_over_; }
  /// Calls of `convert` that split their block into parts, since the start
  /// (tests check that it grows by one at most between two sends).
  uint64_t splits() const { return splits_; }

 private:
  // The side sink is named by the assertions of split_converter.cc.
 public:
  /// The output of a part after the first, gathered in one of three storages:
  /// where another sink takes its spans over, it goes on in the next, so that
  /// what they refer to stays as it is until the third take-over from then
  /// (the batches' rule of the library's span output). A part's output always
  /// fits (see split_converter.cc): it never overflows. Were it to, the sink
  /// would drop what it holds and say so (`overflowed`), and the part would be
  /// converted again on the caller's thread, as a part whose start was not
  /// settled is.
  class SideSink final : public OutputSink {
   public:
    static constexpr std::size_t OWN_SIZE = 1 << 20;
    static constexpr std::size_t MAX_SPANS = 4096;
    SideSink() : OutputSink(&overflow, &taken) { use_storage(); }
    /// Empty, for a new part.
    void restart() {
      clear();
      overflowed_ = false;
    }
    bool overflowed() const { return overflowed_; }
    /// Whether a take-over leaves the sink in its storage (`set_output_copied`).
    void stay(bool stays) { stays_ = stays; }

   private:
    static void overflow(OutputSink& sink, std::size_t room);
    static void taken(OutputSink& sink) {
      SideSink& side = static_cast<SideSink&>(sink);
      if (!side.stays_) side.filling_ = (side.filling_ + 1) % STORAGES;
      side.use_storage();
    }
    bool overflowed_ = false;
    bool stays_ = false;
    void use_storage() { use(spans_[filling_].get(), MAX_SPANS, own_[filling_].get(), OWN_SIZE); }
    static constexpr int STORAGES = 3;
    std::unique_ptr<platform::ByteSpan[]> spans_[STORAGES] = {
        std::make_unique_for_overwrite<platform::ByteSpan[]>(MAX_SPANS),
        std::make_unique_for_overwrite<platform::ByteSpan[]>(MAX_SPANS),
        std::make_unique_for_overwrite<platform::ByteSpan[]>(MAX_SPANS)};
    PageBuffer own_[STORAGES] = {PageBuffer(OWN_SIZE), PageBuffer(OWN_SIZE), PageBuffer(OWN_SIZE)};
    int filling_ = 0;
  };

 private:
  /// A part after the first, and the thread that converts it.
  struct Helper {
    std::unique_ptr<SideSink> side;  ///< gathers the part's output
    const uint8_t* job = nullptr;    ///< the part to convert
    std::size_t size = 0;
    TextConverter* converter = nullptr;
    std::size_t first_line = 0;  ///< the part's bytes before its first LF (first_line())
    std::optional<platform::Worker> worker;  ///< converts the part; made, with `side`, when
                                             ///< a block is first large enough to split
  };

  /// Where the parts of a block after the first start (`starts[parts]` is `n`); returns the
  /// count of parts, 1 where the block is not split.
  int plan_parts(const uint8_t* text, std::size_t n, std::size_t (&starts)[MAX_PARTS + 1]) const;
  /// Makes the helpers and their side sinks for `parts_` parts that are not
  /// made yet; where memory is short, fewer, and `parts_` goes down to match.
  void make_helpers();
  /// Gives each part after the first to a helper, converts the first part on
  /// this thread, and waits until the helpers are done.
  void convert_parts(const uint8_t* text, const std::size_t* starts, int parts, OutputSink& out);
  /// Takes over the helpers' output in order, each while the part before it
  /// ended settled, rebasing its piece count; from the first that did not,
  /// converts the rest of the block again on this thread.
  void join_parts(const uint8_t* text, std::size_t n, const std::size_t* starts, int parts,
                  OutputSink& out);

  KernelFunction kernel_;
  Encoding encoding_;
  const ConversionRules* rules_;
  bool dos_text_;
  TextConverter converters_[MAX_PARTS];
  int current_ = 0;      ///< the converter that goes on with the text
  uint64_t pieces_ = 0;  ///< pieces ended and not yet taken
  int parts_ = 1;        ///< the most parts a block is converted in
  std::size_t split_min_;
  uint64_t parts_taken_over_ = 0;
  uint64_t splits_ = 0;
  int helpers_made_ = 0;
  bool past_first_block_ = false;  ///< a block was converted: the next may be split
  bool output_copied_ = false;     ///< set_output_copied
  /// Where a block is split only where it pays: the choice, made anew each
  /// text (`reset`).
  std::optional<SplitChoice> choice_;
  Helper helpers_[MAX_PARTS - 1];  ///< last: their threads end first
};

}  // namespace mojiyose
