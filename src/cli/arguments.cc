#include "cli/arguments.h"

namespace mojiyose {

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
    } else {
      args.unknown = true;
    }
  }
  return args;
}

}  // namespace mojiyose
