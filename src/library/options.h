#pragma once

// The options of the C interface (mojiyose_options) read into what a
// converter or a finder is made with, and the translations between the C
// interface's values and those of convert/.

#include <cstddef>
#include <optional>
#include <utility>

#include "convert/conversion_rules.h"
#include "convert/held_detection.h"
#include "convert/kernel.h"
#include "mojiyose/mojiyose.h"

namespace mojiyose::library {

/// The size of the options of version 0.60, which end before `reversed`: a
/// program built against that header is served as before.
constexpr std::size_t OPTIONS_SIZE_0_60 = offsetof(mojiyose_options, reversed);

/// What a converter or a finder is made with, read from its options.
struct Settings {
  mojiyose_encoding encoding = MOJIYOSE_ENCODING_AUTO;
  TextModeChoice text_mode = TextModeChoice::Auto;
  const Kernel* kernel = nullptr;
  std::optional<ConversionRules> rules;  ///< none for the default's
  unsigned threads = 0;
  bool spans = false;

  /// Whether ASCII text must wait for the decision (widens_ascii).
  bool waits_for_reading() const { return rules && widens_ascii(*rules); }
  /// The most output bytes for each input byte.
  std::size_t growth() const { return rules && rules->tables.utf8.growth > 2 ? 3 : 2; }
  /// The reading chosen; none for MOJIYOSE_ENCODING_AUTO (detected).
  std::optional<Encoding> reading() const;
};

/// Fills the first `size` bytes of `*options` (this version's structure or
/// 0.60's) with the defaults, as mojiyose_options_init_sized says.
void init_options(mojiyose_options* options, std::size_t size);

/// Checks `options` and reads them into `settings`: MOJIYOSE_OK, or why they
/// are refused. Throws std::bad_alloc where memory is short.
mojiyose_status read_options(const mojiyose_options* options, Settings& settings);

/// Makes `*made` of the options read (read_options) and `args`, as the C
/// interface's create calls do: MOJIYOSE_OK, MOJIYOSE_ERROR_ARGUMENT for a
/// null `made`, the options' refusal, or MOJIYOSE_ERROR_MEMORY where memory,
/// or a resource the system refuses as it refuses memory, cannot be had.
/// `*made` is null unless it is made.
template <class T, class... Args>
mojiyose_status make_from_options(const mojiyose_options* options, T** made, Args... args) {
  if (made == nullptr) return MOJIYOSE_ERROR_ARGUMENT;
  *made = nullptr;
  try {
    Settings settings;
    const mojiyose_status status = read_options(options, settings);
    if (status != MOJIYOSE_OK) return status;
    *made = new T(std::move(settings), args...);
    return MOJIYOSE_OK;
  } catch (...) {
    return MOJIYOSE_ERROR_MEMORY;
  }
}

/// The parts of `threads` threads: 1 for 0 or 1, at most `most`.
int parts_of(unsigned threads, int most);

/// The reading a detection has decided, as the C interface says it:
/// MOJIYOSE_ENCODING_AUTO while it has not (the text so far is ASCII, or the
/// window is not over), or where it refused the text; `chosen` where it is
/// not MOJIYOSE_ENCODING_AUTO.
mojiyose_encoding encoding_read(mojiyose_encoding chosen, const HeldDetection& detection);

/// The status of a text the detection refused.
mojiyose_status refusal_status(TextKind kind);

/// The value a caller stored in an enumeration, as an int. A C caller may
/// store any int there; in C++ a value outside the enumeration's range cannot
/// be read through the enumeration type, so its bytes are read instead.
int stored_value(const mojiyose_encoding& e);
int stored_value(const mojiyose_status& s);

/// A short English description of `status`, as mojiyose_status_string.
const char* status_string(mojiyose_status status);

}  // namespace mojiyose::library
