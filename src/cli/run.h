#pragma once

namespace mojiyose {

/// The whole run of the command `mojiyose INPUT [OUTPUT]`: banner, argument
/// check, opening both files, the conversion loop with its progress marks,
/// replacing INPUT when no OUTPUT is named, and the closing message. Returns the
/// exit status: 0 after success, 1 after the help screen and after every failure.
int run(int argc, const char* const* argv);

}  // namespace mojiyose
