// mojiyose for JavaScript: the C library compiled to WebAssembly (dist/),
// with the command's options by name, converters and finders that take the
// text in chunks, and a Web Streams TransformStream.

import createMojiyoseModule from './dist/mojiyose-wasm.js';

const wasm = await createMojiyoseModule();

/** The most input bytes one library call is given: the buffers of a converter
 * are had once, for this size (constant memory whatever the text's size). */
const CHUNK = 1 << 20;

const ENCODINGS = { 1: 'shift_jis', 2: 'utf-8' };

/** The refusals and errors of the library, by status. */
const CODES = {
  [-1]: 'ARGUMENT',
  [-2]: 'MEMORY',
  [-3]: 'KERNEL',
  [-4]: 'FINISHED',
  [-5]: 'UTF16',
  [-6]: 'UTF32',
  [-7]: 'EUC_JP',
  [-8]: 'BINARY',
};

/** An error of the library (its message, `mojiyose_status_string`) or an
 * option the command would refuse (its diagnostic). */
export class MojiyoseError extends Error {
  constructor(message, code, status) {
    super(message);
    this.name = 'MojiyoseError';
    this.code = code;
    this.status = status;
  }
}

function statusError(status) {
  const message = wasm.UTF8ToString(wasm._mojiyose_status_string(status));
  return new MojiyoseError(message, CODES[status] ?? 'UNKNOWN', status);
}

const encoder = new TextEncoder();

/** The option arguments of the command for `options`, in the order given (as
 * the command applies --convert, --to-full and --to-half in turn). */
function optionArguments(options) {
  const args = [];
  if (options === undefined || options === null) options = {};
  if (typeof options !== 'object') throw new TypeError('mojiyose: options must be an object');
  const names = { encoding: '--encoding', eol: '--eol', convert: '--convert',
                  toFull: '--to-full', toHalf: '--to-half', keep: '--keep' };
  for (const [key, value] of Object.entries(options)) {
    if (value === undefined || key === 'kernel') continue;
    const option = names[key];
    if (option === undefined) throw new TypeError(`mojiyose: unknown option '${key}'`);
    // A list may be an array: ['kana', 'digits'] is 'kana,digits'; the
    // characters to keep, an array of strings, are those of all of them.
    const v = Array.isArray(value) ? value.join(key === 'keep' ? '' : ',') : value;
    if (typeof v !== 'string' || (Array.isArray(value) && value.some((x) => typeof x !== 'string'))) {
      throw new TypeError(`mojiyose: option '${key}' must be a string or an array of strings`);
    }
    if (v.includes('\0')) throw new MojiyoseError(`invalid value for ${option}`, 'OPTION', undefined);
    args.push(`${option}=${v}`);
  }
  const kernel = options.kernel;
  if (kernel !== undefined && typeof kernel !== 'string') {
    throw new TypeError("mojiyose: option 'kernel' must be a string");
  }
  return { args, kernel: kernel ?? '' };
}

/** Runs `make(settings, kernel, out)` on the parsed options, the C string of
 * the kernel and a cell for the object made; the object, or throws. */
function makeObject(options, make) {
  const { args, kernel } = optionArguments(options);
  const bytes = args.map((a) => encoder.encode(a + '\0'));
  const size = bytes.reduce((n, b) => n + b.length, 0);
  const kernelBytes = encoder.encode(kernel + '\0');
  const block = wasm._malloc(size + kernelBytes.length + 8);
  let settings = 0;
  try {
    let at = block;
    for (const b of bytes) {
      wasm.HEAPU8.set(b, at);
      at += b.length;
    }
    const kernelAt = block + size;
    wasm.HEAPU8.set(kernelBytes, kernelAt);
    const cell = (kernelAt + kernelBytes.length + 3) & ~3;
    settings = wasm._mjw_settings(block, bytes.length);
    const wrong = wasm.UTF8ToString(wasm._mjw_settings_error(settings));
    if (wrong !== '') throw new MojiyoseError(wrong, 'OPTION', undefined);
    const status = make(settings, kernelAt, cell);
    if (status < 0) throw statusError(status);
    return wasm.HEAPU32[cell >> 2];
  } finally {
    if (settings !== 0) wasm._mjw_settings_free(settings);
    wasm._free(block);
  }
}

