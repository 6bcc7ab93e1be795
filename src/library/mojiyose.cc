// The C interface (include/mojiyose/mojiyose.h) over the converters of
// convert/: the detection of the encoding, the steps that keep the output
// within the caller's buffer, and the options' checks.

#include "mojiyose/mojiyose.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "convert/byte_class.h"
#include "convert/change_finder.h"
#include "convert/conversion_rules.h"
#include "convert/encoding_detector.h"
#include "convert/held_detection.h"
#include "convert/kernel.h"
#include "convert/output_sink.h"
#include "convert/split_converter.h"
#include "textio/page_buffer.h"

#ifndef MOJIYOSE_VERSION_STRING
#error "MOJIYOSE_VERSION_STRING is set by the build"
#endif

using namespace mojiyose;

/// The sizes of a step: the input one call of the converter is given at most,
/// and the storage its output needs.
namespace mojiyose::library {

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
/// The most input one call of mojiyose_convert_spans converts: what it is
/// given and the held bytes, all in one batch, in one step each.
constexpr std::size_t SPANS_STEP_MAX = MOJIYOSE_SPANS_INPUT_MAX + EncodingDetector::HELD_MAX;
static_assert(MOJIYOSE_SPANS_INPUT_MAX <= SplitConverter::SPLIT_MAX);

}  // namespace mojiyose::library

namespace {

/// A sink whose one storage, made with the converter, holds the output of
/// any one step (step_room, step_spans): it never overflows. Were it to, it
/// would drop what it holds and say so (`overflowed`): the call fails with
/// MOJIYOSE_ERROR_INTERNAL rather than write past the storage or end the
/// process.
class StepSink final : public OutputSink {
 public:
  explicit StepSink(std::size_t step_max)
      : OutputSink(&overflow),
        span_capacity_(library::step_spans(step_max)),
        own_capacity_(library::step_room(step_max)),
        spans_(std::make_unique_for_overwrite<platform::ByteSpan[]>(span_capacity_)),
        own_(own_capacity_) {
    use(spans_.get(), span_capacity_, own_.get(), own_capacity_);
  }
  bool overflowed = false;

 private:
  static void overflow(OutputSink& sink, std::size_t) {
    // Unreachable: a step's output fits (step_room, step_spans). The storage,
    // emptied, has room for any request.
    sink.clear();
    static_cast<StepSink&>(sink).overflowed = true;
  }

  std::size_t span_capacity_;
  std::size_t own_capacity_;
  std::unique_ptr<platform::ByteSpan[]> spans_;
  PageBuffer own_;  ///< page-aligned: the kernels write into it several times faster
};

/// The three batches of mojiyose_convert_spans: each call fills one, while the
/// other two may still be being written by the caller. One batch holds the output
/// of a whole call (SPANS_STEP_MAX): it never overflows (were it to, as
/// StepSink).
class BatchSink final : public OutputSink {
 public:
  BatchSink() : OutputSink(&overflow) {
    for (Storage& s : storage_) {
      s.spans = std::make_unique_for_overwrite<platform::ByteSpan[]>(SPANS);
      s.own = std::make_unique<PageBuffer>(ROOM);
    }
    next();
  }
  /// Starts filling the next batch, empty.
  void next() {
    filling_ = (filling_ + 1) % BATCHES;
    use(storage_[filling_].spans.get(), SPANS, storage_[filling_].own->get(), ROOM);
  }
  bool overflowed = false;

 private:
  static constexpr std::size_t ROOM =
      library::step_room(library::SPANS_STEP_MAX) + library::PENDING_MAX;
  // Several steps a call (the bytes left over, the held bytes, the ASCII
  // text before them, the rest, the end), each with its own spans.
  static constexpr std::size_t SPANS = 2 * library::step_spans(library::SPANS_STEP_MAX);

  static void overflow(OutputSink& sink, std::size_t) {
    sink.clear();
    static_cast<BatchSink&>(sink).overflowed = true;
  }

