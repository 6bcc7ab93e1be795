// The page: files chosen or dropped are converted in the browser by the
// package (streamed, so that a file of any size works), each with its reading,
// a progress bar, what --check would report and a link to save the result.
// Nothing is uploaded.

import { ConvertStream, Finder, MojiyoseError } from 'mojiyose';

const TEXT = {
  ja: {
    title: '文字幅の変換',
    intro: '半角カタカナを全角に、全角の英数字・記号を半角にします（Shift_JIS と UTF-8 のテキスト）。ファイルはこのブラウザーの中だけで変換され、どこにも送られません。',
    drop: 'ここにファイルをドロップするか、',
    choose: 'ファイルを選ぶ',
    settings: '変換の設定',
    classes: '変換する文字',
    more: 'そのほか',
    keep: '変換しない文字',
    keepExample: '例：ｰ＼',
    eol: '改行',
    eolAuto: '自動（Shift_JIS は CR LF、UTF-8 はそのまま）',
    eolDos: 'CR LF にする（DOS テキスト）',
    eolKeep: 'そのまま',
    encoding: '文字コード',
    encAuto: '自動判定',
    command: 'コマンドでは：',
    again: 'この設定で変換しなおす',
    off: '変換しない',
    full: '全角にする',
    half: '半角にする',
    kana: '半角カタカナ（ｶﾞ ⇄ ガ）',
    digits: '数字（１ ⇄ 1）',
    letters: '英字（Ａ ⇄ A）',
    symbols: '記号と空白（＋（）　⇄ +() ）',
    yen: '円記号（￥ ⇄ ¥）',
    punct: '句読点と長音（｡｢｣､･ｰ ⇄ 。「」、・ー）',
    vu: 'ヴ（ｳﾞ ⇄ ヴ）',
    reading: '文字コード',
    ascii: 'ASCII のみ',
    converting: '変換中…',
    done: '変換しました',
    save: '保存',
    check: '変わる行を見る',
    checking: '調べています…',
    changes: (n) => (n === 0 ? '変わる行はありません' : `${n} 行が変わります`),
    shown: (n) => `（はじめの ${n} 行）`,
    UTF16: '入力ファイルは UTF-16 のテキストです。変換しません',
    UTF32: '入力ファイルは UTF-32 のテキストです。変換しません',
    EUC_JP: '入力ファイルは EUC-JP のテキストです。変換しません',
    BINARY: '入力ファイルはバイナリデータです。変換しません',
    OPTION: 'オプションが違います',
    failed: '変換できませんでした',
  },
  en: {
    title: 'Character width conversion',
    intro: 'Half-width katakana become full-width, full-width letters, digits and symbols become ASCII (Shift_JIS and UTF-8 text). Files are converted inside this browser and sent nowhere.',
    drop: 'Drop files here, or',
    choose: 'Choose files',
    settings: 'Settings',
    classes: 'What converts',
    more: 'More',
    keep: 'Characters to keep',
    keepExample: 'for example ｰ＼',
    eol: 'Line ends',
    eolAuto: 'Automatic (CR LF for Shift_JIS, kept for UTF-8)',
    eolDos: 'CR LF (DOS text)',
    eolKeep: 'Keep as they are',
    encoding: 'Encoding',
    encAuto: 'Detect',
    command: 'On the command line:',
    again: 'Convert again with these settings',
    off: 'Leave',
    full: 'To full width',
    half: 'To half width',
    kana: 'Half-width katakana (ｶﾞ ⇄ ガ)',
    digits: 'Digits (１ ⇄ 1)',
    letters: 'Latin letters (Ａ ⇄ A)',
    symbols: 'Symbols and space (＋（）　⇄ +() )',
    yen: 'Yen sign (￥ ⇄ ¥)',
    punct: 'Punctuation and long vowel (｡｢｣､･ｰ ⇄ 。「」、・ー)',
    vu: 'Vu (ｳﾞ ⇄ ヴ)',
    reading: 'Encoding',
    ascii: 'ASCII only',
    converting: 'Converting…',
    done: 'Converted',
    save: 'Save',
    check: 'Show the lines that change',
    checking: 'Checking…',
    changes: (n) => (n === 0 ? 'No line changes' : `${n} line${n === 1 ? '' : 's'} would change`),
    shown: (n) => ` (the first ${n})`,
    UTF16: 'The file is UTF-16 text: not converted',
    UTF32: 'The file is UTF-32 text: not converted',
    EUC_JP: 'The file is EUC-JP text: not converted',
    BINARY: 'The file is binary data: not converted',
    OPTION: 'Wrong settings',
    failed: 'Could not convert',
  },
};

