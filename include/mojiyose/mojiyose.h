/* mojiyose: character-width conversion of Japanese text, as a C library.
 *
 * Half-width katakana (with their voicing marks) become full-width katakana;
 * full-width digits, Latin letters, 24 full-width symbols and the full-width
 * yen sign become single-byte forms; every other byte passes unchanged. The
 * text is Shift_JIS or UTF-8, chosen by the caller or detected from the text.
 *
 * The converter is streaming: it is fed the text in buffers of any size, and
 * its output bytes (and the count of line pieces) never depend on how the text
 * was cut. A character cut at a buffer's edge, or a katakana whose voicing
 * mark comes in the next buffer, is carried over inside the converter.
 *
 * A finder (mojiyose_finder_create, below) reads a text the same way and
 * reports the lines the conversion would change, converting nothing.
 *
 * Names: a function that works on an object is mojiyose_OBJECT_WHAT, the
 * object (a converter, a finder, a report, options) its first argument:
 * mojiyose_converter_convert, mojiyose_finder_find, mojiyose_report_append,
 * mojiyose_options_init. The functions of no object are mojiyose_WHAT
 * (mojiyose_convert_buffer, mojiyose_version). The names of 0.60 that
 * followed another pattern are kept, with their meanings, at the end; their
 * names of this pattern were added after 0.60.
 *
 * Guarantees (this header states each; doc/library.md says how the parts
 * fit, with examples):
 * - No global state: distinct converters may be used from distinct threads at
 *   once; one converter is used by one thread at a time.
 * - No allocation after mojiyose_converter_create, and no thread unless the
 *   options ask for parallel conversion of large buffers
 *   (mojiyose_options.threads): then the threads and their buffers are made
 *   once, when the first buffer is split, fewer where they cannot be had (the
 *   output is the same), and they end with the converter. Whether a buffer is
 *   split is decided from the converter's own timings: the first sixteen
 *   buffers large enough to be split are converted whole but for the last
 *   three, the first trials of parts (a text shorter than that starts no
 *   thread); after the trials, parts only where they make the calls at least
 *   a tenth shorter.
 * - Errors are values; nothing is thrown across this interface and nothing is
 *   printed. The library never ends the process itself: it calls no abort or
 *   exit (the build checks the shared library for them); only the C++
 *   runtime's own std::terminate remains, for a thread's lock that cannot be
 *   taken or released.
 */
#ifndef MOJIYOSE_MOJIYOSE_H
#define MOJIYOSE_MOJIYOSE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(MOJIYOSE_BUILDING_DLL)
#define MOJIYOSE_API __declspec(dllexport)
#elif defined(MOJIYOSE_DLL)
#define MOJIYOSE_API __declspec(dllimport)
#else
#define MOJIYOSE_API
#endif
#elif defined(__GNUC__)
#define MOJIYOSE_API __attribute__((visibility("default")))
#else
#define MOJIYOSE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The encoding of the text. */
typedef enum mojiyose_encoding {
  /* Detect, on the evidence of a window of 64 KiB of the text as it is read
   * (doc/library.md has the rule): UTF-8 where its well-formed characters
   * clearly outweigh its malformed sequences (or at once after a UTF-8
   * byte-order mark), Shift_JIS otherwise; a text that is UTF-16, UTF-32,
   * EUC-JP or binary data is refused (MOJIYOSE_ERROR_UTF16 and the others
   * below). ASCII text reads the same either way. */
  MOJIYOSE_ENCODING_AUTO = 0,
  MOJIYOSE_ENCODING_SHIFT_JIS = 1, /* Shift_JIS with the CP932 lead bytes */
  MOJIYOSE_ENCODING_UTF8 = 2
} mojiyose_encoding;

