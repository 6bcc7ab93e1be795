#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/byte_class.h"
#include "convert/kernel_tables.h"
#include "convert/output_sink.h"
#include "convert/piece_counter.h"
#include "convert/utf8_class.h"

/// The kernels: the step of TextConverter that goes over most of the text (see
/// doc/design.md for the terms).
///
/// A kernel starts at the start of a character with an empty carry, converts
/// the text from there by the run's tables (`tables`, made once per run from
/// the classes and the kept characters; DEFAULT_KERNEL_TABLES without them)
/// and returns how many bytes it consumed; their result is added to `out`. It
/// must end before a stop that needs the reading rules - a Ctrl-Z, a CR without
/// a LF after it, a LF without a CR before it, a character that one of them
/// follows - and may end before any other character; TextConverter goes on
/// from there. What it consumed ends at a character boundary and never between
/// a CR and its LF: it holds no control byte but CR LF pairs, which pass as
/// they are. Its pieces are the reading stage's to count (`PieceCount`).
namespace mojiyose {

using KernelFunction = std::size_t (*)(const uint8_t* text, std::size_t n, OutputSink& out,
                                       const KernelTables& tables);

/// The most bytes at the end of a kernel's text that a SIMD kernel leaves to
/// the portable kernel, which ends at the first character that converts: a
/// SIMD kernel that ends further from the end than this ended before a stop
/// that needs the reading rules. (The portable kernel itself ends at every
/// character that converts.)
inline constexpr std::size_t KERNEL_TAIL = 134;

/// Counts into `pieces` the pieces of `n` bytes that a kernel consumed: text
/// whose only control bytes are CR LF pairs, none cut at its ends. Every byte
/// but the CR of a pair is delivered, and each LF ends a piece. The `readable`
/// bytes at `text` (at least `n`) may be read: a vector count reads a whole
/// vector block past the last whole one where they reach that far, and counts
/// only the `n`. The same count for every kernel; `count_pieces_scalar` is the
/// reference.
using PieceCount = void (*)(const uint8_t* text, std::size_t n, std::size_t readable,
                            PieceCounter& pieces);

void count_pieces_scalar(const uint8_t* text, std::size_t n, std::size_t readable,
                         PieceCounter& pieces);
/// The same where the text is not DOS text: every byte is delivered, the CR of
/// a CR LF pair included.
void count_pieces_kept(const uint8_t* text, std::size_t n, std::size_t readable,
                       PieceCounter& pieces);

/// How far a scan got (`ScanFunction`): the text before `length` needs no
/// conversion step and no reading rule but that of CR LF; it holds `lines` LFs,
/// the last of them just before `line_start` (NO_LINE where none). A Shift_JIS
/// scan also counts the characters (the check's columns) from `line_start`, or
/// from the text's start where it passed no LF, to `length`; NO_COLUMNS where
/// a scan does not count them (in UTF-8, and where it ends within the line
/// reported: rest_of_line below).
struct ScanRun {
  static constexpr std::size_t NO_LINE = ~std::size_t{0};
  static constexpr std::size_t NO_COLUMNS = ~std::size_t{0};
  std::size_t length = 0;
  std::size_t lines = 0;
  std::size_t line_start = NO_LINE;
  std::size_t columns = NO_COLUMNS;
};

/// What a scan makes of a LF without a CR before it (ScanFunction).
enum class LoneLf : uint8_t {
  Passes,        ///< it is a line's end like any LF (the text is not DOS text)
  Stops,         ///< it ends the scan (DOS text: it would be written as CR LF)
  StopsAfterCr,  ///< as Stops, and the byte before the text is a CR
};

/// A kernel's scan: what the kernel finds of the text at `text` without
/// converting it, for the check mode. It starts at the start of a character
/// and ends at the start of one: at the first that converts by `tables`, or
/// that needs a reading rule (a CR without a LF after it, a Ctrl-Z, a
/// character that one of them follows), or earlier (near the end of the text);
/// LFs do not end it, it counts them - but, where `lone_lf` is not Passes, a
/// LF without a CR before it, which it ends at (a LF first in the text has
/// a CR before it only where `lone_lf` is StopsAfterCr).
///
/// With `rest_of_line`, the text starts anywhere within a line that the check
/// has reported already: its bytes up to its first LF, and that LF, are passed
/// over whatever they are (nothing among them ends the scan), and the scan
/// goes on from the next line's start as above, in the same pass. Where the
/// text holds no LF, all `n` bytes are passed over (`lines` 0).
using ScanFunction = ScanRun (*)(const uint8_t* text, std::size_t n, const KernelTables& tables,
                                 bool rest_of_line, LoneLf lone_lf);

ScanRun scan_scalar(const uint8_t* text, std::size_t n, const KernelTables& tables,
                    bool rest_of_line, LoneLf lone_lf);
ScanRun scan_scalar_utf8(const uint8_t* text, std::size_t n, const KernelTables& tables,
                         bool rest_of_line, LoneLf lone_lf);

/// The portable kernel, one character at a time. It converts no character: it
/// ends at the first character that converts by `tables`, and refers to the
/// text it passed.
std::size_t kernel_scalar(const uint8_t* text, std::size_t n, OutputSink& out,
                          const KernelTables& tables);

/// The portable kernel for UTF-8 text, as `kernel_scalar`.
std::size_t kernel_scalar_utf8(const uint8_t* text, std::size_t n, OutputSink& out,
                               const KernelTables& tables);

#if defined(__x86_64__) || (defined(__EMSCRIPTEN__) && defined(__wasm_simd128__))
/// The SIMD kernels (x86-64 builds, and SSE2 in WebAssembly builds with
/// SIMD128, compiled through emscripten's SSE2 intrinsics): look at 64-byte
/// vector blocks with SSE2 or AVX2, and convert half-width katakana and the characters that become
/// one byte in place. `kernel_avx2` may run only where the CPU has AVX2; go
/// through `kernels()`, which knows.
std::size_t kernel_sse2(const uint8_t* text, std::size_t n, OutputSink& out,
                        const KernelTables& tables);
std::size_t kernel_avx2(const uint8_t* text, std::size_t n, OutputSink& out,
                        const KernelTables& tables);
/// The same for UTF-8 text.
std::size_t kernel_sse2_utf8(const uint8_t* text, std::size_t n, OutputSink& out,
                             const KernelTables& tables);
std::size_t kernel_avx2_utf8(const uint8_t* text, std::size_t n, OutputSink& out,
                             const KernelTables& tables);
void count_pieces_sse2(const uint8_t* text, std::size_t n, std::size_t readable,
                       PieceCounter& pieces);
void count_pieces_avx2(const uint8_t* text, std::size_t n, std::size_t readable,
                       PieceCounter& pieces);
ScanRun scan_sse2(const uint8_t* text, std::size_t n, const KernelTables& tables, bool rest_of_line,
                  LoneLf lone_lf);
ScanRun scan_avx2(const uint8_t* text, std::size_t n, const KernelTables& tables, bool rest_of_line,
                  LoneLf lone_lf);
ScanRun scan_sse2_utf8(const uint8_t* text, std::size_t n, const KernelTables& tables,
                       bool rest_of_line, LoneLf lone_lf);
ScanRun scan_avx2_utf8(const uint8_t* text, std::size_t n, const KernelTables& tables,
                       bool rest_of_line, LoneLf lone_lf);
/// The AVX-512 kernels (kernel_avx512.cc): 64-byte vector blocks in one
/// register, their masks in mask registers, and the blocks with many stops
/// converted whole. May run only where the CPU has AVX-512 F, BW, VBMI and
/// VBMI2 (and BMI2); go through `kernels()`.
std::size_t kernel_avx512(const uint8_t* text, std::size_t n, OutputSink& out,
                          const KernelTables& tables);
std::size_t kernel_avx512_utf8(const uint8_t* text, std::size_t n, OutputSink& out,
                               const KernelTables& tables);
void count_pieces_avx512(const uint8_t* text, std::size_t n, std::size_t readable,
                         PieceCounter& pieces);
ScanRun scan_avx512(const uint8_t* text, std::size_t n, const KernelTables& tables,
                    bool rest_of_line, LoneLf lone_lf);
ScanRun scan_avx512_utf8(const uint8_t* text, std::size_t n, const KernelTables& tables,
                         bool rest_of_line, LoneLf lone_lf);
#endif

#if defined(__aarch64__)
/// The NEON kernels (AArch64 builds only, where every processor has Advanced
/// SIMD): look at 64-byte vector blocks as `kernel_sse2` does, stop by stop.
std::size_t kernel_neon(const uint8_t* text, std::size_t n, OutputSink& out,
                        const KernelTables& tables);
std::size_t kernel_neon_utf8(const uint8_t* text, std::size_t n, OutputSink& out,
                             const KernelTables& tables);
void count_pieces_neon(const uint8_t* text, std::size_t n, std::size_t readable,
                       PieceCounter& pieces);
ScanRun scan_neon(const uint8_t* text, std::size_t n, const KernelTables& tables, bool rest_of_line,
                  LoneLf lone_lf);
ScanRun scan_neon_utf8(const uint8_t* text, std::size_t n, const KernelTables& tables,
                       bool rest_of_line, LoneLf lone_lf);
#endif

/// The length of the text at `text` before its first byte above 0x7F or
/// Ctrl-Z: the ASCII text that reads the same in Shift_JIS and UTF-8 (the
/// detection looks for its end in every block of ASCII text). SSE2 on x86-64.
std::size_t ascii_length(const uint8_t* text, std::size_t n);

/// A kernel that can be chosen by name.
struct Kernel {
  const char* name;         ///< "avx512", "avx2", "sse2", "neon" or "scalar"
  KernelFunction run;       ///< may be called only where `supported`; null where not built
  bool supported;           ///< built for this target and runnable on this CPU
  KernelFunction run_utf8;  ///< the same for UTF-8 text
  ScanFunction scan;        ///< its scan, for the check mode (null: the portable kernel's)
  ScanFunction scan_utf8;
  PieceCount count;  ///< the count of what it consumed, in either reading
};

/// Every kernel, supported or not, best first: "avx512", "avx2", "sse2" (all
/// x86-64 only), "neon" (AArch64 only), then "scalar", which is always supported.
/// Tests, the fuzzer and the perftest loop over this table.
std::span<const Kernel> kernels();

/// The first supported entry of `kernels()`.
const Kernel& best_kernel();

/// The count of the supported kernel whose `run` or `run_utf8` is `kernel`;
/// `count_pieces_scalar` for any other function (all counts agree). The
/// converters are given a kernel's function; they count by its entry's count.
PieceCount piece_count_of(KernelFunction kernel);

/// What `select_kernel` made of a kernel's name.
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

/// The kernel that `name` (null or empty: none) asks for. A name that is
/// unknown or not supported here falls back to the best kernel; `how` says
/// so, and the caller decides (the library refuses it). Pure: reads no
/// environment (the command reads MOJIYOSE_KERNEL, cli/run.cc).
KernelChoice select_kernel(const char* name);

}  // namespace mojiyose
