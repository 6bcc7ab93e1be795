// The package against the native command's bytes: every option, the corpora,
// random texts of both encodings cut into random chunks, both kernels of the
// WebAssembly build, the check report, the stream, and the errors.

import assert from 'node:assert/strict';
import { createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Readable } from 'node:stream';
import { test } from 'node:test';

import { convert, Converter, ConvertStream, find, Finder, MojiyoseError, version } from '../index.js';
import {
  check, command, corpora, equalBytes, firstDifference, lacking, random, randomChunks, randomText,
  root, run,
} from './lib/support.js';

const haveCommand = existsSync(command);

/** Each row: the command's option arguments and the package's options that
 * name the same. */
const OPTIONS = [
  [[], {}],
  [['--convert=+punct,+vu'], { convert: '+punct,+vu' }],
  [['--convert=kana,digits'], { convert: ['kana', 'digits'] }],
  [['--convert=-yen,+punct'], { convert: ['-yen', '+punct'] }],
  [['--to-half=+kana'], { toHalf: '+kana' }],
  [['--to-half=+kana,+punct,+vu'], { toHalf: '+kana,+punct,+vu' }],
  [['--to-full=+digits,+letters,+symbols,+yen'], { toFull: '+digits,+letters,+symbols,+yen' }],
  [['--to-full=digits'], { toFull: 'digits' }],
  [['--convert=+punct', '--keep=ｰ＼ｶ'], { convert: '+punct', keep: 'ｰ＼ｶ' }],
  [['--keep=ﾞ', '--keep=Ａ'], { keep: ['ﾞ', 'Ａ'] }],
  [['--convert=-yen', '--to-full=+yen'], { convert: '-yen', toFull: '+yen' }],
  [['--eol=keep'], { eol: 'keep' }],
  [['--eol=dos'], { eol: 'dos' }],
  [['--eol=CRLF', '--to-half=+kana'], { eol: 'CRLF', toHalf: '+kana' }],
  [['--encoding=shift_jis'], { encoding: 'shift_jis' }],
  [['--encoding=UTF8'], { encoding: 'UTF8' }],
  [['--encoding=sjis', '--to-full=+yen'], { encoding: 'sjis', toFull: '+yen' }],
];

const KERNELS = ['sse2', 'scalar'];

function sameAsCommand(t, text, name) {
  for (const [args, options] of OPTIONS) {
    const expected = run(['-q', ...args], text);
    for (const kernel of KERNELS) {
      const what = `${name}, ${args.join(' ') || 'no options'}, kernel ${kernel}`;
      let got;
      try {
        got = convert(text, { ...options, kernel });
      } catch (e) {
        assert.ok(e instanceof MojiyoseError, `${what}: ${e}`);
        assert.equal(expected.status, 1, `${what}: the package refused (${e.message}), the command did not`);
        continue;
      }
      assert.equal(expected.status, 0, `${what}: the command failed: ${expected.stderr}`);
      assert.ok(equalBytes(got, expected.stdout), `${what}: ${firstDifference(got, expected.stdout)}`);
    }
  }
}

test('the WebAssembly build runs the SIMD kernel by default, and the scalar one when named', () => {
  assert.equal(new Converter().kernel, 'sse2');
  assert.equal(new Converter({ kernel: 'scalar' }).kernel, 'scalar');
  assert.equal(version, '0.60');
});

test('whole texts: the sample and the corpora, every option, both kernels, as the command converts them', (t) => {
  if (!haveCommand) return lacking(t, `the command at ${command} (build it first)`);
  const sample = new Uint8Array(readFileSync(join(root, 'sample', 'sample.txt')));
  sameAsCommand(t, sample, 'sample.txt');
  const texts = corpora();
  if (texts === null) return lacking(t, 'make_corpus beside the command, or iconv');
  for (const [name, text] of Object.entries(texts)) sameAsCommand(t, text, name);
  // Texts longer than one library call takes (1 MiB), given whole.
  for (const encoding of ['Shift_JIS', 'UTF-8']) {
    const long = Buffer.concat(['hankaku', 'dense', 'japanese'].map((n) => texts[`${n} (${encoding})`]));
    for (const kernel of KERNELS) {
      const expected = run(['-q'], long);
      const got = convert(long, { kernel });
      assert.ok(equalBytes(got, expected.stdout), `3 MB of ${encoding}, kernel ${kernel}: ${firstDifference(got, expected.stdout)}`);
    }
  }
});