/* What converts: a set of these bits. */
enum {
  MOJIYOSE_CLASS_KANA = 1u << 0,    /* half-width katakana, voiced pairs joined */
  MOJIYOSE_CLASS_DIGITS = 1u << 1,  /* full-width digits */
  MOJIYOSE_CLASS_LETTERS = 1u << 2, /* full-width Latin letters */
  MOJIYOSE_CLASS_SYMBOLS = 1u << 3, /* the 24 full-width symbols */
  MOJIYOSE_CLASS_YEN = 1u << 4,     /* the full-width yen sign */
  MOJIYOSE_CLASS_PUNCT = 1u << 5,   /* half-width punctuation and long-vowel mark */
  MOJIYOSE_CLASS_VU = 1u << 6,      /* the half-width vu pair to one full-width vu */
  MOJIYOSE_CLASSES_DEFAULT = 0x1F,  /* the first five: the command's default */
  /* The classes whose default direction is to full width (kana, punct, vu);
   * the others (digits, letters, symbols, yen) narrow by default. */
  MOJIYOSE_CLASSES_WIDENING = 0x61,
  MOJIYOSE_CLASSES_ALL = 0x7F /* added after 0.60: every class */
};

/* The text modes of mojiyose_options.dos_text. */
enum {
  /* CR, LF and Ctrl-Z are ordinary bytes, for UTF-8 text and text that is
   * already split into records. */
  MOJIYOSE_TEXT_KEEP = 0,
  /* DOS text, as the DOS program read files: every CR is dropped, every LF is
   * written as CR LF, and the first Ctrl-Z (0x1A) ends the text. So is every
   * value but the other two. */
  MOJIYOSE_TEXT_DOS = 1,
  /* The default: DOS text where the text is read as Shift_JIS (or is ASCII),
   * every byte kept where it is read as UTF-8. */
  MOJIYOSE_TEXT_AUTO = 2
};

/* Results. Zero and above are successes; below zero, errors. Each status has
 * one meaning, whichever call returns it (but mojiyose_convert_spans of 0.60,
 * at the end). */
typedef enum mojiyose_status {
  /* All of the input was read (and, with `last`, everything written). */
  MOJIYOSE_OK = 0,
  /* The output buffer had no room for what comes next: `*read` and
   * `*written` say how far the call got; empty the output and call again with
   * the rest of the input (which may be none) and the same `last`. A call
   * with room for less than one byte's output converts one byte all the same
   * and keeps what did not fit, a few bytes, for the next call: every call
   * makes progress or returns this. */
  MOJIYOSE_OUTPUT_FULL = 1,
  /* Added after 0.60. The call took only part of the input, as much as one
   * call takes (MOJIYOSE_SPANS_INPUT_MAX); `*read` says how much, and its
   * output is given: call again with the rest and the same `last`. Returned
   * by mojiyose_converter_convert_spans only. */
  MOJIYOSE_INPUT_LEFT = 2,
  MOJIYOSE_ERROR_ARGUMENT = -1, /* a null pointer, an unknown value, a keep list
                                   that is not well-formed in its encoding */
  MOJIYOSE_ERROR_MEMORY = -2,   /* creation could not allocate */
  MOJIYOSE_ERROR_KERNEL = -3,   /* the kernel named is unknown, or not supported
                                   by this build or processor */
  MOJIYOSE_ERROR_FINISHED = -4, /* text given after the call with `last` */
  /* The text is not converted: with MOJIYOSE_ENCODING_AUTO it was found to be
   * UTF-16, UTF-32, EUC-JP or binary data, neither Shift_JIS nor UTF-8. The
   * call that finds it writes nothing of the window it was found in (nor,
   * with spans, anything at all); what earlier calls wrote, and what this
   * call wrote before the window (`*written`), is ASCII text before it. Every
   * later call returns the same until mojiyose_converter_reset. */
  MOJIYOSE_ERROR_UTF16 = -5,
  MOJIYOSE_ERROR_UTF32 = -6,
  MOJIYOSE_ERROR_EUC_JP = -7,
  MOJIYOSE_ERROR_BINARY = -8,
  MOJIYOSE_ERROR_INTERNAL = -9 /* a limit of the library's own was passed, which
                                  never happens unless the library is at fault:
                                  the text's output is not whole, and every call
                                  fails so until mojiyose_converter_reset */
} mojiyose_status;

