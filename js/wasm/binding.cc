// The WebAssembly build's entry points, called by the npm package (js/src):
// the command's options, parsed by the command's own parser from the option
// arguments the package builds, and a finder whose changes are kept as binary
// records for JavaScript to read. Everything else the package calls is the C
// interface itself (include/mojiyose/mojiyose.h), exported as it is.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "mojiyose/mojiyose.h"

namespace {

/// A parsed set of options: the command's arguments and what was wrong with
/// them (empty where nothing).
struct Settings {
  mojiyose::Arguments args;
  std::string text;  ///< the argument strings, which `args` points into
};

mojiyose_options options_of(const Settings& s, const char* kernel) {
  const mojiyose::Arguments& args = s.args;
  mojiyose_options o;
  mojiyose_options_init(&o);
  o.encoding = args.encoding;
  o.classes = args.classes;
  o.reversed = args.reversed;
  o.keep = args.keep_text.data();
  o.keep_size = args.keep_text.size();
  o.keep_encoding = MOJIYOSE_ENCODING_UTF8;
  o.dos_text = args.text_mode;
  o.kernel = kernel;
  o.threads = 0;
  o.spans = 0;
  return o;
}

/// A change as a record: line and column as doubles (exact below 2^53), the
/// encoding, the character's size and the size of its UTF-8 form as bytes,
/// then the character's bytes as they are in the text, then its UTF-8 form as
/// the command's check report shows it (the Shift_JIS byte 0x5C as the yen
/// sign it stands for there).
void record_change(void*, const mojiyose_change* c, mojiyose_report* report) {
  uint8_t shown[64];
  std::size_t shown_size = 0;  // 0 (nothing shown) where it does not fit
  mojiyose_change_character(c, MOJIYOSE_ENCODING_UTF8, shown, sizeof shown, &shown_size);
  uint8_t head[19];
  const double line = static_cast<double>(c->line), column = static_cast<double>(c->column);
  std::memcpy(head, &line, 8);
  std::memcpy(head + 8, &column, 8);
  head[16] = static_cast<uint8_t>(c->encoding);
  head[17] = static_cast<uint8_t>(c->character_size);
  head[18] = static_cast<uint8_t>(shown_size);
  mojiyose_report_append(report, head, sizeof head);
  mojiyose_report_append(report, c->character, c->character_size);
  mojiyose_report_append(report, shown, shown_size);
}

}  // namespace

extern "C" {

/// Parses `count` option arguments, each ended by a NUL, laid one after
/// another in `block` (UTF-8, as a command line in a UTF-8 locale is).
EMSCRIPTEN_KEEPALIVE Settings* mjw_settings(const char* block, int count) {
  auto* s = new Settings;
  std::size_t size = 0;
  for (int k = 0; k < count; ++k) size += std::strlen(block + size) + 1;
  s->text.assign(block, size);
  std::vector<const char*> argv{"mojiyose"};
  for (std::size_t at = 0; at < size; at += std::strlen(s->text.data() + at) + 1) {
    argv.push_back(s->text.data() + at);
  }
  s->args = mojiyose::parse_arguments(static_cast<int>(argv.size()), argv.data(), true);
  return s;
}

/// What is wrong with the options, as the command's diagnostic says it; ""
/// where nothing is.
EMSCRIPTEN_KEEPALIVE const char* mjw_settings_error(const Settings* s) {
  if (s->args.unknown) return s->args.wrong.c_str();
  if (!s->args.names.empty()) return "an option argument that is no option";
  return "";
}

EMSCRIPTEN_KEEPALIVE void mjw_settings_free(Settings* s) {
  delete s;
}

/// Makes a converter from `s` and the kernel named (NULL or "": the best).
EMSCRIPTEN_KEEPALIVE int mjw_converter_create(const Settings* s, const char* kernel,
                                              mojiyose_converter** out) {
  const mojiyose_options o = options_of(*s, kernel);
  return mojiyose_converter_create(&o, out);
}

/// Makes a finder from `s` whose changes are records (record_change).
EMSCRIPTEN_KEEPALIVE int mjw_finder_create(const Settings* s, const char* kernel,
                                           mojiyose_finder** out) {
  const mojiyose_options o = options_of(*s, kernel);
  return mojiyose_finder_create(&o, record_change, nullptr, out);
}

/// The counts of 64 bits, as doubles (exact below 2^53).
EMSCRIPTEN_KEEPALIVE double mjw_pieces(const mojiyose_converter* c) {
  return static_cast<double>(mojiyose_converter_pieces(c));
}
EMSCRIPTEN_KEEPALIVE double mjw_changed_lines(const mojiyose_finder* f) {
  return static_cast<double>(mojiyose_finder_changed_lines(f));
}

}  // extern "C"
