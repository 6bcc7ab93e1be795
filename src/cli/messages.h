#pragma once

#include <array>
#include <string>
#include <string_view>

/// Every text the command shows, as Shift_JIS bytes. "%s" stands for a file
/// name or the version; `format` fills it in.
namespace mojiyose::messages {

inline constexpr std::string_view PROGRAM_VERSION = "0.60";

extern const std::string_view BANNER;
extern const std::array<std::string_view, 9> HELP;
extern const std::string_view WRONG_ARGUMENT_COUNT;
extern const std::string_view UNKNOWN_OPTION;
extern const std::string_view INPUT_NOT_OPENED;
extern const std::string_view INPUT_NAME;
extern const std::string_view OUTPUT_NOT_OPENED;
extern const std::string_view OUTPUT_NAME;
extern const std::string_view PROGRESS;
extern const std::string_view PROGRESS_MARK;
extern const std::string_view FINISHED;
extern const std::string_view INPUT_NOT_READ;
extern const std::string_view OUTPUT_NOT_WRITTEN;
extern const std::string_view SAME_INPUT_AND_OUTPUT;
extern const std::string_view INPUT_NOT_REPLACED;
/// The text is UTF-16, UTF-32, EUC-JP or binary data: not converted.
extern const std::string_view REFUSED_UTF16;
extern const std::string_view REFUSED_UTF32;
extern const std::string_view REFUSED_EUC_JP;
extern const std::string_view REFUSED_BINARY;
/// "残り", before the time left on the progress line.
extern const std::string_view PROGRESS_LEFT;
/// The options, which `--help` lists after the help screen.
extern const std::array<std::string_view, 18> OPTIONS_HELP;
extern const std::string_view READING_UTF8;
/// The kernel MOJIYOSE_KERNEL names is unknown or not supported: the run
/// goes on with the best one.
extern const std::string_view KERNEL_NOT_USED;

/// The messages that tell of a failure: the only ones `--quiet` lets through.
extern const std::array<std::string_view, 12> FAILURES;
/// Whether `text` is one of FAILURES.
bool is_failure(std::string_view text);

/// Every message above, the lines of the help screen and of the options one by one, for the tests
/// that check them all.
extern const std::array<std::string_view, 48> ALL;

/// `text` with its "%s" replaced by `arg`.
std::string format(std::string_view text, std::string_view arg);

/// Message text in Shift_JIS as UTF-8, the same characters: ASCII bytes
/// unchanged, every other character through GLYPHS (message_glyphs.h). A
/// character missing from GLYPHS (the tests rule that out for every message)
/// becomes U+FFFD.
std::string to_utf8(std::string_view sjis);

}  // namespace mojiyose::messages