/* The options a converter is made from. Fill with mojiyose_options_init
 * first, then change fields: a field added in a later version gets its
 * default there, and a program built against an earlier header is served by
 * the fields it knows (`size`). */
typedef struct mojiyose_options {
  /* sizeof(mojiyose_options), set by _init: a converter is made only from
   * options of this version's size or of an earlier version's (0.60, which
   * ends before `reversed`); MOJIYOSE_ERROR_ARGUMENT otherwise. */
  size_t size;
  mojiyose_encoding encoding; /* default MOJIYOSE_ENCODING_AUTO */
  unsigned classes;           /* default MOJIYOSE_CLASSES_DEFAULT */
  /* Characters that never convert, `keep_size` bytes in `keep_encoding`
   * (Shift_JIS or UTF-8, whatever the text's encoding; default UTF-8).
   * Default none. Read when the converter is made, not kept. Well-formed or
   * refused: in UTF-8 each character in its shortest form, no surrogate,
   * nothing past U+10FFFF; in Shift_JIS each lead byte followed by a byte that
   * can trail it (0x40-0x7E, 0x80-0xFC). */
  const char* keep;
  size_t keep_size;
  mojiyose_encoding keep_encoding;
  /* The text mode: MOJIYOSE_TEXT_AUTO (the default), MOJIYOSE_TEXT_DOS or
   * MOJIYOSE_TEXT_KEEP, above. */
  int dos_text;
  /* NULL or "" (the default): the fastest kernel this processor runs.
   * "avx512", "avx2", "sse2", "neon" or "scalar": that one, or MOJIYOSE_ERROR_KERNEL. */
  const char* kernel;
  /* Threads a large buffer may be converted on at once; 0 or 1 (the
   * default): the caller's thread only. Whether a large buffer is split is
   * decided from the converter's timings of the calls. The threads, and
   * their buffers, are made when the first buffer is split; where they
   * cannot be had, fewer (the output is the same). */
  unsigned threads;
  /* Nonzero: the converter may also give its output as spans
   * (mojiyose_converter_convert_spans); it then holds three batches of
   * output, made with it (about 1.2 MiB each), which
   * mojiyose_converter_convert uses as well. Default 0. */
  int spans;
  /* Added after 0.60. The classes of `classes` that convert the other way, each by
   * the exact inverse of its table: kana, punct and vu from full width to
   * half width (a voiced katakana becoming the katakana and its mark), digits,
   * letters, symbols and yen from ASCII to full width (yen: the byte 0x5C of
   * Shift_JIS, U+00A5 of UTF-8). Default 0: every class in its default
   * direction. Options of the 0.60 size (without this field) are taken as 0. */
  unsigned reversed;
} mojiyose_options;

/* A run of output bytes, wherever they lie (the layout of POSIX's iovec, in
 * another order). */
typedef struct mojiyose_span {
  const void* data;
  size_t size;
} mojiyose_span;

/* The most input bytes one call of mojiyose_converter_convert_spans takes. */
#define MOJIYOSE_SPANS_INPUT_MAX ((size_t)512 * 1024)

/* Added after 0.60. The most threads a converter or a finder works on at once:
 * a larger mojiyose_options.threads is taken as this. */
#define MOJIYOSE_THREADS_MAX 8

typedef struct mojiyose_converter mojiyose_converter;

/* Fills `*options` with the defaults, `size` set: mojiyose_options_init(o)
 * is mojiyose_options_init_sized(o, sizeof *o), so that a program fills the
 * structure of the header it was built against. The function
 * mojiyose_options_init itself, which programs built against 0.60 call,
 * fills the structure of 0.60 (which ends before `reversed`). */
