#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/piece_counter.h"

/// The fast path of the conversion: finding how far raw DOS text passes through
/// unchanged, so that it can be copied whole.
///
/// A run starts at the start of a character, with nothing carried from before,
/// and ends at the start of a character. Within it, reading (CR dropped), the
/// conversion and writing (LF as CR LF) together give back exactly its own
/// bytes: it holds no half-width katakana, no character a rule converts, no
/// Ctrl-Z, no CR without a LF behind it and no LF without a CR before it. A run
/// may end earlier than it must; the bytes after it go through the full rules.
/// Every kernel counts the pieces of the bytes it passes over into `pieces`.
namespace mojiyose {

using UnchangedRunKernel = std::size_t (*)(const uint8_t* text, std::size_t n,
                                           PieceCounter& pieces);

/// The portable kernel, one character at a time: the reference for the others.
std::size_t unchanged_run_scalar(const uint8_t* text, std::size_t n, PieceCounter& pieces);

/// Kernels that look at 64 bytes at a time with SSE2 or AVX2 (x86-64 only).
std::size_t unchanged_run_sse2(const uint8_t* text, std::size_t n, PieceCounter& pieces);
std::size_t unchanged_run_avx2(const uint8_t* text, std::size_t n, PieceCounter& pieces);

/// The fastest kernel this CPU can run.
UnchangedRunKernel best_unchanged_run_kernel();

/// Whether a kernel may be used here, by name: "scalar", "sse2" or "avx2".
bool unchanged_run_kernel_supported(const char* name);

}  // namespace mojiyose