/** The classes, each with its default direction (the command's). */
const CLASSES = [
  ['kana', 'full'], ['digits', 'half'], ['letters', 'half'], ['symbols', 'half'],
  ['yen', 'half'], ['punct', 'off'], ['vu', 'off'],
];
const DEFAULT_FULL = CLASSES.filter(([, d]) => d === 'full').map(([c]) => c).join(',');
const DEFAULT_HALF = CLASSES.filter(([, d]) => d === 'half').map(([c]) => c).join(',');
/** The check report shows at most this many lines of a file. */
const SHOWN_LINES = 1000;
/** Converted chunks are gathered into a Blob every this many bytes, which
 * the browser may keep on disk rather than in memory. */
const BLOB_PART = 64 << 20;

let lang = navigator.language?.startsWith('ja') === false ? 'en' : 'ja';
const t = (key) => TEXT[lang][key];
const $ = (id) => document.getElementById(id);

function buildClassChoices() {
  const box = $('classes');
  for (const [name, way] of CLASSES) {
    const p = document.createElement('p');
    const label = document.createElement('label');
    label.htmlFor = `class-${name}`;
    label.dataset.i18n = name;
    const select = document.createElement('select');
    select.id = `class-${name}`;
    for (const value of ['off', 'full', 'half']) {
      const option = document.createElement('option');
      option.value = value;
      option.dataset.i18n = value;
      select.append(option);
    }
    select.value = way;
    select.addEventListener('change', showCommandLine);
    p.append(label, ' ', select);
    box.append(p);
  }
}

/** The package's options for the settings chosen, and the command line that
 * does the same. */
function chosenOptions() {
  const full = [], half = [], off = [];
  for (const [name] of CLASSES) {
    const value = $(`class-${name}`).value;
    (value === 'full' ? full : value === 'half' ? half : off).push(name);
  }
  const options = {};
  const args = [];
  // Classes converted by default and now left: taken away first; then each
  // direction that differs from the default, named in full.
  const removed = off.filter((c) => CLASSES.find(([n]) => n === c)[1] !== 'off');
  if (removed.length) options.convert = removed.map((c) => `-${c}`).join(',');
  if (full.length && full.join(',') !== DEFAULT_FULL) options.toFull = full.join(',');
  if (half.length && half.join(',') !== DEFAULT_HALF) options.toHalf = half.join(',');
  const keep = $('keep').value;
  if (keep !== '') options.keep = keep;
  if ($('eol').value !== 'auto') options.eol = $('eol').value;
  if ($('encoding').value !== 'auto') options.encoding = $('encoding').value;
  const names = { convert: '--convert', toFull: '--to-full', toHalf: '--to-half', keep: '--keep',
                  eol: '--eol', encoding: '--encoding' };
  for (const [k, v] of Object.entries(options)) args.push(`${names[k]}=${v}`);
  return { options, command: ['mojiyose', ...args].join(' ') };
}

function showCommandLine() {
  $('command-line').textContent = chosenOptions().command;
}

function applyLanguage() {
  document.documentElement.lang = lang;
  for (const el of document.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n);
  for (const el of document.querySelectorAll('[data-i18n-placeholder]')) {
    el.placeholder = t(el.dataset.i18nPlaceholder);
  }
  document.title = `mojiyose — ${t('title')}`;
  $('lang-ja').setAttribute('aria-pressed', String(lang === 'ja'));
  $('lang-en').setAttribute('aria-pressed', String(lang === 'en'));
  for (const item of document.querySelectorAll('#results > li')) item.refresh?.();
}

function readingName(encoding) {
  return encoding === 'shift_jis' ? 'Shift_JIS' : encoding === 'utf-8' ? 'UTF-8' : t('ascii');
}

function sizeText(n) {
  if (n < 1024) return `${n} B`;
  if (n < 1 << 20) return `${(n / 1024).toFixed(1)} KiB`;
  return `${(n / (1 << 20)).toFixed(1)} MiB`;
}

/** A file in the list: its conversion, its reading, its progress, its link
 * to save the result and its check report. */
class FileItem {
  constructor(file) {
    this.file = file;
    this.li = document.createElement('li');
    this.li.className = 'file';
    this.li.dataset.name = file.name;
    this.li.refresh = () => this.render();
    this.name = document.createElement('h2');
    this.status = document.createElement('p');
    this.status.className = 'status';
    this.progress = document.createElement('progress');
    this.progress.max = 1;
    this.progress.value = 0;
    this.progress.setAttribute('aria-label', file.name);
    this.actions = document.createElement('p');
    this.actions.className = 'actions';
    this.save = document.createElement('a');
    this.save.className = 'button save';
    this.save.download = file.name;
    this.save.hidden = true;
    this.checkButton = document.createElement('button');
    this.checkButton.type = 'button';
    this.checkButton.className = 'check';
    this.checkButton.addEventListener('click', () => this.check());
    this.report = document.createElement('div');
    this.report.className = 'report';
    this.actions.append(this.save, ' ', this.checkButton);
    this.li.append(this.name, this.status, this.progress, this.actions, this.report);
    this.state = 'waiting';
    this.steps = 0;
  }

