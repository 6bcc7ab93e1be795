#pragma once

#include "cli/thread_plan.h"
#include "platform/file.h"

namespace mojiyose {

/// The whole run of the command (the command line and the exit statuses: the
/// manual page, doc/mojiyose.1): the options, banner, argument check, opening the files
/// ("-" is standard input as INPUT, standard output as OUTPUT), the conversion
/// loop with its progress, replacing INPUT when no OUTPUT is named
/// (Replacement), the check mode, and the closing message. Returns the exit
/// status.
int run(int argc, const char* const* argv);

/// Whether a run reads INPUT ahead of the conversion (BlockReader), given
/// what INPUT is, whether it is standard input ("-"), and the processors the
/// run may use. Only a named regular file is read ahead: a read of standard
/// input, a pipe or a device may wait for ever after a Ctrl-Z, or take what
/// is not ours. And only where a processor is left over once each part and
/// the writer have one: on fewer, the reader takes turns with them and the
/// run is slower (doc/performance.md has the figures).
bool reads_ahead(const platform::FileInfo& input, bool standard_input, int processors);
/// The same, given the run's thread plan.
bool reads_ahead(const platform::FileInfo& input, bool standard_input, const ThreadPlan& plan);

/// The name of the environment variable that chooses the library's kernel.
inline constexpr const char* KERNEL_VARIABLE = "MOJIYOSE_KERNEL";
/// The kernel KERNEL_VARIABLE names, or null where it is not set or empty:
/// the one place that reads it.
const char* kernel_from_environment();

}  // namespace mojiyose
