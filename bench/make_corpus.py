#!/usr/bin/env python3
"""Writes the benchmark corpora, reproducibly (fixed seed), in Shift_JIS with CR LF lines.

  japanese.txt  realistic Japanese text: kanji, hiragana, full-width katakana,
                ASCII digits and punctuation, full-width punctuation
  hankaku.txt   the same text with its katakana half-width (voiced ones as a
                katakana and its voicing mark)
  csv.txt       ASCII CSV

Usage: make_corpus.py DIR [MEGABYTES]
"""
import os
import random
import sys

KANJI = ("日本語文字変換東京大阪名古屋札幌福岡会社部課長社員番号住所電話商品価格数量合計"
         "売上仕入在庫発注納品請求支払年月日時分秒区市町村都道府県氏名生年月日備考確認")
HIRAGANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをんがぎぐげござじずぜぞだでどばびぶべぼぱぴぷぺぽ"
KATAKANA_WORDS = ["データ", "コンピュータ", "システム", "ファイル", "テキスト", "プログラム", "ネットワーク",
                  "サーバー", "メモリ", "ディスク", "バックアップ", "エクスポート", "パスワード", "ユーザー",
                  "ガイドブック", "ページ", "ビジネス", "プロジェクト", "ソフトウェア", "キーボード"]
PUNCT = ["、", "。", "「", "」", "・", "（", "）"]

# Full-width katakana to half-width, for the second corpus.
FULL = "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンァィゥェォャュョッー"
HALF = "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｧｨｩｪｫｬｭｮｯｰ"
VOICED = "ガギグゲゴザジズゼゾダヂヅデドバビブベボ"
VOICED_BASE = "ｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾊﾋﾌﾍﾎ"
SEMI = "パピプペポ"
SEMI_BASE = "ﾊﾋﾌﾍﾎ"
TO_HALF = {f: h for f, h in zip(FULL, HALF)}
TO_HALF.update({v: b + "ﾞ" for v, b in zip(VOICED, VOICED_BASE)})
TO_HALF.update({s: b + "ﾟ" for s, b in zip(SEMI, SEMI_BASE)})


def japanese_line(rng):
    parts = []
    for _ in range(rng.randint(4, 14)):
        r = rng.random()
        if r < 0.35:
            parts.append("".join(rng.choice(KANJI) for _ in range(rng.randint(1, 4))))
        elif r < 0.7:
            parts.append("".join(rng.choice(HIRAGANA) for _ in range(rng.randint(1, 5))))
        elif r < 0.85:
            parts.append(rng.choice(KATAKANA_WORDS))
        elif r < 0.95:
            parts.append(str(rng.randint(0, 99999)))
        else:
            parts.append(rng.choice([",", ".", ":", "-", "/", " "]))
        if rng.random() < 0.2:
            parts.append(rng.choice(PUNCT))
    return "".join(parts)


def csv_line(rng, n):
    return ",".join([str(n), "item%05d" % rng.randint(0, 99999), "%d.%02d" % (rng.randint(0, 9999), rng.randint(0, 99)),
                     "2026-%02d-%02d" % (rng.randint(1, 12), rng.randint(1, 28)),
                     "".join(rng.choice("abcdefghijklmnopqrstuvwxyz ") for _ in range(rng.randint(5, 40)))])


def write_corpus(path, lines, size):
    written = 0
    with open(path, "wb") as f:
        for line in lines:
            data = (line + "\r\n").encode("cp932")
            f.write(data)
            written += len(data)
            if written >= size:
                break


def main():
    out_dir = sys.argv[1]
    size = int(float(sys.argv[2]) * 1000 * 1000) if len(sys.argv) > 2 else 100 * 1000 * 1000
    os.makedirs(out_dir, exist_ok=True)

    def japanese():
        rng = random.Random(2026)
        while True:
            yield japanese_line(rng)

    def hankaku():
        for line in japanese():
            yield "".join(TO_HALF.get(c, c) for c in line)

    def csv():
        rng = random.Random(932)
        n = 0
        while True:
            n += 1
            yield csv_line(rng, n)

    write_corpus(os.path.join(out_dir, "japanese.txt"), japanese(), size)
    write_corpus(os.path.join(out_dir, "hankaku.txt"), hankaku(), size)
    write_corpus(os.path.join(out_dir, "csv.txt"), csv(), size)


if __name__ == "__main__":
    main()
