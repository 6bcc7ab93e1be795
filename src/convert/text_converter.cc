#include "convert/text_converter.h"

#include <cstring>

#include "convert/byte_class.h"

namespace mojiyose {
namespace {

/// The most bytes one `convert_until_control` step and one `apply_reading_rules`
/// step take: bounds on the room they ask of the writer at once.
constexpr std::size_t UNTIL_CONTROL_MAX = 4096;
constexpr std::size_t READING_RULES_MAX = 256;
// SpanCursor's chunk is the largest room any step asks of the writer
// (split_converter.cc relies on it).
static_assert(converted_size_bound(UNTIL_CONTROL_MAX) <= SpanCursor::CHUNK &&
              2 * converted_size_bound(READING_RULES_MAX) <= SpanCursor::CHUNK);
/// After this many unchanged characters in a row the kernel takes over again.
constexpr std::size_t PLAIN_LIMIT = 8;

}  // namespace

void TextConverter::put(const uint8_t* bytes, std::size_t n, OutputSink& out) const {
  if (!dos_text_) {
    std::memcpy(out.room(n), bytes, n);
    out.commit(n);
    return;
  }
  uint8_t* o = out.room(2 * n);
  uint8_t* const begin = o;
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == LF) *o++ = CR;
    *o++ = bytes[i];
  }
  out.commit(static_cast<std::size_t>(o - begin));
}

TextConverter::TextConverter(KernelFunction kernel, Encoding encoding, const ConversionRules* rules,
                             bool dos_text)
    : kernel_(kernel),
      encoding_(encoding),
      rules_(rules),
      lookup_(rules != nullptr ? &rules->sjis : &CONVERSION_LOOKUP),
      utf8_lookup_(rules != nullptr ? &rules->utf8 : &utf8::UTF8_LOOKUP),
      dos_text_(dos_text) {}

const uint8_t* TextConverter::next_cr(const uint8_t* text, std::size_t n) {
  const uint8_t* const end = text + n;
  if (cr_at_ != nullptr && text <= cr_at_ && cr_at_ <= end && cr_looked_to_ == end) return cr_at_;
  const void* cr = std::memchr(text, CR, n);
  cr_at_ = cr == nullptr ? end : static_cast<const uint8_t*>(cr);
  cr_looked_to_ = end;
  return cr_at_;
}

std::size_t TextConverter::run_kernel(const uint8_t* text, std::size_t n, OutputSink& out) {
  if (!dos_text_) {
    // The text before the next CR: the kernels stop before every LF without
    // a CR before it and before every Ctrl-Z, which the reading rules' step
    // then takes as an ordinary byte.
    n = static_cast<std::size_t>(next_cr(text, n) - text);
    if (n == 0) return 0;
  }
  if (rules_ == nullptr) return kernel_(text, n, pieces_, out);
  if (encoding_ != Encoding::Utf8) return kernel_scalar_rules(text, n, pieces_, out, rules_->sjis);
  if (rules_->utf8_others_differ)
    return kernel_scalar_utf8_rules(text, n, pieces_, out, rules_->utf8);
  // UTF-8 is self-synchronising: the text before the next character that
  // these rules convert otherwise ends at a character boundary, and converts
  // as by the default rules, so the default kernel takes it (it treats the
  // end as a block's end, keeping a katakana there for the step after).
  const std::size_t before = static_cast<std::size_t>(next_difference(text, n) - text);
  if (before == 0) return 0;
  return kernel_(text, before, pieces_, out);
}

const uint8_t* TextConverter::next_difference(const uint8_t* text, std::size_t n) {
  const uint8_t* const end = text + n;
  // Found before in this block, and not yet passed.
  if (differs_at_ != nullptr && text <= differs_at_ && differs_at_ <= end && looked_to_ == end) {
    return differs_at_;
  }
  const uint8_t* p = text;
  while (true) {
    p = static_cast<const uint8_t*>(
        std::memchr(p, utf8::FIRST_EF, static_cast<std::size_t>(end - p)));
    if (p == nullptr) {
      p = end;
      break;
    }
    // A character cut by the end may differ: the end stands for it.
    if (end - p < 3) break;
    const uint8_t second = p[1], third = p[2];
    if (second >= utf8::EF_SECOND_MIN && second <= utf8::EF_SECOND_MAX &&
        third >= utf8::CONTINUATION_MIN && third <= utf8::CONTINUATION_MAX &&
        rules_->utf8_differs[(second - utf8::EF_SECOND_MIN) * 64 + (third - 0x80)]) {
      break;
    }
    ++p;
  }
  differs_at_ = p;
  looked_to_ = end;
  return p;
}

