#include "library/converter.h"

#include <cstring>
#include <new>

namespace mojiyose::library {

StepSink::StepSink(std::size_t step_max)
    : OutputSink(&overflow),
      span_capacity_(step_spans(step_max)),
      own_capacity_(step_room(step_max)),
      spans_(std::make_unique_for_overwrite<platform::ByteSpan[]>(span_capacity_)),
      own_(own_capacity_) {
  use(spans_.get(), span_capacity_, own_.get(), own_capacity_);
}

void StepSink::overflow(OutputSink& sink, std::size_t) {
  // Unreachable: a step's output fits (step_room, step_spans). The storage,
  // emptied, has room for any request.
  sink.clear();
  static_cast<StepSink&>(sink).overflowed = true;
}

BatchSink::BatchSink() : OutputSink(&overflow) {
  for (Storage& s : storage_) {
    s.spans = std::make_unique_for_overwrite<platform::ByteSpan[]>(SPANS);
    s.own = std::make_unique<PageBuffer>(ROOM);
  }
  next();
}

void BatchSink::next() {
  filling_ = (filling_ + 1) % BATCHES;
  use(storage_[filling_].spans.get(), SPANS, storage_[filling_].own->get(), ROOM);
}

void BatchSink::overflow(OutputSink& sink, std::size_t) {
  sink.clear();
  static_cast<BatchSink&>(sink).overflowed = true;
}

mojiyose_status Converter::create(const mojiyose_options* options, mojiyose_converter** made) {
  return make_from_options(options, made);
}

std::size_t Converter::buffer_bound(std::size_t src_size) {
  return src_size > SIZE_MAX / UTF8_GROWTH_MAX ? SIZE_MAX : UTF8_GROWTH_MAX * src_size;
}

mojiyose_status Converter::convert_buffer(const mojiyose_options* options, const uint8_t* src,
                                          std::size_t src_size, uint8_t* dst, std::size_t dst_size,
                                          std::size_t* written) {
  if (written != nullptr) *written = 0;
  if (written == nullptr) return MOJIYOSE_ERROR_ARGUMENT;
  mojiyose_converter* c = nullptr;
  mojiyose_status status = create(options, &c);
  if (status != MOJIYOSE_OK) return status;
  std::size_t read = 0;
  status = c->convert(src, src_size, &read, dst, dst_size, written, true);
  delete c;
  return status;
}

Converter::Converter(Settings&& settings)
    : choice_(settings.encoding),
      text_mode_(settings.text_mode),
      kernel_(settings.kernel),
      rules_(std::move(settings.rules)),
      growth_(settings.growth()) {
  const int parts = parts_of(settings.threads, SplitConverter::MAX_PARTS);
  // With parts, a step is a block large enough to split.
  const std::size_t step_made_for = parts > 1 ? STEP_MAX_PARTS : STEP_MAX;
  // A run that grows more than the storage is made for takes smaller steps
  // (and a call of spans at most half its input), so that a step's output
  // fits as it does in the default direction.
  copy_step_max_ = step_made_for * GROWTH / growth_;
  if (growth_ > GROWTH) {
    spans_input_max_ = MOJIYOSE_SPANS_INPUT_MAX / 2;
    spans_step_max_ = spans_input_max_ + EncodingDetector::WINDOW;
  }
  // Blocks are split where the run's timings show that it pays.
  converter_.emplace(parts, kernel_->run, SplitConverter::SPLIT_MIN, Encoding::ShiftJis,
                     rules_ ? &*rules_ : nullptr, text_mode_ != TextModeChoice::Keep, true);
  // With spans, the batches serve mojiyose_converter_convert as well.
  if (settings.spans) {
    batch_.emplace();
  } else {
    sink_.emplace(step_made_for);
  }
  detection_.emplace(settings.reading(), text_mode_, settings.waits_for_reading());
  reset();
}

void Converter::reset() {
  detection_->start();
  offset_ = 0;
  pending_size_ = pending_done_ = 0;
  pieces_ = 0;
  converter_->reset(Encoding::ShiftJis, kernel_->run);
  if (sink_) {
    sink_->clear();
    sink_->overflowed = false;
  }
  if (batch_) {
    batch_->clear();
    batch_->overflowed = false;
  }
  // The text mode is known from the start, and where the reading is chosen,
  // the reading.
  converter_->set_dos_text(detection_->dos_text());
  if (detection_->decided() && detection_->encoding() == Encoding::Utf8) {
    converter_->set_encoding(Encoding::Utf8, kernel_->run_utf8);
  }
  state_ = detection_->decided() ? State::Converting : State::Undecided;
}

std::size_t Converter::output_bound(std::size_t src_size) const {
  const std::size_t pending = pending_size_ - pending_done_;
  const std::size_t more = detection_->held_left() + converter_->carried();
  if (src_size > (SIZE_MAX - pending) / growth_ - more) return SIZE_MAX;
  return growth_ * (src_size + more) + pending;
}

mojiyose_status Converter::begin(std::size_t src_size) const {
  if (state_ == State::Broken) return MOJIYOSE_ERROR_INTERNAL;
  if (state_ == State::Finished && src_size > 0) return MOJIYOSE_ERROR_FINISHED;
  return MOJIYOSE_OK;
}

bool Converter::check_broken() {
  if ((sink_ && sink_->overflowed) || (batch_ && batch_->overflowed)) state_ = State::Broken;
  return state_ == State::Broken;
}

mojiyose_status Converter::convert(const uint8_t* src, std::size_t src_size, std::size_t* read,
                                   uint8_t* dst, std::size_t dst_size, std::size_t* written,
                                   bool last) {
  if (read != nullptr) *read = 0;
  if (written != nullptr) *written = 0;
  if (read == nullptr || written == nullptr || (src == nullptr && src_size > 0) ||
      (dst == nullptr && dst_size > 0)) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  if (const mojiyose_status refused = begin(src_size); refused != MOJIYOSE_OK) return refused;
  if (batch_) batch_->next();
  // The output is copied out after each step: the parts of its split steps
  // stay in one side storage, leaving the others to the spans of the calls
  // before (SplitConverter::set_output_copied).
  converter_->set_output_copied(true);
  Call call{false,         batch_ ? static_cast<OutputSink*>(&*batch_) : &*sink_, dst, dst_size, 0,
            copy_step_max_};
  const Progress p = run(src, src_size, last, call);
  if (check_broken()) return MOJIYOSE_ERROR_INTERNAL;
  *read = p.read;
  *written = call.written;
  return p.status;
}

mojiyose_status Converter::convert_spans(const uint8_t* src, std::size_t src_size,
                                         std::size_t* read, const mojiyose_span** spans,
                                         std::size_t* count, bool last,
                                         mojiyose_status input_left) {
  if (read != nullptr) *read = 0;
  if (count != nullptr) *count = 0;
  if (spans != nullptr) *spans = nullptr;
  if (read == nullptr || spans == nullptr || count == nullptr || (src == nullptr && src_size > 0) ||
      !batch_) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  if (const mojiyose_status refused = begin(src_size); refused != MOJIYOSE_OK) return refused;
  batch_->next();
  converter_->set_output_copied(false);
  Call call{true, &*batch_, nullptr, 0, 0, spans_step_max_};
  const std::size_t take = src_size < spans_input_max_ ? src_size : spans_input_max_;
  const Progress p = run(src, take, last && take == src_size, call);
  if (check_broken()) return MOJIYOSE_ERROR_INTERNAL;
  *read = p.read;
  // A refused text gives nothing, not even the text before its window.
  if (p.status < 0) return p.status;
  static_assert(sizeof(mojiyose_span) == sizeof(platform::ByteSpan));
  *spans = reinterpret_cast<const mojiyose_span*>(batch_->spans());
  *count = batch_->span_count();
  return take < src_size ? input_left : p.status;
}

// The stages of a step, inline: `run` is their one caller, once a step.

inline bool Converter::write_pending(Call& call) {
  const std::size_t left = pending_size_ - pending_done_;
  if (call.spans) {
    call.out->copy(pending_ + pending_done_, left);
  } else {
    const std::size_t room = call.dst_size - call.written;
    const std::size_t fits = left < room ? left : room;
    if (fits > 0) std::memcpy(call.dst + call.written, pending_ + pending_done_, fits);
    pending_done_ += fits;
    call.written += fits;
    if (pending_done_ < pending_size_) return false;
  }
  pending_size_ = pending_done_ = 0;
  return true;
}

inline std::size_t Converter::step_for(const Call& call) const {
  // Its output, at most `growth_` bytes for each byte it is given and each
  // the carry holds, then fits. Where the room is smaller still, one byte
  // (what does not fit waits in `pending_`).
  const std::size_t room = call.room();
  const std::size_t carried = converter_->carried();
  if (room / growth_ <= carried) return 1;
  const std::size_t k = room / growth_ - carried;
  return k < call.step_max ? k : call.step_max;
}

inline std::size_t Converter::convert_step(const Step& step, Call& call) {
  if (step.end) {
    converter_->finish(*call.out);
    return 0;
  }
  const std::size_t most = step_for(call);
  const std::size_t k = step.n < most ? step.n : most;
  if (step.held && call.spans) {
    // Giving spans, the held bytes' output is copied into the batch, never
    // referred to where it lies: the held buffer is filled again by the next
    // window, in this call or the next, while the caller may still be writing
    // the spans (a text of ASCII lines whose window decided nothing, then
    // Japanese text from a byte further on). Unsplit: a part's sink would
    // refer to them.
    call.out->copy_references(true);
    converter_->convert_unsplit(step.text, k, *call.out);
    call.out->copy_references(false);
  } else if (call.may_split) {
    converter_->convert(step.text, k, *call.out);
    call.may_split = !call.spans;
  } else {
    converter_->convert_unsplit(step.text, k, *call.out);
  }
  return k;
}

inline void Converter::deliver(Call& call) {
  pieces_ += converter_->take_pieces();
  if (call.spans) return;
  OutputSink& out = *call.out;
  const platform::ByteSpan* spans = out.spans();
  for (std::size_t k = 0; k < out.span_count(); ++k) {
    const auto* bytes = static_cast<const uint8_t*>(spans[k].data);
    std::size_t n = spans[k].size;
    const std::size_t room = call.dst_size - call.written;
    const std::size_t fits = n < room ? n : room;
    if (fits > 0) std::memcpy(call.dst + call.written, bytes, fits);
    call.written += fits;
    bytes += fits;
    n -= fits;
    if (n > 0) {
      // Only a step of one byte, or the end of the text, overflows the room
      // (step_for): a few bytes. More would be a fault of the library's own:
      // the text is broken, the bytes dropped.
      if (pending_size_ + n > sizeof pending_) {
        state_ = State::Broken;
        break;
      }
      std::memcpy(pending_ + pending_size_, bytes, n);
      pending_size_ += n;
    }
  }
  out.clear();
}

Converter::Progress Converter::run(const uint8_t* src, std::size_t n, bool last, Call& call) {
  std::size_t i = 0;
  while (true) {
    // What an earlier step could not write comes first.
    if (pending_done_ < pending_size_ && !write_pending(call)) return {MOJIYOSE_OUTPUT_FULL, i};
    // Reading: the state says what the next step converts, if anything.
    Step step;
    switch (state_) {
      case State::Finished:
        return {MOJIYOSE_OK, i};
      case State::Refused:
        // Nothing of the window, nor of the text after it, goes on.
        return {refusal_status(detection_->refusal()), i};
      case State::Broken:
        return {MOJIYOSE_ERROR_INTERNAL, i};
      case State::Ended:
        // A Ctrl-Z ended the text: the rest is consumed and dropped.
        offset_ += n - i;
        i = n;
        if (!last) return {MOJIYOSE_OK, i};
        step.end = true;
        break;
      case State::Holding:
        if (i < n) {
          const std::size_t k = detection_->hold(src + i, n - i, offset_);
          i += k;
          offset_ += k;
        } else if (last) {
          // The text ended before the window's end: it is over on what was held.
          detection_->end_of_text();
        } else {
          return {MOJIYOSE_OK, i};
        }
        if (!detection_->holding()) window_over();
        continue;
      case State::Releasing:
        step.text = detection_->held();
        step.n = detection_->held_left();
        step.held = true;
        break;
      case State::Undecided:
      case State::Converting:
        if (i < n) {
          step.text = src + i;
          // Undecided, the text that reads the same whatever is decided
          // converts at once; the first byte that does not starts a window
          // (where ASCII is widened, what it becomes depends on the reading:
          // it is held with the rest, HeldDetection).
          step.n = state_ == State::Converting ? n - i : detection_->passing(src + i, n - i);
          if (step.n == 0) {
            state_ = State::Holding;
            continue;
          }
        } else if (last) {
          step.end = true;
        } else {
          return {MOJIYOSE_OK, i};
        }
        break;
    }
    // Conversion: one call of the SplitConverter.
    const std::size_t k = convert_step(step, call);
    // Output.
    deliver(call);
    if (state_ == State::Broken) return {MOJIYOSE_ERROR_INTERNAL, i};
    // The state that follows the step.
    if (step.end) {
      state_ = State::Finished;
      continue;
    }
    if (step.held) {
      detection_->went_on(k);
    } else {
      i += k;
      offset_ += k;
    }
    if (converter_->ended()) {
      state_ = State::Ended;
    } else if (step.held && detection_->held_left() == 0) {
      state_ = detection_->decided() ? State::Converting : State::Undecided;
    }
  }
}

void Converter::window_over() {
  if (detection_->refused()) {
    state_ = State::Refused;
    return;
  }
  converter_->set_dos_text(detection_->dos_text());
  if (detection_->decided() && detection_->encoding() == Encoding::Utf8) {
    converter_->set_encoding(Encoding::Utf8, kernel_->run_utf8);
  }
  state_ = detection_->held_left() > 0 ? State::Releasing
           : detection_->decided()     ? State::Converting
                                       : State::Undecided;
}

}  // namespace mojiyose::library
