#include "convert/change_finder.h"

#include "convert/line_converter.h"
#include "convert/utf8_line_converter.h"

namespace mojiyose {
namespace {

/// The most bytes one step of the conversion looks at: a UTF-8 katakana and its mark.
constexpr std::size_t UNIT_MAX = 6;

}  // namespace

ChangeFinder::ChangeFinder(EncodingChoice choice, const ConversionRules* rules)
    : lookup_(rules != nullptr ? rules->sjis : CONVERSION_LOOKUP),
      utf8_lookup_(rules != nullptr ? rules->utf8 : utf8::UTF8_LOOKUP),
      decided_(choice != EncodingChoice::Auto) {
  if (choice == EncodingChoice::Utf8) encoding_ = Encoding::Utf8;
}

void ChangeFinder::feed(const uint8_t* text, std::size_t n, std::vector<Change>& found) {
  for (std::size_t i = 0; i < n && !ended_; ++i) {
    const uint8_t b = text[i];
    if (b == CTRL_Z) {
      ended_ = true;
      break;
    }
    if (b == CR) continue;
    if (!decided_) {
      if (!detector_ && b > 0x7F) detector_.emplace(at_start_);
      if (detector_) {
        detector_->feed(&b, 1);
        if (detector_->decided()) {
          decided_ = true;
          encoding_ = detector_->encoding();
        }
      }
    }
    at_start_ = false;
    held_.push_back(b);
  }
  // Undecided, the held bytes wait (ASCII before them changes in neither reading).
  if (decided_ || !detector_) scan(false, found);
}

void ChangeFinder::finish(std::vector<Change>& found) {
  if (!decided_) {
    if (detector_) {
      detector_->end_of_text();
      encoding_ = detector_->encoding();
    }
    decided_ = true;
  }
  scan(true, found);
}

void ChangeFinder::scan(bool final, std::vector<Change>& found) {
  const uint8_t* const p = held_.data();
  const std::size_t n = held_.size();
  std::size_t i = 0;
  while (i < n) {
    if (!final && n - i < UNIT_MAX) break;
    if (p[i] == LF) {
      ++line_;
      column_ = 1;
      line_reported_ = false;
      ++i;
      continue;
    }
    // One step of the conversion, within the line.
    std::size_t span = 0;
    while (span < UNIT_MAX && i + span < n && p[i + span] != LF) ++span;
    const UnitStep step = encoding_ == Encoding::Utf8 ? utf8_unit(p + i, span, utf8_lookup_)
                                                      : sjis_unit(p + i, span, lookup_);
    if (step.changes && !line_reported_) {
      line_reported_ = true;
      ++changed_lines_;
      found.push_back({line_, column_, std::string(p + i, p + i + step.consumed)});
    }
    // Columns count characters: in UTF-8 the bytes that start one, in
    // Shift_JIS a lead byte and its second byte are one.
    for (std::size_t k = 0; k < step.consumed; ++k) {
      const uint8_t b = p[i + k];
      if (encoding_ == Encoding::Utf8) {
        if ((b & 0xC0) != 0x80) ++column_;
      } else if (!(k == 1 && step.consumed == 2 && lookup_.byte_class[p[i]] == ByteClass::Lead)) {
        ++column_;
      }
    }
    i += step.consumed;
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace mojiyose
