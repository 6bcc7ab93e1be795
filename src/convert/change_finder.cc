#include "convert/change_finder.h"

#include <cstring>
#include <exception>
#include <new>

#include "convert/lf_count.h"
#include "convert/line_converter.h"
#include "convert/utf8_line_converter.h"
#include "platform/thread.h"

namespace mojiyose {
namespace {

using namespace word_bytes;

/// The top bit of each byte of `w`, gathered into one byte (bit k: byte k)
/// by a multiplication.
inline unsigned gather_top_bits(uint64_t top) {
  constexpr uint64_t GATHER = 0x0102040810204080ULL;
  return static_cast<unsigned>(((top >> 7) * GATHER) >> 56);
}

/// The lead bytes among the eight bytes of `w` (bit k: byte k), without a
/// table: each lead byte range, its top bit set, is tested on the low seven
/// bits of every byte at once (y + 0x80 - MIN has its top bit set where
/// y >= MIN, y + 0x7F - MAX where y > MAX; no sum leaves its byte).
inline unsigned lead_bits(uint64_t w) {
  static_assert(LEAD1_MIN > 0x80 && LEAD2_MIN > 0x80, "lead bytes have their top bit set");
  auto in = [](uint64_t y, unsigned min, unsigned max) {
    return (y + (0x80 - (min & 0x7F)) * ONES) & ~(y + (0x7F - (max & 0x7F)) * ONES);
  };
  const uint64_t y = w & LOW7;
  return gather_top_bits(w & (in(y, LEAD1_MIN, LEAD1_MAX) | in(y, LEAD2_MIN, LEAD2_MAX)) & HIGH);
}

/// The bits set in `x`, summed in ever wider fields (x86-64 has no
/// population count instruction before POPCNT, which the build does not
/// assume: __builtin_popcountll would be a call).
inline unsigned bit_count(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<unsigned>((x * ONES) >> 56);
}

/// Of 64 Shift_JIS bytes whose lead bytes are `leads` (bit k: byte k), the
/// second bytes, where `first` (0 or 1) is whether byte 0 is the second byte
/// of a character before them; whether the byte after them is one goes to
/// `next`. In a run of lead bytes every other byte is a
/// second byte, counting from the run's start, and so is the byte after an
/// odd run: the runs that start at odd bits are moved to start at even ones
/// by an addition, and a run's carry out marks where it ends. For fewer
/// bytes, `leads` has no bit past them, and the bit just past them says
/// whether the byte after them is a second byte.
inline uint64_t second_bytes(uint64_t leads, uint64_t first, uint64_t& next) {
  constexpr uint64_t EVEN_BITS = 0x5555555555555555ULL;
  const uint64_t lead = leads & ~first;
  const uint64_t follows = lead << 1 | first;
  const uint64_t odd_starts = lead & ~EVEN_BITS & ~follows;
  const uint64_t even_runs = lead + odd_starts;
  const uint64_t second = (EVEN_BITS ^ even_runs << 1) & follows;
  next = (leads & ~second) >> 63;
  return second;
}

/// The characters of the `n` bytes at `p`, read in UTF-8 (`utf8`) or in
/// Shift_JIS, as the check counts columns: in UTF-8 the bytes that start a
/// character, in Shift_JIS a lead byte (the same in every run's lookup) and
/// its second byte are one; where `dos`, CRs are dropped (a CR between the
/// two bytes of a Shift_JIS character too). `second` is whether the bytes
/// start with the second byte of a character counted before them (after any
/// CRs), and is left so where the last character's second byte comes after
/// them.
///
/// Where `readable` bytes at `p` (at least `n`) reach far enough, whole words
/// of eight bytes are read, of which only the `n` count: in UTF-8 a word at a
/// time, its bytes less its continuation bytes (10xxxxxx) and CRs; in
/// Shift_JIS up to 64 bytes at a time, their bytes less their second bytes
/// (second_bytes, from the lead bytes among them: no byte waits for the one
/// before it). The bytes past `readable`, and in DOS text the bytes from a
/// group of 64 with a CR on, one at a time.
std::size_t columns_in(const uint8_t* p, std::size_t n, std::size_t readable, bool utf8, bool dos,
                       bool& second) {
  constexpr uint64_t CRS = CR * ONES;
  std::size_t c = 0, j = 0;
  uint64_t first = second ? 1 : 0;
  if (utf8) {
    for (; j < n && j + 8 <= readable;) {
      const std::size_t r = n - j < 8 ? n - j : 8;
      const uint64_t counted = r == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * r)) - 1;
      const uint64_t w = word_at(p + j);
      const uint64_t crs = dos ? zero_bytes(w ^ CRS) & counted : 0;
      const uint64_t continuation = w & ~(w << 1) & HIGH & counted;
      c += r - count_top_bits(continuation) - count_top_bits(crs);
      j += r;
    }
  } else {
    while (j < n) {
      const std::size_t r = n - j < 64 ? n - j : 64;
      const std::size_t words = (r + 7) / 8;
      if (j + 8 * words > readable) break;
      uint64_t leads = 0, crs = 0;
      for (std::size_t k = 0; k < words; ++k) {
        const uint64_t w = word_at(p + j + 8 * k);
        leads |= uint64_t{lead_bits(w)} << (8 * k);
        if (dos) crs |= uint64_t{gather_top_bits(zero_bytes(w ^ CRS))} << (8 * k);
      }
      const uint64_t counted = r == 64 ? ~uint64_t{0} : (uint64_t{1} << r) - 1;
      if ((crs & counted) != 0) break;
      uint64_t next = 0;
      const uint64_t seconds = second_bytes(leads & counted, first, next);
      c += bit_count(~seconds & counted);
      first = r == 64 ? next : seconds >> r & 1;
      j += r;
    }
  }
  bool after_lead = first != 0;
  for (; j < n; ++j) {
    // One byte, without a branch on it: counted where it starts a character
    // (no second byte, no dropped CR); a CR between the two bytes is dropped.
    const uint8_t b = p[j];
    const bool dropped = dos && b == CR;
    if (utf8) {
      c += !dropped && (b & 0xC0) != 0x80;
      continue;
    }
    const bool starts = !after_lead && !dropped;
    c += starts;
    after_lead = (after_lead && dropped) || (starts && is_lead_byte(b));
  }
  if (!utf8) second = after_lead;
  return c;
}