/** Frees what a converter or finder had where its owner forgot to. */
const leftovers = new FinalizationRegistry((free) => free());

function concat(parts, total) {
  if (parts.length === 1) return parts[0];
  const out = new Uint8Array(total);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** A converter: the text given in chunks of any size, the converted bytes
 * returned as they are decided. */
export class Converter {
  #c = 0;
  #in = 0;
  #out = 0;
  #room = 0;
  #cells = 0;
  #failed = null;
  #token = {};
  #held = null;

  constructor(options) {
    this.#c = makeObject(options, (s, k, cell) => wasm._mjw_converter_create(s, k, cell));
    this.#in = wasm._malloc(CHUNK);
    this.#cells = wasm._malloc(8);
    this.#room = wasm._mojiyose_converter_output_bound(this.#c, CHUNK);
    this.#out = wasm._malloc(this.#room);
    if (this.#in === 0 || this.#cells === 0 || this.#out === 0) {
      this.#free();
      throw statusError(-2);
    }
    // What the finalizer frees, kept up to date as the output buffer grows.
    const held = { c: this.#c, in: this.#in, out: this.#out, cells: this.#cells };
    this.#held = held;
    leftovers.register(this, () => {
      wasm._mojiyose_converter_destroy(held.c);
      for (const p of [held.in, held.out, held.cells]) if (p !== 0) wasm._free(p);
    }, this.#token);
  }

  #free() {
    if (this.#c !== 0) wasm._mojiyose_converter_destroy(this.#c);
    for (const p of [this.#in, this.#out, this.#cells]) if (p !== 0) wasm._free(p);
    this.#c = this.#in = this.#out = this.#cells = 0;
    leftovers.unregister(this.#token);
  }

  /** Converts the next bytes of the text; `last` says they end it. Returns
   * the bytes converted by this call (possibly none). Throws a MojiyoseError
   * for a refused text, and again at every later call. */
  push(chunk, last = false) {
    this.#live();
    if (this.#failed) throw this.#failed;
    if (!(chunk instanceof Uint8Array)) throw new TypeError('mojiyose: a chunk is a Uint8Array');
    const parts = [];
    let total = 0;
    let at = 0;
    do {
      const n = Math.min(CHUNK, chunk.length - at);
      const end = last && at + n === chunk.length;
      wasm.HEAPU8.set(chunk.subarray(at, at + n), this.#in);
      let done = 0;
      let status;
      do {
        const bound = wasm._mojiyose_converter_output_bound(this.#c, n - done);
        if (bound > this.#room && bound !== 0xffffffff) {
          wasm._free(this.#out);
          this.#out = wasm._malloc(bound);
          this.#held.out = this.#out;
          if (this.#out === 0) throw statusError(-2);
          this.#room = bound;
        }
        status = wasm._mojiyose_converter_convert(this.#c, this.#in + done, n - done, this.#cells,
                                        this.#out, this.#room, this.#cells + 4, end ? 1 : 0);
        const heap = wasm.HEAPU8;
        const read = wasm.HEAPU32[this.#cells >> 2];
        const written = wasm.HEAPU32[(this.#cells + 4) >> 2];
        if (status < 0) {
          this.#failed = statusError(status);
          throw this.#failed;
        }
        done += read;
        if (written > 0) {
          parts.push(heap.slice(this.#out, this.#out + written));
          total += written;
        }
      } while (status === 1);
      at += n;
    } while (at < chunk.length);
    if (parts.length === 0) return new Uint8Array(0);
    return concat(parts, total);
  }

  /** The reading: 'shift_jis', 'utf-8', or null while undecided (or ASCII). */
  get encoding() {
    this.#live();
    return ENCODINGS[wasm._mojiyose_converter_encoding(this.#c)] ?? null;
  }
  /** The line pieces read so far, as the command's progress marks count them. */
  get pieces() {
    this.#live();
    return wasm._mjw_pieces(this.#c);
  }
  /** Whether a Ctrl-Z has ended the text (DOS text mode). */
  get ended() {
    this.#live();
    return wasm._mojiyose_converter_ended(this.#c) !== 0;
  }
  /** The kernel the converter runs. */
  get kernel() {
    this.#live();
    return wasm.UTF8ToString(wasm._mojiyose_converter_kernel_name(this.#c));
  }
  #live() {
    if (this.#c === 0) throw new MojiyoseError('the converter was disposed', 'DISPOSED', undefined);
  }
  /** Frees the converter's memory; it cannot be used after. */
  dispose() {
    this.#free();
  }
}

const decoders = {};
function decoderFor(encoding) {
  decoders[encoding] ??= new TextDecoder(encoding);
  return decoders[encoding];
}

/** A finder: what `--check` reports, for the text given in chunks. */
export class Finder {
  #f = 0;
  #in = 0;
  #cells = 0;
  #failed = null;
  #token = {};

  constructor(options) {
    this.#f = makeObject(options, (s, k, cell) => wasm._mjw_finder_create(s, k, cell));
    this.#in = wasm._malloc(CHUNK);
    this.#cells = wasm._malloc(8);
    if (this.#in === 0 || this.#cells === 0) {
      this.#free();
      throw statusError(-2);
    }
    const f = this.#f, a = this.#in, d = this.#cells;
    leftovers.register(this, () => {
      wasm._mojiyose_finder_destroy(f);
      wasm._free(a);
      wasm._free(d);
    }, this.#token);
  }

  #free() {
    if (this.#f !== 0) wasm._mojiyose_finder_destroy(this.#f);
    for (const p of [this.#in, this.#cells]) if (p !== 0) wasm._free(p);
    this.#f = this.#in = this.#cells = 0;
    leftovers.unregister(this.#token);
  }

  /** Goes over the next bytes of the text; `last` says they end it. Returns
   * the changes the bytes so far decide, in the order of the lines: objects
   * with `line` and `column` (from 1, as `--check` counts them), `character`
   * (the first character that would change, as a string, as `--check` shows
   * it), `bytes` (its bytes in the text) and `encoding` (the text's). */
  push(chunk, last = false) {
    this.#live();
    if (this.#failed) throw this.#failed;
    if (!(chunk instanceof Uint8Array)) throw new TypeError('mojiyose: a chunk is a Uint8Array');
    const changes = [];
    let at = 0;
    do {
      const n = Math.min(CHUNK, chunk.length - at);
      const end = last && at + n === chunk.length;
      wasm.HEAPU8.set(chunk.subarray(at, at + n), this.#in);
      const status = wasm._mojiyose_finder_find(this.#f, this.#in, n, end ? 1 : 0);
      if (status < 0) {
        this.#failed = statusError(status);
        throw this.#failed;
      }
      this.#take(changes);
      at += n;
    } while (at < chunk.length);
    return changes;
  }

  /** Reads the records of binding.cc's record_change into `changes`. */
  #take(changes) {
    const status = wasm._mojiyose_finder_report(this.#f, this.#cells, this.#cells + 4);
    if (status < 0) throw statusError(status);
    const spans = wasm.HEAPU32[this.#cells >> 2];
    const count = wasm.HEAPU32[(this.#cells + 4) >> 2];
    // The records may be cut across spans: joined first.
    const pieces = [];
    let total = 0;
    for (let k = 0; k < count; ++k) {
      const data = wasm.HEAPU32[(spans >> 2) + 2 * k];
      const size = wasm.HEAPU32[(spans >> 2) + 2 * k + 1];
      pieces.push(wasm.HEAPU8.subarray(data, data + size));
      total += size;
    }
    if (total === 0) return;
    const bytes = concat(pieces, total).slice();
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    for (let at = 0; at < total;) {
      const line = view.getFloat64(at, true);
      const column = view.getFloat64(at + 8, true);
      const encoding = ENCODINGS[bytes[at + 16]];
      const size = bytes[at + 17];
      const shownSize = bytes[at + 18];
      const character = bytes.slice(at + 19, at + 19 + size);
      const shown = bytes.subarray(at + 19 + size, at + 19 + size + shownSize);
      changes.push({ line, column, character: decoderFor('utf-8').decode(shown),
                     bytes: character, encoding });
      at += 19 + size + shownSize;
    }
  }

  /** The lines found to change so far. */
  get changedLines() {
    this.#live();
    return wasm._mjw_changed_lines(this.#f);
  }
  /** The reading: 'shift_jis', 'utf-8', or null while undecided (or ASCII). */
  get encoding() {
    this.#live();
    return ENCODINGS[wasm._mojiyose_finder_encoding(this.#f)] ?? null;
  }
  #live() {
    if (this.#f === 0) throw new MojiyoseError('the finder was disposed', 'DISPOSED', undefined);
  }
  dispose() {
    this.#free();
  }
}

function textBytes(input) {
  if (typeof input === 'string') return { bytes: encoder.encode(input), isString: true };
  if (input instanceof Uint8Array) return { bytes: input, isString: false };
  throw new TypeError('mojiyose: the input is a string or a Uint8Array');
}

/** Converts a whole text: a string to a string (as UTF-8 text), a Uint8Array
 * to a Uint8Array (the reading detected as the command detects it, or chosen
 * by `options.encoding`). */
export function convert(input, options) {
  const { bytes, isString } = textBytes(input);
  const converter = new ConverterFor(options, isString);
  try {
    const out = converter.push(bytes, true);
    return isString ? decoderFor('utf-8').decode(out) : out;
  } finally {
    converter.dispose();
  }
}

/** A Converter for a string's UTF-8 (the reading fixed) or for bytes. */
class ConverterFor extends Converter {
  constructor(options, isString) {
    super(isString ? { ...options, encoding: stringEncoding(options) } : options);
  }
}

function stringEncoding(options) {
  const e = options?.encoding;
  if (e !== undefined && !/^(auto|utf-?8)$/i.test(e)) {
    throw new TypeError('mojiyose: a string is converted as UTF-8; give bytes for Shift_JIS');
  }
  return 'utf-8';
}

/** What `mojiyose --check` reports for a whole text: the lines that would
 * change, as Finder.push gives them. */
export function find(input, options) {
  const { bytes, isString } = textBytes(input);
  const finder = new Finder(isString ? { ...options, encoding: stringEncoding(options) } : options);
  try {
    return finder.push(bytes, true);
  } finally {
    finder.dispose();
  }
}

/** A TransformStream of Uint8Array chunks: the converted text, in constant
 * memory whatever its size. `encoding` is the reading once decided, and
 * `bytesRead` the input taken so far. A refused text errors the stream with
 * a MojiyoseError. */
export class ConvertStream extends TransformStream {
  #read = 0;

  constructor(options) {
    const converter = new Converter(options);
    let self;
    super({
      transform(chunk, controller) {
        if (!(chunk instanceof Uint8Array)) {
          chunk = ArrayBuffer.isView(chunk)
            ? new Uint8Array(chunk.buffer, chunk.byteOffset, chunk.byteLength)
            : new Uint8Array(chunk);
        }
        try {
          const out = converter.push(chunk, false);
          self.#read += chunk.length;
          if (out.length > 0) controller.enqueue(out);
        } catch (e) {
          converter.dispose();
          throw e;
        }
      },
      flush(controller) {
        try {
          const out = converter.push(new Uint8Array(0), true);
          if (out.length > 0) controller.enqueue(out);
        } finally {
          converter.dispose();
        }
      },
    });
    self = this;
    this.#encoding = null;
    // The reading is kept once decided, so that it is known after the end.
    const push = converter.push.bind(converter);
    converter.push = (chunk, last) => {
      const out = push(chunk, last);
      this.#encoding ??= converter.encoding;
      return out;
    };
  }

  #encoding;

  /** The reading: 'shift_jis', 'utf-8', or null while undecided (or ASCII). */
  get encoding() {
    return this.#encoding;
  }
  /** The input bytes taken so far. */
  get bytesRead() {
    return this.#read;
  }
}

/** The library's version, "MAJOR.MINOR". */
export const version = wasm.UTF8ToString(wasm._mojiyose_version());
