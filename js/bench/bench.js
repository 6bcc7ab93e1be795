// The package's benchmark (not a test): mojiyose's ConvertStream and convert()
// in Node, with both kernels, against the JavaScript width converters from
// npm (moji, jaconv, encoding-japanese's toZenkanaCase and toHankakuCase) on
// the same UTF-8 texts: each measurement in a process of its own, its wall
// time from the first byte read to the last byte converted and its peak
// resident memory.
//   node bench.js FILE...     (UTF-8 texts; js/README.md has how they are made)
//   RUNS  runs of each (default 3; the best time and the largest peak shown)
//   ONLY  the converters whose names start with it (default all)

import { spawnSync } from 'node:child_process';
import { createReadStream, readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { Readable } from 'node:stream';
import { fileURLToPath } from 'node:url';

const TOOLS = {
  async 'mojiyose ConvertStream (SIMD128)'(file) {
    return stream(file, { kernel: 'sse2' });
  },
  async 'mojiyose ConvertStream (scalar)'(file) {
    return stream(file, { kernel: 'scalar' });
  },
  async 'mojiyose convert(Uint8Array)'(file) {
    const { convert } = await import('../index.js');
    const started = performance.now();
    const out = convert(new Uint8Array(readFileSync(file)));
    return { ms: performance.now() - started, out: out.length };
  },
  async 'mojiyose convert(string)'(file) {
    const { convert } = await import('../index.js');
    const started = performance.now();
    const out = convert(readFileSync(file, 'utf8'));
    return { ms: performance.now() - started, out: Buffer.byteLength(out) };
  },
  async moji(file) {
    const moji = (await import('moji')).default;
    return strings(file, (s) => moji(s).convert('HK', 'ZK').convert('ZE', 'HE').convert('ZS', 'HS').toString());
  },
  async jaconv(file) {
    const jaconv = (await import('jaconv')).default;
    return strings(file, (s) => jaconv.toHanAscii(jaconv.toZenKana(s)));
  },
  async 'encoding-japanese'(file) {
    const Encoding = (await import('encoding-japanese')).default;
    return strings(file, (s) => Encoding.toHankakuCase(Encoding.toZenkanaCase(s)));
  },
};

async function stream(file, options) {
  const { ConvertStream } = await import('../index.js');
  const started = performance.now();
  let out = 0;
  const sink = new WritableStream({ write(chunk) { out += chunk.length; } });
  await Readable.toWeb(createReadStream(file, { highWaterMark: 1 << 20 }))
    .pipeThrough(new ConvertStream(options)).pipeTo(sink);
  return { ms: performance.now() - started, out };
}

function strings(file, convert) {
  const started = performance.now();
  const out = Buffer.from(convert(readFileSync(file, 'utf8')), 'utf8');
  return { ms: performance.now() - started, out: out.length };
}

if (process.argv[2] === '--one') {
  const [, , , tool, file] = process.argv;
  const result = await TOOLS[tool](file);
  process.stdout.write(JSON.stringify({ ...result, maxRSS: process.resourceUsage().maxRSS }));
} else {
  const runs = Number(process.env.RUNS ?? 3);
  const self = fileURLToPath(import.meta.url);
  for (const file of process.argv.slice(2)) {
    const size = readFileSync(file).length;
    console.log(`\n${basename(file)}, ${(size / 1e6).toFixed(1)} MB\n`);
    console.log('| converter | MB/s | time (s) | peak memory (MB) | output bytes |');
    console.log('|---|---:|---:|---:|---:|');
    for (const tool of Object.keys(TOOLS).filter((n) => n.startsWith(process.env.ONLY ?? ''))) {
      let best = Infinity, peak = 0, out = 0;
      for (let k = 0; k < runs; ++k) {
        const r = spawnSync(process.execPath, ['--max-old-space-size=8192', self, '--one', tool, file],
                            { maxBuffer: 1 << 20 });
        if (r.status !== 0) {
          console.log(`| ${tool} | failed: ${r.stderr.toString().split('\n').find((l) => /Error/.test(l)) ?? r.status} | | | |`);
          best = NaN;
          break;
        }
        const one = JSON.parse(r.stdout.toString());
        best = Math.min(best, one.ms);
        peak = Math.max(peak, one.maxRSS / 1024);
        out = one.out;
      }
      if (Number.isNaN(best)) continue;
      console.log(`| ${tool} | ${(size / 1e6 / (best / 1000)).toFixed(0)} | ${(best / 1000).toFixed(2)} | ${peak.toFixed(0)} | ${out} |`);
    }
  }
}
