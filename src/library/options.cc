/*
 * Reads the options a C caller filled in into the Settings a converter or finder is made with, and
 * turns the library's own results back into the C interface's values. init_options writes the
 * defaults and a size that read_options later accepts. read_options refuses bad fields before it
 * looks up the kernel, parses the keep list and builds rules. The remaining functions map thread
 * counts, detected encodings and statuses, and keep no state.
 */
#include "library/options.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/byte_class.h"

namespace mojiyose::library {
namespace {

template <class Enum>
int stored(const Enum& e) {
  // The copy below takes sizeof(int) bytes, so an enumeration of another size would be read past
  // its end or only in part.
  static_assert(sizeof(Enum) == sizeof(int));
  int v;
  std::memcpy(&v, &e, sizeof v);
  return v;
}

// A null or empty name takes the best kernel, and a name given must be matched exactly as Forced,
// with no fallback to another. `status` is written only on refusal, so the null result is what
// tells the caller to return it.
const Kernel* kernel_named(const char* name, mojiyose_status& status) {
  if (name == nullptr || *name == '\0') return &best_kernel();
  const KernelChoice choice = select_kernel(name);
  if (choice.how != KernelChoice::How::Forced) {
    status = MOJIYOSE_ERROR_KERNEL;
    return nullptr;
  }
  return choice.kernel;
}

/// The text mode the `dos_text` option asks for: 0 keeps every byte,
/// MOJIYOSE_TEXT_AUTO is DOS text for Shift_JIS alone, any other value DOS text.
TextModeChoice text_mode_of(int dos_text) {
  if (dos_text == MOJIYOSE_TEXT_KEEP) return TextModeChoice::Keep;
  return dos_text == MOJIYOSE_TEXT_AUTO ? TextModeChoice::Auto : TextModeChoice::Dos;
}

bool valid_encoding(int e) {
  return e == MOJIYOSE_ENCODING_AUTO || e == MOJIYOSE_ENCODING_SHIFT_JIS ||
         e == MOJIYOSE_ENCODING_UTF8;
}

}  // namespace

int stored_value(const mojiyose_encoding& e) {
  return stored(e);
}
int stored_value(const mojiyose_status& s) {
  return stored(s);
}

std::optional<Encoding> Settings::reading() const {
  if (encoding == MOJIYOSE_ENCODING_AUTO) return std::nullopt;
  // Anything but UTF-8 becomes Shift_JIS here, which relies on read_options having refused values
  // outside the three encodings.
  return encoding == MOJIYOSE_ENCODING_UTF8 ? Encoding::Utf8 : Encoding::ShiftJis;
}

void init_options(mojiyose_options* options, std::size_t size) {
  if (options == nullptr || size < OPTIONS_SIZE_0_60) return;
  mojiyose_options d{};
  // Rounds down to one of the two sizes read_options accepts: one byte short of the full structure
  // gives OPTIONS_SIZE_0_60, and a larger size gives the full one, leaving the bytes beyond it
  // untouched.
  d.size = size < sizeof(mojiyose_options) ? OPTIONS_SIZE_0_60 : sizeof(mojiyose_options);
  d.encoding = MOJIYOSE_ENCODING_AUTO;
  d.classes = MOJIYOSE_CLASSES_DEFAULT;
  d.keep = nullptr;
  d.keep_size = 0;
  d.keep_encoding = MOJIYOSE_ENCODING_UTF8;
  d.dos_text = MOJIYOSE_TEXT_AUTO;
  d.kernel = nullptr;
  d.threads = 0;
  d.spans = 0;
  d.reversed = 0;
  // The caller's structure is written only as far as it goes.
  std::memcpy(options, &d, d.size);
}

mojiyose_status read_options(const mojiyose_options* given, Settings& settings) {
  // Only two exact sizes pass, which also keeps the copy below within `copy`.
  if (given == nullptr ||
      (given->size != sizeof(mojiyose_options) && given->size != OPTIONS_SIZE_0_60)) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  // Options of an earlier size are read as far as they go, the fields after
  // them as their defaults.
  mojiyose_options copy{};
  std::memcpy(&copy, given, given->size);
  const mojiyose_options* const options = &copy;
  if (!valid_encoding(stored_value(options->encoding)) || (options->classes & ~ALL_CLASSES) != 0 ||
      (options->reversed & ~ALL_CLASSES) != 0 ||
      (options->keep == nullptr && options->keep_size > 0)) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  const int keep_encoding = stored_value(options->keep_encoding);
  // The keep list's encoding matters only when there is a list; AUTO is refused for it, as nothing
  // detects the encoding of a list.
  if (options->keep_size > 0 && keep_encoding != MOJIYOSE_ENCODING_SHIFT_JIS &&
      keep_encoding != MOJIYOSE_ENCODING_UTF8) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  mojiyose_status status = MOJIYOSE_OK;
  // From here `settings` is being filled, so a later refusal of the keep list leaves it partly
  // set.
  settings.kernel = kernel_named(options->kernel, status);
  if (settings.kernel == nullptr) return status;
  std::vector<KeptCode> kept;
  if (options->keep_size > 0 && !parse_kept(std::string_view(options->keep, options->keep_size),
                                            keep_encoding == MOJIYOSE_ENCODING_UTF8, kept)) {
    return MOJIYOSE_ERROR_ARGUMENT;
  }
  settings.encoding = static_cast<mojiyose_encoding>(stored_value(options->encoding));
  settings.text_mode = text_mode_of(options->dos_text);
  // Default rules are left as none, which growth() and waits_for_reading() take as 2 and false.
  // Nothing clears earlier rules, so `settings` should come in fresh.
  if (!is_default_rules(options->classes, kept, options->reversed)) {
    settings.rules = make_rules(options->classes, kept, options->reversed);
  }
  settings.threads = options->threads;
  settings.spans = options->spans != 0;
  return MOJIYOSE_OK;
}

// With `most` 4, threads 0 gives 1, 3 gives 3 and 9 gives 4. Comparing as unsigned keeps a count
// above INT_MAX from turning negative; `most` must be at least 1.
int parts_of(unsigned threads, int most) {
  if (threads < 2) return 1;
  return threads > static_cast<unsigned>(most) ? most : static_cast<int>(threads);
}

mojiyose_encoding encoding_read(mojiyose_encoding chosen, const HeldDetection& d) {
  if (chosen != MOJIYOSE_ENCODING_AUTO) return chosen;
  if (!d.decided()) return MOJIYOSE_ENCODING_AUTO;
  return d.encoding() == Encoding::Utf8 ? MOJIYOSE_ENCODING_UTF8 : MOJIYOSE_ENCODING_SHIFT_JIS;
}

mojiyose_status refusal_status(TextKind kind) {
  switch (kind) {
    case TextKind::Utf16:
      return MOJIYOSE_ERROR_UTF16;
    case TextKind::Utf32:
      return MOJIYOSE_ERROR_UTF32;
    case TextKind::EucJp:
      return MOJIYOSE_ERROR_EUC_JP;
    // Every kind without its own case is reported as binary, so a new kind of refusal needs a case
    // here.
    default:
      return MOJIYOSE_ERROR_BINARY;
  }
}

const char* status_string(mojiyose_status status) {
  // Switching on the stored int lets a value outside the enumeration reach the final return. The
  // strings are literals, which callers must not free.
  switch (stored_value(status)) {
    case MOJIYOSE_OK:
      return "success";
    case MOJIYOSE_OUTPUT_FULL:
      return "the output buffer is full";
    case MOJIYOSE_INPUT_LEFT:
      return "input is left for the next call";
    case MOJIYOSE_ERROR_ARGUMENT:
      return "invalid argument";
    case MOJIYOSE_ERROR_MEMORY:
      return "out of memory";
    case MOJIYOSE_ERROR_KERNEL:
      return "the kernel named is unknown or not supported here";
    case MOJIYOSE_ERROR_FINISHED:
      return "text given after the end of the text";
    case MOJIYOSE_ERROR_UTF16:
      return "the text is UTF-16, neither Shift_JIS nor UTF-8";
    case MOJIYOSE_ERROR_UTF32:
      return "the text is UTF-32, neither Shift_JIS nor UTF-8";
    case MOJIYOSE_ERROR_EUC_JP:
      return "the text is EUC-JP, neither Shift_JIS nor UTF-8";
    case MOJIYOSE_ERROR_BINARY:
      return "the data is binary, not text";
    case MOJIYOSE_ERROR_INTERNAL:
      return "an internal limit of the library was passed";
  }
  return "unknown status";
}

}  // namespace mojiyose::library