test('random texts of both encodings, cut into random chunks, convert as the command converts them whole', (t) => {
  if (!haveCommand) return lacking(t, `the command at ${command} (build it first)`);
  for (let seed = 1; seed <= 60; ++seed) {
    const rand = random(seed);
    const encoding = seed % 2 ? 'shift_jis' : 'utf-8';
    const text = randomText(rand, encoding, 50 + Math.floor(rand() * 3000));
    const [args, options] = OPTIONS[seed % OPTIONS.length];
    const expected = run(['-q', ...args], text);
    for (const kernel of KERNELS) {
      const what = `seed ${seed} (${encoding}), ${args.join(' ') || 'no options'}, kernel ${kernel}`;
      const converter = new Converter({ ...options, kernel });
      const parts = [];
      let refused = null;
      try {
        for (const chunk of randomChunks(rand, text)) parts.push(converter.push(chunk));
        parts.push(converter.push(new Uint8Array(0), true));
      } catch (e) {
        refused = e;
      }
      if (refused) {
        assert.equal(expected.status, 1, `${what}: refused by the package only: ${refused.message}`);
        continue;
      }
      const got = Buffer.concat(parts);
      assert.equal(expected.status, 0, `${what}: the command failed: ${expected.stderr}`);
      assert.ok(equalBytes(got, expected.stdout), `${what}: ${firstDifference(got, expected.stdout)}`);
    }
  }
});

test('strings convert as their UTF-8 does', (t) => {
  if (!haveCommand) return lacking(t, `the command at ${command} (build it first)`);
  const cases = [
    ['ﾃﾞｰﾀ番号：１２３４５\r\nｶﾞｲﾄﾞﾌﾞｯｸ　ＶＯＬ．３\n￥１，５００', {}],
    ['ガイド ｳﾞ ヴ ﾀﾜｰ', { convert: '+punct,+vu' }],
    ['ガイド ﾊﾟｿｺﾝ 123 abc', { toHalf: '+kana', toFull: '+digits' }],
    ['𠮷野家 ｶﾞ\x1aｶ', { eol: 'dos' }],
  ];
  const decode = (b) => new TextDecoder().decode(b);
  for (const [text, options] of cases) {
    const args = Object.entries(options).map(([k, v]) =>
      `--${k.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase())}=${v}`);
    const expected = run(['-q', '--encoding=utf-8', ...args], new TextEncoder().encode(text));
    assert.equal(convert(text, options), decode(expected.stdout), `${JSON.stringify(text)}, ${args}`);
  }
  assert.throws(() => convert('x', { encoding: 'shift_jis' }), TypeError);
});

// The text mode's changes, which --check shows in words.
const CONTROLS_SHOWN = { '\n': 'LF (written as CR LF)', '\r': 'CR (dropped)', '\x1a': 'Ctrl-Z (ends the text)' };
const shown = (character) => CONTROLS_SHOWN[character] ?? character;

test('find reports the lines --check reports, as the command shows them', (t) => {
  if (!haveCommand) return lacking(t, `the command at ${command} (build it first)`);
  const texts = [
    new Uint8Array(readFileSync(join(root, 'sample', 'sample.txt'))),
    new TextEncoder().encode('abc\nｶﾞｲﾄﾞ\n\nx　Ｘ\r\n\u00a5\n𠮷ﾊﾟ\n'),
  ];
  for (let seed = 100; seed < 110; ++seed) {
    const rand = random(seed);
    texts.push(randomText(rand, seed % 2 ? 'shift_jis' : 'utf-8', 2000));
  }
  for (const [k, text] of texts.entries()) {
    for (const [args, options] of OPTIONS.slice(0, 10)) {
      const expected = check(args, text);
      const what = `text ${k}, ${args.join(' ') || 'no options'}`;
      let changes;
      try {
        changes = find(text, options);
      } catch (e) {
        assert.ok(e instanceof MojiyoseError, `${what}: ${e}`);
        assert.equal(expected.lines.length, 0, `${what}: refused by the package only`);
        continue;
      }
      const got = changes.map((c) => `${c.line}:${c.column}: ${shown(c.character)}`);
      assert.deepEqual(got, expected.lines, what);
      assert.equal(expected.status, got.length > 0 ? 1 : 0, what);
      // The same, the text in chunks.
      const rand = random(k + 1);
      const finder = new Finder(options);
      const pieces = [];
      for (const chunk of randomChunks(rand, text)) pieces.push(...finder.push(chunk));
      pieces.push(...finder.push(new Uint8Array(0), true));
      assert.deepEqual(pieces.map((c) => `${c.line}:${c.column}: ${shown(c.character)}`), got, `${what}, in chunks`);
      assert.equal(finder.changedLines, got.length, what);
    }
  }
});

test('a file through ConvertStream from a Node stream comes out as the command writes it', async (t) => {
  if (!haveCommand) return lacking(t, `the command at ${command} (build it first)`);
  const texts = corpora();
  if (texts === null) return lacking(t, 'make_corpus beside the command, or iconv');
  const dir = mkdtempSync(join(tmpdir(), 'mojiyose-js-'));
  for (const name of ['hankaku (Shift_JIS)', 'dense (UTF-8)', 'csv (Shift_JIS)']) {
    const file = join(dir, 'in.txt');
    writeFileSync(file, texts[name]);
    const stream = new ConvertStream();
    const parts = [];
    const source = Readable.toWeb(createReadStream(file, { highWaterMark: 100003 }));
    for await (const chunk of source.pipeThrough(stream)) parts.push(chunk);
    const got = Buffer.concat(parts);
    const expected = run(['-q'], texts[name]);
    assert.ok(equalBytes(got, expected.stdout), `${name}: ${firstDifference(got, expected.stdout)}`);
    assert.equal(stream.encoding, name.includes('UTF-8') ? 'utf-8' : name.startsWith('csv') ? null : 'shift_jis');
    assert.equal(stream.bytesRead, texts[name].length);
  }
  rmSync(dir, { recursive: true, force: true });
});

