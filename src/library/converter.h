#pragma once

// The library's converter (mojiyose_converter of include/mojiyose/mojiyose.h):
// its lifecycle, the detection of the reading, and the steps that keep the
// output within the caller's buffer (doc/design.md, "The library").

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "convert/held_detection.h"
#include "convert/kernel.h"
#include "convert/output_sink.h"
#include "convert/split_converter.h"
#include "library/options.h"
#include "mojiyose/mojiyose.h"
#include "platform/page_buffer.h"

namespace mojiyose::library {

/// The sizes of a step: the input one call of the converter is given at most,
/// and the storage its output needs.
/// The most input bytes of one step: a converter's own buffer holds twice
/// that. With parts, a block that may be split.
constexpr std::size_t STEP_MAX = 64 * 1024;
constexpr std::size_t STEP_MAX_PARTS = SplitConverter::SPLIT_MAX;
/// The own buffer a step of `step` input bytes needs: two output bytes at most
/// for each input byte and each the carry holds (utf8::CARRY_MAX at most), and
/// room for the largest request of room a converter makes at once, which it
/// may not fill (SpanCursor::CHUNK, less than the 64 KiB given).
constexpr std::size_t step_room(std::size_t step) {
  return 2 * (step + utf8::CARRY_MAX) + 64 * 1024;
}
static_assert(SpanCursor::CHUNK <= 64 * 1024);
/// The spans a step's output may take: one for each span of at least
/// MIN_REFERENCE input bytes referred to, one of own bytes between each two,
/// and, with parts, one more of each for every part.
constexpr std::size_t step_spans(std::size_t step) {
  return 2 * (step / OutputSink::MIN_REFERENCE) + 4 * SplitConverter::MAX_PARTS + 8;
}
/// The most output bytes a step leaves over for the next call: those of a step
/// of one byte, or of the end of the text, with the carry full.
constexpr std::size_t PENDING_MAX = UTF8_GROWTH_MAX * (1 + utf8::CARRY_MAX);
/// The most output bytes for each input byte: 2 in the default direction
/// (a katakana widened, a LF written as CR LF); UTF8_GROWTH_MAX where an ASCII
/// byte is widened to a full-width character in UTF-8. The steps of a run
/// that grows more are cut to 2 / growth of the size the storage is made for.
constexpr std::size_t GROWTH = 2;
static_assert(UTF8_GROWTH_MAX == 3);
/// The most input one call of mojiyose_converter_convert_spans converts: what
/// it is given and the held bytes, all in one batch, in one step each.
constexpr std::size_t SPANS_STEP_MAX = MOJIYOSE_SPANS_INPUT_MAX + EncodingDetector::HELD_MAX;
static_assert(MOJIYOSE_SPANS_INPUT_MAX <= SplitConverter::SPLIT_MAX);

/// A sink whose one storage, made with the converter, holds the output of
/// any one step (step_room, step_spans): it never overflows. Were it to, it
/// would drop what it holds and say so (`overflowed`): the call fails with
/// MOJIYOSE_ERROR_INTERNAL rather than write past the storage or end the
/// process.
class StepSink final : public OutputSink {
 public:
  explicit StepSink(std::size_t step_max);
  bool overflowed = false;

 private:
  static void overflow(OutputSink& sink, std::size_t);

  std::size_t span_capacity_;
  std::size_t own_capacity_;
  std::unique_ptr<platform::ByteSpan[]> spans_;
  PageBuffer own_;  ///< page-aligned: the kernels write into it several times faster
};

/// The three batches of a converter made with `spans`: each call fills one,
/// while the other two may still be being written by the caller. One batch holds
/// the output of a whole call (SPANS_STEP_MAX): it never overflows (were it
/// to, as StepSink).
class BatchSink final : public OutputSink {
 public:
  BatchSink();
  /// Starts filling the next batch, empty.
  void next();
  bool overflowed = false;

 private:
  static constexpr std::size_t ROOM = step_room(SPANS_STEP_MAX) + PENDING_MAX;
  // Several steps a call (the bytes left over, the held bytes, the ASCII
  // text before them, the rest, the end), each with its own spans.
  static constexpr std::size_t SPANS = 2 * step_spans(SPANS_STEP_MAX);

