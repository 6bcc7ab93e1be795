/* The library's C interface from a translation unit compiled as C (C99): the
 * header is C, a caller's loop of calls with a small output buffer gets the
 * bytes of one call, and a finder fed in pieces reports what one call does.
 * Exit status 0 where every check held. */
#include <stdio.h>
#include <string.h>

#include "mojiyose/mojiyose.h"

/* Raised by `check` and directly by `report_change`, which has no message to print; a failed check
   stops nothing, so one run shows each check that fails. */
static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "c_api_test: %s\n", what);
    ++failures;
  }
}

/* Converts `in` (`n` bytes) with `options` in pieces of `piece` bytes into an
 * output buffer of `room` bytes at a time; the result into `out`. */
static size_t convert_in_steps(const mojiyose_options* options, const char* in, size_t n,
                               size_t piece, size_t room, char* out, size_t out_size) {
  /* Stays NULL until `mojiyose_create` fills it; this function owns the converter and destroys it
     on the one path that follows a successful create. */
  mojiyose_converter* c = NULL;
  /* `room` is handed to the library as the size of this buffer, so a caller must keep it at 64 or
     less; `main` goes up to 16. */
  uint8_t dst[64];
  size_t at = 0, total = 0;
  /* A length of 0 stands for the failure: the callers expect some bytes, so their length check
     catches it. */
  if (mojiyose_create(options, &c) != MOJIYOSE_OK) return 0;
  for (;;) {
    /* The smaller of what is left and `piece`: 10 bytes in pieces of 4 are offered as 4, 4 and 2.
       Bytes the converter did not read are offered again on the next turn, as `at` moves on by
       `read` and not by `take`. */
    size_t take = n - at < piece ? n - at : piece;
    /* Worked out anew each turn. Once the end is within reach it stays set, and after the last
       byte is read the calls go on with `take` 0 and `last` 1, which drains output that did not
       fit before. */
    int last = at + take == n;
    size_t read = 0, written = 0;
    mojiyose_status s =
        mojiyose_convert(c, (const uint8_t*)in + at, take, &read, dst, room, &written, last);
    /* Negative statuses are errors and end the loop; others let it go on. The room in `out` is
       checked before the copy, and a result cut short here has the wrong length for the caller's
       comparison. */
    if (s < 0 || total + written > out_size) break;
    memcpy(out + total, dst, written);
    total += written;
    at += read;
    /* Both conditions are needed: OK before the last piece only means that more text is wanted,
       and another status on the last piece means that output is still to be fetched. */
    if (s == MOJIYOSE_OK && last) break;
  }
  mojiyose_destroy(c);
  return total;
}

/* A finder's function: "LINE:COLUMN:" and the character's bytes, a line of
 * the report each. */
static void report_change(void* context, const mojiyose_change* change, mojiyose_report* report) {
  /* Room for the worst case: two 64-bit numbers of 20 digits, two colons and the NUL make 43
     bytes. */
  char head[48];
  /* The casts make the arguments fit `%lu` whatever integer types the fields have. `n` leaves out
     the NUL, so it is not appended to the report. */
  int n = sprintf(head, "%lu:%lu:", (unsigned long)change->line, (unsigned long)change->column);
  /* `context` is the `calls` pointer that `find_in_pieces` gave at creation. It is counted before
     the appends, so a failed append does not also upset the count of calls. */
  ++*(int*)context;
  /* The appends run in order and stop at the first that fails, so a line is not continued after a
     missing part. */
  if (mojiyose_report_append(report, head, (size_t)n) != MOJIYOSE_OK ||
      mojiyose_report_append(report, change->character, change->character_size) != MOJIYOSE_OK ||
      mojiyose_report_append(report, "\n", 1) != MOJIYOSE_OK) {
    ++failures;
  }
}

/* Finds the changes of `in` (`n` bytes) with `options` in pieces of `piece`
 * bytes, the report into `out`; the calls of the function into `*calls`. */
