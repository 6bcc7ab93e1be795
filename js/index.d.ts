// Types of the mojiyose package (index.js).

/** A list of classes, as the command's --convert, --to-full and --to-half
 * take it: 'kana,digits' (these only), '+punct' (added), '-yen' (taken away),
 * or the same as an array. Classes: kana, digits, letters, symbols, yen,
 * punct, vu. */
export type ClassList = string | readonly string[];

/** The options of the command, by name. They are applied in the order given,
 * as the command applies its --convert, --to-full and --to-half in turn. */
export interface Options {
  /** 'auto' (the default: detected as the command detects it), 'shift_jis'
   * ('sjis', 'cp932'), 'utf-8' ('utf8'); any case. A string is always UTF-8. */
  encoding?: string;
  /** The text mode, as --eol: 'auto' (DOS text in Shift_JIS, every byte kept
   * in UTF-8), 'dos' ('crlf') or 'keep'. */
  eol?: string;
  /** --convert=LIST: which classes convert, each in its default direction. */
  convert?: ClassList;
  /** --to-full=LIST: the classes that convert to full width. */
  toFull?: ClassList;
  /** --to-half=LIST: the classes that convert to half width. */
  toHalf?: ClassList;
  /** --keep=CHARS: characters that never convert (an array: all of theirs). */
  keep?: string | readonly string[];
  /** The kernel: 'sse2' (SIMD128, the default) or 'scalar'. */
  kernel?: string;
}

/** The reading of a text. */
export type Encoding = 'shift_jis' | 'utf-8';

/** What the library or the options refused: `code` is 'UTF16', 'UTF32',
 * 'EUC_JP' or 'BINARY' for a text that is neither Shift_JIS nor UTF-8,
 * 'OPTION' for an option the command refuses (the message is its
 * diagnostic), 'ARGUMENT', 'MEMORY', 'KERNEL', 'FINISHED' or 'DISPOSED'. */
export class MojiyoseError extends Error {
  readonly code: string;
  /** The library's status, where the library gave one. */
  readonly status: number | undefined;
}

/** A line that would change, as `mojiyose --check` reports it. */
export interface Change {
  /** From 1; a line ends at each LF. */
  line: number;
  /** From 1, in characters of the line as the conversion reads it. */
  column: number;
  /** The line's first character that would change, as the report shows it. */
  character: string;
  /** Its bytes as they are in the text. */
  bytes: Uint8Array;
  /** The text's encoding. */
  encoding: Encoding;
}

/** Converts a whole text: a string (as UTF-8) to a string, or bytes (the
 * reading detected, or chosen by `options.encoding`) to bytes. */
export function convert(input: string, options?: Options): string;
export function convert(input: Uint8Array, options?: Options): Uint8Array;

/** The lines the conversion would change, as --check reports them. */
export function find(input: string | Uint8Array, options?: Options): Change[];

/** A converter fed the text in chunks of any size. */
export class Converter {
  constructor(options?: Options);
  /** The bytes this chunk decides; `last` says it ends the text. */
  push(chunk: Uint8Array, last?: boolean): Uint8Array;
  /** The reading, or null while undecided (or ASCII so far). */
  readonly encoding: Encoding | null;
  /** The line pieces read so far. */
  readonly pieces: number;
  /** Whether a Ctrl-Z has ended the text (DOS text mode). */
  readonly ended: boolean;
  /** The kernel it runs: 'sse2' or 'scalar'. */
  readonly kernel: string;
  /** Frees its memory now rather than when it is collected. */
  dispose(): void;
}

/** A finder fed the text in chunks of any size. */
export class Finder {
  constructor(options?: Options);
  /** The changes the bytes so far decide, in the order of the lines. */
  push(chunk: Uint8Array, last?: boolean): Change[];
  readonly changedLines: number;
  readonly encoding: Encoding | null;
  dispose(): void;
}

/** The converted text as a stream, in constant memory. */
export class ConvertStream extends TransformStream<BufferSource, Uint8Array> {
  constructor(options?: Options);
  readonly encoding: Encoding | null;
  readonly bytesRead: number;
}

/** The library's version, "MAJOR.MINOR". */
export const version: string;
