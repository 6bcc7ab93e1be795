#include "convert/change_finder.h"

#include <cstring>

#include "convert/line_converter.h"
#include "convert/utf8_line_converter.h"

namespace mojiyose {
namespace {

/// The most bytes one step of the conversion looks at: a UTF-8 katakana and its mark.
constexpr std::size_t UNIT_MAX = 6;

}  // namespace

ChangeFinder::ChangeFinder(EncodingChoice choice, const ConversionRules* rules)
    : lookup_(rules != nullptr ? rules->tables.sjis : CONVERSION_LOOKUP),
      utf8_lookup_(rules != nullptr ? rules->tables.utf8 : utf8::UTF8_LOOKUP),
      decided_(choice != EncodingChoice::Auto) {
  if (choice == EncodingChoice::Utf8) encoding_ = Encoding::Utf8;
}

void ChangeFinder::feed(const uint8_t* text, std::size_t n, std::vector<Change>& found) {
  if (ended_ || n == 0) return;
  // Up to the end of the text: a Ctrl-Z ends it.
  if (const void* z = std::memchr(text, CTRL_Z, n); z != nullptr) {
    n = static_cast<std::size_t>(static_cast<const uint8_t*>(z) - text);
    ended_ = true;
  }
  // The detection looks at the bytes as they come, as DetectingConverter's does.
  if (!decided_) {
    std::size_t from = 0;
    if (!detector_) {
      while (from < n && text[from] <= 0x7F) ++from;
      if (from < n) detector_.emplace(at_start_ && from == 0);
    }
    if (detector_) {
      detector_->feed(text + from, n - from);
      if (detector_->decided()) {
        decided_ = true;
        encoding_ = detector_->encoding();
      }
    }
  }
  if (n > 0) at_start_ = false;
  // The bytes delivered: every CR dropped.
  const std::size_t old = held_.size();
  held_.resize(old + n);
  uint8_t* o = held_.data() + old;
  for (std::size_t i = 0; i < n;) {
    const void* cr = std::memchr(text + i, CR, n - i);
    const std::size_t upto =
        cr == nullptr ? n : static_cast<std::size_t>(static_cast<const uint8_t*>(cr) - text);
    std::memcpy(o, text + i, upto - i);
    o += upto - i;
    i = upto + 1;
  }
  held_.resize(static_cast<std::size_t>(o - held_.data()));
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
  const bool utf8 = encoding_ == Encoding::Utf8;
  std::size_t i = 0;
  while (i < n) {
    const uint8_t b = p[i];
    if (b == LF) {
      ++line_;
      column_ = 1;
      line_reported_ = false;
      ++i;
      continue;
    }
    if (line_reported_) {
      // The rest of a line already reported: on to its LF.
      const void* lf = std::memchr(p + i, LF, n - i);
      i = lf == nullptr ? n : static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - p);
      continue;
    }
    // Bytes that no step changes, one character at a time: in UTF-8 any byte
    // no character that converts starts with; in Shift_JIS a plain byte, and a
    // two-byte character whose lead byte has no character that converts.
    if (utf8 ? !utf8::may_start(b) : lookup_.byte_class[b] == ByteClass::Plain) {
      if (!utf8 || (b & 0xC0) != 0x80) ++column_;
      ++i;
      continue;
    }
    if (!utf8 && lookup_.byte_class[b] == ByteClass::Lead && b != NARROW_LEAD_81 &&
        b != NARROW_LEAD_82 && i + 1 < n && p[i + 1] != LF) {
      ++column_;
      i += 2;
      continue;
    }
    if (!final && n - i < UNIT_MAX) break;
    // One step of the conversion, within the line.
    std::size_t span = 0;
    while (span < UNIT_MAX && i + span < n && p[i + span] != LF) ++span;
    const UnitStep step =
        utf8 ? utf8_unit(p + i, span, utf8_lookup_) : sjis_unit(p + i, span, lookup_);
    if (step.changes) {
      line_reported_ = true;
      ++changed_lines_;
      found.push_back({line_, column_, std::string(p + i, p + i + step.consumed)});
    }
    // Columns count characters: in UTF-8 the bytes that start one, in
    // Shift_JIS a lead byte and its second byte are one.
    for (std::size_t k = 0; k < step.consumed; ++k) {
      const uint8_t c = p[i + k];
      if (utf8) {
        if ((c & 0xC0) != 0x80) ++column_;
      } else if (!(k == 1 && step.consumed == 2 && lookup_.byte_class[p[i]] == ByteClass::Lead)) {
        ++column_;
      }
    }
    i += step.consumed;
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace mojiyose