static size_t find_in_pieces(const mojiyose_options* options, const char* in, size_t n,
                             size_t piece, char* out, size_t out_size, int* calls) {
  mojiyose_finder* f = NULL;
  size_t at = 0, total = 0;
  *calls = 0;
  /* `calls` travels through the library as the context and comes back to `report_change`, so it
     must outlive the finder. */
  if (mojiyose_finder_create(options, report_change, calls, &f) != MOJIYOSE_OK) return 0;
  for (;;) {
    /* Unlike the converter, the finder gives no count of bytes read: a successful call has taken
       the whole piece, hence `at += take` below. */
    size_t take = n - at < piece ? n - at : piece;
    int last = at + take == n;
    const mojiyose_span* spans = NULL;
    size_t count = 0, k;
    if (mojiyose_find(f, (const uint8_t*)in + at, take, last) != MOJIYOSE_OK) break;
    /* The report is fetched after each piece and its spans are copied out before the finder is
       called again, so nothing here relies on them lasting longer. */
    if (mojiyose_finder_report(f, &spans, &count) != MOJIYOSE_OK) break;
    /* A span that would not fit is left out whole, and the short total then fails the caller's
       length check. */
    for (k = 0; k < count && total + spans[k].size <= out_size; ++k) {
      memcpy(out + total, spans[k].data, spans[k].size);
      total += spans[k].size;
    }
    at += take;
    if (last) break;
  }
  /* The finder's own count must agree with the calls of the function, one for each changed line. A
     mismatch is turned into an empty report, which the caller's comparison refuses. */
  if (mojiyose_finder_changed_lines(f) != (uint64_t)*calls) total = 0;
  mojiyose_finder_destroy(f);
  return total;
}

/* The functions over values: a class list, a keep list, a change's
 * character. */
