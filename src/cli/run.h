#pragma once

#include "cli/thread_plan.h"
#include "platform/file.h"

namespace mojiyose {

/// The whole run of the command `mojiyose [--help|--version|--] INPUT [OUTPUT]`:
/// the options, banner, argument check, opening both files ("-" is standard
/// input as INPUT, standard output as OUTPUT), the conversion loop with its
/// progress marks, replacing INPUT when no OUTPUT is named, and the closing
/// message. Returns the exit status: 0 after success, --help and --version; 1
/// after the help screen of a run without arguments, an unknown option and
/// every failure.
int run(int argc, const char* const* argv);

/// Whether a run reads INPUT ahead of the conversion (BlockReader), given
/// what INPUT is, whether it is standard input ("-"), and the processors the
/// run may use. Only a named regular file is read ahead: a read of standard
/// input, a pipe or a device may wait for ever after a Ctrl-Z, or take what
/// is not ours. And only where a processor is left over once each part and
/// the writer have one: on fewer, the reader takes turns with them and the
/// run is slower (by a fifth on ASCII text on two processors).
bool reads_ahead(const platform::FileInfo& input, bool standard_input, int processors);
/// The same, given the run's thread plan.
bool reads_ahead(const platform::FileInfo& input, bool standard_input, const ThreadPlan& plan);

/// The name of the environment variable that chooses the library's kernel.
inline constexpr const char* KERNEL_VARIABLE = "MOJIYOSE_KERNEL";
/// The kernel KERNEL_VARIABLE names, or null where it is not set or empty:
/// the one place that reads it.
const char* kernel_from_environment();

}  // namespace mojiyose
