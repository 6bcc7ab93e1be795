/*
 * Wraps the ChangeFinder for the C interface: text goes in through `find`, what is found comes
 * back through `write` to the caller's function, and that function appends to strings which
 * `report` hands out as spans. Reports gather over several calls of `find` until `report` gives
 * them; the next `report`, or the next `find` that goes over text, then empties them. `state_`
 * gates `find`, and only `reset` leads back to Finding.
 */
#include "library/finder.h"

#include <new>
#include <utility>

// No exception passes into the caller's function. `failed` keeps the error even where that
// function ignores the status, so that `write` can act on it.
mojiyose_status mojiyose_report::append(const void* bytes, std::size_t size) {
  if (bytes == nullptr && size > 0) return MOJIYOSE_ERROR_ARGUMENT;
  try {
    text->append(static_cast<const char*>(bytes), size);
    return MOJIYOSE_OK;
  } catch (...) {
    // std::bad_alloc, or std::length_error past the largest string.
    failed = true;
    return MOJIYOSE_ERROR_MEMORY;
  }
}

namespace mojiyose::library {

mojiyose_status Finder::create(const mojiyose_options* options, mojiyose_change_function on_change,
                               void* context, mojiyose_finder** made) {
  return make_from_options(options, made, on_change, context);
}

Finder::Finder(Settings&& settings, mojiyose_change_function on_change, void* context)
    : choice_(settings.encoding),
      on_change_(on_change),
      context_(context),
      rules_(std::move(settings.rules)) {
  const EncodingChoice reading = choice_ == MOJIYOSE_ENCODING_AUTO   ? EncodingChoice::Auto
                                 : choice_ == MOJIYOSE_ENCODING_UTF8 ? EncodingChoice::Utf8
                                                                     : EncodingChoice::ShiftJis;
  finder_.emplace(reading, rules_ ? &*rules_ : nullptr, *settings.kernel,
                  parts_of(settings.threads, ChangeFinder::MAX_PARTS), settings.text_mode);
  // The changes go to the caller's function, not to records: a finder that
  // calls none counts them.
  finder_->report_to(&Finder::write, this);
}

void Finder::reset() {
  finder_->reset();
  report_given_ = false;
  state_ = State::Finding;
}

void Finder::drop_given() {
  if (report_given_) finder_->clear_report();
  report_given_ = false;
}

void Finder::write(const void* self, const ChangeFinder::Found& c, std::string& out) {
  const Finder& f = *static_cast<const Finder*>(self);
  if (f.on_change_ == nullptr) return;
  const mojiyose_change change{
      c.line, c.column, c.character, c.size,
      c.encoding == Encoding::Utf8 ? MOJIYOSE_ENCODING_UTF8 : MOJIYOSE_ENCODING_SHIFT_JIS};
  // Lives on this stack frame, so the handle is good only until the caller's function returns; the
  // bytes appended stay in `out`.
  mojiyose_report part{&out, false};
  f.on_change_(f.context_, &change, &part);
  if (part.failed) throw std::bad_alloc();
}

mojiyose_status Finder::find(const uint8_t* src, std::size_t src_size, bool last) {
  if (src == nullptr && src_size > 0) return MOJIYOSE_ERROR_ARGUMENT;
  switch (state_) {
    case State::Failed:
      return MOJIYOSE_ERROR_MEMORY;
    case State::Finished:
      return src_size > 0 ? MOJIYOSE_ERROR_FINISHED : MOJIYOSE_OK;
    case State::Refused:
      return refusal_status(finder_->detection().refusal());
    case State::Finding:
      break;
  }
  // Placed after the state checks: an empty call in Finished returns earlier and leaves the spans
  // already given intact.
  drop_given();
  const HeldDetection& detection = finder_->detection();
  try {
    if (src_size > 0) finder_->feed(src, src_size, none_);
    // `detection` is a reference, so this sees a refusal made by the `feed` just above.
    if (last && !detection.refused()) finder_->finish(none_);
  } catch (...) {
    // The report could not grow (the parts' reports are joined here too).
    state_ = State::Failed;
    return MOJIYOSE_ERROR_MEMORY;
  }
  if (detection.refused()) {
    state_ = State::Refused;
    return refusal_status(detection.refusal());
  }
  if (last) state_ = State::Finished;
  return MOJIYOSE_OK;
}

mojiyose_status Finder::report(const mojiyose_span** spans, std::size_t* count) {
  // Cleared before the check, so a call with one null pointer still resets the other output.
  if (spans != nullptr) *spans = nullptr;
  if (count != nullptr) *count = 0;
  if (spans == nullptr || count == nullptr) return MOJIYOSE_ERROR_ARGUMENT;
  drop_given();
  // The pieces where they lie: the parts' reports are not copied together.
  const std::string* pieces[ChangeFinder::MAX_PARTS];
  const int n = finder_->report_pieces(pieces);
  std::size_t k = 0;
  for (int p = 0; p < n; ++p) {
    // Empty pieces are skipped: sizes 5, 0 and 8 give two spans and a count of 2. `k` never passes
    // `p`, so `given_` has room.
    if (!pieces[p]->empty()) given_[k++] = {pieces[p]->data(), pieces[p]->size()};
  }
  *spans = given_;
  *count = k;
  report_given_ = true;
  return MOJIYOSE_OK;
}

}  // namespace mojiyose::library