MOJIYOSE_API void mojiyose_options_init(mojiyose_options* options);
/* Added after 0.60: the fields of the structure of `size` bytes, this version's or
 * 0.60's (any other size: this version's fields that fit, or none below
 * 0.60's, `size` then left as it was). */
MOJIYOSE_API void mojiyose_options_init_sized(mojiyose_options* options, size_t size);
#define mojiyose_options_init(options) mojiyose_options_init_sized((options), sizeof *(options))

/* Makes a converter; `*converter` is set to NULL on error. */
MOJIYOSE_API mojiyose_status mojiyose_converter_create(const mojiyose_options* options,
                                                       mojiyose_converter** converter);
/* Frees a converter; NULL is allowed. */
MOJIYOSE_API void mojiyose_converter_destroy(mojiyose_converter* converter);
/* Starts a new text with the same options, as a new converter would. */
MOJIYOSE_API void mojiyose_converter_reset(mojiyose_converter* converter);

/* The most bytes the next call of mojiyose_converter_convert can write given
 * `src_size` bytes of input, what the converter still holds included (bytes
 * held while the encoding is being detected, and a carried character):
 * an output buffer of this size always takes the whole call. SIZE_MAX where
 * the figure would overflow. */
MOJIYOSE_API size_t mojiyose_converter_output_bound(const mojiyose_converter* converter,
                                                    size_t src_size);

/* Converts the next `src_size` bytes of the text into `dst` (`dst_size`
 * bytes of room); `last` nonzero says they end the text. Sets `*read` to the
 * input bytes consumed and `*written` to the bytes written. MOJIYOSE_OK or
 * MOJIYOSE_OUTPUT_FULL (above), or an error. `src` and `dst` must not
 * overlap. */
MOJIYOSE_API mojiyose_status mojiyose_converter_convert(mojiyose_converter* converter,
                                                        const uint8_t* src, size_t src_size,
                                                        size_t* read, uint8_t* dst, size_t dst_size,
                                                        size_t* written, int last);

/* As mojiyose_converter_convert, but the output is not copied: `*spans` is
 * set to `*count` spans that hold it, in order. Long runs of text that do not
 * change are referred to in `src`, where they lie; the other spans lie in
 * memory the converter owns. Those stay as they are until the third call of
 * mojiyose_converter_convert_spans or mojiyose_converter_convert after this
 * one starts (or mojiyose_converter_reset or mojiyose_converter_destroy), so
 * that one call's output may be written while the next two calls convert; those
 * in `src`, as long as `src` does. Takes at most MOJIYOSE_SPANS_INPUT_MAX
 * bytes of `src`, and never runs out of room: MOJIYOSE_OK or
 * MOJIYOSE_INPUT_LEFT (above), or an error. Only for a converter made with
 * `spans` set (MOJIYOSE_ERROR_ARGUMENT otherwise). */
MOJIYOSE_API mojiyose_status mojiyose_converter_convert_spans(mojiyose_converter* converter,
                                                              const uint8_t* src, size_t src_size,
                                                              size_t* read,
                                                              const mojiyose_span** spans,
                                                              size_t* count, int last);

/* The encoding the converter reads the text in: MOJIYOSE_ENCODING_AUTO while
 * it has not decided yet (or the text so far is ASCII). */
MOJIYOSE_API mojiyose_encoding mojiyose_converter_encoding(const mojiyose_converter* converter);
/* The line pieces read so far: a piece ends after a LF or after 4095
 * delivered bytes, and a last line without a LF is one. */
MOJIYOSE_API uint64_t mojiyose_converter_pieces(const mojiyose_converter* converter);
/* Nonzero once a Ctrl-Z has ended the text (DOS text mode): what follows is
 * consumed and dropped. */
MOJIYOSE_API int mojiyose_converter_ended(const mojiyose_converter* converter);
/* The name of the kernel the converter runs ("avx512", "avx2", "sse2", "neon", "scalar"). */
MOJIYOSE_API const char* mojiyose_converter_kernel_name(const mojiyose_converter* converter);