  static void overflow(OutputSink& sink, std::size_t);

  struct Storage {
    std::unique_ptr<platform::ByteSpan[]> spans;
    std::unique_ptr<PageBuffer> own;  ///< page-aligned, as StepSink's
  };
  static constexpr int BATCHES = 3;
  Storage storage_[BATCHES];
  int filling_ = BATCHES - 1;
};

/// The converter of the C interface: the options, the split converter that
/// does the work, the detection and its held bytes, the sink of one step and
/// the bytes of a step that did not fit the caller's buffer.
///
/// Its lifecycle is one State (below); each call says in which states it does
/// what. A call converts in steps, and each step passes once through each of
/// three stages (`run`): reading (the state decides the bytes of the step:
/// the held bytes, the caller's input, or the end of the text; the detection
/// takes the bytes that are to be held), conversion (one call of the
/// SplitConverter, into the call's sink) and output (`deliver`: the sink's
/// spans copied into the caller's buffer, or left in the batch).
class Converter {
 public:
  /// The text's lifecycle. A text starts Undecided where the reading is
  /// detected, Converting where it is chosen.
  enum class State {
    /// The reading is not decided and no window is held: the text that reads
    /// the same whatever is decided converts at once; the first byte that
    /// does not goes to Holding. (Here, in Releasing and in Converting, a
    /// Ctrl-Z that ends DOS text goes to Ended, and the end of the input in
    /// the call with `last` to Finished.)
    Undecided,
    /// A detection window's bytes are held and looked at, nothing converts.
    /// When the window is over: Refused where it refused the text, else
    /// Releasing.
    Holding,
    /// The window is over: its held bytes convert before any more input; once
    /// they have, Converting where the reading is decided, else Undecided.
    Releasing,
    /// The reading is decided (or chosen): the input converts.
    Converting,
    /// A Ctrl-Z ended the text (DOS text mode): input is consumed and dropped;
    /// the call with `last` ends the text (Finished).
    Ended,
    /// The call with `last` got to the text's end: a call with input fails
    /// (MOJIYOSE_ERROR_FINISHED), one without does nothing.
    Finished,
    /// The detection refused the text: every call says so.
    Refused,
    /// A limit of the library's own was passed (never expected): every call
    /// fails with MOJIYOSE_ERROR_INTERNAL.
    Broken,
  };
  // Any state goes back to the start of a text with `reset`.

  /// Makes a converter from `options` into `*made` (NULL on error), as
  /// mojiyose_converter_create says.
  static mojiyose_status create(const mojiyose_options* options, mojiyose_converter** made);

  /// As mojiyose_buffer_bound and mojiyose_convert_buffer: a whole text with a
  /// converter of its own.
  static std::size_t buffer_bound(std::size_t src_size);
  static mojiyose_status convert_buffer(const mojiyose_options* options, const uint8_t* src,
                                        std::size_t src_size, uint8_t* dst, std::size_t dst_size,
                                        std::size_t* written);

  /// Starts a new text, in any state.
  void reset();

  /// Any state. As mojiyose_converter_output_bound.
  std::size_t output_bound(std::size_t src_size) const;

  /// As mojiyose_converter_convert. Converts in Undecided, Holding,
  /// Releasing, Converting, Ended; writes what is pending, then does nothing,
  /// in Finished (input: MOJIYOSE_ERROR_FINISHED); fails in Refused and Broken.
  mojiyose_status convert(const uint8_t* src, std::size_t src_size, std::size_t* read, uint8_t* dst,
                          std::size_t dst_size, std::size_t* written, bool last);

  /// As mojiyose_converter_convert_spans, in the states of `convert`; input
  /// beyond what one call takes is said by `input_left` (MOJIYOSE_INPUT_LEFT,
  /// or MOJIYOSE_OUTPUT_FULL for mojiyose_convert_spans of 0.60).
  mojiyose_status convert_spans(const uint8_t* src, std::size_t src_size, std::size_t* read,
                                const mojiyose_span** spans, std::size_t* count, bool last,
                                mojiyose_status input_left);

