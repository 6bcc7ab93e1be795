// The page in a real browser: Debian's chromium, headless, driven by
// playwright-core (no browser downloaded), the page served from a local
// static server. Files are given through its file input and the saved
// results compared with the command's bytes; a 200 MB file shows its
// progress and finishes; refused files say why, in Japanese and English; the
// page works from the keyboard. A screenshot is kept in MOJIYOSE_ARTIFACTS
// (default build/artifacts).

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { closeSync, createReadStream, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, statSync, writeSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, dirname, extname, join, normalize } from 'node:path';
import { after, before, test } from 'node:test';

import { check, command, lacking, root, run } from '../../js/test/lib/support.js';

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
                '.css': 'text/css; charset=utf-8' };

/** A static server of the tree's files, on a free port of the loopback. */
function serve() {
  const server = createServer((req, res) => {
    const path = normalize(join(root, decodeURIComponent(new URL(req.url, 'http://x').pathname)));
    if (!path.startsWith(root) || !existsSync(path) || statSync(path).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' });
    createReadStream(path).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

/** Chromium: MOJIYOSE_CHROMIUM, or `chromium` on PATH. */
function findChromium() {
  if (process.env.MOJIYOSE_CHROMIUM) return process.env.MOJIYOSE_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    const path = join(dir, 'chromium');
    if (dir && existsSync(path)) return path;
  }
  return null;
}

let browser, server, page, base, why;
const work = mkdtempSync(join(tmpdir(), 'mojiyose-web-'));

before(async () => {
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch {
    why = 'playwright-core (npm ci in web/)';
    return;
  }
  const executablePath = findChromium();
  if (executablePath === null) {
    why = "chromium on PATH (Debian's chromium)";
    return;
  }
  if (!existsSync(command)) {
    why = `the command at ${command} (build it first)`;
    return;
  }
  server = await serve();
  base = `http://127.0.0.1:${server.address().port}`;
  // Without the background-networking flags Chromium tries to reach hosts
  // this machine's closed network refuses. Playwright makes its own profile
  // folder and runs Chromium without its sandbox itself.
  browser = await chromium.launch({
    executablePath,
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  page = await browser.newPage({ acceptDownloads: true, locale: 'ja-JP', viewport: { width: 1000, height: 1300 } });
  page.on('pageerror', (e) => console.error('page error:', e));
  await page.goto(`${base}/web/index.html`);
  await page.waitForSelector('body[data-ready="true"]');
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

function file(name, bytes) {
  const path = join(work, name);
  const fd = openSync(path, 'w');
  writeSync(fd, bytes);
  closeSync(fd);
  return path;
}

/** The list item of the file `name`, once it is no longer converting. */
async function finished(name, timeout = 30000) {
  const item = page.locator(`#results > li[data-name="${name}"]`).last();
  await page.waitForFunction((n) => {
    const items = [...document.querySelectorAll('#results > li')].filter((li) => li.dataset.name === n);
    const li = items[items.length - 1];
    return li && (li.dataset.state === 'done' || li.dataset.state === 'refused');
  }, name, { timeout });
  return item;
}

/** The bytes saved from an item's link. */
async function saved(item) {
  const [download] = await Promise.all([page.waitForEvent('download'), item.locator('a.save').click()]);
  return readFileSync(await download.path());
}

const sample = readFileSync(join(root, 'sample', 'sample.txt'));
const utf8Text = Buffer.from('ﾃﾞｰﾀ番号：１２３４５\nｶﾞｲﾄﾞﾌﾞｯｸ　ＶＯＬ．３\n￥１，５００ ｳﾞ ﾀﾜｰ\r\n', 'utf8');

test('a Shift_JIS and a UTF-8 file, given through the file input, are saved as the command writes them', async (t) => {
  if (why) return lacking(t, why);
  await page.setInputFiles('#files', [file('sample.txt', sample), file('utf8.txt', utf8Text)]);
  for (const [name, bytes, reading] of [['sample.txt', sample, 'Shift_JIS'], ['utf8.txt', utf8Text, 'UTF-8']]) {
    const item = await finished(name);
    assert.equal(await item.getAttribute('data-state'), 'done', name);
    assert.match(await item.locator('.status').textContent(), new RegExp(`文字コード: ${reading}$`), name);
    assert.deepEqual(await saved(item), Buffer.from(run(['-q'], bytes).stdout), name);
  }
  // A file dropped on the page.
  const dropped = [0xc3, 0xde, 0xb0, 0xc0, 0x82, 0x60, 0x0d, 0x0a];
  const dataTransfer = await page.evaluateHandle((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'dropped.txt'));
    return transfer;
  }, dropped);
  await page.dispatchEvent('#drop', 'drop', { dataTransfer });
  const item = await finished('dropped.txt');
  assert.deepEqual(await saved(item), Buffer.from(run(['-q'], new Uint8Array(dropped)).stdout), 'dropped.txt');
});

test('settings chosen on the page convert as the command line the page shows', async (t) => {
  if (why) return lacking(t, why);
  await page.selectOption('#class-kana', 'half');
  await page.selectOption('#class-digits', 'full');
  await page.selectOption('#class-punct', 'half');
  await page.selectOption('#class-yen', 'off');
  await page.fill('#keep', 'ﾃ');
  await page.selectOption('#eol', 'keep');
  const shown = await page.locator('#command-line').textContent();
  assert.equal(shown, 'mojiyose --convert=-yen --to-full=digits --to-half=kana,letters,symbols,punct --keep=ﾃ --eol=keep');
  const args = shown.split(' ').slice(1);
  await page.click('#again');
  for (const [name, bytes] of [['sample.txt', sample], ['utf8.txt', utf8Text]]) {
    const item = await finished(name);
    await page.waitForFunction((n) => [...document.querySelectorAll('#results > li')]
      .find((li) => li.dataset.name === n).dataset.state === 'done', name);
    const expected = run(['-q', ...args], bytes);
    assert.equal(expected.status, 0, expected.stderr);
    assert.deepEqual(await saved(item), Buffer.from(expected.stdout), `${name}, ${shown}`);
  }
  // The check report, with these settings, as --check reports it.
  const item = page.locator('#results > li[data-name="sample.txt"]');
  await item.locator('button.check').click();
  await item.locator('.report pre').waitFor();
  const lines = (await item.locator('.report pre').textContent()).split('\n');
  assert.deepEqual(lines, check(args, sample).lines);
  assert.match(await item.locator('.report p').textContent(), new RegExp(`^${lines.length} 行が変わります$`));
  // Back to the defaults for the tests after.
  for (const [name, way] of [['kana', 'full'], ['digits', 'half'], ['punct', 'off'], ['yen', 'half']]) {
    await page.selectOption(`#class-${name}`, way);
  }
  await page.fill('#keep', '');
  await page.selectOption('#eol', 'auto');
  assert.equal(await page.locator('#command-line').textContent(), 'mojiyose');
});

test('refused files say why, in Japanese and in English, and offer nothing to save', async (t) => {
  if (why) return lacking(t, why);
  const utf16 = Buffer.from('\ufeffｶﾞｲﾄﾞ\r\n', 'utf16le');
  const binary = Buffer.from(Array.from({ length: 4096 }, (_, k) => (k * 7) % 9));
  await page.setInputFiles('#files', [file('utf16.txt', utf16), file('image.bin', binary)]);
  const cases = [
    ['utf16.txt', '入力ファイルは UTF-16 のテキストです。変換しません', 'The file is UTF-16 text: not converted'],
    ['image.bin', '入力ファイルはバイナリデータです。変換しません', 'The file is binary data: not converted'],
  ];
  for (const [name, ja] of cases) {
    const item = await finished(name);
    assert.equal(await item.getAttribute('data-state'), 'refused', name);
    assert.equal(await item.locator('.status').textContent(), ja, name);
    assert.equal(await item.locator('a.save').isVisible(), false, name);
  }
  await page.click('#lang-en');
  assert.equal(await page.locator('h1').textContent(), 'Character width conversion');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  for (const [name, , en] of cases) {
    assert.equal(await page.locator(`#results > li[data-name="${name}"] .status`).textContent(), en, name);
  }
  await page.click('#lang-ja');
});

test('the page is used with the keyboard alone: the file chooser, the settings, the saving', async (t) => {
  if (why) return lacking(t, why);
  await page.evaluate(() => document.activeElement?.blur());
  await page.locator('body').focus();
  const reached = [];
  for (let k = 0; k < 40; ++k) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => {
      const el = document.activeElement;
      return el.id || `${el.tagName.toLowerCase()}.${el.className}`;
    }));
  }
  for (const wanted of ['lang-en', 'files', 'class-kana', 'keep', 'eol', 'again', 'a.button save', 'button.check']) {
    assert.ok(reached.includes(wanted), `Tab never reaches ${wanted}: ${reached.join(' ')}`);
  }
  assert.ok(reached.indexOf('files') < reached.indexOf('class-kana'), 'the file chooser comes before the settings');
  // The language, from the keyboard.
  await page.focus('#lang-en');
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('h1').textContent(), 'Character width conversion');
  await page.focus('#lang-ja');
  await page.keyboard.press('Space');
  assert.equal(await page.locator('h1').textContent(), '文字幅の変換');
  // A setting, from the keyboard.
  await page.focus('#class-vu');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.locator('#command-line').textContent(), 'mojiyose --to-full=kana,vu');
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.locator('#command-line').textContent(), 'mojiyose');
});

