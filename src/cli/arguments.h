#pragma once

#include <cstring>
#include <vector>

#include "convert/detecting_converter.h"

namespace mojiyose {

/// How the run's progress is shown (`--progress=`): Auto is a bar on a
/// terminal and the marks everywhere else.
enum class Progress { Auto, Bar, Marks, None };

/// The command line, options taken out.
struct Arguments {
  bool none = false;     ///< no argument at all: the help screen, status 1
  bool unknown = false;  ///< an argument that begins with '-' and is no option
  bool help = false;     ///< --help
  bool version = false;  ///< --version
  /// --encoding=auto|shift_jis|utf-8 (also sjis, cp932, utf8; any case)
  EncodingChoice encoding = EncodingChoice::Auto;
  std::vector<const char*> names;
  /// -q, --quiet: the failures only.
  bool quiet = false;
  /// --progress=bar|marks|none, the last one given.
  Progress progress = Progress::Auto;
};

/// The name that stands for standard input (as INPUT) or standard output (as
/// OUTPUT). A file of that name is reached as "./-".
inline bool is_standard_stream(const char* name) {
  return std::strcmp(name, "-") == 0;
}

/// The reading an `--encoding=` value names, compared without regard to case;
/// false for any other value.
bool parse_encoding(const char* value, EncodingChoice& choice);

/// Every argument that begins with '-', but "-" itself, is an option until
/// "--", which ends them; an unknown option is an error.
Arguments parse_arguments(int argc, const char* const* argv);

}  // namespace mojiyose