/* The most bytes mojiyose_convert_buffer writes for `src_size` input bytes,
 * whatever the options (three times: an ASCII byte widened in UTF-8 is three
 * bytes); SIZE_MAX where that would overflow. */
MOJIYOSE_API size_t mojiyose_buffer_bound(size_t src_size);
/* Converts a whole text at once into `dst`, as a converter made from
 * `options` would with `last`: MOJIYOSE_OUTPUT_FULL (with nothing guaranteed
 * in `dst`) where `dst_size` is too small. */
MOJIYOSE_API mojiyose_status mojiyose_convert_buffer(const mojiyose_options* options,
                                                     const uint8_t* src, size_t src_size,
                                                     uint8_t* dst, size_t dst_size,
                                                     size_t* written);

/* Finding what would change, converting nothing (the command's --check): a
 * finder is made from the same options as a converter and fed the text in
 * buffers of any size; for each line that the conversion would change it
 * calls a function of the caller's with the line, the column and the first
 * character that would change. What it finds never depends on how the text
 * was cut into buffers, nor on `threads`.
 *
 * The guarantees of a converter (at the top) hold for a finder, its memory
 * had in mojiyose_finder_create (and its threads at the first buffer large
 * enough to be split), but that a call may allocate for the report: the text
 * the caller's function appends. */

/* A line that would change. */
typedef struct mojiyose_change {
  uint64_t line;   /* from 1; a line ends at each LF */
  uint64_t column; /* from 1: the characters before it on the line, plus one,
                      as the conversion reads the line (in DOS text mode
                      without its CRs; a two-byte Shift_JIS character, or a
                      UTF-8 character, is one) */
  /* The line's first character that would change (a katakana with the
   * voicing mark it would join), its bytes as they are in the text, valid
   * during the call it is given to only. In DOS text a change of the text
   * mode is the one control byte: a LF without a CR before it (written as
   * CR LF), a CR without a LF after it (dropped), the Ctrl-Z that ends the
   * text (it and all after it dropped). */
  const uint8_t* character;
  size_t character_size;
  /* The text's encoding: MOJIYOSE_ENCODING_SHIFT_JIS or MOJIYOSE_ENCODING_UTF8. */
  mojiyose_encoding encoding;
} mojiyose_change;

/* The report of a part of the text: bytes the caller's function appends
 * (mojiyose_report_append), kept by the finder in the order of the lines. */
typedef struct mojiyose_report mojiyose_report;

/* The caller's function, called once for each line that would change, with
 * the `context` given to mojiyose_finder_create; it may append to `report`.
 * With `threads` 0 or 1 it is called on the thread that calls mojiyose_finder_find,
 * in the order of the lines. With `threads` above 1 a large buffer is gone
 * over in parts at once: the function is then called on the finder's threads
 * as well, at the same time for distinct parts, each part with its own
 * `report`; the reports are joined in the order of the lines. It must not
 * call the finder, and must return (no longjmp, no C++ exception). */
typedef void (*mojiyose_change_function)(void* context, const mojiyose_change* change,
                                         mojiyose_report* report);

/* Appends `size` bytes to `report`. MOJIYOSE_ERROR_MEMORY where the report
 * cannot grow: nothing is appended, and the call of mojiyose_finder_find under way
 * returns MOJIYOSE_ERROR_MEMORY. */
MOJIYOSE_API mojiyose_status mojiyose_report_append(mojiyose_report* report, const void* bytes,
                                                    size_t size);

typedef struct mojiyose_finder mojiyose_finder;

/* Makes a finder from `options` (`encoding`, `classes`, `keep`, `dos_text`,
 * `kernel` and `threads`, as for a converter; `spans` is not used), calling
 * `on_change` (NULL: none, the lines are only counted) with `context`.
 * `*finder` is set to NULL on error. */
MOJIYOSE_API mojiyose_status mojiyose_finder_create(const mojiyose_options* options,
                                                    mojiyose_change_function on_change,
                                                    void* context, mojiyose_finder** finder);