void TextConverter::set_encoding(Encoding encoding, KernelFunction kernel) {
  encoding_ = encoding;
  kernel_ = kernel;
}

void TextConverter::convert(const uint8_t* text, std::size_t n, OutputSink& out) {
  cr_at_ = nullptr;
  if (encoding_ == Encoding::Utf8) {
    convert_utf8(text, n, out);
    return;
  }
  std::size_t i = 0;
  while (i < n && !ended_) {
    if (carry_.empty()) {
      i += run_kernel(text + i, n - i, out);
      if (i == n) break;
    }
    // Characters that convert, one at a time, until the text goes on unchanged.
    const std::size_t span = n - i < UNTIL_CONTROL_MAX ? n - i : UNTIL_CONTROL_MAX;
    const ConvertProgress step = convert_until_control(
        text + i, span, carry_, out.room(converted_size_bound(span)), PLAIN_LIMIT, *lookup_);
    out.commit(step.written);
    pieces_.add_bytes(step.consumed);
    i += step.consumed;
    // A control byte, or a character one of them follows.
    if (step.consumed == 0) i += apply_reading_rules(text + i, n - i, out);
  }
}

std::size_t TextConverter::apply_reading_rules(const uint8_t* text, std::size_t n,
                                               OutputSink& out) {
  uint8_t delivered[READING_RULES_MAX];
  std::size_t k = 0;
  std::size_t i = 0;
  while (i < n && k < READING_RULES_MAX) {
    const uint8_t b = text[i++];
    if (dos_text_) {
      if (b == CR) continue;
      if (b == CTRL_Z) {
        ended_ = true;
        break;
      }
    }
    delivered[k++] = b;
    pieces_.add_byte(b == LF);
    // A byte that is neither a lead byte nor a katakana leaves the carry empty.
    if (lookup_->byte_class[b] == ByteClass::Plain) break;
  }
  uint8_t converted[converted_size_bound(READING_RULES_MAX)];
  put(converted, convert_line(delivered, k, carry_, converted, *lookup_), out);
  return i;
}

void TextConverter::convert_utf8(const uint8_t* text, std::size_t n, OutputSink& out) {
  // A block of its own: what was found in the one before stands for nothing.
  differs_at_ = nullptr;
  std::size_t i = 0;
  while (i < n && !ended_) {
    if (utf8_carry_.empty()) {
      i += run_kernel(text + i, n - i, out);
      if (i == n) break;
    }
    const std::size_t span = n - i < UNTIL_CONTROL_MAX ? n - i : UNTIL_CONTROL_MAX;
    const ConvertProgress step = convert_until_control_utf8(
        text + i, span, utf8_carry_, out.room(utf8_converted_size_bound(span)), PLAIN_LIMIT,
        *utf8_lookup_);
    out.commit(step.written);
    pieces_.add_bytes(step.consumed);
    i += step.consumed;
    if (step.consumed == 0) i += apply_reading_rules_utf8(text + i, n - i, out);
  }
}

std::size_t TextConverter::apply_reading_rules_utf8(const uint8_t* text, std::size_t n,
                                                    OutputSink& out) {
  uint8_t delivered[READING_RULES_MAX];
  std::size_t k = 0;
  std::size_t i = 0;
  while (i < n && k < READING_RULES_MAX) {
    const uint8_t b = text[i++];
    if (dos_text_) {
      if (b == CR) continue;
      if (b == CTRL_Z) {
        ended_ = true;
        break;
      }
    }
    delivered[k++] = b;
    pieces_.add_byte(b == LF);
    // An ASCII byte decides whatever the carry held: it is empty after it.
    if (b < 0x80) break;
  }
  uint8_t converted[utf8_converted_size_bound(READING_RULES_MAX)];
  put(converted, convert_line_utf8(delivered, k, utf8_carry_, converted, *utf8_lookup_), out);
  return i;
}

void TextConverter::finish(OutputSink& out) {
  uint8_t tail[utf8::CARRY_MAX];
  const std::size_t n = encoding_ == Encoding::Utf8
                            ? finish_conversion_utf8(utf8_carry_, tail, *utf8_lookup_)
                            : finish_conversion(carry_, tail, *lookup_);
  put(tail, n, out);
  pieces_.finish();
}

uint64_t TextConverter::take_pieces() {
  const uint64_t ended = pieces_.pieces - pieces_taken_;
  pieces_taken_ = pieces_.pieces;
  return ended;
}

}  // namespace mojiyose