  struct Storage {
    std::unique_ptr<platform::ByteSpan[]> spans;
    std::unique_ptr<PageBuffer> own;  ///< page-aligned, as StepSink's
  };
  static constexpr int BATCHES = 3;
  Storage storage_[BATCHES];
  int filling_ = BATCHES - 1;
};

const Kernel* kernel_named(const char* name, mojiyose_status& status) {
  if (name == nullptr || *name == '\0') return &best_kernel();
  const KernelChoice choice = select_kernel(name);
  if (choice.how != KernelChoice::How::Forced) {
    status = MOJIYOSE_ERROR_KERNEL;
    return nullptr;
  }
  return choice.kernel;
}

/// The value a caller stored in an enumeration, as an int. A C caller may
/// store any int there; in C++ a value outside the enumeration's range cannot
/// be read through the enumeration type, so its bytes are read instead.
template <class Enum>
int stored_value(const Enum& e) {
  static_assert(sizeof(Enum) == sizeof(int));
  int v;
  std::memcpy(&v, &e, sizeof v);
  return v;
}

/// The reading `e` chooses; none for MOJIYOSE_ENCODING_AUTO (detected).
std::optional<Encoding> chosen_reading(mojiyose_encoding e) {
  if (e == MOJIYOSE_ENCODING_AUTO) return std::nullopt;
  return e == MOJIYOSE_ENCODING_UTF8 ? Encoding::Utf8 : Encoding::ShiftJis;
}

/// The reading a detection has decided: MOJIYOSE_ENCODING_AUTO while it has
/// not (the text so far is ASCII, or the window is not over), or where it
/// refused the text.
mojiyose_encoding encoding_found(const HeldDetection& d) {
  if (!d.decided()) return MOJIYOSE_ENCODING_AUTO;
  return d.encoding() == Encoding::Utf8 ? MOJIYOSE_ENCODING_UTF8 : MOJIYOSE_ENCODING_SHIFT_JIS;
}

/// The status of a text the detection refused.
mojiyose_status refusal_status(TextKind kind) {
  switch (kind) {
    case TextKind::Utf16:
      return MOJIYOSE_ERROR_UTF16;
    case TextKind::Utf32:
      return MOJIYOSE_ERROR_UTF32;
    case TextKind::EucJp:
      return MOJIYOSE_ERROR_EUC_JP;
    default:
      return MOJIYOSE_ERROR_BINARY;
  }
}

/// The text mode the `dos_text` option asks for: 0 keeps every byte,
/// MOJIYOSE_TEXT_AUTO is DOS text for Shift_JIS alone, any other value DOS text.
TextModeChoice text_mode_of(int dos_text) {
  if (dos_text == MOJIYOSE_TEXT_KEEP) return TextModeChoice::Keep;
  return dos_text == MOJIYOSE_TEXT_AUTO ? TextModeChoice::Auto : TextModeChoice::Dos;
}

bool valid_encoding(int e) {
  return e == MOJIYOSE_ENCODING_AUTO || e == MOJIYOSE_ENCODING_SHIFT_JIS ||
         e == MOJIYOSE_ENCODING_UTF8;
}

/// What a converter or a finder is made with, read from its options.
struct Chosen {
  mojiyose_encoding encoding = MOJIYOSE_ENCODING_AUTO;
  TextModeChoice text_mode = TextModeChoice::Auto;
  const Kernel* kernel = nullptr;
  std::optional<ConversionRules> rules;  ///< none for the default's
  unsigned threads = 0;
  bool spans = false;

  /// Whether ASCII text must wait for the decision (widens_ascii).
  bool waits_for_reading() const { return rules && widens_ascii(*rules); }
  /// The most output bytes for each input byte.
  std::size_t growth() const { return rules && rules->tables.utf8.growth > 2 ? 3 : 2; }
};

/// The size of the options of version 0.60, which end before `reversed`: a
/// program built against that header is served as before.
constexpr std::size_t OPTIONS_SIZE_0_60 = offsetof(mojiyose_options, reversed);

/// Checks `options` and reads them into `chosen`: MOJIYOSE_OK, or why they
/// are refused. Throws std::bad_alloc where memory is short.
mojiyose_status read_options(const mojiyose_options* given, Chosen& chosen) {
  if (given == nullptr ||
      (given->size != sizeof(mojiyose_options) && given->size != OPTIONS_SIZE_0_60)) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  // Options of an earlier size are read as far as they go, the fields after
  // them as their defaults.
  mojiyose_options copy{};
  std::memcpy(&copy, given, given->size);
  const mojiyose_options* const options = &copy;
  if (!valid_encoding(stored_value(options->encoding)) || (options->classes & ~ALL_CLASSES) != 0 ||
      (options->reversed & ~ALL_CLASSES) != 0 ||
      (options->keep == nullptr && options->keep_size > 0)) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  const int keep_encoding = stored_value(options->keep_encoding);
  if (options->keep_size > 0 && keep_encoding != MOJIYOSE_ENCODING_SHIFT_JIS &&
      keep_encoding != MOJIYOSE_ENCODING_UTF8) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  mojiyose_status status = MOJIYOSE_OK;
  chosen.kernel = kernel_named(options->kernel, status);
  if (chosen.kernel == nullptr) return status;
  std::vector<KeptCode> kept;
  if (options->keep_size > 0 && !parse_kept(std::string_view(options->keep, options->keep_size),
                                            keep_encoding == MOJIYOSE_ENCODING_UTF8, kept)) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  chosen.encoding = static_cast<mojiyose_encoding>(stored_value(options->encoding));
  chosen.text_mode = text_mode_of(options->dos_text);
  if (!is_default_rules(options->classes, kept, options->reversed)) {
    chosen.rules = make_rules(options->classes, kept, options->reversed);
  }
  chosen.threads = options->threads;
  chosen.spans = options->spans != 0;
  return MOJIYOSE_OK;
}

/// The parts of `threads` threads: 1 for 0 or 1, at most `most`.
int parts_of(unsigned threads, int most) {
  if (threads < 2) return 1;
  return threads > static_cast<unsigned>(most) ? most : static_cast<int>(threads);
}

}  // namespace

