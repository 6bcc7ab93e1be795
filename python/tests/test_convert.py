"""The module against the command's bytes: whole texts, str and bytes,
chunked streams and files, every option, on the samples and random texts of
both encodings."""

from __future__ import annotations

import io
import os
import random
import subprocess

import pytest

import mojiyose
from conftest import COMMAND, corpus_texts, need, random_cuts, random_text, run_command

# Every option, alone and together, in both directions.
OPTION_CASES = [
    {},
    {"convert": "+punct"},
    {"convert": ["+vu", "+punct"]},
    {"convert": "kana"},
    {"convert": "-yen,-symbols"},
    {"to_half": "+kana"},
    {"to_half": "kana,punct,vu"},
    {"to_full": "+digits,+letters"},
    {"to_full": "digits,letters,symbols,yen"},
    {"to_half": "kana", "to_full": "+yen"},
    {"convert": "+vu", "to_half": "+kana,+punct"},
    {"keep": "ｶ＼Ａ"},
    {"keep": "ﾞ", "convert": "+punct"},
    {"keep": "ガ¥A", "to_half": "+kana", "to_full": "+letters,+yen"},
    {"keep": ""},
    {"eol": "dos"},
    {"eol": "keep"},
    {"eol": "crlf", "to_half": "+kana"},
    {"encoding": "shift_jis"},
    {"encoding": "utf-8"},
    {"encoding": "SJIS", "eol": "keep"},
    {"threads": 4},
    {"kernel": "scalar", "to_half": "+kana"},
]


def expect_same(data: bytes, options: dict, rng: random.Random) -> None:
    """The module converts `data` as the command does, whole, in random
    chunks, through a file-like object, or refuses it as the command does."""
    status, expected = run_command(data, options)
    assert status in (0, 1)
    if status == 1:
        # Refused by the command: refused by the module too, in every form.
        with pytest.raises(mojiyose.RefusedError):
            mojiyose.convert(data, **options)
        with pytest.raises(mojiyose.RefusedError):
            b"".join(mojiyose.iter_convert(random_cuts(rng, data), **options))
        return
    assert mojiyose.convert(data, **options) == expected
    assert b"".join(mojiyose.iter_convert(random_cuts(rng, data), **options)) == expected
    size = rng.choice([1, 7, 4096, 1 << 20] if len(data) < 100000 else [4093, 65536, 1 << 20])
    assert b"".join(mojiyose.iter_convert(io.BytesIO(data), size, **options)) == expected
    converter = mojiyose.Converter(**options)
    out = [converter.convert(c) for c in random_cuts(rng, data)]
    assert b"".join(out) + converter.finish() == expected
    # Again after a reset: a new text with the same options.
    converter.reset()
    assert converter.finish(data) == expected


