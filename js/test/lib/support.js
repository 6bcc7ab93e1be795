// What the package's tests share: the command they are compared with, the
// corpora, random texts, and skips that say why (failures where
// MOJIYOSE_REQUIRE_CAPABILITIES is set, as in CI).

import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

/** The native command the package is compared with: MOJIYOSE_COMMAND, or the
 * README's build. */
export const command = process.env.MOJIYOSE_COMMAND ?? join(root, 'build', 'mojiyose');

/** Why a test cannot run here, or null: a failure instead where
 * MOJIYOSE_REQUIRE_CAPABILITIES is set. */
export function lacking(t, what) {
  const required = (process.env.MOJIYOSE_REQUIRE_CAPABILITIES ?? '0') !== '0';
  if (required) throw new Error(`this machine lacks ${what} (required by MOJIYOSE_REQUIRE_CAPABILITIES)`);
  t.skip(`skipped: this machine lacks ${what}`);
}

/** Runs the command as a filter on `input` with `args`: its exit status,
 * standard output and standard error. */
export function run(args, input) {
  const r = spawnSync(command, [...args, '-'], { input, maxBuffer: 1 << 30,
                                                 env: { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' } });
  // A command that refuses the text may end before it has read all of it:
  // the rest of the input then meets a closed pipe, which is no error here.
  if (r.error && !(r.error.code === 'EPIPE' && r.status !== null)) throw r.error;
  return { status: r.status, stdout: new Uint8Array(r.stdout), stderr: r.stderr.toString() };
}

/** The command's --check lines for `input` (without the file's name) and
 * its exit status. */
export function check(args, input) {
  const r = spawnSync(command, ['--check', ...args, '-'], { input, maxBuffer: 1 << 30,
                                                            env: { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' } });
  if (r.error && !(r.error.code === 'EPIPE' && r.status !== null)) throw r.error;
  const lines = r.stdout.toString().split('\n').filter((l) => /^-:\d+:\d+: /.test(l))
    .map((l) => l.slice(2));
  return { status: r.status, lines };
}

/** The corpora of the benchmark at 1 MB each, in Shift_JIS and, through
 * iconv, UTF-8: name to bytes. Null where make_corpus or iconv is missing. */
export function corpora() {
  const make = process.env.MOJIYOSE_MAKE_CORPUS ?? join(dirname(command), 'make_corpus');
  if (!existsSync(make)) return null;
  const dir = mkdtempSync(join(tmpdir(), 'mojiyose-js-'));
  try {
    return readCorpora(make, dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function readCorpora(make, dir) {
  const made = spawnSync(make, [dir, '1']);
  if (made.status !== 0) throw new Error(`make_corpus failed: ${made.stderr}`);
  const out = {};
  for (const name of ['japanese', 'hankaku', 'csv', 'dense', 'dense_noline']) {
    const sjis = readFileSync(join(dir, `${name}.txt`));
    out[`${name} (Shift_JIS)`] = new Uint8Array(sjis);
    // The corpus is cut at its size, perhaps inside a character: without it.
    let utf8 = spawnSync('iconv', ['-f', 'CP932', '-t', 'UTF-8'], { input: sjis, maxBuffer: 1 << 28 });
    if (utf8.status !== 0) {
      utf8 = spawnSync('iconv', ['-f', 'CP932', '-t', 'UTF-8'], { input: sjis.subarray(0, sjis.length - 1),
                                                                 maxBuffer: 1 << 28 });
    }
    if (utf8.error || utf8.status !== 0) return null;
    out[`${name} (UTF-8)`] = new Uint8Array(utf8.stdout);
  }
  return out;
}

/** A generator of numbers in [0, 1) from a seed (mulberry32), so that a
 * failing random text can be made again from the seed in the message. */
export function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const bytes = (...b) => b;
const utf8 = (s) => [...new TextEncoder().encode(s)];

/** The pieces random texts are made of: what the conversion singles out
 * (katakana and their marks, the characters that narrow, line ends, Ctrl-Z,
 * lead bytes cut short) among ordinary text. */
const SJIS_PIECES = [
  bytes(0x41), bytes(0x20), bytes(0x0d, 0x0a), bytes(0x0a), bytes(0x0d), bytes(0x1a),
  bytes(0xb6), bytes(0xde), bytes(0xdf), bytes(0xca), bytes(0xb3), bytes(0xb0), bytes(0xa1),
  bytes(0x82, 0x60), bytes(0x82, 0x4f), bytes(0x81, 0x40), bytes(0x81, 0x8f), bytes(0x5c),
  bytes(0x83, 0x4b), bytes(0x83, 0x94), bytes(0x88, 0x9f), bytes(0x82, 0xa0), bytes(0x81),
  bytes(0xe0, 0x40), bytes(0x00), bytes(0x7e), bytes(0x31),
];
const UTF8_PIECES = [
  utf8('A'), utf8(' '), utf8('\r\n'), utf8('\n'), utf8('\r'), utf8('\x1a'), utf8('ｶ'),
  utf8('ﾞ'), utf8('ﾟ'), utf8('ﾊ'), utf8('ｳ'), utf8('ｰ'), utf8('｡'), utf8('Ａ'), utf8('０'),
  utf8('　'), utf8('￥'), utf8('¥'), utf8('ガ'), utf8('ヴ'), utf8('亜'), utf8('あ'), utf8('\\'),
  utf8('ー'), utf8('。'), bytes(0xef), bytes(0xef, 0xbd), bytes(0x80), utf8('1'), utf8('~'),
];

/** A random text of `size` pieces, Shift_JIS or UTF-8. A UTF-8 text starts
 * with a character the detection reads as UTF-8 only. */
export function randomText(rand, encoding, size) {
  const pieces = encoding === 'utf-8' ? UTF8_PIECES : SJIS_PIECES;
  const out = encoding === 'utf-8' ? utf8('ガイド') : [0x83, 0x4b];
  for (let k = 0; k < size; ++k) out.push(...pieces[Math.floor(rand() * pieces.length)]);
  return new Uint8Array(out);
}

/** `text` cut into chunks of random sizes, some empty. */
export function randomChunks(rand, text) {
  const chunks = [];
  for (let at = 0; at < text.length;) {
    const n = Math.floor(rand() * rand() * 300);
    chunks.push(text.subarray(at, at + n));
    at += n;
  }
  return chunks;
}

export function equalBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let k = 0; k < a.length; ++k) if (a[k] !== b[k]) return false;
  return true;
}

/** Where two byte strings first differ, for a message. */
export function firstDifference(a, b) {
  let k = 0;
  while (k < a.length && k < b.length && a[k] === b[k]) ++k;
  const hex = (x) => Buffer.from(x.subarray(Math.max(0, k - 8), k + 8)).toString('hex');
  return `lengths ${a.length} and ${b.length}, first difference at byte ${k}: ${hex(a)} vs ${hex(b)}`;
}
