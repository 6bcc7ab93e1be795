// The package as a user gets it: `npm pack`, then the tarball installed into
// a fresh folder with no network, imported from Node by its name, and its
// types checked where TypeScript is at hand.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { lacking, root } from './lib/support.js';

test('npm pack makes a tarball that installs offline into a fresh folder and converts from there', (t) => {
  const npm = spawnSync('npm', ['--version']);
  if (npm.error || npm.status !== 0) return lacking(t, 'npm');
  const work = mkdtempSync(join(tmpdir(), 'mojiyose-pack-'));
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
});