static void check_values(void) {
  /* Each row starts from `from` and `named_before` and gives both values after the call. An
     unsigned first item replaces the starting set, a signed one edits it: "-yen" takes one class
     from the defaults and names none, while "kana,-kana" ends with no class but still names kana.
     Rows that fail expect both values untouched, even "kana,+bogus", whose first item is good;
     they start from VU so that a partial write would show. */
  static const struct {
    const char* list;
    size_t size; /* 0: strlen(list) */
    unsigned from, named_before;
    mojiyose_status status;
    unsigned classes, named;
  } lists[] = {
      {"kana", 0, MOJIYOSE_CLASSES_DEFAULT, 0, MOJIYOSE_OK, MOJIYOSE_CLASS_KANA,
       MOJIYOSE_CLASS_KANA},
      {"digits,letters", 0, MOJIYOSE_CLASSES_DEFAULT, 0, MOJIYOSE_OK,
       MOJIYOSE_CLASS_DIGITS | MOJIYOSE_CLASS_LETTERS,
       MOJIYOSE_CLASS_DIGITS | MOJIYOSE_CLASS_LETTERS},
      {"+punct", 0, MOJIYOSE_CLASSES_DEFAULT, 0, MOJIYOSE_OK,
       MOJIYOSE_CLASSES_DEFAULT | MOJIYOSE_CLASS_PUNCT, MOJIYOSE_CLASS_PUNCT},
      {"-yen", 0, MOJIYOSE_CLASSES_DEFAULT, 0, MOJIYOSE_OK,
       MOJIYOSE_CLASSES_DEFAULT & ~MOJIYOSE_CLASS_YEN, 0},
      {"+vu,-kana", 0, MOJIYOSE_CLASS_KANA, 0, MOJIYOSE_OK, MOJIYOSE_CLASS_VU, MOJIYOSE_CLASS_VU},
      {"kana,-kana", 0, MOJIYOSE_CLASSES_ALL, 0, MOJIYOSE_OK, 0, MOJIYOSE_CLASS_KANA},
      {"kana,digits,letters,symbols,yen,punct,vu", 0, 0, 0, MOJIYOSE_OK, MOJIYOSE_CLASSES_ALL,
       MOJIYOSE_CLASSES_ALL},
      /* named is added to, not set */
      {"yen", 0, 0, MOJIYOSE_CLASS_VU, MOJIYOSE_OK, MOJIYOSE_CLASS_YEN,
       MOJIYOSE_CLASS_VU | MOJIYOSE_CLASS_YEN},
      /* the size given, not the NUL, ends the list */
      {"vu,bogus", 2, 0, 0, MOJIYOSE_OK, MOJIYOSE_CLASS_VU, MOJIYOSE_CLASS_VU},
      {"", 0, MOJIYOSE_CLASS_VU, 0, MOJIYOSE_ERROR_ARGUMENT, MOJIYOSE_CLASS_VU, 0},
      {",kana", 0, MOJIYOSE_CLASS_VU, 0, MOJIYOSE_ERROR_ARGUMENT, MOJIYOSE_CLASS_VU, 0},
      {"kana,", 0, MOJIYOSE_CLASS_VU, 0, MOJIYOSE_ERROR_ARGUMENT, MOJIYOSE_CLASS_VU, 0},
      {"+", 0, MOJIYOSE_CLASS_VU, 0, MOJIYOSE_ERROR_ARGUMENT, MOJIYOSE_CLASS_VU, 0},
      {"Kana", 0, MOJIYOSE_CLASS_VU, 0, MOJIYOSE_ERROR_ARGUMENT, MOJIYOSE_CLASS_VU, 0},
      {"kana ", 0, MOJIYOSE_CLASS_VU, 0, MOJIYOSE_ERROR_ARGUMENT, MOJIYOSE_CLASS_VU, 0},
      {"kana,+bogus", 0, MOJIYOSE_CLASS_VU, 0, MOJIYOSE_ERROR_ARGUMENT, MOJIYOSE_CLASS_VU, 0},
      {"kana\0digits", 11, MOJIYOSE_CLASS_VU, 0, MOJIYOSE_ERROR_ARGUMENT, MOJIYOSE_CLASS_VU, 0},
  };
  /* The bytes must be whole characters of the encoding given. The 13 bytes of the third row are
     characters of 1, 3, 3, 2 and 4 bytes. The five bytes 83 4B B6 8A BF are two, one and two bytes
     in Shift_JIS, but in UTF-8 they fail at once, as 83 cannot begin a character. A null pointer
     is accepted only with size 0. */
  static const struct {
    const char* keep;
    size_t size;
    mojiyose_encoding encoding;
    mojiyose_status status;
  } keeps[] = {
      {"", 0, MOJIYOSE_ENCODING_UTF8, MOJIYOSE_OK},
      {NULL, 0, MOJIYOSE_ENCODING_SHIFT_JIS, MOJIYOSE_OK},
      {"a\xE6\xBC\xA2\xEF\xBD\xB6\xC2\xA5\xF0\x9F\x98\x80", 13, MOJIYOSE_ENCODING_UTF8,
       MOJIYOSE_OK},
      {"\xC0\xAF", 2, MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ERROR_ARGUMENT},         /* overlong */
      {"\xED\xA0\x80", 3, MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ERROR_ARGUMENT},     /* surrogate */
      {"\xF4\x90\x80\x80", 4, MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ERROR_ARGUMENT}, /* past U+10FFFF */
      {"\xE6\xBC", 2, MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ERROR_ARGUMENT},         /* cut */
      {"\x83\x4B\xB6\x8A\xBF", 5, MOJIYOSE_ENCODING_SHIFT_JIS, MOJIYOSE_OK},
      {"\x83\x4B\xB6\x8A\xBF", 5, MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ERROR_ARGUMENT},
      {"a\x83", 2, MOJIYOSE_ENCODING_SHIFT_JIS, MOJIYOSE_ERROR_ARGUMENT}, /* a lead byte alone */
      {"\x83\x7F", 2, MOJIYOSE_ENCODING_SHIFT_JIS, MOJIYOSE_ERROR_ARGUMENT},
      {"a", 1, MOJIYOSE_ENCODING_AUTO, MOJIYOSE_ERROR_ARGUMENT},
      {"a", 1, (mojiyose_encoding)7, MOJIYOSE_ERROR_ARGUMENT},
      {NULL, 1, MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ERROR_ARGUMENT},
  };
  /* `character` is in the encoding `from`, `shown` is what must come out in `to`. Between
     different encodings 漢 becomes a single "?", whether it has two bytes or three; in its own
     encoding it is copied. Backslash and the yen sign map to each other. */
  static const struct {
    const char* character;
    mojiyose_encoding from, to;
    const char* shown;
  } characters[] = {
      {"\xB6\xDE", MOJIYOSE_ENCODING_SHIFT_JIS, MOJIYOSE_ENCODING_UTF8,
       "\xEF\xBD\xB6\xEF\xBE\x9E"}, /* ｶﾞ */
      {"\xB6\xDE", MOJIYOSE_ENCODING_SHIFT_JIS, MOJIYOSE_ENCODING_SHIFT_JIS, "\xB6\xDE"},
      {"\x82\x60", MOJIYOSE_ENCODING_SHIFT_JIS, MOJIYOSE_ENCODING_UTF8, "\xEF\xBC\xA1"}, /* Ａ */
      {"\x83\x4B", MOJIYOSE_ENCODING_SHIFT_JIS, MOJIYOSE_ENCODING_UTF8, "\xE3\x82\xAC"}, /* ガ */
      {"\\", MOJIYOSE_ENCODING_SHIFT_JIS, MOJIYOSE_ENCODING_UTF8, "\xC2\xA5"},
      {"\xC2\xA5", MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ENCODING_SHIFT_JIS, "\\"},
      {"\xEF\xBC\xA1", MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ENCODING_SHIFT_JIS, "\x82\x60"},
      {"\xEF\xBD\xB6\xEF\xBE\x9E", MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ENCODING_SHIFT_JIS, "\xB6\xDE"},
      {"A", MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ENCODING_SHIFT_JIS, "A"},
      {"\x8A\xBF", MOJIYOSE_ENCODING_SHIFT_JIS, MOJIYOSE_ENCODING_UTF8, "?"}, /* 漢: none */
      {"\x8A\xBF", MOJIYOSE_ENCODING_SHIFT_JIS, MOJIYOSE_ENCODING_SHIFT_JIS, "\x8A\xBF"},
      {"\xE6\xBC\xA2", MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ENCODING_SHIFT_JIS, "?"},
      {"\xE6\xBC\xA2", MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ENCODING_UTF8, "\xE6\xBC\xA2"},
      {"\xC3\xA9", MOJIYOSE_ENCODING_UTF8, MOJIYOSE_ENCODING_UTF8, "??"}, /* two bytes, not ¥ */
  };
  size_t k;
  for (k = 0; k < sizeof lists / sizeof lists[0]; ++k) {
    /* Fresh copies for each row, since the parser writes through both pointers. */
    unsigned classes = lists[k].from, named = lists[k].named_before;
    /* The explicit size matters for "kana\0digits": its 11 bytes include the NUL and must be
       refused, whereas `strlen` would give 4 and a valid "kana". */
    size_t size = lists[k].size != 0 ? lists[k].size : strlen(lists[k].list);
    /* The call stands first in the condition because `&&` evaluates left to right: the two
       comparisons then see what it wrote. The list itself is the message, which names the failing
       row. */
    check(mojiyose_classes_parse(lists[k].list, size, &classes, &named) == lists[k].status &&
              classes == lists[k].classes && named == lists[k].named,
          lists[k].list);
    /* The first call may have changed the set, so the second starts from the row's value again. */
    classes = lists[k].from;
    check(mojiyose_classes_parse(lists[k].list, size, &classes, NULL) == lists[k].status &&
              classes == lists[k].classes,
          "a class list without `named`");
  }
  {
    /* A null list is refused even with size 0, unlike a null keep list. `classes` is shared by the
       two calls that receive it and must still be 0 after both. */
    unsigned classes = 0;
    check(mojiyose_classes_parse("kana", 4, NULL, NULL) == MOJIYOSE_ERROR_ARGUMENT &&
              mojiyose_classes_parse(NULL, 4, &classes, NULL) == MOJIYOSE_ERROR_ARGUMENT &&
              mojiyose_classes_parse(NULL, 0, &classes, NULL) == MOJIYOSE_ERROR_ARGUMENT &&
              classes == 0,
          "a class list of null pointers");
  }
  for (k = 0; k < sizeof keeps / sizeof keeps[0]; ++k) {
    check(mojiyose_keep_check(keeps[k].keep, keeps[k].size, keeps[k].encoding) == keeps[k].status,
          "a keep list");
  }
  for (k = 0; k < sizeof characters / sizeof characters[0]; ++k) {
    mojiyose_change change;
    uint8_t shown[32];
    /* A value that no row expects, so a call that leaves it unset fails the length comparison. */
    size_t written = 99;
    /* Fields that the test does not fill in are zero rather than indeterminate. */
    memset(&change, 0, sizeof change);
    change.line = change.column = 1;
    change.character = (const uint8_t*)characters[k].character;
    change.character_size = strlen(characters[k].character);
    change.encoding = characters[k].from;
    /* The length is compared before the bytes, so `memcmp` reads no further than the expected
       string. */
    check(mojiyose_change_character(&change, characters[k].to, shown, sizeof shown, &written) ==
                  MOJIYOSE_OK &&
              written == strlen(characters[k].shown) &&
              memcmp(shown, characters[k].shown, written) == 0,
          characters[k].shown);
    /* Room for less than three bytes a byte: nothing written. */
    check(mojiyose_change_character(&change, characters[k].to, shown,
                                    MOJIYOSE_CHARACTER_GROWTH * change.character_size - 1,
                                    &written) == MOJIYOSE_OUTPUT_FULL &&
              written == 0,
          "a character without room");
    /* Automatic detection is a choice for input; output needs a definite encoding, and asking for
       this one must write nothing. */
    check(mojiyose_change_character(&change, MOJIYOSE_ENCODING_AUTO, shown, sizeof shown,
                                    &written) == MOJIYOSE_ERROR_ARGUMENT &&
              written == 0,
          "a character shown in no encoding");
    check(mojiyose_change_character(NULL, characters[k].to, shown, sizeof shown, &written) ==
              MOJIYOSE_ERROR_ARGUMENT,
          "no change");
    /* Done last in the turn because it spoils `change`, which the next turn builds afresh. */
    change.encoding = (mojiyose_encoding)7;
    check(mojiyose_change_character(&change, characters[k].to, shown, sizeof shown, &written) ==
              MOJIYOSE_ERROR_ARGUMENT,
          "a change of no encoding");
  }
}

