/* A program built against the header of version 0.60 (tests/v0_60, a copy of
 * it as it was released), linked with this library: every function name of
 * 0.60 is there and means what it meant, the status of a call of spans that
 * leaves input (MOJIYOSE_OUTPUT_FULL then) included, so that a caller that
 * loops on it gets the whole text. Exit status 0, or 1 with the checks that
 * failed. */

#include <mojiyose/mojiyose.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The header of 0.60 has no macro of this name; this version's has. */
#if defined(mojiyose_options_init)
#error "built against this version's header, not 0.60's"
#endif

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "names_0_60_test: %s\n", what);
    ++failures;
  }
}

/* あい ｶﾞ and a LF, in Shift_JIS; converted: あい ガ and CR LF. */
static const uint8_t LINE[] = {0x82, 0xA0, 0x82, 0xA2, 0x20, 0xB6, 0xDE, 0x0A};
static const uint8_t CONVERTED[] = {0x82, 0xA0, 0x82, 0xA2, 0x20, 0x83, 0x4B, 0x0D, 0x0A};
/* More lines than one call of spans takes. */
enum { LINES = 3 * MOJIYOSE_SPANS_INPUT_MAX / 8 / 2 };

static int converted_lines(const uint8_t* out, size_t size) {
  size_t k;
  if (size != LINES * sizeof CONVERTED) return 0;
  for (k = 0; k < LINES; ++k) {
    if (memcmp(out + k * sizeof CONVERTED, CONVERTED, sizeof CONVERTED) != 0) return 0;
  }
  return 1;
}

int main(void) {
  const size_t text_size = LINES * sizeof LINE;
  const size_t out_room = LINES * sizeof CONVERTED;
  uint8_t* text = malloc(text_size);
  uint8_t* out = malloc(out_room);
  mojiyose_options options;
  mojiyose_converter* c = NULL;
  mojiyose_finder* f = NULL;
  size_t k, read = 0, written = 0, done = 0, size = 0, count = 0;
  int calls = 0, first_full = 0;
  mojiyose_status status;
  const mojiyose_span* spans = NULL;
  uint8_t room[7];
  if (text == NULL || out == NULL) return 1;
  for (k = 0; k < LINES; ++k) memcpy(text + k * sizeof LINE, LINE, sizeof LINE);

  /* Spans: a caller that loops while MOJIYOSE_OUTPUT_FULL gets the whole text. */
  mojiyose_options_init(&options);
  options.spans = 1;
  check(mojiyose_create(&options, &c) == MOJIYOSE_OK && c != NULL, "mojiyose_create");
  check(strlen(mojiyose_kernel_name(c)) > 0, "mojiyose_kernel_name");
  do {
    status = mojiyose_convert_spans(c, text + done, text_size - done, &read, &spans, &count, 1);
    if (calls++ == 0)
      first_full = status == MOJIYOSE_OUTPUT_FULL && read == MOJIYOSE_SPANS_INPUT_MAX;
    done += read;
    for (k = 0; k < count && status >= 0; ++k) {
      if (size + spans[k].size > out_room) break;
      memcpy(out + size, spans[k].data, spans[k].size);
      size += spans[k].size;
    }
  } while (status == MOJIYOSE_OUTPUT_FULL && calls < 10);
  check(first_full, "mojiyose_convert_spans leaves input with MOJIYOSE_OUTPUT_FULL");
  check(status == MOJIYOSE_OK && done == text_size && converted_lines(out, size),
        "mojiyose_convert_spans, looped on MOJIYOSE_OUTPUT_FULL, converts the whole text");
  check(mojiyose_encoding_chosen(c) == MOJIYOSE_ENCODING_SHIFT_JIS, "mojiyose_encoding_chosen");
  check(mojiyose_pieces(c) == LINES, "mojiyose_pieces");
  check(mojiyose_ended(c) == 0, "mojiyose_ended without a Ctrl-Z");

  /* A copying call through a buffer of a few bytes, after a reset. */
  mojiyose_reset(c);
  check(mojiyose_encoding_chosen(c) == MOJIYOSE_ENCODING_AUTO, "mojiyose_reset");
  check(mojiyose_output_bound(c, sizeof LINE) >= sizeof CONVERTED, "mojiyose_output_bound");
  done = size = 0;
  calls = 0;
  do {
    status =
        mojiyose_convert(c, LINE + done, sizeof LINE - done, &read, room, sizeof room, &written, 1);
    done += read;
    if (status >= 0 && size + written <= out_room) memcpy(out + size, room, written);
    size += written;
  } while (status == MOJIYOSE_OUTPUT_FULL && ++calls < 100);
  check(status == MOJIYOSE_OK && size == sizeof CONVERTED &&
            memcmp(out, CONVERTED, sizeof CONVERTED) == 0,
        "mojiyose_convert, looped on MOJIYOSE_OUTPUT_FULL, converts the line");
  mojiyose_reset(c);
  /* The Ctrl-Z ends DOS text, the text mode of ASCII text. */
  check(mojiyose_convert(c,
                         (const uint8_t*)"a\x1A"
                                         "b",
                         3, &read, room, sizeof room, &written, 1) == MOJIYOSE_OK &&
            written == 1 && mojiyose_ended(c) == 1,
        "mojiyose_ended after a Ctrl-Z");
  mojiyose_destroy(c);

  /* The finder's call. */
  mojiyose_options_init(&options);
  check(mojiyose_finder_create(&options, NULL, NULL, &f) == MOJIYOSE_OK, "mojiyose_finder_create");
  check(mojiyose_find(f, text, text_size, 1) == MOJIYOSE_OK &&
            mojiyose_finder_changed_lines(f) == LINES &&
            mojiyose_finder_encoding(f) == MOJIYOSE_ENCODING_SHIFT_JIS,
        "mojiyose_find");
  check(mojiyose_find(f, text, 1, 1) == MOJIYOSE_ERROR_FINISHED, "mojiyose_find after the end");
  mojiyose_finder_destroy(f);
  check(strcmp(mojiyose_status_string(MOJIYOSE_OUTPUT_FULL), "the output buffer is full") == 0,
        "mojiyose_status_string");
  free(text);
  free(out);
  return failures == 0 ? 0 : 1;
}