/// The converter: the options, the split converter that does the work, the
/// detection and its held bytes, the sink of one step and the bytes of a step
/// that did not fit the caller's buffer.
struct mojiyose_converter {
  mojiyose_encoding choice = MOJIYOSE_ENCODING_AUTO;
  TextModeChoice text_mode = TextModeChoice::Auto;
  const Kernel* kernel = nullptr;
  std::optional<ConversionRules> rules;
  std::optional<SplitConverter> converter;
  std::optional<StepSink> sink;
  std::optional<BatchSink> batch;  ///< with the `spans` option
  std::size_t copy_step_max = library::STEP_MAX;
  std::size_t spans_step_max = library::SPANS_STEP_MAX;
  std::size_t spans_input_max = MOJIYOSE_SPANS_INPUT_MAX;
  std::size_t growth = library::GROWTH;  ///< the most output bytes for each input byte
  bool waits_for_reading = false;        ///< ASCII text waits for the decision

  // The call under way: whether it copies its output into the caller's
  // buffer (mojiyose_convert) or gives it as spans (mojiyose_convert_spans,
  // which may split one step into parts only: the two-buffer rule of the side
  // sinks, doc/design.md).
  bool copying = true;
  OutputSink* out = nullptr;
  std::size_t step_max = library::STEP_MAX;
  bool split_left = true;

  // The detection (doc/design.md, "detection"): from the first byte that
  // does not read the same whatever is decided, the bytes of a window are
  // held until it is over, then converted (or, in a refused text, dropped).
  std::optional<HeldDetection> detection;
  uint64_t offset = 0;  ///< bytes of the text consumed

  // Output of the last step that did not fit, copied here (a few bytes).
  uint8_t pending[library::PENDING_MAX];
  std::size_t pending_size = 0;
  std::size_t pending_done = 0;

  uint64_t pieces = 0;
  bool finished = false;  ///< the text was ended (the call with `last` got to its end)
  /// A limit of the converter's own was passed (never expected): every call
  /// fails with MOJIYOSE_ERROR_INTERNAL until a reset.
  bool broken = false;

  /// Whether the text is broken, taking the sinks' word for it.
  bool check_broken() {
    if (sink && sink->overflowed) broken = true;
    if (batch && batch->overflowed) broken = true;
    return broken;
  }

  /// The converter reads in the reading and text mode decided (or chosen),
  /// once a window is over.
  void adopt_reading() {
    if (detection->holding()) return;
    converter->set_dos_text(detection->dos_text());
    if (detection->decided() && detection->encoding() == Encoding::Utf8 && !reading_utf8) {
      converter->set_encoding(Encoding::Utf8, kernel->run_utf8);
      reading_utf8 = true;
    }
  }
  bool reading_utf8 = false;

  void start() {
    detection->start();
    offset = 0;
    pending_size = pending_done = 0;
    pieces = 0;
    finished = false;
    broken = false;
    converter->reset(Encoding::ShiftJis, kernel->run);
    reading_utf8 = false;
    if (sink) {
      sink->clear();
      sink->overflowed = false;
    }
    if (batch) {
      batch->clear();
      batch->overflowed = false;
    }
    adopt_reading();
  }