  /// Any state. The reading, as mojiyose_converter_encoding.
  mojiyose_encoding encoding() const { return encoding_read(choice_, *detection_); }
  /// Any state. The line pieces delivered so far.
  uint64_t pieces() const { return pieces_; }
  /// Any state. Whether a Ctrl-Z ended the text (Ended, and Finished after it).
  bool ended() const { return converter_->ended(); }
  const char* kernel_name() const { return kernel_->name; }

 protected:
  explicit Converter(Settings&& settings);
  ~Converter() = default;
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

 private:
  /// The call under way: where its output goes, and how its steps are cut.
  struct Call {
    /// The output as spans (convert_spans): it stays in the batch; else it is
    /// copied into `dst`.
    bool spans;
    OutputSink* out;
    uint8_t* dst;
    std::size_t dst_size;
    std::size_t written = 0;
    std::size_t step_max;
    /// Whether the next step may be split into parts. A call of spans splits
    /// one step at most (the two-buffer rule of the side sinks,
    /// doc/design.md); a call that copies, any.
    bool may_split = true;

    /// The room left for a step's output.
    std::size_t room() const { return spans ? SIZE_MAX : dst_size - written; }
  };
  /// What a step converts: `n` bytes at `text` (of the input, or held), or
  /// the end of the text (`end`).
  struct Step {
    const uint8_t* text = nullptr;
    std::size_t n = 0;
    bool held = false;
    bool end = false;
  };
  struct Progress {
    mojiyose_status status;
    std::size_t read;
  };

  /// The steps of one call over the `n` bytes at `src`.
  Progress run(const uint8_t* src, std::size_t n, bool last, Call& call);
  /// Writes the output kept from a step of an earlier call (there is some); false where it
  /// does not all fit the caller's buffer.
  bool write_pending(Call& call);
  /// The input bytes one step may take with `room` bytes of output room.
  std::size_t step_for(const Call& call) const;
  /// Converts `step` into the call's sink, as far as the room allows; returns
  /// the bytes taken.
  std::size_t convert_step(const Step& step, Call& call);
  /// Copies the sink's spans to the caller's buffer as far as they fit, the
  /// rest to `pending_`, and counts the pieces.
  void deliver(Call& call);
  /// The window is over: the state that follows, and the reading from now on.
  void window_over();
  /// Starts a call: its checks, and the batch it fills.
  mojiyose_status begin(std::size_t src_size) const;
  /// Ends a call: MOJIYOSE_ERROR_INTERNAL where a sink overflowed.
  bool check_broken();

  mojiyose_encoding choice_;
  TextModeChoice text_mode_;
  const Kernel* kernel_;
  std::optional<ConversionRules> rules_;
  std::size_t growth_;  ///< the most output bytes for each input byte
  std::size_t copy_step_max_;
  std::size_t spans_step_max_ = SPANS_STEP_MAX;
  std::size_t spans_input_max_ = MOJIYOSE_SPANS_INPUT_MAX;
  std::optional<SplitConverter> converter_;
  std::optional<StepSink> sink_;
  std::optional<BatchSink> batch_;  ///< with the `spans` option
  // The detection (doc/design.md, "detection"): from the first byte that
  // does not read the same whatever is decided, the bytes of a window are
  // held until it is over, then converted (or, in a refused text, dropped).
  std::optional<HeldDetection> detection_;

  State state_ = State::Undecided;
  uint64_t offset_ = 0;  ///< bytes of the text consumed
  uint64_t pieces_ = 0;
  // Output of the last step that did not fit, copied here (a few bytes).
  uint8_t pending_[PENDING_MAX];
  std::size_t pending_size_ = 0;
  std::size_t pending_done_ = 0;
};

}  // namespace mojiyose::library

/// The handle of the C interface is the converter itself.
struct mojiyose_converter final : mojiyose::library::Converter {
  explicit mojiyose_converter(mojiyose::library::Settings&& settings)
      : Converter(std::move(settings)) {}
};
