#include "convert/split_converter.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "convert/byte_class.h"
#include "convert/utf8_class.h"

namespace mojiyose {
namespace {

/// The longest part after the first. Part k >= 1 starts at or after the first
/// share's end, n / parts, so it holds at most n - n / MAX_PARTS bytes.
constexpr std::size_t PART_MAX =
    SplitConverter::SPLIT_MAX - SplitConverter::SPLIT_MAX / SplitConverter::MAX_PARTS;
/// The most room a TextConverter asks of its writer at once (SpanCursor's
/// chunk is the largest request), rounded up.
constexpr std::size_t ROOM_MAX = 64 * 1024;
static_assert(SpanCursor::CHUNK <= ROOM_MAX);

// A side sink must never overflow: a part's output, at most two bytes for each
// byte, and the room of the request that would overflow it must fit in one
// storage's own buffer; and its spans - one for each span referred to, each at
// least MIN_REFERENCE bytes of the part, and one of own bytes between each two -
// must fit in one storage's list.
static_assert(2 * PART_MAX + ROOM_MAX <= SplitConverter::SideSink::OWN_SIZE &&
                  2 * (PART_MAX / OutputSink::MIN_REFERENCE) + 1 <=
                      SplitConverter::SideSink::MAX_SPANS,
              "a part after the first fits in one storage of a side sink");

/// How far past its share's start a part's start is looked for.
constexpr std::size_t START_REACH = 4096;

/// Whether a part may start after `b`: a delivered byte that is neither a lead
/// byte nor a katakana ends the character it belongs to, as its second byte or
/// as a character of its own, so the byte after it starts a character with an
/// empty carry whatever came before (TextConverter::settled). A CR is not
/// delivered (a lead byte or a katakana reaches across it) and a Ctrl-Z ends
/// the text.
bool settles(const ConversionLookup& lookup, uint8_t b) {
  return lookup.byte_class[b] == ByteClass::Plain && b != CR && b != CTRL_Z;
}

/// The same for UTF-8: a delivered byte that no carry ends with
/// (utf8::Utf8Lookup::may_carry) - an ASCII byte, the last byte of most
/// characters, the first of most - leaves the carry empty.
bool settles_utf8(const utf8::Utf8Lookup& lookup, uint8_t b) {
  return !lookup.may_carry[b] && b != CR && b != CTRL_Z;
}

/// The bytes a converter that reads the `n` bytes at `part` delivers before
/// the first LF, or PieceCounter::NO_LF where it delivers none; `ended` if a
/// Ctrl-Z in the part ended the text. Without `dos_text` every byte is delivered.
std::size_t first_line(const uint8_t* part, std::size_t n, bool ended, bool dos_text) {
  const void* lf = std::memchr(part, LF, n);
  if (lf == nullptr) return PieceCounter::NO_LF;
  const std::size_t before = static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - part);
  if (!dos_text) return before;
  if (ended && std::memchr(part, CTRL_Z, before) != nullptr) return PieceCounter::NO_LF;
  return before - static_cast<std::size_t>(std::count(part, part + before, CR));
}

/// Seconds since a steady origin.
double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double SplitChoice::Costs::median() const {
  double sorted[TRIAL];
  std::copy(last, last + TRIAL, sorted);
  std::nth_element(sorted, sorted + TRIAL / 2, sorted + TRIAL);
  return sorted[TRIAL / 2];
}

bool SplitChoice::next(double now, std::size_t n) {
  if (measured_ && size_ > 0) costs_[last_split_ ? 1 : 0].add((now - start_) / double(size_));
  measured_ = true;
  start_ = now;
  size_ = n;
  if (at_ == round_) {
    // Where both ways were timed over TRIAL blocks, the cheaper one by the
    // margin is chosen. The median of each: one block slowed by what came
    // between (another process, a page fault), or one in parts that was
    // lucky to find every helper a processor at once, does not decide.
    if (costs_[0].count >= TRIAL && costs_[1].count >= TRIAL) {
      const bool split = costs_[1].median() < GAIN * costs_[0].median();
      round_ = split == split_ ? std::min(2 * round_, ROUND_MAX) : ROUND_MIN;
      split_ = split;
    }
    costs_[0].count = costs_[1].count = 0;
    at_ = 0;
  }
  const bool trial = at_ >= round_ - TRIAL;
  ++at_;
  last_split_ = trial != split_;
  return last_split_;
}

void SplitConverter::SideSink::overflow(OutputSink& sink, std::size_t) {
  // Unreachable: a part's output fits in one storage (the assertion above).
  // Should it come, the part's output is dropped and the part converted again
  // (join_parts); the storage, emptied, has room for any request.
  SideSink& side = static_cast<SideSink&>(sink);
  side.clear();
  side.overflowed_ = true;
}

SplitConverter::SplitConverter(int parts, KernelFunction kernel, std::size_t split_min,
                               Encoding encoding, const ConversionRules* rules, bool dos_text,
                               bool choose)
    : kernel_(kernel),
      encoding_(encoding),
      rules_(rules),
      dos_text_(dos_text),
      split_min_(split_min) {
  for (TextConverter& c : converters_) c = TextConverter(kernel_, encoding_, rules_, dos_text_);
  const int wanted = parts < 2 ? 1 : parts > MAX_PARTS ? MAX_PARTS : parts;
  // The helpers and their side sinks are made later (make_helpers, from
  // `convert`, for the first block after the first that is long enough to
  // split): a small file starts no thread.
  parts_ = wanted;
  if (choose && parts_ > 1) choice_.emplace();
}

int SplitConverter::plan_parts(const uint8_t* text, std::size_t n,
                               std::size_t (&starts)[MAX_PARTS + 1]) const {
  starts[0] = 0;
  int parts = 1;
  if (parts_ > 1 && n >= split_min_ && n <= SPLIT_MAX && !converters_[current_].ended()) {
    // Part k starts after the first byte that settles from share k on.
    for (int k = 1; k < parts_; ++k) {
      std::size_t from = n / static_cast<std::size_t>(parts_) * static_cast<std::size_t>(k);
      if (from < starts[parts - 1]) from = starts[parts - 1];
      // Before the block's last byte, so that no part is empty.
      const std::size_t to = std::min(n - 1, from + START_REACH);
      std::size_t at = from;
      if (encoding_ == Encoding::Utf8) {
        const utf8::Utf8Lookup& lookup =
            rules_ != nullptr ? rules_->tables.utf8 : utf8::UTF8_LOOKUP;
        while (at < to && !settles_utf8(lookup, text[at])) ++at;
      } else {
        const ConversionLookup& lookup =
            rules_ != nullptr ? rules_->tables.sjis : CONVERSION_LOOKUP;
        while (at < to && !settles(lookup, text[at])) ++at;
      }
      if (at >= to) break;
      starts[parts++] = at + 1;
    }
  }
  starts[parts] = n;
  return parts;
}

void SplitConverter::set_encoding(Encoding encoding, KernelFunction kernel) {
  encoding_ = encoding;
  kernel_ = kernel;
  for (TextConverter& c : converters_) c.set_encoding(encoding, kernel);
}

void SplitConverter::set_dos_text(bool dos_text) {
  dos_text_ = dos_text;
  for (TextConverter& c : converters_) c.set_dos_text(dos_text);
}

void SplitConverter::reset(Encoding encoding, KernelFunction kernel) {
  encoding_ = encoding;
  kernel_ = kernel;
  for (TextConverter& c : converters_) c = TextConverter(kernel_, encoding_, rules_, dos_text_);
  for (int k = 0; k < helpers_made_; ++k) helpers_[k].side->clear();
  current_ = 0;
  pieces_ = 0;
  parts_taken_over_ = 0;
  splits_ = 0;
  past_first_block_ = false;
  if (choice_) choice_.emplace();
}

void SplitConverter::make_helpers() {
  for (; helpers_made_ < parts_ - 1; ++helpers_made_) {
    Helper& h = helpers_[helpers_made_];
    try {
      h.side = std::make_unique<SideSink>();
    } catch (const std::bad_alloc&) {
      // Short of memory: as many parts as there are helpers.
      parts_ = helpers_made_ + 1;
      return;
    }
    // Where its thread cannot start, the worker runs each job as it is given.
    h.worker.emplace();
  }
}

void SplitConverter::convert(const uint8_t* text, std::size_t n, OutputSink& out) {
  // The first block is converted on this thread: a file of one block starts
  // no thread, and one of many starts its helpers with the first block it
  // splits (the second, or with a choice, its first trial of parts).
  bool may_split = past_first_block_;
  past_first_block_ = true;
  if (choice_) {
    // Only blocks of the caller's loop, large enough to split, are timed
    // against each other.
    if (may_split && n >= split_min_ && n <= SPLIT_MAX && !converters_[current_].ended()) {
      may_split = choice_->next(steady_seconds(), n);
    } else {
      choice_->pause();
      may_split = false;
    }
  }
  if (may_split && n >= split_min_) make_helpers();
  std::size_t starts[MAX_PARTS + 1];
  const int parts = may_split ? plan_parts(text, n, starts) : 1;
  if (choice_) choice_->ran(parts > 1);
  if (parts == 1) {
    TextConverter& only = converters_[current_];
    only.convert(text, n, out);
    pieces_ += only.take_pieces();
    return;
  }
  ++splits_;
  convert_parts(text, starts, parts, out);
  join_parts(text, n, starts, parts, out);
}

void SplitConverter::convert_unsplit(const uint8_t* text, std::size_t n, OutputSink& out) {
  past_first_block_ = true;
  TextConverter& only = converters_[current_];
  only.convert(text, n, out);
  pieces_ += only.take_pieces();
}

void SplitConverter::convert_parts(const uint8_t* text, const std::size_t* starts, int parts,
                                   OutputSink& out) {
  for (int k = 1; k < parts; ++k) {
    Helper& h = helpers_[k - 1];
    TextConverter& c = converters_[(current_ + k) % MAX_PARTS];
    c = TextConverter(kernel_, encoding_, rules_, dos_text_);
    h.converter = &c;
    h.job = text + starts[k];
    h.size = starts[k + 1] - starts[k];
    h.side->restart();
    h.side->stay(output_copied_);
    h.worker->start([&h, dos_text = dos_text_] {
      h.converter->convert(h.job, h.size, *h.side);
      h.first_line = first_line(h.job, h.size, h.converter->ended(), dos_text);
    });
  }
  TextConverter& first = converters_[current_];
  first.convert(text, starts[1], out);
  pieces_ += first.take_pieces();
  for (int k = 1; k < parts; ++k) helpers_[k - 1].worker->wait();
}

void SplitConverter::join_parts(const uint8_t* text, std::size_t n, const std::size_t* starts,
                                int parts, OutputSink& out) {
  // Part k's output is kept only if the converter of part k - 1 ended settled:
  // then it would have written what the new converter of the helper wrote,
  // whose piece count is corrected for the piece fill it began with.
  TextConverter* last = &converters_[current_];
  int k = 1;
  for (; k < parts; ++k) {
    Helper& h = helpers_[k - 1];
    if (!last->settled() || h.side->overflowed()) break;
    h.converter->rebase_pieces(last->piece_fill(), h.first_line);
    out.take_over(*h.side);
    ++parts_taken_over_;
    last = h.converter;
    pieces_ += last->take_pieces();
    current_ = (current_ + 1) % MAX_PARTS;
  }
  if (k == parts) return;
  for (int j = k; j < parts; ++j) helpers_[j - 1].side->restart();
  if (!last->ended()) {
    last->convert(text + starts[k], n - starts[k], out);
    pieces_ += last->take_pieces();
  }
}

uint64_t SplitConverter::take_pieces() {
  const uint64_t ended = pieces_ + converters_[current_].take_pieces();
  pieces_ = 0;
  return ended;
}

}  // namespace mojiyose
