#include "convert/change_finder.h"

#include <cstring>

#include "convert/line_converter.h"
#include "convert/utf8_line_converter.h"
#include "platform/thread.h"

namespace mojiyose {
namespace {

/// The most bytes one step of the conversion looks at: a UTF-8 katakana and its mark.
constexpr std::size_t UNIT_MAX = 6;

/// The LFs among the `n` bytes at `p`, eight bytes at a time: a byte of the
/// word XOR LF is zero exactly where the byte is a LF, and the top bit of
/// ((b & 0x7F) + 0x7F) | b is clear exactly where b is zero.
std::size_t count_lf(const uint8_t* p, std::size_t n) {
  constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL, LFS = 0x0A0A0A0A0A0A0A0AULL;
  std::size_t c = 0, i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    w ^= LFS;
    c += static_cast<std::size_t>(__builtin_popcountll(~(((w & LOW7) + LOW7) | w) & ~LOW7));
  }
  for (; i < n; ++i) c += p[i] == LF;
  return c;
}

}  // namespace

struct ChangeFinder::Helper {
  std::optional<ChangeFinder> finder;
  std::vector<Change> found;
  std::optional<platform::Worker> worker;
};

ChangeFinder::ChangeFinder(EncodingChoice choice, const ConversionRules* rules,
                           const Kernel& kernel, int parts)
    : rules_(rules),
      tables_(rules != nullptr ? rules->tables : DEFAULT_KERNEL_TABLES),
      kernel_(kernel),
      parts_(parts < 1           ? 1
             : parts > MAX_PARTS ? MAX_PARTS
                                 : parts),
      decided_(choice != EncodingChoice::Auto) {
  if (choice == EncodingChoice::Utf8) encoding_ = Encoding::Utf8;
}

ChangeFinder::~ChangeFinder() = default;

void ChangeFinder::add(Change&& change, std::vector<Change>& found) {
  if (format_) {
    format_(change, report_);
  } else {
    found.push_back(std::move(change));
  }
}

void ChangeFinder::go_over_in_parts(const uint8_t* text, std::size_t n,
                                    std::vector<Change>& found) {
  std::size_t starts[MAX_PARTS + 1] = {0};
  int parts = 1;
  if (parts_ > 1 && n >= PARTS_MIN) {
    // Part k starts after the first LF from k / parts of the block on.
    for (int k = 1; k < parts_; ++k) {
      std::size_t from = n / static_cast<std::size_t>(parts_) * static_cast<std::size_t>(k);
      if (from < starts[parts - 1]) from = starts[parts - 1];
      const void* lf = std::memchr(text + from, LF, n - from);
      if (lf == nullptr) break;
      const std::size_t at = static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - text) + 1;
      if (at >= n) break;
      starts[parts++] = at;
    }
  }
  if (parts == 1) {
    go_over(text, n, false, found);
    return;
  }
  starts[parts] = n;
  if (!helpers_) {
    helpers_ = std::make_unique<Helper[]>(MAX_PARTS - 1);
    // Where its thread cannot start, the worker runs each job as it is given.
    for (int k = 0; k < parts_ - 1; ++k) helpers_[k].worker.emplace();
  }
  const EncodingChoice reading =
      encoding_ == Encoding::Utf8 ? EncodingChoice::Utf8 : EncodingChoice::ShiftJis;
  // Each part's lines are numbered on from the LFs before it.
  uint64_t line = line_;
  for (int k = 1; k < parts; ++k) {
    Helper& h = helpers_[k - 1];
    line += count_lf(text + starts[k - 1], starts[k] - starts[k - 1]);
    h.finder.emplace(reading, rules_, kernel_);
    h.finder->line_ = line;
    h.finder->format_ = format_;
    h.found.clear();
    const uint8_t* part = text + starts[k];
    const std::size_t size = starts[k + 1] - starts[k];
    h.worker->start([&h, part, size] { h.finder->go_over(part, size, false, h.found); });
  }
  // The first part ends after a LF: at the start of a line, nothing held.
  go_over(text, starts[1], false, found);
  for (int k = 1; k < parts; ++k) helpers_[k - 1].worker->wait();
  // In order, each part's lines after those before it; the last part's state
  // goes on to the next block.
  for (int k = 1; k < parts; ++k) {
    Helper& h = helpers_[k - 1];
    for (Change& c : h.found) found.push_back(std::move(c));
    report_ += h.finder->report_;
    changed_lines_ += h.finder->changed_lines_;
    line_ = h.finder->line_;
    line_reported_ = h.finder->line_reported_;
    line_columns_ = h.finder->line_columns_;
    tail_ = h.finder->tail_;
  }
}

