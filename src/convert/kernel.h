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

/// The length of the text at `text` before its first byte above 0x7F or
/// Ctrl-Z: the ASCII text that reads the same in Shift_JIS and UTF-8 (the
/// detection looks for its end in every block of ASCII text). SSE2 on x86-64.
std::size_t ascii_length(const uint8_t* text, std::size_t n);

/// A kernel family's functions: its kernel in each reading, its scans and its
/// piece count. Each family's file defines its one (kernel_<name>.cc).
struct KernelTable {
  KernelFunction run;       ///< Shift_JIS text
  KernelFunction run_utf8;  ///< UTF-8 text
  ScanFunction scan;        ///< its scan, for the check mode
  ScanFunction scan_utf8;
  PieceCount count;  ///< the count of what it consumed, in either reading
};

/// A kernel family as its file defines it, for the registry (kernel.cc): its
/// table, and the run-time check of whether this processor can run it. Where
/// the build has no code for a family (another architecture's), its file
/// defines it empty: no check, and null functions.
struct KernelFamily {
  bool (*available)();  ///< null where not built; called once, by `kernels()`
  KernelTable table;
};

/// A kernel that can be chosen by name: an entry of the registry, with
/// whether it runs here. Its functions are null where it is not `supported`.
struct Kernel : KernelTable {
  const char* name;  ///< "avx512", "avx2", "sse2", "neon" or "scalar"
  bool supported;    ///< built for this target and runnable on this CPU
};

/// Every kernel of the registry, supported or not, best first: "avx512",
/// "avx2", "sse2" (x86-64 only; "sse2" also in a WebAssembly build with
/// SIMD128), "neon" (AArch64 only), then "scalar", which is always supported.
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