  /// The input bytes one step may take with `room` bytes of output room: its
  /// output, at most two bytes for each byte it is given and each the carry
  /// holds, then fits. Where the room is smaller still, one byte (what does
  /// not fit waits in `pending`).
  std::size_t step_for(std::size_t room) const {
    const std::size_t carried = converter->carried();
    if (room / growth <= carried) return 1;
    const std::size_t k = room / growth - carried;
    return k < step_max ? k : step_max;
  }

  /// Copies the sink's spans to `dst` as far as they fit, the rest to
  /// `pending`; empties the sink. Returns the bytes written to `dst`. When
  /// giving spans, they stay in the batch.
  std::size_t deliver(uint8_t* dst, std::size_t room) {
    pieces += converter->take_pieces();
    if (!copying) return 0;
    std::size_t w = 0;
    const platform::ByteSpan* spans = out->spans();
    for (std::size_t k = 0; k < out->span_count(); ++k) {
      const auto* bytes = static_cast<const uint8_t*>(spans[k].data);
      std::size_t n = spans[k].size;
      const std::size_t fits = n < room - w ? n : room - w;
      if (fits > 0) std::memcpy(dst + w, bytes, fits);
      w += fits;
      bytes += fits;
      n -= fits;
      if (n > 0) {
        // Only a step of one byte, or the end of the text, overflows the room
        // (step_for): a few bytes. More would be a fault of the library's own:
        // the text is broken, the bytes dropped.
        if (pending_size + n > sizeof pending) {
          broken = true;
          break;
        }
        std::memcpy(pending + pending_size, bytes, n);
        pending_size += n;
      }
    }
    out->clear();
    return w;
  }

  /// Converts the next `n` bytes (decided, or ASCII text before the first
  /// byte above 0x7F) in one step into the sink; returns the bytes taken.
  std::size_t convert_step(const uint8_t* text, std::size_t n, std::size_t room) {
    const std::size_t k = n < step_for(room) ? n : step_for(room);
    if (copying || split_left) {
      converter->convert(text, k, *out);
      split_left = false;
    } else {
      converter->convert_unsplit(text, k, *out);
    }
    return k;
  }

  /// Converts the held bytes, or as many as one step takes; returns how many.
  /// Giving spans, their output is copied into the batch, never referred to
  /// where it lies: the held buffer is filled again by the next window, in
  /// this call or the next, while the caller may still be writing the spans
  /// (a text of ASCII lines whose window decided nothing, then Japanese text
  /// from a byte further on). Unsplit: a part's sink would refer to them.
  std::size_t convert_held(std::size_t room) {
    if (copying) return convert_step(detection->held(), detection->held_left(), room);
    const std::size_t n = detection->held_left();
    const std::size_t k = n < step_for(room) ? n : step_for(room);
    out->copy_references(true);
    converter->convert_unsplit(detection->held(), k, *out);
    out->copy_references(false);
    return k;
  }

  /// One step over the caller's input while the encoding is not decided:
  /// the text that reads the same whatever is decided converts at once; from
  /// the first byte that does not, the bytes go to the detection and are
  /// held. Returns the bytes taken.
  std::size_t detect_step(const uint8_t* text, std::size_t n, std::size_t room) {
    // Where ASCII is widened, what it becomes depends on the reading: it is
    // held with the rest (HeldDetection).
    const std::size_t a = detection->passing(text, n);
    if (a > 0) return convert_step(text, a, room);
    const std::size_t k = detection->hold(text, n, offset);
    adopt_reading();
    return k;
  }

  struct Progress {
    mojiyose_status status;
    std::size_t read;
    std::size_t written;
  };
  /// The steps of one call over the `n` bytes at `src`: into `dst` (room
  /// `dst_size`) where copying, into the batch otherwise.
  Progress run(const uint8_t* src, std::size_t n, bool last, uint8_t* dst, std::size_t dst_size);
};

