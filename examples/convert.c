/* Converts the file INPUT and writes the result to standard output, reading
 * it in buffers of 4093 bytes (so that characters are cut at their edges) and
 * writing through a fixed output buffer of 1000 bytes, smaller than most
 * buffers' output: a call that fills it returns MOJIYOSE_OUTPUT_FULL, the
 * buffer is written out, and the call is made again with the rest of the
 * input. Then writes the reading the converter chose and the line pieces it
 * read to standard error:
 *   convert INPUT > OUTPUT
 * Built against the installed libmojiyose-dev by .ci/package. */
#include <mojiyose/mojiyose.h>
#include <stdio.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

enum { CHUNK = 4093, ROOM = 1000 };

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
  mojiyose_status status = mojiyose_converter_create(&options, &converter);
  if (status != MOJIYOSE_OK) {
    fprintf(stderr, "mojiyose_converter_create: %s\n", mojiyose_status_string(status));
    fclose(input);
    return 1;
  }
  static uint8_t in[CHUNK], out[ROOM];
  int failed = 0;
  int last = 0;
  while (!failed && !last) {
    size_t size = fread(in, 1, sizeof in, input);
    if (ferror(input)) {
      perror(argv[1]);
      failed = 1;
      break;
    }
    last = feof(input);
    /* The whole buffer, in as many calls as the output takes. */
    size_t done = 0;
    do {
      size_t read = 0;
      size_t written = 0;
      status = mojiyose_converter_convert(converter, in + done, size - done, &read, out, sizeof out,
                                          &written, last);
      done += read;
      if (status < 0) {
        fprintf(stderr, "mojiyose_converter_convert: %s\n", mojiyose_status_string(status));
        failed = 1;
      } else if (fwrite(out, 1, written, stdout) != written) {
        perror("standard output");
        failed = 1;
      }
    } while (!failed && status == MOJIYOSE_OUTPUT_FULL);
  }
  if (fflush(stdout) != 0) {
    perror("standard output");
    failed = 1;
  }
  if (!failed) {
    fprintf(stderr, "%s, %llu pieces\n", encoding_name(mojiyose_converter_encoding(converter)),
            (unsigned long long)mojiyose_converter_pieces(converter));
  }
  mojiyose_converter_destroy(converter);
  fclose(input);
  return failed;
}