/* Frees a finder; NULL is allowed. */
MOJIYOSE_API void mojiyose_finder_destroy(mojiyose_finder* finder);
/* Starts a new text with the same options and function, as a new finder
 * would; the report not yet taken is dropped. */
MOJIYOSE_API void mojiyose_finder_reset(mojiyose_finder* finder);

/* Goes over the next `src_size` bytes of the text; `last` nonzero says they
 * end it. Every line decided by the bytes given so far is found (and the
 * function called for it) before the call returns; the bytes the next call
 * decides (a character cut at the buffer's edge, the bytes held while the
 * encoding is being detected) are kept. MOJIYOSE_OK;
 * MOJIYOSE_ERROR_FINISHED for text after `last`; MOJIYOSE_ERROR_MEMORY where
 * the report could not grow: the finder then refuses every call with it
 * until mojiyose_finder_reset. */
MOJIYOSE_API mojiyose_status mojiyose_finder_find(mojiyose_finder* finder, const uint8_t* src,
                                                  size_t src_size, int last);
/* Sets `*spans` to `*count` spans (none where it is empty) that hold, in
 * order, the report appended since the last call of this (or since the finder
 * was made or reset), and empties the report: the reports of a buffer's parts
 * are given where they were made, not copied together. The spans stay as
 * they are until the next call on the finder, and their bytes until the
 * second call of mojiyose_finder_find or mojiyose_finder_report after this one (or
 * mojiyose_finder_reset): a caller may write them out while it finds the
 * next. */
MOJIYOSE_API mojiyose_status mojiyose_finder_report(mojiyose_finder* finder,
                                                    const mojiyose_span** spans, size_t* count);
/* The lines found to change so far. */
MOJIYOSE_API uint64_t mojiyose_finder_changed_lines(const mojiyose_finder* finder);
/* As mojiyose_converter_encoding. */
MOJIYOSE_API mojiyose_encoding mojiyose_finder_encoding(const mojiyose_finder* finder);
/* As mojiyose_converter_ended: nonzero once a Ctrl-Z has ended the text (DOS
 * text mode); what follows is dropped. */
MOJIYOSE_API int mojiyose_finder_ended(const mojiyose_finder* finder);

/* Added after 0.60. The most bytes mojiyose_change_character writes for each
 * byte of the character. */
#define MOJIYOSE_CHARACTER_GROWTH 3

/* Added after 0.60. Writes the character of `change` (its `character_size`
 * bytes in its `encoding`) as it is in `encoding` (MOJIYOSE_ENCODING_SHIFT_JIS
 * or MOJIYOSE_ENCODING_UTF8), the form in which the command's check report
 * shows it: a character some class converts, either way, a voicing mark or
 * an ASCII character becomes the same character (the Shift_JIS byte 0x5C, the
 * yen sign of JIS X 0201, and the UTF-8 U+00A5 become each other); any other
 * becomes '?', but that in the change's own encoding a Shift_JIS character,
 * or a UTF-8 character of three bytes, stays as it is. Sets `*written` to the
 * bytes written into `dst` (0 unless it returns MOJIYOSE_OK): MOJIYOSE_OK;
 * MOJIYOSE_OUTPUT_FULL, nothing written, where `dst_size` is less than
 * MOJIYOSE_CHARACTER_GROWTH times `character_size`; MOJIYOSE_ERROR_ARGUMENT
 * for a null pointer (`dst` may be NULL with `dst_size` 0) or an encoding,
 * `encoding` or the change's, other than those two. Allocates nothing: it
 * may be called from the finder's function, on its threads. */
MOJIYOSE_API mojiyose_status mojiyose_change_character(const mojiyose_change* change,
                                                       mojiyose_encoding encoding, uint8_t* dst,
                                                       size_t dst_size, size_t* written);

