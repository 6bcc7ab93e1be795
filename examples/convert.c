/* Converts the file INPUT and writes the result to standard output, reading
 * it in buffers of 4093 bytes (so that characters are cut at their edges) and
 * writing through an output buffer of mojiyose_output_bound bytes, which
 * takes each call whole. Then writes the reading the converter chose and the
 * line pieces it read to standard error:
 *   convert INPUT > OUTPUT
 * Built against the installed libmojiyose-dev by .ci/package. */
#include <mojiyose/mojiyose.h>
#include <stdio.h>
#include <stdlib.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

enum { CHUNK = 4093 };

static const char* encoding_name(mojiyose_encoding encoding) {
  switch (encoding) {
    case MOJIYOSE_ENCODING_SHIFT_JIS:
      return "Shift_JIS";
    case MOJIYOSE_ENCODING_UTF8:
      return "UTF-8";
    default:
      return "undecided";
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s INPUT\n", argv[0]);
    return 2;
  }
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY); /* the bytes as they are, no CR added */
#endif
  FILE* input = fopen(argv[1], "rb");
  if (input == NULL) {
    perror(argv[1]);
    return 1;
  }
  mojiyose_options options;
  mojiyose_options_init(&options);
  mojiyose_converter* converter = NULL;
  mojiyose_status status = mojiyose_create(&options, &converter);
  if (status != MOJIYOSE_OK) {
    fprintf(stderr, "mojiyose_create: %s\n", mojiyose_status_string(status));
    fclose(input);
    return 1;
  }
  size_t room = mojiyose_output_bound(converter, CHUNK);
  uint8_t* out = room == SIZE_MAX ? NULL : malloc(room);
  static uint8_t in[CHUNK];
  int failed = out == NULL;
  if (failed) {
    fprintf(stderr, "no room for an output buffer of %zu bytes\n", room);
  }
  int last = 0;
  while (!failed && !last) {
    size_t size = fread(in, 1, sizeof in, input);
    if (ferror(input)) {
      perror(argv[1]);
      failed = 1;
      break;
    }
    last = feof(input);
    /* The bound is asked again: it counts what the converter holds. */
    if (mojiyose_output_bound(converter, size) > room) {
      fprintf(stderr, "the output bound grew past %zu bytes\n", room);
      failed = 1;
      break;
    }
    size_t read = 0;
    size_t written = 0;
    status = mojiyose_convert(converter, in, size, &read, out, room, &written, last);
    if (status != MOJIYOSE_OK || read != size) {
      fprintf(stderr, "mojiyose_convert: %s\n", mojiyose_status_string(status));
      failed = 1;
      break;
    }
    if (fwrite(out, 1, written, stdout) != written) {
      perror("standard output");
      failed = 1;
    }
  }
  if (fflush(stdout) != 0) {
    perror("standard output");
    failed = 1;
  }
  if (!failed) {
    fprintf(stderr, "%s, %llu pieces\n", encoding_name(mojiyose_encoding_chosen(converter)),
            (unsigned long long)mojiyose_pieces(converter));
  }
  free(out);
  mojiyose_destroy(converter);
  fclose(input);
  return failed;
}