/* One `options` serves the whole function: a block that changes a field puts it back afterwards,
   and later blocks depend on that, so keep the order or restore the fields when moving a block. */
int main(void) {
  /* ｶﾞｷﾞ Ａ１ LF, and the same in UTF-8: Shift_JIS is DOS text, UTF-8 keeps
   * its line ends. */
  static const char sjis[] = "\xB6\xDE\xB7\xDE \x82\x60\x82\x50\n";
  /* The 10 input bytes become 9: each katakana and its mark, two bytes, become one two-byte
     character, each wide character shrinks from two bytes to one, and the LF grows to CR LF. */
  static const char sjis_out[] = "\x83\x4B\x83\x4D A1\r\n";
  static const char utf8[] = "\xEF\xBD\xB6\xEF\xBE\x9E\xEF\xBC\xA1\n";
  /* The literal is split because a hex escape takes as many hex digits as follow: joined, `\xAC`
     would swallow the `A`. */
  static const char utf8_out[] =
      "\xE3\x82\xAC"
      "A\n";
  mojiyose_options options;
  mojiyose_converter* c = NULL;
  char out[256];
  uint8_t one[1];
  size_t n, piece, room, read = 0, written = 0;

  mojiyose_options_init(&options);
  check(options.size == sizeof options, "options_init sets the size");
  check(options.classes == MOJIYOSE_CLASSES_DEFAULT && options.dos_text == MOJIYOSE_TEXT_AUTO,
        "options_init sets the defaults");

  /* Runs to one more than the 10 bytes of text, as `sizeof` counts the NUL, so it covers single
     bytes up to the whole text at once; both texts have that length. */
  for (piece = 1; piece <= sizeof sjis; ++piece) {
    /* Tries 1, 6, 11 and 16 bytes. With room for 1, a character of several bytes has to come out
       over several calls. */
    for (room = 1; room <= 16; room += 5) {
      n = convert_in_steps(&options, sjis, sizeof sjis - 1, piece, room, out, sizeof out);
      check(n == sizeof sjis_out - 1 && memcmp(out, sjis_out, n) == 0,
            "Shift_JIS in pieces and small steps");
      n = convert_in_steps(&options, utf8, sizeof utf8 - 1, piece, room, out, sizeof out);
      check(n == sizeof utf8_out - 1 && memcmp(out, utf8_out, n) == 0,
            "UTF-8 in pieces and small steps");
    }
  }

  /* With the mode off, line ends and Ctrl-Z must pass through untouched. Pieces of 2 part the CR
     from its LF, so the pair is also tested across a cut. */
  options.dos_text = 0;
  n = convert_in_steps(&options,
                       "a\r\n\x1A"
                       "b",
                       5, 2, 3, out, sizeof out);
  check(n == 5 && memcmp(out,
                         "a\r\n\x1A"
                         "b",
                         5) == 0,
        "DOS text mode off");
  /* The UTF-8 text that kept its LF above now gets CR LF: 3 + 1 + 2 bytes make the 6 expected. */
  options.dos_text = MOJIYOSE_TEXT_DOS;
  n = convert_in_steps(&options, utf8, sizeof utf8 - 1, 3, 5, out, sizeof out);
  check(n == 6 && memcmp(out,
                         "\xE3\x82\xAC"
                         "A\r\n",
                         6) == 0,
        "UTF-8 in DOS text mode");
  options.dos_text = MOJIYOSE_TEXT_AUTO;
  {
    /* UTF-16 text is refused: no byte of it is converted. */
    static const char utf16[] = "\xFF\xFE\x42\x00\x0A\x00";
    check(mojiyose_convert_buffer(&options, (const uint8_t*)utf16, 6, (uint8_t*)out, sizeof out,
                                  &written) == MOJIYOSE_ERROR_UTF16 &&
              written == 0,
          "UTF-16 is refused");
    /* Pins the exact wording, so a change to the library's message must be made here too. */
    check(strcmp(mojiyose_status_string(MOJIYOSE_ERROR_UTF16),
                 "the text is UTF-16, neither Shift_JIS nor UTF-8") == 0,
          "the refusal's status string");
  }

  check(mojiyose_buffer_bound(5) == 15, "the buffer bound");
  check(mojiyose_convert_buffer(&options, (const uint8_t*)sjis, sizeof sjis - 1, (uint8_t*)out,
                                sizeof out, &written) == MOJIYOSE_OK &&
            written == sizeof sjis_out - 1 && memcmp(out, sjis_out, written) == 0,
        "the one-shot call");
  /* The result takes 9 bytes, so 3 cannot hold it; the call must say so rather than report
     success. */
  check(mojiyose_convert_buffer(&options, (const uint8_t*)sjis, sizeof sjis - 1, (uint8_t*)out, 3,
                                &written) == MOJIYOSE_OUTPUT_FULL,
        "the one-shot call without room");

  options.kernel = "no such kernel";
  /* `c` has been NULL since its declaration and must remain so, which leaves nothing to destroy
     after a failed create. */
  check(mojiyose_create(&options, &c) == MOJIYOSE_ERROR_KERNEL && c == NULL, "an unknown kernel");
  options.kernel = NULL;
  check(mojiyose_create(&options, NULL) == MOJIYOSE_ERROR_ARGUMENT, "a null converter pointer");

  /* In C an enumeration holds any int: values the header does not name are
   * refused, not misread. */
  options.encoding = (mojiyose_encoding)7;
  check(mojiyose_create(&options, &c) == MOJIYOSE_ERROR_ARGUMENT && c == NULL,
        "an encoding of no name");
  /* Tests the lower end as well: a check against the highest value alone would let -1 through
     where the enumeration is signed. */
  options.encoding = (mojiyose_encoding)-1;
  check(mojiyose_create(&options, &c) == MOJIYOSE_ERROR_ARGUMENT && c == NULL,
        "a negative encoding");
  options.encoding = MOJIYOSE_ENCODING_AUTO;
  /* The keep list is valid in itself, so the refusal can only come from its encoding. */
  options.keep = "a";
  options.keep_size = 1;
  options.keep_encoding = (mojiyose_encoding)9;
  check(mojiyose_create(&options, &c) == MOJIYOSE_ERROR_ARGUMENT && c == NULL,
        "a keep encoding of no name");
  options.keep = NULL;
  options.keep_size = 0;
  options.keep_encoding = MOJIYOSE_ENCODING_UTF8;
  check(strcmp(mojiyose_status_string((mojiyose_status)42), "unknown status") == 0 &&
            strcmp(mojiyose_status_string((mojiyose_status)-42), "unknown status") == 0,
        "a status of no name");

  {
    /* ab CR LF ｶ CR ﾞ LF 漢Ａ: the mark joins across the CR (its line's
     * LF, to be written as CR LF, comes after it); a two-byte character is
     * one column. */
    static const char text[] = "ab\r\n\xB6\r\xDE\n\x8A\xBF\x82\x60";
    static const char want[] = "2:1:\xB6\xDE\n3:2:\x82\x60\n";
    mojiyose_finder* f = NULL;
    int calls = 0;
    /* The encoding is fixed, so these short pieces do not depend on detection. */
    options.encoding = MOJIYOSE_ENCODING_SHIFT_JIS;
    /* At a piece of 1 the katakana, the CR and the mark arrive in three separate calls, so the
       finder has to carry the pending character between them. */
    for (piece = 1; piece <= sizeof text; ++piece) {
      n = find_in_pieces(&options, text, sizeof text - 1, piece, out, sizeof out, &calls);
      check(n == sizeof want - 1 && memcmp(out, want, n) == 0 && calls == 2,
            "the finder in pieces");
    }
    options.encoding = MOJIYOSE_ENCODING_AUTO;
    /* Without a function the finder only counts changed lines, and no context is needed. */
    check(mojiyose_finder_create(&options, NULL, NULL, &f) == MOJIYOSE_OK, "a finder that counts");
    check(mojiyose_find(f, (const uint8_t*)utf8, sizeof utf8 - 1, 1) == MOJIYOSE_OK &&
              mojiyose_finder_changed_lines(f) == 1 &&
              mojiyose_finder_encoding(f) == MOJIYOSE_ENCODING_UTF8 && !mojiyose_finder_ended(f),
          "the lines counted and the encoding detected");
    /* The call before this one was marked as the last, so more text is refused until a reset. */
    check(mojiyose_find(f, (const uint8_t*)"x", 1, 0) == MOJIYOSE_ERROR_FINISHED,
          "text after the finder's last call");
    mojiyose_finder_reset(f);
    check(mojiyose_finder_changed_lines(f) == 0 &&
              mojiyose_finder_encoding(f) == MOJIYOSE_ENCODING_AUTO,
          "a finder reset");
    mojiyose_finder_destroy(f);
    options.kernel = "no such kernel";
    /* `f` still holds the address of the destroyed finder here, so this passes only if the failing
       create itself stores NULL. */
    check(mojiyose_finder_create(&options, NULL, NULL, &f) == MOJIYOSE_ERROR_KERNEL && f == NULL,
          "a finder with an unknown kernel");
    options.kernel = NULL;
  }

  /* Works only because the encoding, keep list and kernel were put back above. */
  check(mojiyose_create(&options, &c) == MOJIYOSE_OK, "create");
  /* The smallest exchange: a single call takes the only byte, fills the one-byte buffer exactly
     and finishes. */
  check(mojiyose_convert(c, (const uint8_t*)"x", 1, &read, one, 1, &written, 1) == MOJIYOSE_OK &&
            written == 1 && one[0] == 'x',
        "one byte");
  check(mojiyose_convert(c, (const uint8_t*)"y", 1, &read, one, 1, &written, 0) ==
            MOJIYOSE_ERROR_FINISHED,
        "text after the last call");
  check(mojiyose_pieces(c) == 1, "one piece");
  check(strlen(mojiyose_kernel_name(c)) > 0, "a kernel name");
  check(strlen(mojiyose_status_string(MOJIYOSE_ERROR_MEMORY)) > 0, "a status string");
  /* Only a dot is looked for, so a new version number does not break the test. */
  check(strchr(mojiyose_version(), '.') != NULL, "the version");
  mojiyose_destroy(c);

  check_values();
  /* The count is reduced to 0 or 1 because POSIX keeps only eight bits of an exit status: 256
     failures returned as they are would read as success. */
  return failures == 0 ? 0 : 1;
}