test('refused texts throw the library message the command shows, and a stream errors with it', async (t) => {
  if (!haveCommand) return lacking(t, `the command at ${command} (build it first)`);
  const utf16 = new Uint8Array([0xff, 0xfe, ...[...'ｶﾞｲﾄﾞ\r\n'].flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8])]);
  const utf32 = new Uint8Array([0xff, 0xfe, 0, 0, 0x41, 0, 0, 0]);
  const eucjp = new Uint8Array([...'データ番号：'].flatMap(() => [0xa5, 0xc7, 0xa5, 0xfc, 0xa5, 0xbf, 0xc8, 0xd6, 0xb9, 0xe6]).concat([0x0a]));
  const binary = new Uint8Array(4096).map((_, k) => (k * 7) % 9);
  const ascii = new Uint8Array(200000).fill(0x41);
  const cases = [
    ['UTF-16', utf16, 'UTF16'],
    ['UTF-32', utf32, 'UTF32'],
    ['EUC-JP', eucjp, 'EUC_JP'],
    ['binary', binary, 'BINARY'],
    ['binary after 200 KB of ASCII', Buffer.concat([ascii, binary]), 'BINARY'],
  ];
  for (const [name, text, code] of cases) {
    const expected = run([], text);
    assert.equal(expected.status, 1, name);
    const diagnostic = expected.stderr.match(/^mojiyose: -: (.*)$/m);
    assert.ok(diagnostic, `${name}: the command said ${expected.stderr}`);
    assert.throws(() => convert(text), (e) => {
      assert.ok(e instanceof MojiyoseError);
      assert.equal(e.code, code, name);
      assert.equal(e.message, diagnostic[1], name);
      return true;
    });
    assert.throws(() => find(text), (e) => e.code === code, name);
    const reader = new Blob([text]).stream().pipeThrough(new ConvertStream());
    await assert.rejects(async () => {
      for await (const chunk of reader) void chunk;
    }, (e) => e.code === code, name);
  }
  // A converter that refused refuses again.
  const c = new Converter();
  assert.throws(() => c.push(utf16), (e) => e.code === 'UTF16');
  assert.throws(() => c.push(new Uint8Array([0x41]), true), (e) => e.code === 'UTF16');
});

test('options the command refuses are refused with its diagnostic; the package refuses what is not an option', (t) => {
  if (!haveCommand) return lacking(t, `the command at ${command} (build it first)`);
  const cases = [
    [['--convert=bogus'], { convert: 'bogus' }],
    [['--convert='], { convert: '' }],
    [['--convert=kana,,digits'], { convert: 'kana,,digits' }],
    [['--to-full=digits', '--to-half=digits'], { toFull: 'digits', toHalf: 'digits' }],
    [['--to-half=+kana', '--convert=+kana'], { toHalf: '+kana', convert: '+kana' }],
    [['--eol=unix'], { eol: 'unix' }],
    [['--encoding=latin1'], { encoding: 'latin1' }],
  ];
  for (const [args, options] of cases) {
    const expected = run(['-q', ...args], new Uint8Array([0x41]));
    assert.equal(expected.status, 1, args.join(' '));
    const diagnostic = expected.stderr.match(/^mojiyose: (.*)$/m);
    assert.throws(() => convert(new Uint8Array([0x41]), options), (e) => {
      assert.ok(e instanceof MojiyoseError, `${args}: ${e}`);
      assert.equal(e.code, 'OPTION');
      assert.equal(e.message, diagnostic[1], args.join(' '));
      return true;
    });
  }
  assert.throws(() => convert('x', { bogus: 1 }), TypeError);
  assert.throws(() => convert('x', { convert: 3 }), TypeError);
  assert.throws(() => convert(42), TypeError);
  assert.throws(() => new Converter({ kernel: 'avx2' }), (e) => e.code === 'KERNEL');
  const c = new Converter();
  c.push(new Uint8Array([0x41]), true);
  assert.throws(() => c.push(new Uint8Array([0x41])), (e) => e.code === 'FINISHED');
  c.dispose();
  assert.throws(() => c.push(new Uint8Array([0x41])), (e) => e.code === 'DISPOSED');
  assert.throws(() => c.encoding, (e) => e.code === 'DISPOSED');
  const f = new Finder();
  f.dispose();
  assert.throws(() => f.changedLines, (e) => e.code === 'DISPOSED');
});