std::optional<Encoding> chosen_reading(EncodingChoice choice) {
  if (choice == EncodingChoice::Auto) return std::nullopt;
  return choice == EncodingChoice::Utf8 ? Encoding::Utf8 : Encoding::ShiftJis;
}

}  // namespace

/// Made once, with the first block split, and kept: its finder (which reads
/// the reading it is given, detecting nothing), the records of its part, and
/// the thread it runs on. A job's exception is kept for the owner's thread.
struct ChangeFinder::Helper {
  std::optional<ChangeFinder> finder;
  std::vector<Change> found;
  std::optional<platform::Worker> worker;
  const uint8_t* part = nullptr;
  std::size_t size = 0;
  std::exception_ptr error;
};

ChangeFinder::ChangeFinder(EncodingChoice choice, const ConversionRules* rules,
                           const Kernel& kernel, int parts, TextModeChoice mode)
    : rules_(rules),
      tables_(rules != nullptr ? rules->tables : DEFAULT_KERNEL_TABLES),
      kernel_(kernel),
      parts_(parts < 1           ? 1
             : parts > MAX_PARTS ? MAX_PARTS
                                 : parts),
      mode_(mode),
      dos_(true),
      detection_(chosen_reading(choice), mode, rules != nullptr && widens_ascii(*rules)),
      encoding_(detection_.encoding()) {
  dos_ = detection_.dos_text();
  // Both storages on the heap from the start: a string short enough to lie
  // in the string object itself would move with a swap (clear_report), and
  // a report given from it would change under its caller.
  report_.reserve(REPORT_MIN);
  report_before_.reserve(REPORT_MIN);
}

ChangeFinder::~ChangeFinder() = default;

void ChangeFinder::join_parts() {
  for (int k = 0; k < parts_pending_; ++k) {
    std::string& part = helpers_[k].finder->report_;
    report_ += part;
    part.clear();
  }
  parts_pending_ = 0;
}

