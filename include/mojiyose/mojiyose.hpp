// mojiyose: character-width conversion of Japanese text, the C++ interface.
//
// Header-only, over the C interface (mojiyose.h), whose guarantees it keeps:
// no exceptions (errors are values), no allocation after a Converter or a
// Finder is made but where a std::string is asked for (and a Finder's
// report), distinct objects on distinct threads at once. C++20.
#ifndef MOJIYOSE_MOJIYOSE_HPP
#define MOJIYOSE_MOJIYOSE_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
  input_left = MOJIYOSE_INPUT_LEFT,
  error_argument = MOJIYOSE_ERROR_ARGUMENT,
  error_memory = MOJIYOSE_ERROR_MEMORY,
  error_kernel = MOJIYOSE_ERROR_KERNEL,
  error_finished = MOJIYOSE_ERROR_FINISHED,
  error_utf16 = MOJIYOSE_ERROR_UTF16,
  error_utf32 = MOJIYOSE_ERROR_UTF32,
  error_euc_jp = MOJIYOSE_ERROR_EUC_JP,
  error_binary = MOJIYOSE_ERROR_BINARY,
  error_internal = MOJIYOSE_ERROR_INTERNAL,
};

/// The text modes of Options::text_mode (mojiyose_options.dos_text).
enum class TextMode : int {
  keep = MOJIYOSE_TEXT_KEEP,
  dos = MOJIYOSE_TEXT_DOS,
  automatic = MOJIYOSE_TEXT_AUTO,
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
  /// The MOJIYOSE_CLASS_* bits of the classes that convert the other way.
  Options& reversed(unsigned bits) noexcept {
    raw_.reversed = bits;
    return *this;
  }
  /// Characters that never convert, written in `in` (Shift_JIS or UTF-8).
  Options& keep(std::string_view characters, TextEncoding in = TextEncoding::utf8) noexcept {
    raw_.keep = characters.data();
    raw_.keep_size = characters.size();
    raw_.keep_encoding = static_cast<mojiyose_encoding>(in);
    return *this;
  }
  /// DOS text mode always (`on`) or never: see mojiyose_options.dos_text.
  Options& dos_text(bool on) noexcept {
    raw_.dos_text = on ? MOJIYOSE_TEXT_DOS : MOJIYOSE_TEXT_KEEP;
    return *this;
  }
  /// The text mode (TextMode::automatic by default).
  Options& text_mode(TextMode mode) noexcept {
    raw_.dos_text = static_cast<int>(mode);
    return *this;
  }
  /// A kernel by name ("avx512", "avx2", "sse2", "neon", "scalar"), or null for the best.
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
      : status_(static_cast<Status>(mojiyose_converter_create(&options.raw(), &c_))) {}
  ~Converter() { mojiyose_converter_destroy(c_); }
  Converter(Converter&& other) noexcept
      : c_(std::exchange(other.c_, nullptr)), status_(other.status_) {}
  Converter& operator=(Converter&& other) noexcept {
    if (this != &other) {
      mojiyose_converter_destroy(c_);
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

  /// The next bytes of the text into `dst` (mojiyose_converter_convert); `last` where
  /// they end it.
  Step convert(std::span<const uint8_t> src, std::span<uint8_t> dst, bool last = false) noexcept {
    if (c_ == nullptr) return {status_, 0, 0};
    Step step{Status::ok, 0, 0};
    step.status = static_cast<Status>(mojiyose_converter_convert(c_, src.data(), src.size(),
                                                                 &step.read, dst.data(), dst.size(),
                                                                 &step.written, last ? 1 : 0));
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
    return c_ == nullptr ? 0 : mojiyose_converter_output_bound(c_, src_size);
  }
  /// Starts a new text with the same options.
  void reset() noexcept {
    if (c_ != nullptr) mojiyose_converter_reset(c_);
  }
  TextEncoding encoding() const noexcept {
    return static_cast<TextEncoding>(c_ == nullptr ? MOJIYOSE_ENCODING_AUTO
                                                   : mojiyose_converter_encoding(c_));
  }
  /// The name of 0.60 for `encoding`.
  TextEncoding encoding_chosen() const noexcept { return encoding(); }
  std::uint64_t pieces() const noexcept {
    return c_ == nullptr ? 0 : mojiyose_converter_pieces(c_);
  }
  bool ended() const noexcept { return c_ != nullptr && mojiyose_converter_ended(c_) != 0; }
  const char* kernel_name() const noexcept {
    return c_ == nullptr ? "" : mojiyose_converter_kernel_name(c_);
  }

  /// The C converter, still owned by this object.
  mojiyose_converter* get() const noexcept { return c_; }

 private:
  mojiyose_converter* c_ = nullptr;
  Status status_;
};

/// A line that would change (mojiyose_change), its character as a view of
/// the text's bytes, valid during the call it is given to only.
struct Change {
  std::uint64_t line;
  std::uint64_t column;
  std::string_view character;
  TextEncoding encoding;
};

/// The report of a part of the text (mojiyose_report), which the function of
/// a Finder appends to.
class Report {
 public:
  explicit Report(mojiyose_report* report) noexcept : r_(report) {}
  /// Status::ok, or Status::error_memory (nothing appended; the Finder's call
  /// under way then returns it).
  Status append(std::string_view text) noexcept {
    return static_cast<Status>(mojiyose_report_append(r_, text.data(), text.size()));
  }
  mojiyose_report* get() const noexcept { return r_; }

 private:
  mojiyose_report* r_;
};

/// A finder (mojiyose_finder), owned: finds the lines the conversion would
/// change, converting nothing. `on_change` is called for each, as the C
/// function is: with `threads` above 1 on the finder's threads, at the same
/// time for distinct parts of a buffer (each with its own Report). It must
/// not throw: it is called from a noexcept function, where a throw ends the
/// program. Check `status()` after making one; a finder that could not be
/// made refuses every call with that status.
class Finder {
 public:
  using OnChange = std::function<void(const Change& change, Report& report)>;

  /// With no `on_change`, the lines are only counted. The function is moved
  /// into memory of its own (Status::error_memory where there is none), so
  /// that the Finder may move.
  explicit Finder(const Options& options = Options(), OnChange on_change = nullptr) noexcept
      : status_(Status::ok) {
    if (on_change) {
      try {
        on_change_ = std::make_unique<OnChange>(std::move(on_change));
      } catch (...) {
        status_ = Status::error_memory;
        return;
      }
    }
    status_ = static_cast<Status>(mojiyose_finder_create(
        &options.raw(), on_change_ ? &Finder::call : nullptr, on_change_.get(), &f_));
  }
  ~Finder() { mojiyose_finder_destroy(f_); }
  Finder(Finder&& other) noexcept
      : f_(std::exchange(other.f_, nullptr)),
        on_change_(std::move(other.on_change_)),
        status_(other.status_) {}
  Finder& operator=(Finder&& other) noexcept {
    if (this != &other) {
      mojiyose_finder_destroy(f_);
      f_ = std::exchange(other.f_, nullptr);
      on_change_ = std::move(other.on_change_);
      status_ = other.status_;
    }
    return *this;
  }
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  /// How the making went: Status::ok, or why it failed.
  Status status() const noexcept { return status_; }
  explicit operator bool() const noexcept { return f_ != nullptr; }

  /// The next bytes of the text (mojiyose_finder_find); `last` where they end it.
  Status find(std::span<const uint8_t> src, bool last = false) noexcept {
    if (f_ == nullptr) return status_;
    return static_cast<Status>(mojiyose_finder_find(f_, src.data(), src.size(), last ? 1 : 0));
  }
  /// The same for text held as characters.
  Status find(std::string_view src, bool last = false) noexcept {
    return find(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(src.data()), src.size()),
                last);
  }
  /// The report appended since it was last taken, which is emptied
  /// (mojiyose_finder_report), as spans: valid until the next call on the
  /// finder.
  std::span<const mojiyose_span> take_report() noexcept {
    const mojiyose_span* spans = nullptr;
    std::size_t count = 0;
    if (f_ == nullptr || mojiyose_finder_report(f_, &spans, &count) != MOJIYOSE_OK) return {};
    return std::span<const mojiyose_span>(spans, count);
  }
  /// The same, appended to `out` (which grows as needed: the one call here
  /// that allocates, into the caller's string). Status::ok, or
  /// Status::error_memory with the report lost.
  Status take_report(std::string& out) {
    try {
      for (const mojiyose_span& s : take_report())
        out.append(static_cast<const char*>(s.data), s.size);
    } catch (...) {
      return Status::error_memory;
    }
    return Status::ok;
  }
  /// Starts a new text with the same options and function.
  void reset() noexcept {
    if (f_ != nullptr) mojiyose_finder_reset(f_);
  }
  std::uint64_t changed_lines() const noexcept {
    return f_ == nullptr ? 0 : mojiyose_finder_changed_lines(f_);
  }
  TextEncoding encoding() const noexcept {
    return static_cast<TextEncoding>(f_ == nullptr ? MOJIYOSE_ENCODING_AUTO
                                                   : mojiyose_finder_encoding(f_));
  }
  bool ended() const noexcept { return f_ != nullptr && mojiyose_finder_ended(f_) != 0; }

  /// The C finder, still owned by this object.
  mojiyose_finder* get() const noexcept { return f_; }

 private:
  static void call(void* context, const mojiyose_change* c, mojiyose_report* r) noexcept {
    const Change change{
        c->line, c->column,
        std::string_view(reinterpret_cast<const char*>(c->character), c->character_size),
        static_cast<TextEncoding>(c->encoding)};
    Report report(r);
    (*static_cast<const OnChange*>(context))(change, report);
  }

  mojiyose_finder* f_ = nullptr;
  std::unique_ptr<OnChange> on_change_;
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