  render() {
    this.name.textContent = `${this.file.name} (${sizeText(this.file.size)})`;
    this.save.textContent = t('save');
    this.save.setAttribute('aria-label', `${t('save')}: ${this.file.name}`);
    this.checkButton.textContent = this.checking ? t('checking') : t('check');
    let status = '';
    if (this.state === 'working') status = t('converting');
    if (this.state === 'done') status = `${t('done')} — ${t('reading')}: ${readingName(this.encoding)}`;
    if (this.state === 'refused') status = this.errorCode in TEXT[lang] ? t(this.errorCode) : `${t('failed')}: ${this.errorMessage}`;
    this.status.textContent = status;
    this.li.dataset.state = this.state;
    this.checkButton.hidden = this.state === 'refused';
    if (this.changes !== undefined) {
      this.reportHead.textContent = t('changes')(this.changedLines) +
        (this.changedLines > this.changes.length ? t('shown')(this.changes.length) : '');
    }
  }

  async convert(options) {
    if (this.url) URL.revokeObjectURL(this.url);
    this.save.hidden = true;
    this.state = 'working';
    this.progress.value = 0;
    this.steps = 0;
    this.render();
    const started = performance.now();
    try {
      const stream = new ConvertStream(options);
      const reader = this.file.stream().pipeThrough(stream).getReader();
      const parts = [];
      let chunks = [];
      let gathered = 0;
      let shown = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        gathered += value.length;
        if (gathered >= BLOB_PART) {
          parts.push(new Blob(chunks));
          chunks = [];
          gathered = 0;
        }
        const fraction = this.file.size ? stream.bytesRead / this.file.size : 1;
        if (fraction - shown >= 0.01) {
          this.progress.value = fraction;
          shown = fraction;
          this.steps += 1;
          this.li.dataset.steps = String(this.steps);
        }
      }
      parts.push(new Blob(chunks));
      this.blob = new Blob(parts, { type: 'application/octet-stream' });
      this.li.dataset.ms = String(Math.round(performance.now() - started));
      this.encoding = stream.encoding ?? (options.encoding ?? null);
      this.url = URL.createObjectURL(this.blob);
      this.save.href = this.url;
      this.save.hidden = false;
      this.progress.value = 1;
      this.state = 'done';
    } catch (e) {
      this.state = 'refused';
      this.errorCode = e instanceof MojiyoseError ? e.code : 'failed';
      this.errorMessage = e.message;
      this.li.dataset.error = this.errorCode;
    }
    this.render();
  }

  async check() {
    if (this.checking) return;
    this.checking = true;
    this.render();
    this.report.replaceChildren();
    try {
      const finder = new Finder(chosenOptions().options);
      const reader = this.file.stream().getReader();
      const lines = [];
      for (;;) {
        const { done, value } = await reader.read();
        const found = finder.push(value ?? new Uint8Array(0), done);
        for (const c of found) {
          if (lines.length < SHOWN_LINES) lines.push(`${c.line}:${c.column}: ${c.character}`);
        }
        if (done) break;
      }
      this.reportHead = document.createElement('p');
      this.changes = lines;
      this.changedLines = finder.changedLines;
      finder.dispose();
      const pre = document.createElement('pre');
      pre.textContent = lines.join('\n');
      pre.tabIndex = 0;
      this.report.append(this.reportHead, pre);
    } catch (e) {
      const p = document.createElement('p');
      p.textContent = e instanceof MojiyoseError && e.code in TEXT[lang] ? t(e.code) : e.message;
      this.report.append(p);
    }
    this.checking = false;
    this.render();
  }
}

const items = [];

async function addFiles(files) {
  let options;
  try {
    options = chosenOptions().options;
  } catch {
    return;
  }
  for (const file of files) {
    const item = new FileItem(file);
    items.push(item);
    $('results').append(item.li);
    item.render();
  }
  await convertAll(options, items.filter((i) => i.state === 'waiting'));
}

async function convertAll(options, which) {
  $('options-error').textContent = '';
  for (const item of which) {
    await item.convert(options);
    if (item.errorCode === 'OPTION') {
      $('options-error').textContent = `${t('OPTION')}: ${item.errorMessage}`;
    }
  }
}

buildClassChoices();
applyLanguage();
showCommandLine();
for (const id of ['keep', 'eol', 'encoding']) $(id).addEventListener('input', showCommandLine);
$('lang-ja').addEventListener('click', () => { lang = 'ja'; applyLanguage(); });
$('lang-en').addEventListener('click', () => { lang = 'en'; applyLanguage(); });
$('files').addEventListener('change', (e) => {
  addFiles([...e.target.files]);
  e.target.value = '';
});
$('again').addEventListener('click', () => convertAll(chosenOptions().options, items));
const drop = $('drop');
drop.addEventListener('dragover', (e) => {
  e.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  addFiles([...e.dataTransfer.files]);
});
document.body.dataset.ready = 'true';
