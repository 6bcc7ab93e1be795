/*
 * Turns a command line into one Arguments value in a single pass from left to right.
 * parse_arguments matches an argument against the known options and hands the text after '=' to
 * the parser for that option. A wrong argument does not end the pass: refuse records it in the
 * result, and parsing goes on. The conversion options build on the class sets left by earlier
 * ones, so their order matters, while named_full and named_half carry over which way a class was
 * named, so that a contradiction between two options is refused.
 */
#include "cli/arguments.h"

#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace mojiyose {
namespace {

/// The options that take a value, by their names.
constexpr const char* PROGRESS_OPTION = "--progress";
constexpr const char* ENCODING_OPTION = "--encoding";
constexpr const char* CONVERT_OPTION = "--convert";
constexpr const char* KEEP_OPTION = "--keep";
constexpr const char* EOL_OPTION = "--eol";
constexpr const char* TO_FULL_OPTION = "--to-full";
constexpr const char* TO_HALF_OPTION = "--to-half";
// unknown_option searches this list to tell a missing value from an unknown name, so an option
// that takes a value belongs here as well as in parse_arguments.
constexpr const char* VALUE_OPTIONS[] = {PROGRESS_OPTION, ENCODING_OPTION, CONVERT_OPTION,
                                         KEEP_OPTION,     EOL_OPTION,      TO_FULL_OPTION,
                                         TO_HALF_OPTION};

/// Whether `arg` is `option`, '=' and a value; `value` is what follows the '='.
bool takes_value(const char* arg, const char* option, const char*& value) {
  const std::size_t n = std::strlen(option);
  // The '=' must come right after the name, so "--keep" and "--keeper=x" both fail for "--keep".
  // With "--keep=", the value is an empty string, not null.
  if (std::strncmp(arg, option, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

/// The `--progress=` values.
bool parse_progress(const char* value, Progress& progress) {
  static constexpr struct {
    const char* name;
    Progress progress;
  } NAMES[] = {{"bar", Progress::Bar}, {"marks", Progress::Marks}, {"none", Progress::None}};
  // Case matters here, unlike in parse_named: "BAR" is refused. `progress` is written only on a
  // match, so a refused value leaves the earlier setting.
  for (const auto& n : NAMES) {
    if (std::strcmp(value, n.name) == 0) {
      progress = n.progress;
      return true;
    }
  }
  return false;
}

/// `arg` is no option, or a wrong one: `what` says how, where it is the first.
void refuse(Arguments& args, std::string what) {
  // Must run before `unknown` is set, since that flag is what shows whether a message is already
  // held.
  if (!args.unknown) args.wrong = std::move(what);
  args.unknown = true;
}

/// What is wrong with `arg`, an argument that begins with '-' and is no option.
std::string unknown_option(const char* arg) {
  // An exact match means the name came without '=', as in "--eol".
  for (const char* option : VALUE_OPTIONS) {
    if (std::strcmp(arg, option) == 0) {
      return std::string("option '") + option + "' requires an argument";
    }
  }
  // A single letter, as getopt tells one.
  if (arg[1] != '-' && arg[1] != '\0' && arg[2] == '\0') {
    return std::string("invalid option -- '") + arg[1] + "'";
  }
  return std::string("unrecognized option '") + arg + "'";
}

std::string invalid_value(const char* value, const char* option) {
  return std::string("invalid value '") + value + "' for " + option;
}

}  // namespace

// Sets the classes converted in one direction and takes them out of the other. `args` is written
// only after both checks pass, so a refused value changes nothing in it.
bool parse_direction(const char* value, bool to_full, Arguments& args) {
  ClassSet way = to_full ? classes_to_full(args) : classes_to_half(args);
  ClassSet other = to_full ? classes_to_half(args) : classes_to_full(args);
  ClassSet named = 0;
  if (!parse_classes(value, way, named)) return false;
  ClassSet named_full = args.named_full | (to_full ? named : 0);
  ClassSet named_half = args.named_half | (to_full ? 0 : named);
  // A class named both ways is refused, whether the two namings come from this option or from an
  // earlier one, --convert= included.
  if ((named_full & named_half) != 0) return false;
  // A class now in `way` leaves the opposite set, which keeps `full` and `half` disjoint.
  other &= ~way;
  const ClassSet full = to_full ? way : other;
  const ClassSet half = to_full ? other : way;
  args.classes = full | half;
  // Marks the classes that run against their default, which is to full width for those in
  // MOJIYOSE_CLASSES_WIDENING and to half width for the rest. If bit 4 is in that mask and ends up
  // in `half`, `reversed` gets 4; if it ends up in `full`, it does not.
  args.reversed = (full & ~MOJIYOSE_CLASSES_WIDENING) | (half & MOJIYOSE_CLASSES_WIDENING);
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
  const ClassSet named_full = args.named_full | (named & MOJIYOSE_CLASSES_WIDENING);
  const ClassSet named_half = args.named_half | (named & ~MOJIYOSE_CLASSES_WIDENING);
  if ((named_full & named_half) != 0) return false;
  args.classes = classes;
  // A named class returns to its default direction, and a class no longer converted loses its
  // mark. With `reversed` 6, `named` 2 and `classes` 7, the result is 4.
  args.reversed &= ~named & classes;
  args.named_full = named_full;
  args.named_half = named_half;
  return true;
}

}  // namespace

/// A value and what it names.
template <class Choice>
struct Named {
  const char* name;
  Choice choice;
};

/// The choice whose name `value` is, compared without regard to case; false
/// where it names none.
template <class Choice, std::size_t N>
bool parse_named(const char* value, const Named<Choice> (&names)[N], Choice& choice) {
  // Only `value` is folded to lower case, and only for A to Z, so the names in a table must be in
  // lower case.
  for (const auto& n : names) {
    std::size_t k = 0;
    while (n.name[k] != '\0' && value[k] != '\0') {
      char c = value[k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != n.name[k]) break;
      ++k;
    }
    // Both strings must end together, so a prefix or a longer word does not match. "UTF8" stops at
    // '8' against the '-' of "utf-8", then matches "utf8".
    if (n.name[k] == '\0' && value[k] == '\0') {
      choice = n.choice;
      return true;
    }
  }
  return false;
}

bool parse_encoding(const char* value, mojiyose_encoding& choice) {
  static constexpr Named<mojiyose_encoding> NAMES[] = {
      {"auto", MOJIYOSE_ENCODING_AUTO},      {"shift_jis", MOJIYOSE_ENCODING_SHIFT_JIS},
      {"sjis", MOJIYOSE_ENCODING_SHIFT_JIS}, {"cp932", MOJIYOSE_ENCODING_SHIFT_JIS},
      {"utf-8", MOJIYOSE_ENCODING_UTF8},     {"utf8", MOJIYOSE_ENCODING_UTF8},
  };
  return parse_named(value, NAMES, choice);
}

bool parse_text_mode(const char* value, int& mode) {
  static constexpr Named<int> NAMES[] = {
      {"auto", MOJIYOSE_TEXT_AUTO},
      {"dos", MOJIYOSE_TEXT_DOS},
      {"crlf", MOJIYOSE_TEXT_DOS},
      {"keep", MOJIYOSE_TEXT_KEEP},
  };
  return parse_named(value, NAMES, mode);
}

Arguments parse_arguments(int argc, const char* const* argv, bool utf8_arguments) {
  Arguments args;
  args.none = argc <= 1;
  bool options_ended = false;
  for (int k = 1; k < argc; ++k) {
    const char* arg = argv[k];
    // After "--", even "--help" is taken as a name. An empty argument is a name too, as it does
    // not begin with '-'.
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
    } else if (std::strcmp(arg, "--check") == 0) {
      // `v`, declared in the next condition, stays in scope for the branches that follow it.
      args.check = true;
    } else if (const char* v = nullptr; takes_value(arg, PROGRESS_OPTION, v)) {
      if (!parse_progress(v, args.progress)) refuse(args, invalid_value(v, PROGRESS_OPTION));
    } else if (takes_value(arg, CONVERT_OPTION, v)) {
      if (!parse_convert(v, args)) refuse(args, invalid_value(v, CONVERT_OPTION));
    } else if (takes_value(arg, TO_FULL_OPTION, v)) {
      if (!parse_direction(v, true, args)) refuse(args, invalid_value(v, TO_FULL_OPTION));
    } else if (takes_value(arg, TO_HALF_OPTION, v)) {
      if (!parse_direction(v, false, args)) refuse(args, invalid_value(v, TO_HALF_OPTION));
    } else if (takes_value(arg, EOL_OPTION, v)) {
      if (!parse_text_mode(v, args.text_mode)) refuse(args, invalid_value(v, EOL_OPTION));
    } else if (takes_value(arg, KEEP_OPTION, v)) {
      const mojiyose_encoding in =
          utf8_arguments ? MOJIYOSE_ENCODING_UTF8 : MOJIYOSE_ENCODING_SHIFT_JIS;
      const mojiyose_status kept = mojiyose_keep_check(v, std::strlen(v), in);
      // Running out of memory says nothing about the value, so it is thrown instead of being
      // reported as a wrong argument.
      if (kept == MOJIYOSE_ERROR_MEMORY) throw std::bad_alloc();
      if (kept != MOJIYOSE_OK) refuse(args, invalid_value(v, KEEP_OPTION));
      // Repeated --keep= options add up, where a later --encoding= or --eol= replaces the earlier
      // one.
      args.keep_text += v;
      args.keep_utf8 = utf8_arguments;
    } else if (takes_value(arg, ENCODING_OPTION, v)) {
      // A value that names no reading is an unknown option.
      if (!parse_encoding(v, args.encoding)) refuse(args, invalid_value(v, ENCODING_OPTION));
    } else {
      refuse(args, unknown_option(arg));
    }
  }
  return args;
}

}  // namespace mojiyose
