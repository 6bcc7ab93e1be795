#include "convert/detecting_converter.h"

#include <algorithm>
#include <cstring>

#include "convert/byte_class.h"

namespace mojiyose {

DetectingConverter::DetectingConverter(EncodingChoice choice, int parts, const Kernel& kernel,
                                       std::size_t split_min, const ConversionRules* rules)
    : kernel_(kernel),
      converter_(parts, kernel.run, split_min, Encoding::ShiftJis, rules),
      decided_(choice != EncodingChoice::Auto) {
  if (choice == EncodingChoice::Utf8) decide(Encoding::Utf8);
}

void DetectingConverter::decide(Encoding encoding) {
  decided_ = true;
  encoding_ = encoding;
  if (encoding == Encoding::Utf8) converter_.set_encoding(Encoding::Utf8, kernel_.run_utf8);
}

void DetectingConverter::convert(const uint8_t* text, std::size_t n, OutputSink& out) {
  if (n == 0) return;
  const uint64_t offset = offset_;
  offset_ += n;
  if (decided_) {
    converter_.convert(text, n, out);
    return;
  }
  std::size_t i = 0;
  if (!detector_) {
    // The ASCII text before the first byte above 0x7F, or up to a Ctrl-Z that
    // ends the text, reads the same either way.
    i = ascii_length(text, n);
    if (i == n || text[i] == CTRL_Z) {
      converter_.convert(text, n, out);
      return;
    }
    if (i > 0) converter_.convert_unsplit(text, i, out);
    detector_.emplace(offset + i == 0);
  }
  // Up to the end of the text: a Ctrl-Z ends it.
  const uint8_t* const ctrl_z = static_cast<const uint8_t*>(std::memchr(text + i, CTRL_Z, n - i));
  const std::size_t text_end = ctrl_z == nullptr ? n : static_cast<std::size_t>(ctrl_z - text);
  detector_->feed(text + i, text_end - i);
  if (!detector_->decided() && ctrl_z != nullptr) detector_->end_of_text();
  if (!detector_->decided()) {
    // The block ends before the decision: its bytes wait (at most WINDOW in all).
    if (held_.empty()) held_.reserve(EncodingDetector::WINDOW);
    held_.insert(held_.end(), text + i, text + n);
    return;
  }
  decide(detector_->encoding());
  // One call of this block may split it into parts (SplitConverter::convert_unsplit).
  if (!held_.empty()) converter_.convert_unsplit(held_.data(), held_.size(), out);
  converter_.convert(text + i, n - i, out);
}

void DetectingConverter::finish(OutputSink& out) {
  if (!decided_ && detector_) {
    detector_->end_of_text();
    decide(detector_->encoding());
    if (!held_.empty()) converter_.convert_unsplit(held_.data(), held_.size(), out);
  }
  converter_.finish(out);
}

}  // namespace mojiyose