def expect_same_str(data: bytes, options: dict, rng: random.Random) -> None:
    """A str (valid UTF-8) converts as the command converts its UTF-8 bytes
    read as UTF-8, whole and through a text converter in random chunks."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return
    if options.get("encoding", "auto").lower() not in ("auto", "utf-8"):
        return
    status, expected = run_command(data, dict(options, encoding="utf-8"))
    assert status == 0
    assert mojiyose.convert(text, **options) == expected.decode("utf-8")
    cuts = []
    at = 0
    while at < len(text):
        n = rng.choice([0, 1, 2, 9, 300])
        cuts.append(text[at:at + n])
        at += n
    assert "".join(mojiyose.iter_convert(cuts, **options)) == expected.decode("utf-8")
    assert "".join(mojiyose.iter_convert(io.StringIO(text), 3, **options)) == expected.decode("utf-8")


@pytest.mark.parametrize("options", OPTION_CASES, ids=repr)
def test_random_texts_of_both_encodings(options: dict, rng: random.Random) -> None:
    for i in range(12):
        utf8 = i % 2 == 1
        data = random_text(rng, utf8, rng.choice([0, 1, 3, 40, 400, 3000]))
        expect_same(data, options, rng)
        if utf8:
            expect_same_str(data, options, rng)


@pytest.mark.parametrize("options", [{}, {"convert": "+punct"}, {"to_half": "+kana"}, {"eol": "keep"}],
                         ids=repr)
def test_samples(options: dict, rng: random.Random) -> None:
    for name, data in corpus_texts():
        expect_same(data, options, rng)
        expect_same(data.decode("cp932").encode("utf-8"), options, rng)


def test_large_texts_past_the_window(rng: random.Random) -> None:
    # Past the detection window and the library's large-buffer path: ASCII
    # first (nothing decides), then Shift_JIS or UTF-8, cut anywhere; less than
    # 64 KiB of ASCII, and more than two windows of it.
    for utf8, lines in ((False, 6000), (True, 6000), (False, 25000), (True, 25000)):
        data = b"id,name\r\n" * lines + random_text(rng, utf8, 60000)
        expect_same(data, {}, rng)
        expect_same(data, {"threads": 3}, rng)
        expect_same(data, {"to_full": "+digits"}, rng)


def test_the_command_after_a_long_ascii_start(tmp_path) -> None:
    # After more than two windows of ASCII, the held bytes of the window that
    # decided nothing were referred to where the next window refilled them.
    data = b"id,name\r\n" * 15556 + "あ".encode("cp932") * 40000
    assert mojiyose.convert(data) == data
    (tmp_path / "in.txt").write_bytes(data)
    subprocess.run([COMMAND, "-q", str(tmp_path / "in.txt"), str(tmp_path / "out.txt")], check=True)
    assert (tmp_path / "out.txt").read_bytes() == data


# Tables of input and expected output, for the forms' own rules.
STR_CASES = [
    ("ｶﾞｲﾄﾞ ＶＯＬ．３", {}, "ガイド VOL.3"),
    ("ﾀﾜｰ", {"convert": "+punct"}, "タワー"),
    ("ｳﾞ", {}, "ウﾞ"),
    ("ｳﾞ", {"convert": "+vu"}, "ヴ"),
    ("ガイド", {"to_half": "+kana"}, "ｶﾞｲﾄﾞ"),
    ("123 ABC", {"to_full": "+digits,+letters,+symbols"}, "１２３　ＡＢＣ"),
    ("¥100 \\", {"to_full": "+yen"}, "￥100 \\"),
    ("￥", {}, "¥"),
    ("ｶﾞ", {"keep": "ｶ"}, "ｶﾞ"),
    ("ｶﾞ", {"keep": "ﾞ"}, "カﾞ"),
    ("a\r\nｶ\x1aｶ", {}, "a\r\nカ\x1aカ"),
    ("a\r\nｶ\x1aｶ", {"eol": "dos"}, "a\r\nカ"),
    ("a\nb", {"eol": "dos"}, "a\r\nb"),
    ("", {}, ""),
]


@pytest.mark.parametrize("text,options,expected", STR_CASES)
def test_str_table(text: str, options: dict, expected: str) -> None:
    assert mojiyose.convert(text, **options) == expected
    status, out = run_command(text.encode("utf-8"), dict(options, encoding="utf-8"))
    assert (status, out.decode("utf-8")) == (0, expected)


def test_bytes_are_read_as_detected_or_as_chosen() -> None:
    sjis = "ﾃｽ".encode("cp932")  # C3 BD: "ý" in UTF-8
    assert mojiyose.convert(sjis) == sjis
    assert mojiyose.convert(sjis, encoding="shift_jis") == "テス".encode("cp932")
    assert mojiyose.convert(bytearray(b"\xb6\xde")) == "ガ".encode("cp932")
    assert mojiyose.convert(memoryview(b"x\xb6\xde")[1:]) == "ガ".encode("cp932")
    c = mojiyose.Converter()
    assert c.encoding is None
    c.finish("ｶﾞｲﾄﾞ\r\n".encode("cp932"))
    assert (c.encoding, c.pieces, c.ended) == ("shift_jis", 1, False)
    c = mojiyose.Converter(eol="dos")
    assert c.finish(b"a\n\x1ab") == b"a\r\n"
    assert c.ended


def test_a_bytes_chunk_fed_to_a_text_converter_is_refused() -> None:
    with pytest.raises(TypeError):
        mojiyose.Converter(text=True).convert(b"a")
    with pytest.raises(TypeError):
        mojiyose.Converter().convert("a")


def test_convert_stream_writes_what_iter_convert_yields(tmp_path, rng: random.Random) -> None:
    data = random_text(rng, False, 5000)
    status, expected = run_command(data, {})
    assert status == 0
    source = tmp_path / "in.txt"
    source.write_bytes(data)
    with open(source, "rb") as f, open(tmp_path / "out.txt", "wb") as g:
        assert mojiyose.convert_stream(f, g, chunk_size=333) == len(expected)
    assert (tmp_path / "out.txt").read_bytes() == expected


def test_the_benchmark_corpora_in_both_encodings(rng: random.Random) -> None:
    corpus = os.environ.get("MOJIYOSE_PROOF_CORPUS")
    need(bool(corpus) and os.path.isdir(corpus),
         "MOJIYOSE_PROOF_CORPUS names no folder of the benchmark's corpora (CTest makes them)")
    names = sorted(p for p in os.listdir(corpus) if p.endswith(".txt"))
    assert names, f"no corpus in {corpus}"
    for name in names:
        sjis = open(os.path.join(corpus, name), "rb").read()
        for data in (sjis, sjis.decode("cp932").encode("utf-8")):
            for options in ({}, {"convert": "+punct,+vu"}, {"to_half": "+kana", "threads": 2}):
                expect_same(data, options, rng)


def test_convert_file_replaces_the_file_as_the_overwrite_form_does(tmp_path, rng) -> None:
    data = random_text(rng, False, 3000, ctrl_z=False)
    status, expected = run_command(data, {"to_half": "+kana"})
    assert status == 0
    target = tmp_path / "data" / "export.csv"
    target.parent.mkdir()
    target.write_bytes(data)
    target.chmod(0o604)
    link = tmp_path / "link.csv"
    link.symlink_to(target)
    # Through a symbolic link: the file it leads to is replaced, the link kept.
    assert mojiyose.convert_file(link, to_half="+kana") == "shift_jis"
    assert link.is_symlink() and target.read_bytes() == expected
    assert target.stat().st_mode & 0o7777 == 0o604
    # A refused text, or an option refused: the file as it was, nothing left beside it.
    refused = tmp_path / "data" / "unicode.txt"
    refused.write_bytes("ｶﾞ\r\n".encode("utf-16"))
    with pytest.raises(mojiyose.RefusedError):
        mojiyose.convert_file(refused)
    with pytest.raises(mojiyose.OptionError):
        mojiyose.convert_file(target, convert="bogus")
    assert refused.read_bytes() == "ｶﾞ\r\n".encode("utf-16")
    assert target.read_bytes() == expected
    assert sorted(p.name for p in target.parent.iterdir()) == ["export.csv", "unicode.txt"]
    ascii_file = tmp_path / "a.txt"
    ascii_file.write_bytes(b"id,name\n")
    assert mojiyose.convert_file(ascii_file) == "ascii"
    assert ascii_file.read_bytes() == b"id,name\r\n"
