#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/piece_counter.h"
#include "textio/span_writer.h"

/// The fast path of the conversion, over raw DOS text as it comes from the file.
///
/// A kernel starts at the start of a character, with nothing carried from
/// before, converts as far as it can and returns how many bytes it consumed;
/// their result is written to `out` and their line pieces are counted into
/// `pieces`. It stops at the start of a character whenever the full rules of
/// reading are needed - a Ctrl-Z, a CR without a LF behind it, a LF without a CR
/// before it, a character that one of them follows - and may stop earlier than
/// it must, at any character; the caller goes on from there.
namespace mojiyose {

using FastPathKernel = std::size_t (*)(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                                       SpanWriter& out);

/// The portable kernel, one character at a time. It converts nothing itself:
/// it stops at every character that converts.
std::size_t fast_path_scalar(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                             SpanWriter& out);

/// Kernels that look at 64 bytes at a time with SSE2 or AVX2 (x86-64 only), and
/// convert half-width katakana and the two-byte characters that become one byte
/// on the way. They copy the blocks where characters convert into the writer's
/// own buffer and convert them there; long unchanged stretches, like all the
/// portable kernel passes on, are written from where they lie.
std::size_t fast_path_sse2(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                           SpanWriter& out);
std::size_t fast_path_avx2(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                           SpanWriter& out);

/// The fastest kernel this CPU can run.
FastPathKernel best_fast_path_kernel();

/// Whether a kernel may be used here, by name: "scalar", "sse2" or "avx2".
bool fast_path_kernel_supported(const char* name);

}  // namespace mojiyose
