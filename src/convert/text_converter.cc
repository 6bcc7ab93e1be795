#include "convert/text_converter.h"

#include "convert/byte_class.h"

namespace mojiyose {
namespace {

/// The most bytes one `convert_until_control` step and one `apply_reading_rules`
/// step take: bounds on the room they ask of the writer at once.
constexpr std::size_t UNTIL_CONTROL_MAX = 4096;
constexpr std::size_t READING_RULES_MAX = ReadingRules::DELIVER_MAX;
/// After this many unchanged characters in a row the kernel takes over again;
/// where a class converts the other way the kernel is the portable one, which
/// goes no faster, and the step goes on to its end.
constexpr std::size_t PLAIN_LIMIT = 8;

}  // namespace

/// What the conversion loop of one reading calls: the converter's carry and
/// lookup of that reading, its steps (line_converter.h, utf8_line_converter.h),
/// the reading stage's delivery of its bytes, and the room a step asks of the
/// writer for `n` input bytes (`room`: under the run's lookup; `room_max`:
/// under any).
struct TextConverter::ShiftJisSteps {
  using Carry = LineCarry;
  using Lookup = ConversionLookup;
  static Carry& carry(TextConverter& c) { return c.carry_; }
  static const Lookup& lookup(const TextConverter& c) { return *c.lookup_; }
  static constexpr std::size_t room_max(std::size_t n) { return converted_size_bound(n); }
  static std::size_t room(std::size_t n, const Lookup&) { return converted_size_bound(n); }
  static ConvertProgress until_control(const uint8_t* in, std::size_t n, Carry& carry, uint8_t* out,
                                       std::size_t plain_limit, const Lookup& lookup) {
    return convert_until_control(in, n, carry, out, plain_limit, lookup);
  }
  static ReadingRules::Delivery deliver(ReadingRules& reading, const uint8_t* text, std::size_t n,
                                        uint8_t* delivered, const Lookup& lookup) {
    return reading.deliver(text, n, delivered, lookup);
  }
  static std::size_t line(const uint8_t* in, std::size_t n, Carry& carry, uint8_t* out,
                          const Lookup& lookup) {
    return convert_line(in, n, carry, out, lookup);
  }
  static std::size_t finish(Carry& carry, uint8_t* out, const Lookup& lookup) {
    return finish_conversion(carry, out, lookup);
  }
};

struct TextConverter::Utf8Steps {
  using Carry = Utf8Carry;
  using Lookup = utf8::Utf8Lookup;
  static Carry& carry(TextConverter& c) { return c.utf8_carry_; }
  static const Lookup& lookup(const TextConverter& c) { return *c.utf8_lookup_; }
  static constexpr std::size_t room_max(std::size_t n) {
    return utf8_converted_size_bound(n, UTF8_GROWTH_MAX);
  }
  static std::size_t room(std::size_t n, const Lookup& lookup) {
    return utf8_converted_size_bound(n, lookup.growth);
  }
  static ConvertProgress until_control(const uint8_t* in, std::size_t n, Carry& carry, uint8_t* out,
                                       std::size_t plain_limit, const Lookup& lookup) {
    return convert_until_control_utf8(in, n, carry, out, plain_limit, lookup);
  }
  static ReadingRules::Delivery deliver(ReadingRules& reading, const uint8_t* text, std::size_t n,
                                        uint8_t* delivered, const Lookup&) {
    return reading.deliver_utf8(text, n, delivered);
  }
  static std::size_t line(const uint8_t* in, std::size_t n, Carry& carry, uint8_t* out,
                          const Lookup& lookup) {
    return convert_line_utf8(in, n, carry, out, lookup);
  }
  static std::size_t finish(Carry& carry, uint8_t* out, const Lookup& lookup) {
    return finish_conversion_utf8(carry, out, lookup);
  }
};

TextConverter::TextConverter(KernelFunction kernel, Encoding encoding, const ConversionRules* rules,
                             bool dos_text)
    : kernel_(kernel),
      encoding_(encoding),
      tables_(rules != nullptr ? &rules->tables : &DEFAULT_KERNEL_TABLES),
      lookup_(&tables_->sjis),
      utf8_lookup_(&tables_->utf8),
      reading_(dos_text, piece_count_of(kernel)) {}

void TextConverter::set_encoding(Encoding encoding, KernelFunction kernel) {
  encoding_ = encoding;
  kernel_ = kernel;
  reading_.set_count(piece_count_of(kernel));
}

void TextConverter::convert(const uint8_t* text, std::size_t n, OutputSink& out) {
  if (encoding_ == Encoding::Utf8) {
    convert_in<Utf8Steps>(text, n, out);
  } else {
    convert_in<ShiftJisSteps>(text, n, out);
  }
}

template <typename Steps>
void TextConverter::convert_in(const uint8_t* text, std::size_t n, OutputSink& out) {
  // SpanCursor's chunk is the largest room any step asks of the writer
  // (split_converter.cc relies on it): one `convert_until_control` step, and
  // an `apply_reading_rules` step with the carry's bytes written after it.
  static_assert(Steps::room_max(UNTIL_CONTROL_MAX) <= SpanCursor::CHUNK &&
                2 * Steps::room_max(READING_RULES_MAX) <= SpanCursor::CHUNK);
  std::size_t i = 0;
  while (i < n && !reading_.ended()) {
    if (Steps::carry(*this).empty()) {
      i += reading_.pass(kernel_, text + i, n - i, out, *tables_);
      if (i == n) break;
    }
    // Characters that convert, one at a time, until the text goes on unchanged.
    const std::size_t span = n - i < UNTIL_CONTROL_MAX ? n - i : UNTIL_CONTROL_MAX;
    const ConvertProgress step = Steps::until_control(
        text + i, span, Steps::carry(*this), out.room(Steps::room(span, Steps::lookup(*this))),
        tables_->reversed ? UNTIL_CONTROL_MAX : PLAIN_LIMIT, Steps::lookup(*this));
    out.commit(step.written);
    reading_.pass_plain(step.consumed);
    i += step.consumed;
    // A control byte, or a character one of them follows.
    if (step.consumed == 0) i += apply_reading_rules<Steps>(text + i, n - i, out);
  }
}

template <typename Steps>
std::size_t TextConverter::apply_reading_rules(const uint8_t* text, std::size_t n,
                                               OutputSink& out) {
  uint8_t delivered[READING_RULES_MAX];
  const ReadingRules::Delivery d =
      Steps::deliver(reading_, text, n, delivered, Steps::lookup(*this));
  uint8_t converted[Steps::room_max(READING_RULES_MAX)];
  reading_.write(
      converted,
      Steps::line(delivered, d.delivered, Steps::carry(*this), converted, Steps::lookup(*this)),
      out);
  return d.consumed;
}

void TextConverter::finish(OutputSink& out) {
  uint8_t tail[utf8_converted_size_bound(0, UTF8_GROWTH_MAX)];
  static_assert(sizeof tail >= ShiftJisSteps::room_max(0) && sizeof tail >= Utf8Steps::room_max(0));
  const std::size_t n = encoding_ == Encoding::Utf8
                            ? Utf8Steps::finish(utf8_carry_, tail, *utf8_lookup_)
                            : ShiftJisSteps::finish(carry_, tail, *lookup_);
  reading_.write(tail, n, out);
  reading_.finish();
}

}  // namespace mojiyose