mojiyose_converter::Progress mojiyose_converter::run(const uint8_t* src, std::size_t n, bool last,
                                                     uint8_t* dst, std::size_t dst_size) {
  std::size_t i = 0, w = 0;
  mojiyose_status status = MOJIYOSE_OK;
  while (true) {
    // What an earlier step could not write comes first.
    if (pending_done < pending_size) {
      const std::size_t left = pending_size - pending_done;
      if (copying) {
        const std::size_t fits = left < dst_size - w ? left : dst_size - w;
        if (fits > 0) std::memcpy(dst + w, pending + pending_done, fits);
        pending_done += fits;
        w += fits;
        if (pending_done < pending_size) {
          status = MOJIYOSE_OUTPUT_FULL;
          break;
        }
      } else {
        out->copy(pending + pending_done, left);
      }
      pending_size = pending_done = 0;
    }
    if (finished) break;
    if (detection->refused()) {
      // Nothing of the window, nor of the text after it, goes on.
      status = refusal_status(detection->refusal());
      break;
    }
    const std::size_t room = copying ? dst_size - w : SIZE_MAX;
    if (converter->ended()) {
      // A Ctrl-Z ended the text: the rest is consumed and dropped.
      offset += n - i;
      i = n;
      if (last) {
        converter->finish(*out);
        w += deliver(dst + w, room);
        finished = true;
        continue;
      }
      break;
    }
    const bool holding = detection->holding();
    const bool held_to_convert = !holding && detection->held_left() > 0;
    const bool input_left = i < n;
    const bool to_finish = !held_to_convert && !input_left && last;
    if (!held_to_convert && !input_left && !to_finish) break;
    if (held_to_convert) {
      detection->went_on(convert_held(room));
    } else if (input_left) {
      const std::size_t k = detection->decided() ? convert_step(src + i, n - i, room)
                                                 : detect_step(src + i, n - i, room);
      i += k;
      offset += k;
    } else if (holding) {
      // The text ended before the window's end: it is over on what was held.
      detection->end_of_text();
      adopt_reading();
      continue;
    } else {
      converter->finish(*out);
      finished = true;
    }
    w += deliver(dst + w, room);
  }
  return {status, i, w};
}

/// The report of one part of the text (mojiyose_report): the text the
/// caller's function appends to, and whether an append failed.
struct mojiyose_report {
  std::string* text;
  bool failed;
};

/// The finder: the options, the ChangeFinder that does the work (its parts'
/// threads with it), the caller's function, and whether its report was given.
struct mojiyose_finder {
  mojiyose_encoding choice = MOJIYOSE_ENCODING_AUTO;
  mojiyose_change_function on_change = nullptr;
  void* context = nullptr;
  std::optional<ConversionRules> rules;
  std::optional<ChangeFinder> finder;
  std::vector<ChangeFinder::Change> none;  ///< stays empty: the changes go to `on_change`
  /// The report, given by mojiyose_finder_report, is emptied by the next call.
  bool report_given = false;
  mojiyose_span given[ChangeFinder::MAX_PARTS];  ///< its pieces, as given
  bool finished = false;                         ///< the call with `last` was made
  bool failed = false;                           ///< a report could not grow: until reset

  /// Empties the report where mojiyose_finder_report gave it: one buffer
  /// serves both, and what was given stays until the next call.
  void drop_given() {
    if (report_given) finder->clear_report();
    report_given = false;
  }

  /// One change, to the caller's function with `out`, the report of its
  /// part; on the threads of the parts. An append that failed ends the call
  /// under way.
  /// report, as the ChangeFinder's Write, `self` the finder.
  static void write(const void* self, const ChangeFinder::Found& c, std::string& out) {
    static_cast<const mojiyose_finder*>(self)->report(c, out);
  }
  void report(const ChangeFinder::Found& c, std::string& out) const {
    if (on_change == nullptr) return;
    const mojiyose_change change{
        c.line, c.column, c.character, c.size,
        c.encoding == Encoding::Utf8 ? MOJIYOSE_ENCODING_UTF8 : MOJIYOSE_ENCODING_SHIFT_JIS};
    mojiyose_report part{&out, false};
    on_change(context, &change, &part);
    if (part.failed) throw std::bad_alloc();
  }
};

