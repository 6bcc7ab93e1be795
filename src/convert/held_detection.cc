/*
 * Moves a text through up to three states: ASCII that passes at once, bytes held for the detector,
 * and decided. The presence of detector_ marks the step from the first to the second, so callers
 * use passing before hold, and end_of_text when the input runs out undecided.
 */
#include "convert/held_detection.h"

#include <cstring>

#include "convert/byte_class.h"
#include "convert/kernel.h"

namespace mojiyose {

HeldDetection::HeldDetection(std::optional<Encoding> chosen, bool dos_text)
    : chosen_(chosen), dos_text_(dos_text) {
  if (!chosen_) held_ = std::make_unique_for_overwrite<uint8_t[]>(EncodingDetector::WINDOW);
  start();
}

void HeldDetection::start() {
  decided_ = chosen_.has_value();
  encoding_ = chosen_.value_or(Encoding::ShiftJis);
  detector_.reset();
  held_size_ = held_done_ = 0;
}

std::size_t HeldDetection::passing(const uint8_t* text, std::size_t n) const {
  if (detector_) return 0;
  std::size_t a = 0;
  while (true) {
    a += ascii_length(text + a, n - a);
    if (a == n || text[a] != CTRL_Z) return a;
    if (dos_text_) return n;
    ++a;  // an ordinary byte
  }
}

std::size_t HeldDetection::hold(const uint8_t* text, std::size_t n, bool at_text_start) {
  if (!detector_) detector_.emplace(at_text_start);
  const std::size_t space = EncodingDetector::WINDOW - held_size_;
  if (space == 0) {
    // Not reached: the detector decides once it has seen a window.
    end_of_text();
    return 0;
  }
  const std::size_t chunk = n < space ? n : space;
  const void* ctrl_z = dos_text_ ? std::memchr(text, CTRL_Z, chunk) : nullptr;
  // In DOS text the detector sees only the bytes before a Ctrl-Z, but the whole chunk is held:
  // with 10 bytes and a Ctrl-Z at index 4, it is fed 4 while 10 are stored and returned.
  const std::size_t text_end =
      ctrl_z == nullptr ? chunk
                        : static_cast<std::size_t>(static_cast<const uint8_t*>(ctrl_z) - text);
  detector_->feed(text, text_end);
  if (!detector_->decided() && ctrl_z != nullptr) detector_->end_of_text();
  std::memcpy(held_.get() + held_size_, text, chunk);
  held_size_ += chunk;
  if (detector_->decided()) decide(detector_->encoding());
  return chunk;
}

void HeldDetection::end_of_text() {
  // Without a detector nothing was held, so such a text stays undecided and encoding_ keeps
  // ShiftJis.
  if (decided_ || !detector_) return;
  detector_->end_of_text();
  decide(detector_->encoding());
}

}  // namespace mojiyose
