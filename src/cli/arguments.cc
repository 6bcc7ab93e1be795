#include "cli/arguments.h"

namespace mojiyose {

/// The option that chooses the reading, up to its value.
constexpr const char* ENCODING_OPTION = "--encoding=";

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

Arguments parse_arguments(int argc, const char* const* argv) {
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
