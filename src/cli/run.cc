#include "cli/run.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/check_report.h"
#include "cli/console.h"
#include "cli/messages.h"
#include "cli/replace.h"
#include "cli/thread_plan.h"
#include "mojiyose/mojiyose.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/thread.h"
#include "textio/background_writer.h"
#include "textio/block_reader.h"

namespace mojiyose {
namespace {

constexpr int FAILURE = 1;
/// The check mode's exit statuses, those of diff and cmp: 1 where something
/// would change, 2 for trouble (a file that cannot be read, a wrong command line).
constexpr int CHECK_CHANGES = 1;
constexpr int CHECK_TROUBLE = 2;

/// The control bytes of DOS text (doc/design.md, "control byte"): the check
/// report names them, and the first Ctrl-Z ends what is read.
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t CTRL_Z = 0x1A;

/// How the conversion ended: NoMemory, too little for the buffers or a
/// part of the work, is told of as a write failure with its own reason;
/// Refused, a text that is neither Shift_JIS nor UTF-8 (its status in
/// RunConverter::refusal); NotOpened, OUTPUT could not be opened (its message
/// shown).
enum class LoopResult { Done, ReadFailed, WriteFailed, NoMemory, Refused, NotOpened };

/// The diagnostic of a failure of the file `name` (as given: "-" for a
/// standard stream): "mojiyose: NAME: REASON" on standard error. Every
/// failure of a file the run names is told of through it, after the
/// failure's console message.
void diagnose_file(Console& console, std::string_view name, std::string_view reason) {
  std::string text(name);
  text.append(": ");
  text.append(reason);
  console.diagnose(text);
}

/// The diagnostic of a wrong command line, `what` (Arguments::wrong, "missing
/// file operand"), and the pointer to the options.
void diagnose_usage(Console& console, std::string_view what) {
  std::string text(what);
  text.append("\nTry 'mojiyose --help' for more information.");
  console.diagnose(text);
}

/// The library's words for a shortage of memory, the reason a run or a
/// file's check gives for one.
std::string_view out_of_memory() {
  return mojiyose_status_string(MOJIYOSE_ERROR_MEMORY);
}

/// The library's converter of a run, freed when it goes.
struct RunConverter {
  mojiyose_converter* c = nullptr;
  uint64_t pieces_shown = 0;
  /// The status the text was refused with (MOJIYOSE_ERROR_UTF16 and the others).
  mojiyose_status refusal = MOJIYOSE_OK;
  RunConverter() = default;
  RunConverter(const RunConverter&) = delete;
  RunConverter& operator=(const RunConverter&) = delete;
  ~RunConverter() { mojiyose_converter_destroy(c); }

  /// The pieces read since the last call: one progress mark each.
  uint64_t new_pieces() {
    const uint64_t now = mojiyose_converter_pieces(c);
    const uint64_t added = now - pieces_shown;
    pieces_shown = now;
    return added;
  }
};

/// Where the converted text goes: the writer of OUTPUT once it is open. A
/// named OUTPUT of the two-name form is opened only when the first converted
/// bytes are there to be written, or at the end of a text that has none, so
/// that a text refused before then creates no OUTPUT and leaves an existing
/// one as it was; the temporary file and standard output are opened before
/// the text is read. Until OUTPUT is open the progress is not shown: the
/// pieces and bytes read wait.
struct RunOutput {
  std::function<bool()> open;  ///< opens OUTPUT, with its messages; false: not opened
  const ThreadPlan& plan;
  platform::File& file;
  std::optional<BackgroundWriter> writer;
  uint64_t bytes_unshown = 0;

