/* A program built against the header of version 0.60 (tests/v0_60, a copy of
 * it as it was released), linked with this library: its options, which end
 * before the field `reversed`, are filled and read as far as they go and no
 * further, and it converts, finds and refuses as it did. Exit status 0, or
 * 1 with the check that failed. */

#include <mojiyose/mojiyose.h>
#include <stdio.h>

/* The header of 0.60 has no macro of this name; this version's has. */
#if defined(mojiyose_options_init)
#error "built against this version's header, not 0.60's"
#endif
#include <string.h>

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "options_0_60_test: %s\n", what);
    ++failures;
  }
}

/* The options and the bytes after them, which the library must not touch. */
struct guarded {
  mojiyose_options options;
  unsigned char after[32];
};

static int untouched(const struct guarded* g) {
  size_t k;
  for (k = 0; k < sizeof g->after; ++k) {
    if (g->after[k] != 0xA5) return 0;
  }
  return 1;
}

int main(void) {
  struct guarded g;
  /* ｶﾞ１Ａ｡ in Shift_JIS, with a LF. */
  static const uint8_t text[] = {0xB6, 0xDE, 0x82, 0x50, 0x82, 0x60, 0xA1, 0x0A};
  /* ガ1A。 and CR LF: the default and punct. */
  static const uint8_t want[] = {0x83, 0x4B, 0x31, 0x41, 0x81, 0x42, 0x0D, 0x0A};
  uint8_t out[64];
  size_t written = 0, read = 0;
  mojiyose_converter* c = NULL;
  mojiyose_finder* f = NULL;

  memset(&g, 0xA5, sizeof g);
  mojiyose_options_init(&g.options);
  check(g.options.size == sizeof g.options, "init sets the size of the 0.60 structure");
  check(untouched(&g), "init writes nothing past the 0.60 structure");
  check(g.options.classes == MOJIYOSE_CLASSES_DEFAULT &&
            g.options.dos_text == 2 /* MOJIYOSE_TEXT_AUTO, the default since */ &&
            g.options.threads == 0 && g.options.spans == 0,
        "init fills the defaults");

  g.options.encoding = MOJIYOSE_ENCODING_SHIFT_JIS;
  g.options.classes = MOJIYOSE_CLASSES_DEFAULT | MOJIYOSE_CLASS_PUNCT;
  check(mojiyose_convert_buffer(&g.options, text, sizeof text, out, sizeof out, &written) ==
                MOJIYOSE_OK &&
            written == sizeof want && memcmp(out, want, sizeof want) == 0,
        "convert_buffer converts by the options");
  check(untouched(&g), "convert_buffer reads nothing past the 0.60 structure");

  check(mojiyose_create(&g.options, &c) == MOJIYOSE_OK, "create takes the 0.60 structure");
  check(
      mojiyose_convert(c, text, sizeof text, &read, out, sizeof out, &written, 1) == MOJIYOSE_OK &&
          read == sizeof text && written == sizeof want && memcmp(out, want, sizeof want) == 0,
      "a converter converts by the options");
  mojiyose_destroy(c);

  check(mojiyose_finder_create(&g.options, NULL, NULL, &f) == MOJIYOSE_OK,
        "finder_create takes the 0.60 structure");
  check(mojiyose_find(f, text, sizeof text, 1) == MOJIYOSE_OK &&
            mojiyose_finder_changed_lines(f) == 1,
        "a finder finds the line that would change");
  mojiyose_finder_destroy(f);

  /* Any other size is still refused. */
  g.options.size = sizeof g.options - 4;
  c = NULL;
  check(mojiyose_create(&g.options, &c) == MOJIYOSE_ERROR_ARGUMENT && c == NULL,
        "a structure of another size is refused");
  check(untouched(&g), "nothing past the structure was written");
  return failures == 0 ? 0 : 1;
}