void ChangeFinder::feed(const uint8_t* text, std::size_t n, std::vector<Change>& found) {
  if (ended_ || n == 0) return;
  // Up to the end of the text: a Ctrl-Z ends it.
  if (const void* z = std::memchr(text, CTRL_Z, n); z != nullptr) {
    n = static_cast<std::size_t>(static_cast<const uint8_t*>(z) - text);
    ended_ = true;
  }
  std::size_t from = 0;
  // The detection looks at the bytes as they come, as the library's does.
  if (!decided_) {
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
  if (decided_ && undecided_.empty()) {
    go_over_in_parts(text, n, found);
    return;
  }
  // ASCII text before the first byte above 0x7F changes in neither reading;
  // from that byte on the bytes are held until the reading is decided.
  if (undecided_.empty() && from > 0) go_over(text, from, false, found);
  undecided_.insert(undecided_.end(), text + (undecided_.empty() ? from : 0), text + n);
  if (decided_) {
    const std::vector<uint8_t> held = std::move(undecided_);
    undecided_.clear();
    go_over(held.data(), held.size(), false, found);
  }
}

void ChangeFinder::finish(std::vector<Change>& found) {
  if (!decided_) {
    if (detector_) {
      detector_->end_of_text();
      encoding_ = detector_->encoding();
    }
    decided_ = true;
  }
  const std::vector<uint8_t> held = std::move(undecided_);
  undecided_.clear();
  go_over(held.data(), held.size(), true, found);
}

void ChangeFinder::go_over(const uint8_t* text, std::size_t n, bool final,
                           std::vector<Change>& found) {
  // The bytes held from the block before (a step that they did not decide,
  // CRs dropped) come first: the stream is `tail_`, then `text`.
  const std::size_t held = tail_.size();
  uint8_t head[UNIT_MAX];
  if (held > 0) std::memcpy(head, tail_.data(), held);
  tail_.clear();
  auto at = [&](std::size_t k) { return k < held ? head[k] : text[k - held]; };
  const std::size_t total = held + n;
  const bool utf8 = encoding_ == Encoding::Utf8;
  // A kernel without a scan of its own has the portable kernel's.
  ScanFunction scan = utf8 ? kernel_.scan_utf8 : kernel_.scan;
  if (scan == nullptr) scan = utf8 ? scan_scalar_utf8 : scan_scalar;
  // The current line starts at `line_start` of the stream, after
  // `line_columns` characters of it before the stream (in earlier blocks).
  std::size_t line_start = 0;
  // The column of the character at `k` of the stream. Columns count
  // characters: in UTF-8 the bytes that start one, in Shift_JIS a lead byte
  // and its second byte are one; CRs are dropped. The line up to `k` holds no
  // character that a reading rule or a step would change.
  auto column_at = [&](std::size_t k) {
    std::size_t c = line_columns_;
    if (utf8) {
      for (std::size_t j = line_start; j < k; ++j) {
        const uint8_t x = at(j);
        c += x != CR && (x & 0xC0) != 0x80;
      }
      return c + 1;
    }
    for (std::size_t j = line_start; j < k; ++j) {
      const uint8_t x = at(j);
      if (x == CR) continue;
      ++c;
      if (tables_.sjis.byte_class[x] == ByteClass::Lead) {
        while (j + 1 < k && at(j + 1) == CR) ++j;  // a CR between the two bytes is dropped
        ++j;
      }
    }
    return c + 1;
  };
  auto new_line = [&](std::size_t start) {
    ++line_;
    line_reported_ = false;
    line_columns_ = 0;
    line_start = start;
  };
  std::size_t i = 0;
  while (i < total) {
    if (line_reported_) {
      // The rest of a line already reported: on to its LF.
      while (i < held && head[i] != LF) ++i;
      if (i == total) break;
      if (i >= held) {
        const void* lf = std::memchr(text + (i - held), LF, total - i);
        if (lf == nullptr) {
          i = total;
          break;
        }
        i = held + static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - text);
      }
      new_line(++i);
      continue;
    }
    if (i >= held) {
      // The kernel's scan passes over what no step changes, counting the LFs.
      const ScanRun run = scan(text + (i - held), total - i, tables_);
      if (run.lines > 0) {
        line_ += run.lines;
        line_columns_ = 0;
        line_start = i + run.line_start;
      }
      i += run.length;
      if (i == total) break;
    }
    const uint8_t b = at(i);
    if (b == LF) {
      new_line(++i);
      continue;
    }
    if (b == CR) {
      ++i;
      continue;
    }
    // One step of the conversion, within the line, on the bytes delivered.
    uint8_t unit[UNIT_MAX];
    std::size_t span = 0;
    std::size_t k = i;
    for (; span < UNIT_MAX && k < total; ++k) {
      const uint8_t c = at(k);
      if (c == CR) continue;
      if (c == LF) break;
      unit[span++] = c;
    }
    const bool cut = span < UNIT_MAX && k == total;
    if (cut && !final) {
      // Decided by bytes of the next block: held until it comes.
      line_columns_ = column_at(i) - 1;
      tail_.assign(unit, unit + span);
      return;
    }
    const UnitStep step =
        utf8 ? utf8_unit(unit, span, tables_.utf8) : sjis_unit(unit, span, tables_.sjis);
    if (step.changes) {
      line_reported_ = true;
      ++changed_lines_;
      add({line_, column_at(i), std::string(unit, unit + step.consumed)}, found);
    }
    // Past the bytes of the step and the CRs among them.
    for (std::size_t taken = 0; taken < step.consumed; ++i) {
      if (at(i) != CR) ++taken;
    }
  }
  if (!line_reported_) line_columns_ = column_at(total) - 1;
}

}  // namespace mojiyose
