#pragma once

namespace mojiyose {

/// The whole run of the command `mojiyose [--help|--version|--] INPUT [OUTPUT]`:
/// the options, banner, argument check, opening both files ("-" is standard
/// input as INPUT, standard output as OUTPUT), the conversion loop with its
/// progress marks, replacing INPUT when no OUTPUT is named, and the closing
/// message. Returns the exit status: 0 after success, --help and --version; 1
/// after the help screen of a run without arguments, an unknown option and
/// every failure.
int run(int argc, const char* const* argv);

}  // namespace mojiyose