test('a 200 MB file converts with its progress shown, and is saved as the command writes it', async (t) => {
  if (why) return lacking(t, why);
  const make = process.env.MOJIYOSE_MAKE_CORPUS ?? join(dirname(command), 'make_corpus');
  if (!existsSync(make)) return lacking(t, `make_corpus at ${make}`);
  mkdirSync(join(work, 'corpus'));
  assert.equal(spawnSync(make, [join(work, 'corpus'), '1']).status, 0);
  const unit = readFileSync(join(work, 'corpus', 'hankaku.txt'));
  const big = join(work, 'big.txt');
  const fd = openSync(big, 'w');
  for (let k = 0; k < 200; ++k) writeSync(fd, unit);
  closeSync(fd);
  const expectedPath = join(work, 'big.expected');
  assert.equal(spawnSync(command, ['-q', big, expectedPath]).status, 0);
  await page.setInputFiles('#files', big);
  const item = await finished('big.txt', 240000);
  assert.equal(await item.getAttribute('data-state'), 'done');
  const steps = Number(await item.getAttribute('data-steps'));
  assert.ok(steps >= 50, `the progress bar moved ${steps} times`);
  const ms = Number(await item.getAttribute('data-ms'));
  t.diagnostic(`200 MB converted in the page in ${ms} ms: ${(200 / (ms / 1000)).toFixed(0)} MB/s`);
  const [download] = await Promise.all([page.waitForEvent('download'), item.locator('a.save').click()]);
  const digest = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');
  assert.equal(digest(await download.path()), digest(expectedPath));
  await page.screenshot({ path: screenshotPath(), fullPage: true });
});

function screenshotPath() {
  const dir = process.env.MOJIYOSE_ARTIFACTS ?? join(root, 'build', 'artifacts');
  mkdirSync(dir, { recursive: true });
  return join(dir, 'web-page.png');
}