int ChangeFinder::report_pieces(const std::string* (&pieces)[MAX_PARTS]) const {
  pieces[0] = &report_;
  for (int k = 0; k < parts_pending_; ++k) pieces[k + 1] = &helpers_[k].finder->report_;
  return 1 + parts_pending_;
}

void ChangeFinder::clear_report() {
  auto rotate = [](ChangeFinder& f) {
    f.report_.swap(f.report_before_);
    f.report_.clear();
    f.rotated_ = !f.rotated_;
  };
  rotate(*this);
  for (int k = 0; k < parts_pending_; ++k) rotate(*helpers_[k].finder);
  parts_pending_ = 0;
}

void ChangeFinder::reset() {
  // Both storages emptied, and in the places they had when the finder was
  // made: the same text found again takes them in the same turns, and grows
  // neither again.
  auto restore = [](ChangeFinder& f) {
    if (f.rotated_) f.report_.swap(f.report_before_);
    f.rotated_ = false;
    f.report_.clear();
    f.report_before_.clear();
  };
  restore(*this);
  if (helpers_) {
    for (int k = 0; k < parts_ - 1; ++k) restore(*helpers_[k].finder);
  }
  parts_pending_ = 0;
  restart();
}

void ChangeFinder::restart() {
  detection_.start();
  encoding_ = detection_.encoding();
  dos_ = detection_.dos_text();
  offset_ = 0;
  ended_ = false;
  tail_size_ = 0;
  cr_before_ = false;
  ctrl_z_ = false;
  line_ = 1;
  line_columns_ = 0;
  line_reported_ = false;
  changed_lines_ = 0;
}

void ChangeFinder::start_part(uint64_t line, Encoding reading, bool dos) {
  restart();
  encoding_ = reading;
  dos_ = dos;
  line_ = line;
}

void ChangeFinder::write_by_format(const void* context, const Found& found, std::string& out) {
  const ChangeFinder& finder = *static_cast<const ChangeFinder*>(context);
  finder.format_({found.line, found.column,
                  std::string(found.character, found.character + found.size), found.encoding},
                 out);
}

void ChangeFinder::report_like_this(ChangeFinder& helper) const {
  helper.format_ = format_;
  helper.write_ = write_;
  // The helper's own copy of the format, not this finder's.
  helper.write_context_ = write_ == &write_by_format ? &helper : write_context_;
}

void ChangeFinder::report_as(Format format) {
  format_ = std::move(format);
  write_ = format_ ? &write_by_format : nullptr;
  write_context_ = this;
  if (helpers_) {
    for (int k = 0; k < parts_ - 1; ++k) report_like_this(*helpers_[k].finder);
  }
}

void ChangeFinder::report_to(Write write, const void* context) {
  format_ = nullptr;
  write_ = write;
  write_context_ = context;
  if (helpers_) {
    for (int k = 0; k < parts_ - 1; ++k) report_like_this(*helpers_[k].finder);
  }
}

