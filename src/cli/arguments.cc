#include "cli/arguments.h"

#include <string_view>

#include "convert/conversion_rules.h"

namespace mojiyose {
namespace {

/// The options that take a value, up to it.
constexpr const char* ENCODING_OPTION = "--encoding=";
constexpr const char* CONVERT_OPTION = "--convert=";
constexpr const char* KEEP_OPTION = "--keep=";
constexpr const char* TO_FULL_OPTION = "--to-full=";
constexpr const char* TO_HALF_OPTION = "--to-half=";

/// Whether `arg` starts with `option`; `value` is what follows it.
bool takes_value(const char* arg, const char* option, const char*& value) {
  const std::size_t n = std::strlen(option);
  if (std::strncmp(arg, option, n) != 0) return false;
  value = arg + n;
  return true;
}

}  // namespace

bool parse_classes(const char* value, ClassSet& classes) {
  ClassSet named = 0;
  return parse_classes(value, classes, named);
}

bool parse_classes(const char* value, ClassSet& classes, ClassSet& named) {
  std::string_view rest(value);
  if (rest.empty()) return false;
  ClassSet result = classes;
  ClassSet names = 0;
  bool first = true;
  while (true) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    char sign = 0;
    if (!item.empty() && (item[0] == '+' || item[0] == '-')) {
      sign = item[0];
      item.remove_prefix(1);
    }
    ClassSet bit = 0;
    for (const ClassName& c : CLASS_NAMES) {
      if (item == c.name) bit = c.bit;
    }
    if (bit == 0) return false;
    if (first && sign == 0) result = 0;
    first = false;
    if (sign == '-') {
      result &= ~bit;
    } else {
      result |= bit;
      names |= bit;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  classes = result;
  named |= names;
  return true;
}

bool parse_direction(const char* value, bool to_full, Arguments& args) {
  ClassSet way = to_full ? classes_to_full(args) : classes_to_half(args);
  ClassSet other = to_full ? classes_to_half(args) : classes_to_full(args);
  ClassSet named = 0;
  if (!parse_classes(value, way, named)) return false;
  ClassSet named_full = args.named_full | (to_full ? named : 0);
  ClassSet named_half = args.named_half | (to_full ? 0 : named);
  if ((named_full & named_half) != 0) return false;
  other &= ~way;
  const ClassSet full = to_full ? way : other;
  const ClassSet half = to_full ? other : way;
  args.classes = full | half;
  args.reversed = (full & ~WIDENING_CLASSES) | (half & WIDENING_CLASSES);
  args.named_full = named_full;
  args.named_half = named_half;
  return true;
}

namespace {

/// Applies a `--convert=` value to `args`: each class it names converts in its
/// default direction, and counts as named that way.
bool parse_convert(const char* value, Arguments& args) {
  ClassSet classes = args.classes;
  ClassSet named = 0;
  if (!parse_classes(value, classes, named)) return false;
  const ClassSet named_full = args.named_full | (named & WIDENING_CLASSES);
  const ClassSet named_half = args.named_half | (named & ~WIDENING_CLASSES);
  if ((named_full & named_half) != 0) return false;
  args.classes = classes;
  args.reversed &= ~named & classes;
  args.named_full = named_full;
  args.named_half = named_half;
  return true;
}

}  // namespace

bool parse_encoding(const char* value, EncodingChoice& choice) {
  static constexpr struct {
    const char* name;
    EncodingChoice choice;
  } NAMES[] = {
      {"auto", EncodingChoice::Auto},     {"shift_jis", EncodingChoice::ShiftJis},
      {"sjis", EncodingChoice::ShiftJis}, {"cp932", EncodingChoice::ShiftJis},
      {"utf-8", EncodingChoice::Utf8},    {"utf8", EncodingChoice::Utf8},
  };
  for (const auto& n : NAMES) {
    std::size_t k = 0;
    while (n.name[k] != '\0' && value[k] != '\0') {
      char c = value[k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != n.name[k]) break;
      ++k;
    }
    if (n.name[k] == '\0' && value[k] == '\0') {
      choice = n.choice;
      return true;
    }
  }
  return false;
}

Arguments parse_arguments(int argc, const char* const* argv, bool utf8_arguments) {
  Arguments args;
  args.none = argc <= 1;
  bool options_ended = false;
  for (int k = 1; k < argc; ++k) {
    const char* arg = argv[k];
    if (options_ended || arg[0] != '-' || is_standard_stream(arg)) {
      args.names.push_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      options_ended = true;
    } else if (std::strcmp(arg, "--help") == 0) {
      args.help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      args.version = true;
    } else if (std::strcmp(arg, "-q") == 0 || std::strcmp(arg, "--quiet") == 0) {
      args.quiet = true;
    } else if (std::strcmp(arg, "--progress=bar") == 0) {
      args.progress = Progress::Bar;
    } else if (std::strcmp(arg, "--progress=marks") == 0) {
      args.progress = Progress::Marks;
    } else if (std::strcmp(arg, "--progress=none") == 0) {
      args.progress = Progress::None;
    } else if (std::strcmp(arg, "--check") == 0) {
      args.check = true;
    } else if (const char* v = nullptr; takes_value(arg, CONVERT_OPTION, v)) {
      if (!parse_convert(v, args)) args.unknown = true;
    } else if (takes_value(arg, TO_FULL_OPTION, v)) {
      if (!parse_direction(v, true, args)) args.unknown = true;
    } else if (takes_value(arg, TO_HALF_OPTION, v)) {
      if (!parse_direction(v, false, args)) args.unknown = true;
    } else if (takes_value(arg, KEEP_OPTION, v)) {
      if (!parse_kept(v, utf8_arguments, args.kept)) args.unknown = true;
      args.keep_text += v;
      args.keep_utf8 = utf8_arguments;
    } else if (std::strncmp(arg, ENCODING_OPTION, std::strlen(ENCODING_OPTION)) == 0 &&
               parse_encoding(arg + std::strlen(ENCODING_OPTION), args.encoding)) {
      // The reading is taken; a value that names none is an unknown option.
    } else {
      args.unknown = true;
    }
  }
  return args;
}

}  // namespace mojiyose
