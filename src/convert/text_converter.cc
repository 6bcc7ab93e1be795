#include "convert/text_converter.h"

#include "convert/byte_class.h"

namespace mojiyose {
namespace {

/// The most bytes one `convert_until_control` step and one `apply_reading_rules`
/// step take: bounds on the room they ask of the writer at once.
constexpr std::size_t UNTIL_CONTROL_MAX = 4096;
constexpr std::size_t READING_RULES_MAX = ReadingRules::DELIVER_MAX;
// SpanCursor's chunk is the largest room any step asks of the writer
// (split_converter.cc relies on it).
static_assert(converted_size_bound(UNTIL_CONTROL_MAX) <= SpanCursor::CHUNK &&
              2 * converted_size_bound(READING_RULES_MAX) <= SpanCursor::CHUNK &&
              utf8_converted_size_bound(UNTIL_CONTROL_MAX, UTF8_GROWTH_MAX) <= SpanCursor::CHUNK &&
              2 * utf8_converted_size_bound(READING_RULES_MAX, UTF8_GROWTH_MAX) <=
                  SpanCursor::CHUNK);
/// After this many unchanged characters in a row the kernel takes over again;
/// where a class converts the other way the kernel is the portable one, which
/// goes no faster, and the step goes on to its end.
constexpr std::size_t PLAIN_LIMIT = 8;

}  // namespace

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
    convert_utf8(text, n, out);
    return;
  }
  std::size_t i = 0;
  while (i < n && !reading_.ended()) {
    if (carry_.empty()) {
      i += reading_.pass(kernel_, text + i, n - i, out, *tables_);
      if (i == n) break;
    }
    // Characters that convert, one at a time, until the text goes on unchanged.
    const std::size_t span = n - i < UNTIL_CONTROL_MAX ? n - i : UNTIL_CONTROL_MAX;
    const ConvertProgress step =
        convert_until_control(text + i, span, carry_, out.room(converted_size_bound(span)),
                              tables_->reversed ? UNTIL_CONTROL_MAX : PLAIN_LIMIT, *lookup_);
    out.commit(step.written);
    reading_.pass_plain(step.consumed);
    i += step.consumed;
    // A control byte, or a character one of them follows.
    if (step.consumed == 0) i += apply_reading_rules(text + i, n - i, out);
  }
}

std::size_t TextConverter::apply_reading_rules(const uint8_t* text, std::size_t n,
                                               OutputSink& out) {
  uint8_t delivered[READING_RULES_MAX];
  const ReadingRules::Delivery d = reading_.deliver(text, n, delivered, *lookup_);
  uint8_t converted[converted_size_bound(READING_RULES_MAX)];
  reading_.write(converted, convert_line(delivered, d.delivered, carry_, converted, *lookup_), out);
  return d.consumed;
}

void TextConverter::convert_utf8(const uint8_t* text, std::size_t n, OutputSink& out) {
  std::size_t i = 0;
  while (i < n && !reading_.ended()) {
    if (utf8_carry_.empty()) {
      i += reading_.pass(kernel_, text + i, n - i, out, *tables_);
      if (i == n) break;
    }
    const std::size_t span = n - i < UNTIL_CONTROL_MAX ? n - i : UNTIL_CONTROL_MAX;
    const ConvertProgress step = convert_until_control_utf8(
        text + i, span, utf8_carry_,
        out.room(utf8_converted_size_bound(span, utf8_lookup_->growth)),
        tables_->reversed ? UNTIL_CONTROL_MAX : PLAIN_LIMIT, *utf8_lookup_);
    out.commit(step.written);
    reading_.pass_plain(step.consumed);
    i += step.consumed;
    if (step.consumed == 0) i += apply_reading_rules_utf8(text + i, n - i, out);
  }
}

std::size_t TextConverter::apply_reading_rules_utf8(const uint8_t* text, std::size_t n,
                                                    OutputSink& out) {
  uint8_t delivered[READING_RULES_MAX];
  const ReadingRules::Delivery d = reading_.deliver_utf8(text, n, delivered);
  uint8_t converted[utf8_converted_size_bound(READING_RULES_MAX, UTF8_GROWTH_MAX)];
  reading_.write(converted,
                 convert_line_utf8(delivered, d.delivered, utf8_carry_, converted, *utf8_lookup_),
                 out);
  return d.consumed;
}

void TextConverter::finish(OutputSink& out) {
  uint8_t tail[utf8_converted_size_bound(0, UTF8_GROWTH_MAX)];
  const std::size_t n = encoding_ == Encoding::Utf8
                            ? finish_conversion_utf8(utf8_carry_, tail, *utf8_lookup_)
                            : finish_conversion(carry_, tail, *lookup_);
  reading_.write(tail, n, out);
  reading_.finish();
}

}  // namespace mojiyose
