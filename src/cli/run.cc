#include "cli/run.h"

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/replace.h"
#include "convert/split_converter.h"
#include "platform/platform.h"
#include "textio/page_buffer.h"
#include "textio/span_writer.h"

namespace mojiyose {
namespace {

constexpr int FAILURE = 1;

enum class LoopResult { Done, ReadFailed, WriteFailed };

/// Reads the input in large blocks, converts them and writes the result,
/// printing one progress mark for each line piece read. A block's result is
/// written while the next block is read and converted.
LoopResult convert_all(platform::File& input, SpanWriter& out, Console& console) {
  // A block's result fits in the writer's own buffer (SpanWriter::READ_SIZE),
  // so that it goes out in one write while the next block is read and converted.
  constexpr std::size_t READ_SIZE = SpanWriter::READ_SIZE;
  // Two blocks in turn: one is read into while what refers to the other may
  // still be being written.
  const PageBuffer blocks[2] = {PageBuffer(READ_SIZE), PageBuffer(READ_SIZE)};
  SplitConverter converter;
  LoopResult result = LoopResult::Done;
  for (int k = 0; !converter.ended(); k ^= 1) {
    const std::ptrdiff_t got = input.read(blocks[k].get(), READ_SIZE);
    if (got < 0) {
      result = LoopResult::ReadFailed;
      break;
    }
    if (got == 0) break;
    converter.convert(blocks[k].get(), static_cast<std::size_t>(got), out);
    console.marks(converter.take_pieces());
    if (!out.send()) {
      result = LoopResult::WriteFailed;
      break;
    }
  }
  if (result == LoopResult::Done) {
    converter.finish(out);
    console.marks(converter.take_pieces());
  }
  // All is written before the blocks go, whatever happened.
  if (!out.flush() && result == LoopResult::Done) result = LoopResult::WriteFailed;
  if (result == LoopResult::Done && !input.close()) result = LoopResult::ReadFailed;
  return result;
}

int run_steps(int argc, const char* const* argv, Console& console) {
  using namespace messages;
  console.print(format(BANNER, PROGRAM_VERSION));
  if (argc == 1) {
    for (std::string_view line : HELP) console.print(line);
    return FAILURE;
  }
  if (argc != 2 && argc != 3) {
    console.print(WRONG_ARGUMENT_COUNT);
    return FAILURE;
  }
  const bool overwrite = argc == 2;
  const char* input_name = argv[1];
  const char* output_name = overwrite ? nullptr : argv[2];

  platform::File input;
  platform::FileInfo input_info;
  if (!platform::open_input(input_name, input, input_info)) {
    console.print(INPUT_NOT_OPENED);
    return FAILURE;
  }
  console.print(format(INPUT_NAME, input_name));

  // Declared before the output, so that the output is closed before a failed
  // run removes the temporary file.
  Replacement replacement;
  platform::File output;
  if (overwrite) {
    if (!replacement.begin(input_name, input_info, output)) {
      console.print(OUTPUT_NOT_OPENED);
      return FAILURE;
    }
  } else {
    // Before any open for writing, so that the answer is the same whoever may write OUTPUT.
    platform::FileInfo output_info;
    platform::OpenResult opened = platform::OpenResult::Failed;
    if (platform::stat_path(output_name, output_info) && output_info.same_file(input_info)) {
      opened = platform::OpenResult::SameAsInput;
    } else {
      opened = platform::open_output(output_name, input_info, output);
    }
    if (opened == platform::OpenResult::SameAsInput) {
      console.print(SAME_INPUT_AND_OUTPUT);
      return FAILURE;
    }
    if (opened == platform::OpenResult::Failed) {
      console.print(OUTPUT_NOT_OPENED);
      return FAILURE;
    }
  }

  console.print(format(OUTPUT_NAME, overwrite ? input_name : output_name));
  console.print(PROGRESS);

  SpanWriter writer(std::move(output));
  const LoopResult loop = convert_all(input, writer, console);
  // convert_all has flushed the writer; the hand-back waits for its thread.
  output = writer.release_file();
  if (loop == LoopResult::ReadFailed) {
    console.print(INPUT_NOT_READ);
    return FAILURE;
  }
  if (loop == LoopResult::WriteFailed) {
    console.print(OUTPUT_NOT_WRITTEN);
    return FAILURE;
  }

  if (!overwrite) {
    if (!output.close()) {
      console.print(OUTPUT_NOT_WRITTEN);
      return FAILURE;
    }
  } else {
    switch (replacement.finish(output)) {
      case ReplaceResult::Replaced:
        break;
      case ReplaceResult::WriteFailed:
        console.print(OUTPUT_NOT_WRITTEN);
        return FAILURE;
      case ReplaceResult::NotReplaced:
        console.print(format(INPUT_NOT_REPLACED, replacement.kept_path()));
        console.flush();
        replacement.keep();
        return FAILURE;
    }
  }
  console.print(FINISHED);
  return 0;
}

}  // namespace

int run(int argc, const char* const* argv) {
  platform::ensure_standard_streams();
  platform::install_interrupt_cleanup();
  Console console(platform::stdout_is_char_device());
  const int status = run_steps(argc, argv, console);
  // The messages are advisory: one that could not be shown changes nothing.
  console.finish();
  return status;
}

}  // namespace mojiyose