  bool opened() const { return writer.has_value(); }
  /// Opens OUTPUT where it is not open. False where it cannot be.
  bool ensure_open() {
    if (writer) return true;
    if (!open()) return false;
    // Two batches under way: the conversion of one block and the write of
    // another, which take about as long, each go on while the other takes
    // longer over its block (doc/performance.md).
    writer.emplace(file, plan.writer_thread, 2);
    return true;
  }
};

/// What a call of convert_and_write came to.
enum class Written { Yes, WriteFailed, Refused, NotOpened };

/// Converts the `n` bytes at `bytes` (`last`: the end of the text) and starts
/// writing the result, where it lies (mojiyose_converter_convert_spans). The library
/// keeps its spans until the third call after; `start` returns once all but
/// the last two writes are done (a writer of depth 2), which keeps that rule
/// and BlockReader's.
Written convert_and_write(RunConverter& converter, const uint8_t* bytes, std::size_t n, bool last,
                          RunOutput& out) {
  while (true) {
    std::size_t read = 0, count = 0;
    const mojiyose_span* spans = nullptr;
    const mojiyose_status status = mojiyose_converter_convert_spans(converter.c, bytes, n, &read,
                                                                    &spans, &count, last ? 1 : 0);
    if (status < 0) {
      // A text that is neither Shift_JIS nor UTF-8 (nothing else is
      // reached: the arguments are right).
      converter.refusal = status;
      return Written::Refused;
    }
    if ((count > 0 || (last && status == MOJIYOSE_OK)) && !out.ensure_open()) {
      return Written::NotOpened;
    }
    if (out.opened() && !out.writer->start(spans, count)) return Written::WriteFailed;
    if (status == MOJIYOSE_OK) return Written::Yes;
    bytes += read;
    n -= read;
  }
}

/// The progress of what was read, once OUTPUT is open (RunOutput).
void show_progress(RunConverter& converter, RunOutput& out, Console& console, uint64_t read) {
  out.bytes_unshown += read;
  if (!out.opened()) return;
  console.marks(converter.new_pieces());
  console.bytes_read(out.bytes_unshown);
  out.bytes_unshown = 0;
}

LoopResult loop_result(Written w) {
  switch (w) {
    case Written::Yes:
      return LoopResult::Done;
    case Written::WriteFailed:
      return LoopResult::WriteFailed;
    case Written::Refused:
      return LoopResult::Refused;
    case Written::NotOpened:
      return LoopResult::NotOpened;
  }
  return LoopResult::WriteFailed;
}

/// Reads the input in large blocks, converts them and writes the result,
/// printing one progress mark for each line piece read. A block's result is
/// written while the next block is converted, and, where the reader reads
/// ahead, the block after it is read.
LoopResult convert_all(platform::File& input, BlockReader& reader, RunConverter& converter,
                       RunOutput& out, Console& console) {
  LoopResult result = LoopResult::Done;
  while (mojiyose_converter_ended(converter.c) == 0) {
    const BlockReader::Block block = reader.next();
    if (block.size < 0) {
      result = LoopResult::ReadFailed;
      break;
    }
    if (block.size == 0) break;
    const Written written =
        convert_and_write(converter, block.bytes, static_cast<std::size_t>(block.size), false, out);
    show_progress(converter, out, console, static_cast<uint64_t>(block.size));
    if (written != Written::Yes) {
      result = loop_result(written);
      break;
    }
  }
  if (result == LoopResult::Done) {
    result = loop_result(convert_and_write(converter, nullptr, 0, true, out));
    show_progress(converter, out, console, 0);
  }
  // All is written before the blocks go, whatever happened.
  if (out.opened() && !out.writer->wait() && result == LoopResult::Done) {
    result = LoopResult::WriteFailed;
  }
  reader.stop();
  if (result == LoopResult::Done && !input.close()) result = LoopResult::ReadFailed;
  return result;
}

/// Whether the converted text goes to standard output: OUTPUT is "-", or
/// INPUT alone is "-" (the overwrite form never applies to standard input).
bool writes_standard_output(const Arguments& args) {
  // The check mode's report goes there.
  if (args.check) return true;
  const std::size_t n = args.names.size();
  return (n == 1 || n == 2) && is_standard_stream(args.names[n - 1]);
}

/// Opens INPUT, or takes standard input for "-". Where it cannot, `input.error()` says why.
bool open_input_or_stdin(const char* name, platform::File& input, platform::FileInfo& info) {
  if (!is_standard_stream(name)) return platform::open_input(name, input, info);
  input = platform::File::standard_input();
  // A closed standard input was given a stand-in that cannot be read: a read
  // of no bytes fails at once, before any OUTPUT is opened and cut.
  char none;
  if (!input.info(info)) return false;
  if (info.directory) return input.fail(platform::DIRECTORY_ERROR);
  return input.read(&none, 0) == 0;
}

/// Opens OUTPUT, or takes standard output for "-". Either way OUTPUT must not be
/// INPUT: a named file by any path or link, standard output when it is the
/// regular file INPUT (`mojiyose f - >> f`; a terminal or a pipe may well be
/// both standard input and output).
platform::OpenResult open_output_or_stdout(const char* name, const platform::FileInfo& input_info,
                                           platform::File& output) {
  if (is_standard_stream(name)) {
    platform::File out = platform::File::standard_output();
    platform::FileInfo info;
    if (!out.info(info)) {
      output.fail(out.error());
      return platform::OpenResult::Failed;
    }
    if (info.regular && info.same_file(input_info)) return platform::OpenResult::SameAsInput;
    output = std::move(out);
    return platform::OpenResult::Opened;
  }
  // Before any open for writing, so that the answer is the same whoever may write OUTPUT.
  platform::FileInfo info;
  if (platform::stat_path(name, info) && info.same_file(input_info)) {
    return platform::OpenResult::SameAsInput;
  }
  return platform::open_output(name, input_info, output);
}

void print_help(Console& console) {
  for (std::string_view line : messages::HELP) console.print(line);
}

/// What the arguments alone decide: the banner, then the help screen, the
/// version, or a wrong command line. The exit status where the run ends here.
std::optional<int> answer_without_files(const Arguments& args, Console& console) {
  using namespace messages;
  console.print(format(BANNER, PROGRAM_VERSION));
  // A wrong command line in the check mode is trouble, not "something would change".
  const int failure = args.check ? CHECK_TROUBLE : FAILURE;
  if (args.unknown) {
    console.print(UNKNOWN_OPTION);
    print_help(console);
    diagnose_usage(console, args.wrong);
    return failure;
  }
  if (args.help) {
    print_help(console);
    for (std::string_view line : OPTIONS_HELP) console.print(line);
    return 0;
  }
  if (args.version) return 0;
  // The help screen of the command alone says nothing of --help: the diagnostic's second line does.
  if (args.none) {
    print_help(console);
    diagnose_usage(console, "missing file operand");
    return FAILURE;
  }
  if (args.check ? args.names.empty() : args.names.size() != 1 && args.names.size() != 2) {
    console.print(WRONG_ARGUMENT_COUNT);
    diagnose_usage(console, args.names.empty()
                                ? std::string("missing file operand")
                                : "extra operand '" + std::string(args.names[2]) + "'");
    return failure;
  }
  return std::nullopt;
}

/// The files of one run, open from `open_files` to the end of the run.
struct RunFiles {
  const char* input_name = nullptr;
  const char* output_name = nullptr;  ///< null in the overwrite form
  bool overwrite = false;
  platform::File input;
  platform::FileInfo input_info;
  Replacement replacement;
  /// OUTPUT, or in the overwrite form the temporary file that `replacement`
  /// owns and lends.
  platform::File output;
};

/// Opens INPUT, with its messages. False, its message shown, where it cannot be opened.
bool open_input_file(const Arguments& args, Console& console, RunFiles& files) {
  using namespace messages;
  files.input_name = args.names[0];
  files.overwrite = args.names.size() == 1 && !is_standard_stream(files.input_name);
  // "-" alone converts standard input to standard output.
  if (!files.overwrite) {
    files.output_name = args.names.size() == 2 ? args.names[1] : files.input_name;
  }
  if (!open_input_or_stdin(files.input_name, files.input, files.input_info)) {
    console.print(INPUT_NOT_OPENED);
    diagnose_file(console, files.input_name, failure_reason(files.input.error()));
    return false;
  }
  // Nothing of the console may enter the text read (`mojiyose f >> f`).
  console.silence_if_it_is(files.input_info);
  console.print(INPUT_NAME, files.input_name);
  return true;
}

/// Opens OUTPUT, or the temporary file beside INPUT, with its messages. False,
/// its message shown, where it cannot be opened.
bool open_output_file(Console& console, RunFiles& files) {
  using namespace messages;
  if (files.overwrite) {
    if (!files.replacement.begin(files.input_name, files.input_info)) {
      console.print(OUTPUT_NOT_OPENED);
      diagnose_file(console, files.input_name, files.replacement.why());
      return false;
    }
    files.output = files.replacement.lend();
    return true;
  }
  const platform::OpenResult opened =
      open_output_or_stdout(files.output_name, files.input_info, files.output);
  if (opened == platform::OpenResult::SameAsInput) {
    console.print(SAME_INPUT_AND_OUTPUT);
    // Appended piece by piece: GCC 12 takes a chain of + on a temporary for
    // an overlapping copy (-Wrestrict) where it inlines them.
    std::string text = "'";
    text.append(files.input_name).append("' and '").append(files.output_name);
    text.append("' are the same file");
    console.diagnose(text);
    return false;
  }
  if (opened == platform::OpenResult::Failed) {
    console.print(OUTPUT_NOT_OPENED);
    diagnose_file(console, files.output_name, failure_reason(files.output.error()));
    return false;
  }
  // Nor the text written (`mojiyose f g >> g`).
  platform::FileInfo output_info;
  if (files.output.info(output_info)) console.silence_if_it_is(output_info);
  return true;
}

/// The message of a text refused with `status`.
std::string_view refusal_message(mojiyose_status status) {
  using namespace messages;
  switch (status) {
    case MOJIYOSE_ERROR_UTF16:
      return REFUSED_UTF16;
    case MOJIYOSE_ERROR_UTF32:
      return REFUSED_UTF32;
    case MOJIYOSE_ERROR_EUC_JP:
      return REFUSED_EUC_JP;
    default:
      return REFUSED_BINARY;
  }
}

/// Removes OUTPUT, named, where the run opened it and its name still holds
/// the file it opened: a refused text's OUTPUT holds only the ASCII text
/// before the refusal, which must not pass for the whole. A file saved over
/// the name since (locate finds the name's own entry whatever it holds) is
/// another's, and stays. So does a file that standard output or error is
/// (OUTPUT named /dev/stdout, a log a script goes on appending to), as
/// standard output named "-" is never removed. Returns, where the file could
/// not be removed, why, as a diagnostic says it; empty otherwise.
std::string remove_output(RunFiles& files) {
  platform::FileInfo info;
  if (!files.output.info(info) || !info.regular) return {};
  for (const platform::File& stream :
       {platform::File::standard_output(), platform::File::standard_error()}) {
    platform::FileInfo stream_info;
    if (stream.info(stream_info) && stream_info.same_file(info)) return {};
  }
  platform::Directory dir;
  std::string entry;
  if (!platform::Directory::locate(files.output_name, info, dir, entry) ||
      !dir.holds(entry, info)) {
    return {};
  }
  if (dir.remove(entry)) return {};
  return failure_reason(dir.error());
}

/// After the conversion: OUTPUT closed, or INPUT replaced, with the message
/// that ends the run. The exit status.
int finish_files(LoopResult loop, mojiyose_status refusal, bool output_opened, RunFiles& files,
                 Console& console) {
  using namespace messages;
  // OUTPUT as the console showed it: INPUT's name in the overwrite form.
  const char* output = files.overwrite ? files.input_name : files.output_name;
  if (loop == LoopResult::NotOpened) return FAILURE;
  if (loop == LoopResult::Refused) {
    console.print(refusal_message(refusal));
    diagnose_file(console, files.input_name, mojiyose_status_string(refusal));
    // The temporary file goes with the Replacement; a named OUTPUT the run
    // wrote to is removed; standard output has what it has been given.
    if (!files.overwrite && output_opened && !is_standard_stream(files.output_name)) {
      const std::string kept = remove_output(files);
      if (!kept.empty()) {
        diagnose_file(console, files.output_name, "cannot remove the partial output: " + kept);
      }
    }
    files.output.close();
    return FAILURE;
  }
  if (loop == LoopResult::ReadFailed) {
    console.print(INPUT_NOT_READ);
    diagnose_file(console, files.input_name, failure_reason(files.input.error()));
    return FAILURE;
  }
  if (loop == LoopResult::NoMemory) {
    console.print(OUTPUT_NOT_WRITTEN);
    console.diagnose(out_of_memory());
    return FAILURE;
  }
  if (loop == LoopResult::WriteFailed) {
    console.print(OUTPUT_NOT_WRITTEN);
    diagnose_file(console, output, failure_reason(files.output.error()));
    return FAILURE;
  }
  if (!files.overwrite) {
    // Standard output is borrowed: closing it only lets it go.
    if (!files.output.close()) {
      console.print(OUTPUT_NOT_WRITTEN);
      diagnose_file(console, output, failure_reason(files.output.error()));
      return FAILURE;
    }
  } else {
    switch (files.replacement.finish()) {
      case ReplaceResult::Replaced:
        break;
      case ReplaceResult::WriteFailed:
        console.print(OUTPUT_NOT_WRITTEN);
        diagnose_file(console, output, files.replacement.why());
        return FAILURE;
      case ReplaceResult::NotReplaced:
        console.print(INPUT_NOT_REPLACED, files.replacement.kept_path());
        diagnose_file(console, files.input_name,
                      "not replaced (" + files.replacement.why() + "); the converted text is in " +
                          files.replacement.kept_path());
        console.flush();
        files.replacement.keep();
        return FAILURE;
    }
  }
  console.print(FINISHED);
  return 0;
}

mojiyose_options converter_options(const Arguments& args, const ThreadPlan& plan,
                                   const char* kernel);

/// What the report lines of the file being checked are made of, for the
/// finder's function: the name as the report shows it, and whether the
/// characters are shown in UTF-8. `failed` where a line could not be made.
/// Read on the threads of the parts at each change: a cache line of its own,
/// which nothing the caller writes meanwhile shares.
struct alignas(64) CheckLines {
  std::string shown;
  bool utf8 = false;
  std::atomic<bool> failed{false};
};

/// How the report shows a change of the text mode, whose character is the
/// control byte itself: in words, in ASCII (the same on every console).
struct ControlShown {
  uint8_t byte;
  std::string_view shown;
};
constexpr ControlShown CONTROLS_SHOWN[] = {
    {LF, "LF (written as CR LF)"},
    {CR, "CR (dropped)"},
    {CTRL_Z, "Ctrl-Z (ends the text)"},
};
constexpr std::size_t CONTROL_SHOWN_MAX = [] {
  std::size_t most = 0;
  for (const ControlShown& c : CONTROLS_SHOWN) most = std::max(most, c.shown.size());
  return most;
}();

/// Appends the report line of `change` to `report` (the finder's function;
/// on the threads of the parts, each with its own report).
void report_change(void* context, const mojiyose_change* change, mojiyose_report* report) {
  CheckLines& lines = *static_cast<CheckLines*>(context);
  const std::string_view character(reinterpret_cast<const char*>(change->character),
                                   change->character_size);
  // The name, ":LINE:COLUMN: ", the character and the LF, made on the stack
  // and appended in one piece (where nearly every line is reported, each
  // append, and each string made a line, cost a share of the check). Each
  // number is at most 20 digits. A name longer than NAME_ROOM is appended
  // first, a character longer than CHARACTER_ROOM bytes (none is: one
  // character, or a katakana and its mark) after. A failed append fails the
  // call of mojiyose_finder_find itself.
  constexpr std::size_t DIGITS = 20, NAME_ROOM = 256, CHARACTER_ROOM = 8;
  char text[NAME_ROOM + 2 * DIGITS + 4 +
            std::max(MOJIYOSE_CHARACTER_GROWTH * CHARACTER_ROOM, CONTROL_SHOWN_MAX) + 1];
  char* p = text;
  const std::string& name = lines.shown;
  if (name.size() <= NAME_ROOM) {
    std::memcpy(p, name.data(), name.size());
    p += name.size();
  } else if (mojiyose_report_append(report, name.data(), name.size()) != MOJIYOSE_OK) {
    return;
  }
  *p++ = ':';
  p = std::to_chars(p, p + DIGITS, change->line).ptr;
  *p++ = ':';
  p = std::to_chars(p, p + DIGITS, change->column).ptr;
  *p++ = ':';
  *p++ = ' ';
  if (character.size() == 1) {
    for (const ControlShown& c : CONTROLS_SHOWN) {
      if (static_cast<uint8_t>(character[0]) != c.byte) continue;
      std::memcpy(p, c.shown.data(), c.shown.size());
      p += c.shown.size();
      *p++ = '\n';
      mojiyose_report_append(report, text, static_cast<std::size_t>(p - text));
      return;
    }
  }
  const mojiyose_encoding shown_in =
      lines.utf8 ? MOJIYOSE_ENCODING_UTF8 : MOJIYOSE_ENCODING_SHIFT_JIS;
  // The room given is always enough: `written` is the character's whole form.
  std::size_t written = 0;
  if (character.size() <= CHARACTER_ROOM) {
    mojiyose_change_character(change, shown_in, reinterpret_cast<uint8_t*>(p),
                              MOJIYOSE_CHARACTER_GROWTH * CHARACTER_ROOM, &written);
    p += written;
    *p++ = '\n';
    mojiyose_report_append(report, text, static_cast<std::size_t>(p - text));
    return;
  }
  try {
    std::string shown(MOJIYOSE_CHARACTER_GROWTH * character.size(), '\0');
    mojiyose_change_character(change, shown_in, reinterpret_cast<uint8_t*>(shown.data()),
                              shown.size(), &written);
    shown.resize(written);
    if (mojiyose_report_append(report, text, static_cast<std::size_t>(p - text)) == MOJIYOSE_OK &&
        mojiyose_report_append(report, shown.data(), shown.size()) == MOJIYOSE_OK) {
      mojiyose_report_append(report, "\n", 1);
    }
  } catch (const std::bad_alloc&) {
    lines.failed = true;
  }
}

/// The check mode's finder, freed when it goes.
struct RunFinder {
  mojiyose_finder* f = nullptr;
  RunFinder() = default;
  RunFinder(const RunFinder&) = delete;
  RunFinder& operator=(const RunFinder&) = delete;
  ~RunFinder() { mojiyose_finder_destroy(f); }
};

/// Makes the check mode's finder, calling report_change with `lines`: the
/// parts of a block are gone over on as many threads as the plan gives the
/// conversion (none on one processor), with the kernel MOJIYOSE_KERNEL names;
/// where it names none that runs here, says so on the console, as the
/// conversion does, and goes on with the best. Throws std::bad_alloc where it
/// cannot be made.
void make_finder(const Arguments& args, const ThreadPlan& plan, CheckLines& lines, Console& console,
                 RunFinder& finder) {
  mojiyose_options o = converter_options(args, plan, kernel_from_environment());
  mojiyose_status status = mojiyose_finder_create(&o, report_change, &lines, &finder.f);
  if (status == MOJIYOSE_ERROR_KERNEL) {
    console.print(messages::KERNEL_NOT_USED);
    o.kernel = nullptr;
    status = mojiyose_finder_create(&o, report_change, &lines, &finder.f);
  }
  if (status != MOJIYOSE_OK) throw std::bad_alloc();
}

/// The check reads a named regular file ahead where the run does
/// (reads_ahead), and also where its finding is split into at least
/// CHECK_AHEAD_PARTS parts: the caller's thread reads each block while the
/// parts' threads would wait, and unlike the conversion the check has no
/// output that takes a processor of its own. Read ahead, its blocks are of
/// CHECK_BLOCK bytes, so that the parts' threads are started and waited for
/// half as often. On fewer processors neither paid (doc/performance.md has
/// the figures).
constexpr int CHECK_AHEAD_PARTS = 4;
constexpr std::size_t CHECK_BLOCK = std::size_t{1} << 20;
/// A call's report is made whole before it is written, and held while the one
/// before is written: where a call's report has been larger than
/// CHECK_REPORT_MAX (a text whose every short line is reported has a report
/// ten times its size), a block is found in pieces half as large, down to
/// CHECK_PIECE_MIN bytes; where it has been under a quarter of it, twice as
/// large again, up to the whole block. The first piece is of READ_SIZE
/// bytes: the memory the report holds stays that of blocks of READ_SIZE.
constexpr std::size_t CHECK_REPORT_MAX = std::size_t{2} << 20;
constexpr std::size_t CHECK_PIECE_MIN = std::size_t{64} << 10;
bool check_reads_ahead(const platform::FileInfo& info, bool standard_input,
                       const ThreadPlan& plan) {
  return reads_ahead(info, standard_input, plan) ||
         (info.regular && !standard_input && plan.parts >= CHECK_AHEAD_PARTS);
}

/// Thrown out of check_file where a report write has failed (Report::failed):
/// the run ends there, with CHECK_TROUBLE.
struct ReportFailed {};
/// Thrown out of a file's finding where the text is neither Shift_JIS nor
/// UTF-8: the status it was refused with.
struct Refused {
  mojiyose_status status;
};

/// Checks one file with `finder`: its report lines and summary, reading it
/// ahead (where it is) on `reader`, the run's one reading thread. False where
/// it cannot be read (the summary says so). Throws std::bad_alloc where
/// memory for the report is short, and ReportFailed where it cannot be written.
bool check_file(const char* name, const ThreadPlan& plan, mojiyose_finder* finder,
                CheckLines& lines, Console& console, Report& report, bool& changes,
                std::optional<platform::Worker>& reader) {
  platform::File input;
  platform::FileInfo info;
  const bool standard_input = is_standard_stream(name);
  // The summary on standard output as ever, which a reader of the report
  // may match whole; the reason in the diagnostic on standard error.
  if (!open_input_or_stdin(name, input, info)) {
    report.line(name, ": cannot be read");
    diagnose_file(console, name, failure_reason(input.error()));
    return false;
  }
  // A file the report itself goes to (`mojiyose --check f >> f`) is not
  // read: it would grow by its own report for as long as the disk lasts.
  if (report.writes_to(info)) {
    input.close();
    report.line(name, ": cannot be read");
    diagnose_file(console, name, "input file is output");
    return false;
  }
  // Nothing of the console may enter a file checked (`mojiyose --check f 2>> f`).
  console.silence_if_it_is(info);
  mojiyose_finder_reset(finder);
  // The report lines are made on the threads that find the changes.
  lines.shown = report.shown(name);
  // A call of the finder, then the report lines it made, written from where
  // they lie: the finder keeps them until its second call after this one,
  // and the report has written them by the next (Report::lines). Returns
  // their bytes.
  std::vector<std::string_view> pieces;
  auto find = [&](const uint8_t* bytes, std::size_t n, bool last) {
    const mojiyose_status status = mojiyose_finder_find(finder, bytes, n, last ? 1 : 0);
    if (status == MOJIYOSE_ERROR_UTF16 || status == MOJIYOSE_ERROR_UTF32 ||
        status == MOJIYOSE_ERROR_EUC_JP || status == MOJIYOSE_ERROR_BINARY) {
      throw Refused{status};
    }
    if (status != MOJIYOSE_OK || lines.failed) throw std::bad_alloc();
    const mojiyose_span* spans = nullptr;
    std::size_t count = 0;
    mojiyose_finder_report(finder, &spans, &count);
    std::size_t size = 0;
    pieces.clear();
    for (std::size_t k = 0; k < count; ++k) {
      pieces.emplace_back(static_cast<const char*>(spans[k].data), spans[k].size);
      size += spans[k].size;
    }
    // A report that cannot be written ends the run: nothing more of it
    // can reach its reader (`mojiyose --check - | head` would else read
    // standard input to its end, which may be never).
    if (!report.lines(pieces.data(), pieces.size())) throw ReportFailed();
    return size;
  };
  bool read = true;
  std::optional<mojiyose_status> refused;
  try {
    const bool ahead = check_reads_ahead(info, standard_input, plan);
    BlockReader blocks(input, ahead, CTRL_Z, ahead ? CHECK_BLOCK : BlockReader::READ_SIZE, &reader);
    std::size_t piece = BlockReader::READ_SIZE;
    while (mojiyose_finder_ended(finder) == 0) {
      const BlockReader::Block block = blocks.next();
      if (block.size < 0) {
        read = false;
        break;
      }
      if (block.size == 0) break;
      const auto size = static_cast<std::size_t>(block.size);
      for (std::size_t at = 0; at < size && mojiyose_finder_ended(finder) == 0;) {
        const std::size_t n = size - at < piece ? size - at : piece;
        const std::size_t reported = find(block.bytes + at, n, false);
        at += n;
        if (reported > CHECK_REPORT_MAX && piece / 2 >= CHECK_PIECE_MIN) {
          piece /= 2;
        } else if (reported < CHECK_REPORT_MAX / 4 && piece < CHECK_BLOCK) {
          piece *= 2;
        }
      }
    }
    if (read) find(nullptr, 0, true);
    blocks.stop();
  } catch (const Refused& r) {
    // The reader has stopped with the blocks it read.
    refused = r.status;
  }
  if (!input.close()) read = false;
  if (refused) {
    // Its report lines up to the refusal are out; then why it is not checked.
    report.line(name, std::string(": cannot be checked: ") + mojiyose_status_string(*refused));
    return false;
  }
  if (!read) {
    report.line(name, ": cannot be read");
    diagnose_file(console, name, failure_reason(input.error()));
    return false;
  }
  const uint64_t changed = mojiyose_finder_changed_lines(finder);
  if (changed > 0) changes = true;
  std::string summary;
  if (changed == 0) {
    summary = ": nothing would change";
  } else if (changed == 1) {
    summary = ": 1 line would change";
  } else {
    summary.append(": ");
    summary.append(std::to_string(changed));
    summary.append(" lines would change");
  }
  report.line(name, summary);
  return true;
}

/// --check: every file named, in turn, whatever the others gave, by one
/// finder. The exit status: 0, CHECK_CHANGES or CHECK_TROUBLE.
int run_check(const Arguments& args, const ThreadPlan& plan, Console& console) {
  // The finder first: the report's worker may write a call's lines from where
  // the finder made them, and ends (with the report) before the finder goes.
  RunFinder finder;
  // The report is written on a thread of its own where the plan gives the writer one.
  Report report(plan.writer_thread);
  bool trouble = false;
  bool changes = false;
  // A file that memory runs short for is trouble and says so; the next one
  // is checked all the same (the finder is reset for each file).
  auto short_of_memory = [&](const char* name) {
    trouble = true;
    try {
      report.line(name, ": cannot be checked: out of memory");
      diagnose_file(console, name, out_of_memory());
    } catch (const std::bad_alloc&) {
      // Not even the line: the exit status says it.
    }
    report.flush();
  };
  CheckLines lines;
  lines.utf8 = report.utf8();
  // The thread the files are read ahead on, made for the first read ahead
  // and kept for the files after it, rather than one started and ended a
  // file, which costs time on a run of many small files (doc/performance.md).
  std::optional<platform::Worker> reader;
  try {
    make_finder(args, plan, lines, console, finder);
  } catch (const std::bad_alloc&) {
    for (const char* name : args.names) short_of_memory(name);
    return CHECK_TROUBLE;
  }
  for (const char* name : args.names) {
    try {
      if (!check_file(name, plan, finder.f, lines, console, report, changes, reader)) {
        trouble = true;
      }
    } catch (const std::bad_alloc&) {
      lines.failed = false;
      short_of_memory(name);
      continue;
    } catch (const ReportFailed&) {
      break;
    }
    // Each file's lines are out before the next file is opened; once a
    // write has failed, no more is checked.
    if (!report.flush()) break;
  }
  if (report.failed()) {
    console.diagnose("write error: " + failure_reason(report.error()));
    return CHECK_TROUBLE;
  }
  if (trouble) return CHECK_TROUBLE;
  return changes ? CHECK_CHANGES : 0;
}

/// The library's options for a run: its reading, classes and kept
/// characters, DOS text mode, the parts of the plan, its output as spans, and
/// the kernel `kernel` names (null: the best).
mojiyose_options converter_options(const Arguments& args, const ThreadPlan& plan,
                                   const char* kernel) {
  mojiyose_options o;
  mojiyose_options_init(&o);
  o.encoding = args.encoding;
  o.classes = args.classes;
  o.reversed = args.reversed;
  o.keep = args.keep_text.data();
  o.keep_size = args.keep_text.size();
  o.keep_encoding = args.keep_utf8 ? MOJIYOSE_ENCODING_UTF8 : MOJIYOSE_ENCODING_SHIFT_JIS;
  o.dos_text = args.text_mode;
  o.kernel = kernel;
  o.threads = static_cast<unsigned>(plan.parts);
  o.spans = 1;
  return o;
}

/// Makes the run's converter, with the kernel MOJIYOSE_KERNEL names; where
/// the name is unknown or the kernel not supported here, says so and goes on
/// with the best kernel. False where memory is short.
bool make_converter(const Arguments& args, const ThreadPlan& plan, Console& console,
                    RunConverter& converter) {
  const char* kernel = kernel_from_environment();
  mojiyose_options o = converter_options(args, plan, kernel);
  mojiyose_status status = mojiyose_converter_create(&o, &converter.c);
  if (status == MOJIYOSE_ERROR_KERNEL) {
    console.print(messages::KERNEL_NOT_USED);
    o.kernel = nullptr;
    status = mojiyose_converter_create(&o, &converter.c);
  }
  return status == MOJIYOSE_OK;
}

int run_steps(const Arguments& args, const ThreadPlan& plan, Console& console) {
  if (const std::optional<int> status = answer_without_files(args, console)) return *status;
  if (args.check) return run_check(args, plan, console);
  RunFiles files;
  if (!open_input_file(args, console, files)) return FAILURE;
  const bool read_ahead = reads_ahead(files.input_info, is_standard_stream(files.input_name), plan);
  LoopResult loop;
  bool read_as_utf8 = args.encoding == MOJIYOSE_ENCODING_UTF8;
  mojiyose_status refusal = MOJIYOSE_OK;
  bool output_opened = false;
  try {
    // The buffers first, before OUTPUT or the temporary file is opened, so
    // that a run without room for them (a limit on the address space) touches
    // no file.
    RunConverter converter;
    if (!make_converter(args, plan, console, converter)) throw std::bad_alloc();
    BlockReader reader(files.input, read_ahead, CTRL_Z);
    RunOutput out{[&] {
                    if (!open_output_file(console, files)) return false;
                    console.print(messages::OUTPUT_NAME,
                                  files.overwrite ? files.input_name : files.output_name);
                    // The size a bar is drawn against: that of a named regular
                    // file; standard input, a pipe or a device may hold any amount.
                    console.begin_progress(
                        files.input_info.regular && !is_standard_stream(files.input_name),
                        files.input_info.size);
                    output_opened = true;
                    return true;
                  },
                  plan, files.output, std::nullopt, 0};
    // OUTPUT of the two-name form waits for the first converted bytes (RunOutput).
    const bool waits = !files.overwrite && !is_standard_stream(files.output_name);
    if (!waits && !out.ensure_open()) return FAILURE;
    loop = convert_all(files.input, reader, converter, out, console);
    refusal = converter.refusal;
    if (mojiyose_converter_encoding(converter.c) == MOJIYOSE_ENCODING_UTF8) read_as_utf8 = true;
    // convert_all has waited for the writer's last write.
  } catch (const std::bad_alloc&) {
    // No room for the buffers, or later for a part of the work: no more
    // output is written, and what the run made is removed as after any
    // failure.
    loop = LoopResult::NoMemory;
  }
  if (output_opened) console.end_progress(loop == LoopResult::Done);
  // The reading, where it is UTF-8 (the messages that end the run start on a line of their own).
  if (read_as_utf8 && loop != LoopResult::Refused) {
    console.print(messages::READING_UTF8);
  }
  return finish_files(loop, refusal, output_opened, files, console);
}

}  // namespace

bool reads_ahead(const platform::FileInfo& input, bool standard_input, const ThreadPlan& plan) {
  return input.regular && !standard_input && plan.reader_thread;
}

bool reads_ahead(const platform::FileInfo& input, bool standard_input, int processors) {
  return reads_ahead(input, standard_input, plan_threads(processors));
}

const char* kernel_from_environment() {
  const char* value = std::getenv(KERNEL_VARIABLE);
  return value == nullptr || *value == '\0' ? nullptr : value;
}

int run(int argc, const char* const* argv) {
  platform::ensure_standard_streams();
  platform::install_interrupt_cleanup();
  const Arguments args = parse_arguments(argc, argv, platform::arguments_are_utf8());
  // Where the converted text goes to standard output, the console moves to
  // standard error, so that standard output holds the converted text alone.
  // Quiet shows the failures only, but what --help and --version are asked for.
  const bool quiet = args.quiet && (args.unknown || !(args.help || args.version));
  // Where the converted text is shown on a terminal as well, the text would
  // break a line redrawn in place: the marks, as before.
  Progress progress = args.progress;
  if (progress == Progress::Auto && writes_standard_output(args) &&
      platform::ConsoleStream(false).terminal()) {
    progress = Progress::Marks;
  }
  Console console(platform::ConsoleStream(writes_standard_output(args)), progress, quiet);
  // The threads of the run, decided once.
  const ThreadPlan plan = plan_threads(platform::usable_processors());
  const int status = run_steps(args, plan, console);
  // The messages are advisory: one that could not be shown changes nothing.
  console.flush();
  return status;
}

}  // namespace mojiyose