bool ChangeFinder::make_helpers() {
  try {
    auto helpers = std::make_unique<Helper[]>(MAX_PARTS - 1);
    for (int k = 0; k < parts_ - 1; ++k) {
      Helper& h = helpers[k];
      // Where its thread cannot start, the worker runs each job as it is given.
      h.worker.emplace();
      h.finder.emplace(EncodingChoice::ShiftJis, rules_, kernel_, 1, mode_);
      report_like_this(*h.finder);
    }
    helpers_ = std::move(helpers);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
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
  // Where memory for the helpers is short, one part: the same changes.
  if (parts > 1 && !helpers_ && !make_helpers()) {
    parts_ = 1;
    parts = 1;
  }
  if (parts == 1) {
    go_over(text, n, false, found);
    return;
  }
  starts[parts] = n;
  // The helpers' reports of the block before are joined before they are reused.
  join_parts();
  // Each part's lines are numbered on from the LFs before it.
  uint64_t line = line_;
  for (int k = 1; k < parts; ++k) {
    Helper& h = helpers_[k - 1];
    line += count_lf(text + starts[k - 1], starts[k] - starts[k - 1]);
    h.finder->start_part(line, encoding_, dos_);
    h.found.clear();
    h.error = nullptr;
    h.part = text + starts[k];
    h.size = starts[k + 1] - starts[k];
    h.worker->start([&h] {
      try {
        h.finder->go_over(h.part, h.size, false, h.found);
      } catch (...) {
        h.error = std::current_exception();
      }
    });
  }
  // The first part ends after a LF: at the start of a line, nothing held.
  // The parts' jobs refer to the block and to the helpers: every one has
  // ended before anything here is given up.
  std::exception_ptr error;
  try {
    go_over(text, starts[1], false, found);
  } catch (...) {
    error = std::current_exception();
  }
  for (int k = 1; k < parts; ++k) helpers_[k - 1].worker->wait();
  if (error) std::rethrow_exception(error);
  for (int k = 1; k < parts; ++k) {
    if (helpers_[k - 1].error) std::rethrow_exception(helpers_[k - 1].error);
  }
  // In order, each part's lines after those before it (its report is joined
  // once the finder goes on: report_pieces); the last part's state goes on to
  // the next block.
  parts_pending_ = parts - 1;
  for (int k = 1; k < parts; ++k) {
    ChangeFinder& f = *helpers_[k - 1].finder;
    for (Change& c : helpers_[k - 1].found) found.push_back(std::move(c));
    changed_lines_ += f.changed_lines_;
    line_ = f.line_;
    line_reported_ = f.line_reported_;
    line_columns_ = f.line_columns_;
    std::memcpy(tail_, f.tail_, f.tail_size_);
    tail_size_ = f.tail_size_;
    cr_before_ = f.cr_before_;
  }
}

std::size_t ChangeFinder::text_before_end(const uint8_t* text, std::size_t n) {
  if (!dos_ || n == 0) return n;
  const void* z = std::memchr(text, CTRL_Z, n);
  if (z == nullptr) return n;
  ended_ = true;
  ctrl_z_ = true;
  return static_cast<std::size_t>(static_cast<const uint8_t*>(z) - text);
}

void ChangeFinder::feed(const uint8_t* text, std::size_t n, std::vector<Change>& found) {
  if (ended_ || n == 0 || detection_.refused()) return;
  // What this block finds comes after the parts of the one before.
  join_parts();
  // Until the reading is decided, as the library's converter reads: the text
  // that reads the same whatever is decided changes in neither reading; from
  // the first byte that does not, the bytes of a window are held until it is
  // over (where ASCII is widened, from the text's start: HeldDetection). A
  // Ctrl-Z ends DOS text.
  std::size_t i = 0;
  while (i < n && !ended_ && !detection_.refused()) {
    if (detection_.decided() && !detection_.holding() && detection_.held_left() == 0) {
      go_over_in_parts(text + i, text_before_end(text + i, n - i), found);
      if (ctrl_z_) end_at_ctrl_z(found);
      break;
    }
    std::size_t k = detection_.passing(text + i, n - i);
    if (k > 0) {
      go_over(text + i, text_before_end(text + i, k), false, found);
      if (ctrl_z_) end_at_ctrl_z(found);
    } else {
      k = detection_.hold(text + i, n - i, offset_ + i);
      if (!detection_.holding()) go_over_held(false, found);
    }
    i += k;
  }
  offset_ += n;
}

void ChangeFinder::go_over_held(bool final, std::vector<Change>& found) {
  if (detection_.refused()) return;
  // The bytes held from DOS text (ASCII, and a CR last, which the window's
  // first byte follows: no LF) go over as DOS text, as the last of it, where
  // the text goes on otherwise: the conversion has dropped that CR.
  if (dos_ && !detection_.dos_text() && tail_size_ > 0) go_over(nullptr, 0, true, found);
  encoding_ = detection_.encoding();
  dos_ = detection_.dos_text();
  const std::size_t n = detection_.held_left();
  const uint8_t* held = n > 0 ? detection_.held() : nullptr;
  go_over(held, ended_ ? 0 : text_before_end(held, n), final, found);
  detection_.went_on(n);
  if (ctrl_z_) end_at_ctrl_z(found);
}

void ChangeFinder::end_at_ctrl_z(std::vector<Change>& found) {
  ctrl_z_ = false;
  go_over(nullptr, 0, true, found);
  static constexpr uint8_t CTRL_Z_BYTE = CTRL_Z;
  if (!line_reported_) report_change(line_columns_ + 1, &CTRL_Z_BYTE, 1, found);
}

void ChangeFinder::report_change(uint64_t column, const uint8_t* character, std::size_t size,
                                 std::vector<Change>& found) {
  line_reported_ = true;
  ++changed_lines_;
  if (write_ != nullptr) {
    write_(write_context_, {line_, column, character, size, encoding_}, report_);
  } else {
    found.push_back({line_, column, std::string(character, character + size), encoding_});
  }
}

void ChangeFinder::finish(std::vector<Change>& found) {
  join_parts();
  // A text that ends before the window's end is decided on what was held.
  detection_.end_of_text();
  go_over_held(true, found);
}

void ChangeFinder::go_over(const uint8_t* text, std::size_t n, bool final,
                           std::vector<Change>& found) {
  if (dos_) {
    go_over_as<true>(text, n, final, found);
  } else {
    go_over_as<false>(text, n, final, found);
  }
}

template <bool DOS>
void ChangeFinder::go_over_as(const uint8_t* text, std::size_t n, bool final,
                              std::vector<Change>& found) {
  // The bytes held from the block before (a step that they did not decide,
  // CRs dropped) come first: the stream is `tail_`, then `text`.
  const std::size_t held = tail_size_;
  uint8_t head[TAIL_MAX];
  if (held > 0) std::memcpy(head, tail_, held);
  tail_size_ = 0;
  auto at = [&](std::size_t k) { return k < held ? head[k] : text[k - held]; };
  const std::size_t total = held + n;
  const bool utf8 = encoding_ == Encoding::Utf8;
  // A kernel without a scan of its own has the portable kernel's.
  ScanFunction scan = utf8 ? kernel_.scan_utf8 : kernel_.scan;
  if (scan == nullptr) scan = utf8 ? scan_scalar_utf8 : scan_scalar;
  // The current line starts at `line_start` of the stream, after
  // `line_columns` characters of it before the stream (in earlier blocks);
  // `counted` characters of it lie before `counted_to` in the stream.
  std::size_t line_start = 0;
  std::size_t counted_to = 0, counted = 0;
  // In DOS text CRs are dropped and each LF is written as CR LF: a CR without
  // a LF after it, and a LF without a CR before it, are changes; otherwise
  // both are ordinary bytes.
  constexpr bool dos = DOS;
  static constexpr uint8_t LF_BYTE = LF, CR_BYTE = CR;
  // Whether the byte before the one at `k` of the stream is a CR.
  auto after_cr = [&](std::size_t k) { return k == 0 ? cr_before_ : at(k - 1) == CR; };
  // Holds the bytes from `k` of the stream on for the next block, as they
  // are but for runs of CRs (TAIL_MAX).
  auto hold_from = [&](std::size_t k) {
    cr_before_ = after_cr(k);
    std::size_t t = 0;
    for (; k < total; ++k) {
      const uint8_t c = at(k);
      if (dos && c == CR && t >= 2 && tail_[t - 1] == CR && tail_[t - 2] == CR) continue;
      tail_[t++] = c;
    }
    tail_size_ = t;
  };
  // The column of the character at `k` of the stream. Columns count
  // characters: in UTF-8 the bytes that start one, in Shift_JIS a lead byte
  // and its second byte are one; dropped CRs are not counted. The line up to
  // `k` holds no character that a reading rule or a step would change.
  auto column_at = [&](std::size_t k) {
    std::size_t c = line_columns_ + counted;
    bool second = false;
    std::size_t from = counted_to;
    if (from < held) {
      const std::size_t to = k < held ? k : held;
      c += columns_in(head + from, to - from, to - from, utf8, dos, second);
      from = to;
    }
    if (from < k) {
      c += columns_in(text + (from - held), k - from, total - from, utf8, dos, second);
    }
    return c + 1;
  };
  auto new_line = [&](std::size_t start) {
    ++line_;
    line_reported_ = false;
    line_columns_ = 0;
    line_start = start;
    counted_to = start;
    counted = 0;
  };
  // The bytes of a word that end a step's bytes: a LF, and in DOS text a CR
  // (dropped); the top bit of each such byte.
  auto stops_unit = [](uint64_t w) {
    constexpr uint64_t LFS = LF * ONES, CRS = CR * ONES;
    return zero_bytes(w ^ LFS) | (dos ? zero_bytes(w ^ CRS) : 0);
  };
  std::size_t i = 0;
  while (i < total) {
    if (i >= held) {
      // The kernel's scan passes over what no step changes, counting the LFs;
      // in a line already reported, over the rest of it first, in the same pass.
      // In DOS text a LF without a CR before it ends the scan.
      const LoneLf lone_lf = !dos          ? LoneLf::Passes
                             : after_cr(i) ? LoneLf::StopsAfterCr
                                           : LoneLf::Stops;
      const ScanRun run = scan(text + (i - held), total - i, tables_, line_reported_, lone_lf);
      if (run.lines > 0) {
        line_ += run.lines;
        line_reported_ = false;
        line_columns_ = 0;
        line_start = i + run.line_start;
        counted_to = line_start;
        counted = 0;
      }
      // The characters the scan counted (from the line's start where it
      // passed a LF), where they go on from those counted.
      if (run.columns != ScanRun::NO_COLUMNS && (run.lines > 0 || counted_to == i)) {
        counted += run.columns;
        counted_to = i + run.length;
      }
      i += run.length;
      if (i == total) break;
    } else if (line_reported_) {
      // The rest of a line already reported, in the bytes held: passed over.
      // They hold no LF (the bytes gathered for a step, the only bytes held,
      // stop before one), so the line goes on past them into `text`.
      i = held;
      continue;
    }
    const uint8_t b = at(i);
    if (b == LF) {
      if (dos && !line_reported_ && !after_cr(i)) report_change(column_at(i), &LF_BYTE, 1, found);
      new_line(++i);
      continue;
    }
    if (dos && b == CR) {
      if (i + 1 == total && !final) {
        // A pair or not by the next block's first byte: held until it comes.
        line_columns_ = column_at(i) - 1;
        hold_from(i);
        return;
      }
      if (!line_reported_ && (i + 1 == total || at(i + 1) != LF)) {
        report_change(column_at(i), &CR_BYTE, 1, found);
      }
      ++i;
      continue;
    }
    // One step of the conversion, within the line, on the bytes delivered:
    // where the next eight bytes are in `text` and its first UNIT_MAX hold
    // no LF (nor, in DOS text, a CR), those where they lie; else gathered.
    uint8_t gathered[UNIT_MAX];
    const uint8_t* unit = gathered;
    std::size_t span = 0;
    bool in_place = false;  // no CR among them: the step takes as many bytes as it consumes
    constexpr uint64_t UNIT_BYTES = (uint64_t{1} << (8 * UNIT_MAX)) - 1;
    if (i >= held && total - i >= 8 && (stops_unit(word_at(text + (i - held))) & UNIT_BYTES) == 0) {
      unit = text + (i - held);
      span = UNIT_MAX;
      in_place = true;
    } else {
      std::size_t k = i;
      for (; span < UNIT_MAX && k < total; ++k) {
        const uint8_t c = at(k);
        if (dos && c == CR) continue;
        if (c == LF) break;
        gathered[span++] = c;
      }
      const bool cut = span < UNIT_MAX && k == total;
      if (cut && !final) {
        // Decided by bytes of the next block: held until it comes.
        line_columns_ = column_at(i) - 1;
        hold_from(i);
        return;
      }
    }
    const UnitStep step =
        utf8 ? utf8_unit(unit, span, tables_.utf8) : sjis_unit(unit, span, tables_.sjis);
    if (step.changes) report_change(column_at(i), unit, step.consumed, found);
    if (in_place) {
      i += step.consumed;
      continue;
    }
    // Past the bytes of the step and the CRs among them: each such CR has a
    // byte of the step after it, no LF, and is dropped.
    std::size_t lone_cr = total;
    for (std::size_t taken = 0; taken < step.consumed; ++i) {
      if (!dos || at(i) != CR) {
        ++taken;
      } else if (lone_cr == total) {
        lone_cr = i;
      }
    }
    if (lone_cr != total && !line_reported_) report_change(column_at(lone_cr), &CR_BYTE, 1, found);
  }
  if (!line_reported_) line_columns_ = column_at(total) - 1;
  if (total > 0) cr_before_ = at(total - 1) == CR;
}

}  // namespace mojiyose
