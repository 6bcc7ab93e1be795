// mojiyose: character-width conversion of Japanese text, the C++ interface.
//
// Header-only, over the C interface (mojiyose.h), whose guarantees it keeps:
// no exceptions (errors are values), no allocation after a Converter is made
// but where a std::string is asked for, distinct converters on distinct
// threads at once. C++20.
#ifndef MOJIYOSE_MOJIYOSE_HPP
#define MOJIYOSE_MOJIYOSE_HPP

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "mojiyose/mojiyose.h"

namespace mojiyose {

/// The results of the C interface, as a scoped enumeration.
enum class Status : int {
  ok = MOJIYOSE_OK,
  output_full = MOJIYOSE_OUTPUT_FULL,
  error_argument = MOJIYOSE_ERROR_ARGUMENT,
  error_memory = MOJIYOSE_ERROR_MEMORY,
  error_kernel = MOJIYOSE_ERROR_KERNEL,
  error_finished = MOJIYOSE_ERROR_FINISHED,
};

/// A short English description of `status`.
inline const char* to_string(Status status) noexcept {
  return mojiyose_status_string(static_cast<mojiyose_status>(status));
}

enum class TextEncoding : int {
  automatic = MOJIYOSE_ENCODING_AUTO,
  shift_jis = MOJIYOSE_ENCODING_SHIFT_JIS,
  utf8 = MOJIYOSE_ENCODING_UTF8,
};

/// The options a converter is made from (mojiyose_options), each with its
/// default until set. The keep list and the kernel's name are referred to,
/// not copied: they must outlive the calls that make converters from them.
class Options {
 public:
  Options() noexcept { mojiyose_options_init(&raw_); }

  Options& encoding(TextEncoding e) noexcept {
    raw_.encoding = static_cast<mojiyose_encoding>(e);
    return *this;
  }
  /// A set of MOJIYOSE_CLASS_* bits.
  Options& classes(unsigned bits) noexcept {
    raw_.classes = bits;
    return *this;
  }
  /// Characters that never convert, written in `in` (Shift_JIS or UTF-8).
  Options& keep(std::string_view characters, TextEncoding in = TextEncoding::utf8) noexcept {
    raw_.keep = characters.data();
    raw_.keep_size = characters.size();
    raw_.keep_encoding = static_cast<mojiyose_encoding>(in);
    return *this;
  }
  /// DOS text mode (the default) or not: see mojiyose_options.dos_text.
  Options& dos_text(bool on) noexcept {
    raw_.dos_text = on ? 1 : 0;
    return *this;
  }
  /// A kernel by name ("avx2", "sse2", "scalar"), or null for the best.
  Options& kernel(const char* name) noexcept {
    raw_.kernel = name;
    return *this;
  }
  /// Threads a large buffer may be converted on at once (0 or 1: none).
  Options& threads(unsigned count) noexcept {
    raw_.threads = count;
    return *this;
  }

  const mojiyose_options& raw() const noexcept { return raw_; }