extern "C" {

void mojiyose_options_init_sized(mojiyose_options* options, size_t size) {
  if (options == nullptr || size < OPTIONS_SIZE_0_60) return;
  mojiyose_options d{};
  d.size = size < sizeof(mojiyose_options) ? OPTIONS_SIZE_0_60 : sizeof(mojiyose_options);
  d.encoding = MOJIYOSE_ENCODING_AUTO;
  d.classes = MOJIYOSE_CLASSES_DEFAULT;
  d.keep = nullptr;
  d.keep_size = 0;
  d.keep_encoding = MOJIYOSE_ENCODING_UTF8;
  d.dos_text = MOJIYOSE_TEXT_AUTO;
  d.kernel = nullptr;
  d.threads = 0;
  d.spans = 0;
  d.reversed = 0;
  // The caller's structure is written only as far as it goes.
  std::memcpy(options, &d, d.size);
}

// Not the macro of the header: the function that programs built against 0.60 call.
void(mojiyose_options_init)(mojiyose_options* options) {
  mojiyose_options_init_sized(options, OPTIONS_SIZE_0_60);
}

mojiyose_status mojiyose_create(const mojiyose_options* options, mojiyose_converter** converter) {
  if (converter == nullptr) return MOJIYOSE_ERROR_ARGUMENT;
  *converter = nullptr;
  try {
    Chosen chosen;
    const mojiyose_status status = read_options(options, chosen);
    if (status != MOJIYOSE_OK) return status;
    auto c = std::make_unique<mojiyose_converter>();
    c->choice = chosen.encoding;
    c->text_mode = chosen.text_mode;
    c->kernel = chosen.kernel;
    c->rules = std::move(chosen.rules);
    const int parts = parts_of(chosen.threads, SplitConverter::MAX_PARTS);
    // With parts, a step is a block large enough to split.
    const std::size_t step_made_for = parts > 1 ? library::STEP_MAX_PARTS : library::STEP_MAX;
    // A run that grows more than the storage is made for takes smaller steps
    // (and a call of spans at most half its input), so that a step's output
    // fits as it does in the default direction.
    c->growth = chosen.growth();
    c->waits_for_reading = chosen.waits_for_reading();
    c->copy_step_max = step_made_for * library::GROWTH / c->growth;
    if (c->growth > library::GROWTH) {
      c->spans_input_max = MOJIYOSE_SPANS_INPUT_MAX / 2;
      c->spans_step_max = c->spans_input_max + EncodingDetector::WINDOW;
    }
    // Blocks are split where the run's timings show that it pays.
    c->converter.emplace(parts, c->kernel->run, SplitConverter::SPLIT_MIN, Encoding::ShiftJis,
                         c->rules ? &*c->rules : nullptr, c->text_mode != TextModeChoice::Keep,
                         true);
    // With spans, the batches serve mojiyose_convert as well.
    if (chosen.spans) {
      c->batch.emplace();
    } else {
      c->sink.emplace(step_made_for);
    }
    c->detection.emplace(chosen_reading(c->choice), c->text_mode, c->waits_for_reading);
    c->start();
    *converter = c.release();
    return MOJIYOSE_OK;
  } catch (const std::bad_alloc&) {
    return MOJIYOSE_ERROR_MEMORY;
  } catch (...) {
    return MOJIYOSE_ERROR_MEMORY;
  }
}

void mojiyose_destroy(mojiyose_converter* converter) {
  delete converter;
}

void mojiyose_reset(mojiyose_converter* converter) {
  if (converter != nullptr) converter->start();
}

size_t mojiyose_output_bound(const mojiyose_converter* c, size_t src_size) {
  if (c == nullptr) return 0;
  const std::size_t pending = c->pending_size - c->pending_done;
  const std::size_t more = c->detection->held_left() + c->converter->carried();
  if (src_size > (SIZE_MAX - pending) / c->growth - more) return SIZE_MAX;
  return c->growth * (src_size + more) + pending;
}

mojiyose_status mojiyose_convert(mojiyose_converter* c, const uint8_t* src, size_t src_size,
                                 size_t* read, uint8_t* dst, size_t dst_size, size_t* written,
                                 int last) {
  if (read != nullptr) *read = 0;
  if (written != nullptr) *written = 0;
  if (c == nullptr || read == nullptr || written == nullptr || (src == nullptr && src_size > 0) ||
      (dst == nullptr && dst_size > 0)) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  if (c->broken) return MOJIYOSE_ERROR_INTERNAL;
  if (c->finished && src_size > 0) return MOJIYOSE_ERROR_FINISHED;
  c->copying = true;
  if (c->batch) {
    c->batch->next();
    c->out = &*c->batch;
  } else {
    c->out = &*c->sink;
  }
  c->step_max = c->copy_step_max;
  const mojiyose_converter::Progress p = c->run(src, src_size, last != 0, dst, dst_size);
  if (c->check_broken()) return MOJIYOSE_ERROR_INTERNAL;
  *read = p.read;
  *written = p.written;
  return p.status;
}

mojiyose_status mojiyose_convert_spans(mojiyose_converter* c, const uint8_t* src, size_t src_size,
                                       size_t* read, const mojiyose_span** spans, size_t* count,
                                       int last) {
  if (read != nullptr) *read = 0;
  if (count != nullptr) *count = 0;
  if (spans != nullptr) *spans = nullptr;
  if (c == nullptr || read == nullptr || spans == nullptr || count == nullptr ||
      (src == nullptr && src_size > 0) || !c->batch) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  if (c->broken) return MOJIYOSE_ERROR_INTERNAL;
  if (c->finished && src_size > 0) return MOJIYOSE_ERROR_FINISHED;
  c->batch->next();
  c->copying = false;
  c->out = &*c->batch;
  c->step_max = c->spans_step_max;
  c->split_left = true;
  const std::size_t take = src_size < c->spans_input_max ? src_size : c->spans_input_max;
  const mojiyose_converter::Progress p =
      c->run(src, take, last != 0 && take == src_size, nullptr, 0);
  if (c->check_broken()) return MOJIYOSE_ERROR_INTERNAL;
  *read = p.read;
  // A refused text gives nothing, not even the text before its window.
  if (p.status < 0) return p.status;
  *spans = c->batch->spans();
  *count = c->batch->span_count();
  return take < src_size ? MOJIYOSE_OUTPUT_FULL : p.status;
}

mojiyose_encoding mojiyose_encoding_chosen(const mojiyose_converter* c) {
  if (c == nullptr) return MOJIYOSE_ENCODING_AUTO;
  if (c->choice != MOJIYOSE_ENCODING_AUTO) return c->choice;
  return encoding_found(*c->detection);
}

uint64_t mojiyose_pieces(const mojiyose_converter* c) {
  return c == nullptr ? 0 : c->pieces;
}

int mojiyose_ended(const mojiyose_converter* c) {
  return c != nullptr && c->converter->ended() ? 1 : 0;
}

const char* mojiyose_kernel_name(const mojiyose_converter* c) {
  return c == nullptr ? "" : c->kernel->name;
}

size_t mojiyose_buffer_bound(size_t src_size) {
  return src_size > SIZE_MAX / UTF8_GROWTH_MAX ? SIZE_MAX : UTF8_GROWTH_MAX * src_size;
}

mojiyose_status mojiyose_convert_buffer(const mojiyose_options* options, const uint8_t* src,
                                        size_t src_size, uint8_t* dst, size_t dst_size,
                                        size_t* written) {
  if (written != nullptr) *written = 0;
  if (written == nullptr) return MOJIYOSE_ERROR_ARGUMENT;
  mojiyose_converter* c = nullptr;
  mojiyose_status status = mojiyose_create(options, &c);
  if (status != MOJIYOSE_OK) return status;
  size_t read = 0;
  status = mojiyose_convert(c, src, src_size, &read, dst, dst_size, written, 1);
  mojiyose_destroy(c);
  return status;
}

mojiyose_status mojiyose_report_append(mojiyose_report* report, const void* bytes, size_t size) {
  if (report == nullptr || (bytes == nullptr && size > 0)) return MOJIYOSE_ERROR_ARGUMENT;
  try {
    report->text->append(static_cast<const char*>(bytes), size);
    return MOJIYOSE_OK;
  } catch (...) {
    // std::bad_alloc, or std::length_error past the largest string.
    report->failed = true;
    return MOJIYOSE_ERROR_MEMORY;
  }
}

mojiyose_status mojiyose_finder_create(const mojiyose_options* options,
                                       mojiyose_change_function on_change, void* context,
                                       mojiyose_finder** finder) {
  if (finder == nullptr) return MOJIYOSE_ERROR_ARGUMENT;
  *finder = nullptr;
  try {
    Chosen chosen;
    const mojiyose_status status = read_options(options, chosen);
    if (status != MOJIYOSE_OK) return status;
    auto f = std::make_unique<mojiyose_finder>();
    f->choice = chosen.encoding;
    f->on_change = on_change;
    f->context = context;
    f->rules = std::move(chosen.rules);
    const EncodingChoice reading = f->choice == MOJIYOSE_ENCODING_AUTO   ? EncodingChoice::Auto
                                   : f->choice == MOJIYOSE_ENCODING_UTF8 ? EncodingChoice::Utf8
                                                                         : EncodingChoice::ShiftJis;
    f->finder.emplace(reading, f->rules ? &*f->rules : nullptr, *chosen.kernel,
                      parts_of(chosen.threads, ChangeFinder::MAX_PARTS), chosen.text_mode);
    // The changes go to the caller's function, not to records: a finder
    // that calls none counts them.
    f->finder->report_to(&mojiyose_finder::write, f.get());
    *finder = f.release();
    return MOJIYOSE_OK;
  } catch (...) {
    return MOJIYOSE_ERROR_MEMORY;
  }
}

void mojiyose_finder_destroy(mojiyose_finder* finder) {
  delete finder;
}

void mojiyose_finder_reset(mojiyose_finder* f) {
  if (f == nullptr) return;
  f->finder->reset();
  f->report_given = false;
  f->finished = false;
  f->failed = false;
}

mojiyose_status mojiyose_find(mojiyose_finder* f, const uint8_t* src, size_t src_size, int last) {
  if (f == nullptr || (src == nullptr && src_size > 0)) return MOJIYOSE_ERROR_ARGUMENT;
  if (f->failed) return MOJIYOSE_ERROR_MEMORY;
  if (f->finished) return src_size > 0 ? MOJIYOSE_ERROR_FINISHED : MOJIYOSE_OK;
  const HeldDetection& detection = f->finder->detection();
  if (detection.refused()) return refusal_status(detection.refusal());
  f->drop_given();
  try {
    if (src_size > 0) f->finder->feed(src, src_size, f->none);
    if (last != 0 && !detection.refused()) {
      f->finder->finish(f->none);
      if (!detection.refused()) f->finished = true;
    }
    if (detection.refused()) return refusal_status(detection.refusal());
    return MOJIYOSE_OK;
  } catch (...) {
    // The report could not grow (the parts' reports are joined here too).
    f->failed = true;
    return MOJIYOSE_ERROR_MEMORY;
  }
}

mojiyose_status mojiyose_finder_report(mojiyose_finder* f, const mojiyose_span** spans,
                                       size_t* count) {
  if (spans != nullptr) *spans = nullptr;
  if (count != nullptr) *count = 0;
  if (f == nullptr || spans == nullptr || count == nullptr) return MOJIYOSE_ERROR_ARGUMENT;
  f->drop_given();
  // The pieces where they lie: the parts' reports are not copied together.
  const std::string* pieces[ChangeFinder::MAX_PARTS];
  const int n = f->finder->report_pieces(pieces);
  std::size_t k = 0;
  for (int p = 0; p < n; ++p) {
    if (!pieces[p]->empty()) f->given[k++] = {pieces[p]->data(), pieces[p]->size()};
  }
  *spans = f->given;
  *count = k;
  f->report_given = true;
  return MOJIYOSE_OK;
}

uint64_t mojiyose_finder_changed_lines(const mojiyose_finder* f) {
  return f == nullptr ? 0 : f->finder->changed_lines();
}

mojiyose_encoding mojiyose_finder_encoding(const mojiyose_finder* f) {
  if (f == nullptr) return MOJIYOSE_ENCODING_AUTO;
  if (f->choice != MOJIYOSE_ENCODING_AUTO) return f->choice;
  return encoding_found(f->finder->detection());
}

int mojiyose_finder_ended(const mojiyose_finder* f) {
  return f != nullptr && f->finder->ended() ? 1 : 0;
}

const char* mojiyose_status_string(mojiyose_status status) {
  switch (stored_value(status)) {
    case MOJIYOSE_OK:
      return "success";
    case MOJIYOSE_OUTPUT_FULL:
      return "the output buffer is full";
    case MOJIYOSE_ERROR_ARGUMENT:
      return "invalid argument";
    case MOJIYOSE_ERROR_MEMORY:
      return "out of memory";
    case MOJIYOSE_ERROR_KERNEL:
      return "the kernel named is unknown or not supported here";
    case MOJIYOSE_ERROR_FINISHED:
      return "text given after the end of the text";
    case MOJIYOSE_ERROR_UTF16:
      return "the text is UTF-16, neither Shift_JIS nor UTF-8";
    case MOJIYOSE_ERROR_UTF32:
      return "the text is UTF-32, neither Shift_JIS nor UTF-8";
    case MOJIYOSE_ERROR_EUC_JP:
      return "the text is EUC-JP, neither Shift_JIS nor UTF-8";
    case MOJIYOSE_ERROR_BINARY:
      return "the data is binary, not text";
    case MOJIYOSE_ERROR_INTERNAL:
      return "an internal limit of the library was passed";
  }
  return "unknown status";
}

const char* mojiyose_version(void) {
  return MOJIYOSE_VERSION_STRING;
}

}  // extern "C"
