// The WebAssembly build's kernels against the reference: the program
// js/wasm/reference_check.cc, built beside the module (MOJIYOSE_WASM_BUILD,
// default ../build-wasm, as build.sh builds it), run under Node.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { lacking, root } from './lib/support.js';

test('every kernel of the WebAssembly build converts random Shift_JIS texts as the reference does', (t) => {
  const build = process.env.MOJIYOSE_WASM_BUILD ?? join(root, 'build-wasm');
  const program = join(build, 'reference-check.cjs');
  if (!existsSync(program)) return lacking(t, `${program} (sh js/build.sh builds it)`);
  const r = spawnSync(process.execPath, [program], { maxBuffer: 1 << 24 });
  const out = r.stdout.toString();
  assert.equal(r.status, 0, out + r.stderr);
  const counts = out.match(/^(\d+) passed, 0 failed$/m);
  assert.ok(counts && Number(counts[1]) === 3000 * 4, out);
});