 private:
  mojiyose_options raw_;
};

/// What one call of Converter::convert did.
struct Step {
  Status status;
  std::size_t read;     ///< input bytes consumed
  std::size_t written;  ///< output bytes written
};

/// A streaming converter (mojiyose_converter), owned: freed when it goes.
/// Check `status()` (or the conversion to bool) after making one; a converter
/// that could not be made refuses every call with that status.
class Converter {
 public:
  explicit Converter(const Options& options = Options()) noexcept
      : status_(static_cast<Status>(mojiyose_create(&options.raw(), &c_))) {}
  ~Converter() { mojiyose_destroy(c_); }
  Converter(Converter&& other) noexcept
      : c_(std::exchange(other.c_, nullptr)), status_(other.status_) {}
  Converter& operator=(Converter&& other) noexcept {
    if (this != &other) {
      mojiyose_destroy(c_);
      c_ = std::exchange(other.c_, nullptr);
      status_ = other.status_;
    }
    return *this;
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  /// How the making went: Status::ok, or why it failed.
  Status status() const noexcept { return status_; }
  explicit operator bool() const noexcept { return c_ != nullptr; }

  /// The next bytes of the text into `dst` (mojiyose_convert); `last` where
  /// they end it.
  Step convert(std::span<const uint8_t> src, std::span<uint8_t> dst, bool last = false) noexcept {
    if (c_ == nullptr) return {status_, 0, 0};
    Step step{Status::ok, 0, 0};
    step.status =
        static_cast<Status>(mojiyose_convert(c_, src.data(), src.size(), &step.read, dst.data(),
                                             dst.size(), &step.written, last ? 1 : 0));
    return step;
  }
  /// The same for text held as characters.
  Step convert(std::string_view src, std::span<char> dst, bool last = false) noexcept {
    return convert(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(src.data()), src.size()),
        std::span<uint8_t>(reinterpret_cast<uint8_t*>(dst.data()), dst.size()), last);
  }
  /// Appends the conversion of `src` to `out`, which grows as needed (the one
  /// call here that allocates, into the caller's string). Status::ok, or an
  /// error; `out` keeps what was converted before it.
  Status convert_append(std::string_view src, std::string& out, bool last = false) {
    if (c_ == nullptr) return status_;
    const std::size_t bound = output_bound(src.size());
    if (bound == SIZE_MAX) return Status::error_argument;
    const std::size_t before = out.size();
    try {
      out.resize(before + bound);
    } catch (...) {
      return Status::error_memory;
    }
    const Step step = convert(src, std::span<char>(out.data() + before, bound), last);
    out.resize(before + step.written);
    return step.status;
  }

  /// The most bytes the next call writes given `src_size` input bytes.
  std::size_t output_bound(std::size_t src_size) const noexcept {
    return c_ == nullptr ? 0 : mojiyose_output_bound(c_, src_size);
  }
  /// Starts a new text with the same options.
  void reset() noexcept {
    if (c_ != nullptr) mojiyose_reset(c_);
  }
  TextEncoding encoding_chosen() const noexcept {
    return static_cast<TextEncoding>(c_ == nullptr ? MOJIYOSE_ENCODING_AUTO
                                                   : mojiyose_encoding_chosen(c_));
  }
  std::uint64_t pieces() const noexcept { return c_ == nullptr ? 0 : mojiyose_pieces(c_); }
  bool ended() const noexcept { return c_ != nullptr && mojiyose_ended(c_) != 0; }
  const char* kernel_name() const noexcept { return c_ == nullptr ? "" : mojiyose_kernel_name(c_); }

  /// The C converter, still owned by this object.
  mojiyose_converter* get() const noexcept { return c_; }

 private:
  mojiyose_converter* c_ = nullptr;
  Status status_;
};

/// The result of `convert_buffer`: a status and, where it is Status::ok, the
/// converted text.
struct Converted {
  Status status;
  std::string text;
};

/// Converts a whole text at once (mojiyose_convert_buffer).
inline Converted convert_buffer(std::string_view src, const Options& options = Options()) {
  Converted result{Status::ok, {}};
  const std::size_t bound = mojiyose_buffer_bound(src.size());
  if (bound == SIZE_MAX) {
    result.status = Status::error_argument;
    return result;
  }
  try {
    result.text.resize(bound);
  } catch (...) {
    result.status = Status::error_memory;
    return result;
  }
  std::size_t written = 0;
  result.status = static_cast<Status>(mojiyose_convert_buffer(
      &options.raw(), reinterpret_cast<const uint8_t*>(src.data()), src.size(),
      reinterpret_cast<uint8_t*>(result.text.data()), bound, &written));
  result.text.resize(result.status == Status::ok ? written : 0);
  return result;
}

}  // namespace mojiyose

#endif  // MOJIYOSE_MOJIYOSE_HPP
