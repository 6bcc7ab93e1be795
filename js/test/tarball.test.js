// The package as a user gets it: `npm pack`, then the tarball installed into
// a fresh folder with no network, imported from Node by its name, and its
// types checked by TypeScript (from web/'s packages).

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { lacking, root } from './lib/support.js';

test('npm pack makes a tarball that installs offline into a fresh folder and converts from there', (t) => {
  const npm = spawnSync('npm', ['--version']);
  if (npm.error || npm.status !== 0) return lacking(t, 'npm');
  const work = mkdtempSync(join(tmpdir(), 'mojiyose-pack-'));
  t.after(() => rmSync(work, { recursive: true, force: true }));
  const packed = JSON.parse(execFileSync('npm', ['pack', '--json', '--pack-destination', work],
                                         { cwd: join(root, 'js') }).toString());
  const files = packed[0].files.map((f) => f.path).sort();
  assert.deepEqual(files, ['README.md', 'dist/mojiyose-wasm.js', 'index.d.ts', 'index.js', 'package.json']);
  const tarball = join(work, packed[0].filename);
  const app = join(work, 'app');
  execFileSync('mkdir', [app]);
  writeFileSync(join(app, 'package.json'), JSON.stringify({ name: 'app', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', tarball], { cwd: app });
  const sample = join(root, 'sample', 'sample.txt');
  const script = `
    import { convert, find, version } from 'mojiyose';
    import { readFileSync } from 'node:fs';
    const out = convert(new Uint8Array(readFileSync(${JSON.stringify(sample)})));
    process.stdout.write(JSON.stringify({ version, out: Buffer.from(out).toString('base64'),
      changes: find('ｶﾞ').length, text: convert('ｶﾞｲﾄﾞ　ＡＢＣ') }));`;
  const r = spawnSync(process.execPath, ['--input-type=module', '-e', script], { cwd: app });
  assert.equal(r.status, 0, r.stderr.toString());
  const got = JSON.parse(r.stdout.toString());
  assert.equal(got.version, '0.60');
  assert.deepEqual(Buffer.from(got.out, 'base64'), readFileSync(join(root, 'sample', 'sample.expected.txt')));
  assert.equal(got.changes, 1);
  assert.equal(got.text, 'ガイド ABC');

  // The declarations, as a TypeScript program that uses the package sees
  // them: what must compile does, what must not is marked @ts-expect-error
  // (an error that does not come is one).
  const tsc = join(root, 'web', 'node_modules', 'typescript', 'bin', 'tsc');
  if (!existsSync(tsc)) return lacking(t, 'TypeScript (npm ci in web/)');
  writeFileSync(join(app, 'tsconfig.json'), JSON.stringify({
    compilerOptions: { strict: true, noEmit: true, module: 'nodenext', moduleResolution: 'nodenext',
                       target: 'es2022', lib: ['es2022', 'dom'], types: [] },
    files: ['use.ts'],
  }));
  writeFileSync(join(app, 'use.ts'), `
    import { convert, find, Converter, ConvertStream, Finder, MojiyoseError, version } from 'mojiyose';
    import type { Change, Encoding, Options } from 'mojiyose';
    const text: string = convert('ｶﾞ', { toHalf: '+kana', keep: ['ｰ'], eol: 'keep' });
    const bytes: Uint8Array = convert(new Uint8Array(1), { convert: ['kana', 'digits'], encoding: 'sjis' });
    const changes: Change[] = find(bytes);
    const line: number = changes[0].line, character: string = changes[0].character;
    const c = new Converter({ kernel: 'scalar' });
    const out: Uint8Array = c.push(bytes, true);
    const reading: Encoding | null = c.encoding;
    const found: Change[] = new Finder().push(bytes);
    const stream: TransformStream<BufferSource, Uint8Array> = new ConvertStream();
    const read: number = new ConvertStream().bytesRead;
    const options: Options = { toFull: 'digits' };
    try { convert('x', options); } catch (e) { if (e instanceof MojiyoseError) { const code: string = e.code; void code; } }
    const v: string = version;
    // @ts-expect-error: a number is no text
    convert(42);
    // @ts-expect-error: no such option
    convert('x', { bogus: 1 });
    // @ts-expect-error: a string converts to a string
    const wrong: Uint8Array = convert('x');
    void [text, line, character, out, reading, found, stream, read, v, wrong];
  `);
  const checked = spawnSync(process.execPath, [tsc, '-p', app]);
  assert.equal(checked.status, 0, `tsc: ${checked.stdout}${checked.stderr}`);
});
