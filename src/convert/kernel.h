#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/byte_class.h"
#include "convert/piece_counter.h"
#include "convert/utf8_class.h"
#include "textio/span_writer.h"

/// The kernels: the step of TextConverter that goes over most of the text (see
/// doc/design.md for the terms).
///
/// A kernel starts at the start of a character with an empty carry, converts
/// the text from there and returns how many bytes it consumed; their result is
/// added to `out` and their pieces are counted into `pieces`. It must end
/// before a stop that needs the reading rules - a Ctrl-Z, a CR without a LF
/// after it, a LF without a CR before it, a character that one of them follows
/// - and may end before any other character; TextConverter goes on from there.
/// What it consumed ends at a character boundary and never between a CR and
/// its LF.
namespace mojiyose {

using KernelFunction = std::size_t (*)(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                                       SpanWriter& out);

/// The portable kernel, one character at a time. It converts no character: it
/// ends at the first character that converts, and refers to the text it passed.
std::size_t kernel_scalar(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                          SpanWriter& out);

/// The portable kernel for UTF-8 text, as `kernel_scalar`.
std::size_t kernel_scalar_utf8(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                               SpanWriter& out);

/// The portable kernels by the rules of a run's own lookup (a run that chose
/// its classes or kept characters): they stop at the first character that
/// converts by `lookup`.
std::size_t kernel_scalar_rules(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                                SpanWriter& out, const ConversionLookup& lookup);
std::size_t kernel_scalar_utf8_rules(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                                     SpanWriter& out, const utf8::Utf8Lookup& lookup);

#if defined(__x86_64__)
/// The SIMD kernels (x86-64 builds only): look at 64-byte vector blocks with
/// SSE2 or AVX2, and convert half-width katakana and the characters that become
/// one byte in place. `kernel_avx2` may run only where the CPU has AVX2; go
/// through `kernels()`, which knows.
std::size_t kernel_sse2(const uint8_t* text, std::size_t n, PieceCounter& pieces, SpanWriter& out);
std::size_t kernel_avx2(const uint8_t* text, std::size_t n, PieceCounter& pieces, SpanWriter& out);
/// The same for UTF-8 text.
std::size_t kernel_sse2_utf8(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                             SpanWriter& out);
std::size_t kernel_avx2_utf8(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                             SpanWriter& out);
#endif

#if defined(__aarch64__)
/// The NEON kernels (AArch64 builds only, where every processor has Advanced
/// SIMD): look at 64-byte vector blocks as `kernel_sse2` does, stop by stop.
std::size_t kernel_neon(const uint8_t* text, std::size_t n, PieceCounter& pieces, SpanWriter& out);
std::size_t kernel_neon_utf8(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                             SpanWriter& out);
#endif

/// The length of the text at `text` before its first byte above 0x7F or
/// Ctrl-Z: the ASCII text that reads the same in Shift_JIS and UTF-8 (the
/// detection looks for its end in every block of ASCII text). SSE2 on x86-64.
std::size_t ascii_length(const uint8_t* text, std::size_t n);

/// A kernel that can be chosen by name.
struct Kernel {
  const char* name;         ///< "avx2", "sse2", "neon" or "scalar"
  KernelFunction run;       ///< may be called only where `supported`; null where not built
  bool supported;           ///< built for this target and runnable on this CPU
  KernelFunction run_utf8;  ///< the same for UTF-8 text
};

/// Every kernel, supported or not, best first: "avx2", "sse2" (both x86-64
/// only), "neon" (AArch64 only), then "scalar", which is always supported. Tests, the fuzzer and
/// the perftest loop over this table.
std::span<const Kernel> kernels();

/// The first supported entry of `kernels()`.
const Kernel& best_kernel();

/// The name of the environment variable that forces a kernel.
inline constexpr const char* KERNEL_VARIABLE = "MOJIYOSE_KERNEL";

/// What `select_kernel` made of the value of KERNEL_VARIABLE.
struct KernelChoice {
  enum class How {
    Best,         ///< no value, or an empty one: the best kernel
    Forced,       ///< the kernel named
    Unknown,      ///< a name that is no kernel's: the best kernel
    Unsupported,  ///< a kernel this build or CPU cannot run: the best kernel
  };
  const Kernel* kernel;
  How how;
};

/// The kernel that the value `env_value` of KERNEL_VARIABLE (null when it is
/// not set) asks for. A name that is unknown or not supported here falls back
/// to the best kernel, so that the conversion still runs; `how` says so, and
/// the caller may report it. Pure: reads no environment.
KernelChoice select_kernel(const char* env_value);

/// `select_kernel` of the process's KERNEL_VARIABLE as it is now: the one
/// place that reads it.
KernelChoice kernel_from_environment();

/// `kernel_from_environment()` on the first call, and the same kernel after:
/// the kernel every TextConverter uses unless given one.
const Kernel& configured_kernel();

}  // namespace mojiyose