/* Added after 0.60. Applies a list of class names (the command's --convert)
 * to `*classes`: the `size` bytes at `list`, names separated by commas, each
 * as it is or after '+' (added) or '-' (taken away). The names are kana,
 * digits, letters, symbols, yen, punct and vu, the bits MOJIYOSE_CLASS_KANA to
 * MOJIYOSE_CLASS_VU, in lower case. A list whose first name has no sign
 * starts from no class, one whose first name has a sign from `*classes` as it
 * was, as chmod's and rsync's lists do. Where `named` is not NULL, the
 * classes the list names without '-' are added to `*named`. MOJIYOSE_OK;
 * MOJIYOSE_ERROR_ARGUMENT, `*classes` and `*named` as they were, for an empty
 * list, an empty name, an unknown name, or a null `classes` (or `list` with
 * `size` above 0). */
MOJIYOSE_API mojiyose_status mojiyose_classes_parse(const char* list, size_t size,
                                                    unsigned* classes, unsigned* named);

/* Added after 0.60. Checks a keep list as mojiyose_create reads one
 * (mojiyose_options.keep): MOJIYOSE_OK where the `size` bytes at `keep` are
 * well-formed in `encoding` (MOJIYOSE_ENCODING_SHIFT_JIS or
 * MOJIYOSE_ENCODING_UTF8), MOJIYOSE_ERROR_ARGUMENT where they are not, or
 * for another `encoding` or a null `keep` with `size` above 0;
 * MOJIYOSE_ERROR_MEMORY where memory is short. */
MOJIYOSE_API mojiyose_status mojiyose_keep_check(const char* keep, size_t size,
                                                 mojiyose_encoding encoding);

/* A short English description of `status`, never NULL. */
MOJIYOSE_API const char* mojiyose_status_string(mojiyose_status status);
/* The library's version, "MAJOR.MINOR". */
MOJIYOSE_API const char* mojiyose_version(void);

/* The names of 0.60, kept with their meanings so that its programs build and
 * run as they did: each is the function of the new name, but where said.
 * They are functions, exported, not macros: a program built against 0.60
 * calls them by these names, and so does one that looks them up (Python's
 * ctypes, dlsym). */
MOJIYOSE_API mojiyose_status mojiyose_create(const mojiyose_options* options,
                                             mojiyose_converter** converter);
MOJIYOSE_API void mojiyose_destroy(mojiyose_converter* converter);
MOJIYOSE_API void mojiyose_reset(mojiyose_converter* converter);
MOJIYOSE_API size_t mojiyose_output_bound(const mojiyose_converter* converter, size_t src_size);
MOJIYOSE_API mojiyose_status mojiyose_convert(mojiyose_converter* converter, const uint8_t* src,
                                              size_t src_size, size_t* read, uint8_t* dst,
                                              size_t dst_size, size_t* written, int last);
/* Returns MOJIYOSE_OUTPUT_FULL, as 0.60 did, where
 * mojiyose_converter_convert_spans returns MOJIYOSE_INPUT_LEFT. */
MOJIYOSE_API mojiyose_status mojiyose_convert_spans(mojiyose_converter* converter,
                                                    const uint8_t* src, size_t src_size,
                                                    size_t* read, const mojiyose_span** spans,
                                                    size_t* count, int last);
/* mojiyose_converter_encoding. */
MOJIYOSE_API mojiyose_encoding mojiyose_encoding_chosen(const mojiyose_converter* converter);
MOJIYOSE_API uint64_t mojiyose_pieces(const mojiyose_converter* converter);
MOJIYOSE_API int mojiyose_ended(const mojiyose_converter* converter);
MOJIYOSE_API const char* mojiyose_kernel_name(const mojiyose_converter* converter);
MOJIYOSE_API mojiyose_status mojiyose_find(mojiyose_finder* finder, const uint8_t* src,
                                           size_t src_size, int last);

#ifdef __cplusplus
}
#endif

#endif /* MOJIYOSE_MOJIYOSE_H */
