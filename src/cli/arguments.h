#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "mojiyose/mojiyose.h"

namespace mojiyose {

/// A set of classes of conversion, MOJIYOSE_CLASS_KANA and the others.
using ClassSet = unsigned;

/// How the run's progress is shown (`--progress=`): Auto is a bar on a
/// terminal and the marks everywhere else.
enum class Progress { Auto, Bar, Marks, None };

/// The command line, options taken out.
struct Arguments {
  bool none = false;     ///< no argument at all: the help screen, status 1
  bool unknown = false;  ///< an argument that begins with '-' and is no option
  /// What is wrong with the first such argument, as the diagnostic says it:
  /// "unrecognized option '--bogus'", "invalid option -- 'x'", "invalid
  /// value 'foo' for --progress", "option '--keep' requires an argument".
  std::string wrong;
  bool help = false;     ///< --help
  bool version = false;  ///< --version
  /// --encoding=auto|shift_jis|utf-8 (also sjis, cp932, utf8; any case)
  mojiyose_encoding encoding = MOJIYOSE_ENCODING_AUTO;
  /// --eol=auto|dos|keep (dos also crlf; any case): how CR, LF and Ctrl-Z are
  /// read and written, as the library's `dos_text` (MOJIYOSE_TEXT_AUTO: DOS
  /// text in Shift_JIS, kept in UTF-8).
  int text_mode = MOJIYOSE_TEXT_AUTO;
  std::vector<const char*> names;
  /// -q, --quiet: the failures only.
  bool quiet = false;
  /// --progress=bar|marks|none, the last one given.
  Progress progress = Progress::Auto;
  /// --convert=LIST, --to-full=LIST and --to-half=LIST, each one applied in
  /// turn to the default classes: the classes that convert, and those of them
  /// that convert the other way (`reversed`, see MOJIYOSE_CLASSES_WIDENING).
  ClassSet classes = MOJIYOSE_CLASSES_DEFAULT;
  ClassSet reversed = 0;
  /// The classes named so far to full width and to half width (--convert
  /// names each in its default direction): a class named both ways is an
  /// unknown option.
  ClassSet named_full = 0;
  ClassSet named_half = 0;
  /// --keep=CHARS, all of them: the characters that never convert, the
  /// values as typed one after another, and whether they are UTF-8 (else
  /// Shift_JIS): the keep list as the library takes it.
  std::string keep_text;
  bool keep_utf8 = false;
  /// --check: report what would change in the files named, convert nothing.
  bool check = false;
};

/// Applies a `--convert=` value to `classes`, and adds to `named` the classes
/// it names without '-' (mojiyose_classes_parse: a list whose first name has
/// no sign starts from no class, one whose first name has one from `classes`
/// as it was, the default unless an earlier --convert changed it). False,
/// `classes` and `named` unchanged, for a list the library refuses.
inline bool parse_classes(const char* value, ClassSet& classes, ClassSet& named) {
  return mojiyose_classes_parse(value, std::strlen(value), &classes, &named) == MOJIYOSE_OK;
}
inline bool parse_classes(const char* value, ClassSet& classes) {
  return mojiyose_classes_parse(value, std::strlen(value), &classes, nullptr) == MOJIYOSE_OK;
}

/// The classes of `args` that convert to full width, and to half width.
constexpr ClassSet classes_to_full(const Arguments& args) {
  return args.classes & (MOJIYOSE_CLASSES_WIDENING ^ args.reversed) & MOJIYOSE_CLASSES_ALL;
}
constexpr ClassSet classes_to_half(const Arguments& args) {
  return args.classes & ~(MOJIYOSE_CLASSES_WIDENING ^ args.reversed) & MOJIYOSE_CLASSES_ALL;
}

/// Applies a `--to-full=` (`to_full`) or `--to-half=` value to `args`: a list
/// as `--convert=` takes, of the classes that convert that way, starting from
/// those that do so far. A class it adds stops converting the other way. False,
/// `args` unchanged, for a list `parse_classes` refuses, or where a class has
/// now been named both ways.
bool parse_direction(const char* value, bool to_full, Arguments& args);

/// The name that stands for standard input (as INPUT) or standard output (as
/// OUTPUT). A file of that name is reached as "./-".
inline bool is_standard_stream(const char* name) {
  return std::strcmp(name, "-") == 0;
}

/// The reading an `--encoding=` value names, compared without regard to case;
/// false for any other value.
bool parse_encoding(const char* value, mojiyose_encoding& choice);
/// The text mode an `--eol=` value names (MOJIYOSE_TEXT_AUTO and the others),
/// compared without regard to case; false for any other value.
bool parse_text_mode(const char* value, int& mode);

/// Every argument that begins with '-', but "-" itself, is an option until
/// "--", which ends them; an unknown option is an error. A `--keep=` value is
/// read as UTF-8 where `utf8_arguments`, as Shift_JIS otherwise (the
/// encoding the user's command line is typed in, platform::arguments_are_utf8);
/// one that is not well-formed in it is an unknown option.
Arguments parse_arguments(int argc, const char* const* argv, bool utf8_arguments = false);

}  // namespace mojiyose
