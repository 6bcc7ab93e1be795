"""Errors as exceptions: refused texts, options the command refuses, misuse."""

from __future__ import annotations

import pytest

import mojiyose
from conftest import random_cuts, run_command

REFUSED = [
    ("utf-16", "ｶﾞｲﾄﾞ\r\n".encode("utf-16"), "the text is UTF-16, neither Shift_JIS nor UTF-8"),
    ("utf-16", "ｶﾞｲﾄﾞ abc\r\n".encode("utf-16-be") * 20, "the text is UTF-16, neither Shift_JIS nor UTF-8"),
    ("utf-32", "ｶﾞｲﾄﾞ\r\n".encode("utf-32"), "the text is UTF-32, neither Shift_JIS nor UTF-8"),
    ("euc-jp", "データ番号 ｶﾞｲﾄﾞ 漢字かな\n".encode("euc_jp") * 20, "the text is EUC-JP, neither Shift_JIS nor UTF-8"),
    ("binary", b"\x89PNG\r\n\x1a\n" + bytes(range(1, 9)) * 40, "the data is binary, not text"),
]


@pytest.mark.parametrize("reading,data,message", REFUSED, ids=[r[0] for r in REFUSED])
def test_a_refused_text_raises_in_every_form(reading: str, data: bytes, message: str, rng) -> None:
    assert run_command(data, {})[0] == 1  # the command refuses it too
    with pytest.raises(mojiyose.RefusedError) as e:
        mojiyose.convert(data)
    assert (str(e.value), e.value.reading, isinstance(e.value, ValueError)) == (message, reading, True)
    assert isinstance(e.value, mojiyose.Error)
    with pytest.raises(mojiyose.RefusedError, match=message):
        mojiyose.find(data)
    with pytest.raises(mojiyose.RefusedError, match="^text 2: " + message):
        mojiyose.convert_many([b"a", "ｶ".encode("cp932"), data, b"b"], threads=2)
    converter = mojiyose.Converter()
    with pytest.raises(mojiyose.RefusedError, match=message):
        for chunk in random_cuts(rng, data):
            converter.convert(chunk)
        converter.finish()
    # Every later call says the same, until a reset.
    with pytest.raises(mojiyose.RefusedError):
        converter.finish()
    converter.reset()
    assert converter.finish("ｶ".encode("cp932")) == "カ".encode("cp932")
    # A reading chosen is never refused.
    mojiyose.convert(data, encoding="shift_jis")


# The options the command refuses, with its own words; and the library's.
OPTION_ERRORS = [
    ({"convert": "bogus"}, "invalid value 'bogus' for --convert"),
    ({"convert": ""}, "invalid value '' for --convert"),
    ({"convert": "kana,"}, "invalid value 'kana,' for --convert"),
    ({"convert": []}, "invalid value '' for --convert"),
    ({"to_full": "digits", "to_half": "digits"}, "invalid value 'digits' for --to-half"),
    ({"convert": "+kana", "to_half": "+kana"}, "invalid value '+kana' for --to-half"),
    ({"to_half": "+yen,+moji"}, "invalid value '+yen,+moji' for --to-half"),
    ({"eol": "lf"}, "invalid value 'lf' for --eol"),
    ({"encoding": "latin-1"}, "invalid value 'latin-1' for --encoding"),
    ({"kernel": "avx1024"}, "the kernel named is unknown or not supported here"),
    ({"keep": "a\0b"}, "keep holds a NUL character"),
]


@pytest.mark.parametrize("options,message", OPTION_ERRORS, ids=[m for _, m in OPTION_ERRORS])
def test_an_option_the_command_refuses_raises_its_message(options: dict, message: str) -> None:
    for call in (lambda: mojiyose.convert("a", **options), lambda: mojiyose.convert(b"a", **options),
                 lambda: mojiyose.find(b"a", **options), lambda: mojiyose.Converter(**options),
                 lambda: mojiyose.convert_many([b"a"], **options)):
        with pytest.raises(mojiyose.OptionError) as e:
            call()
        assert str(e.value) == message
    if "kernel" not in options and "\0" not in str(options.get("keep", "")):
        assert run_command(b"a", options)[0] == 1


MISUSE = [
    (lambda: mojiyose.convert(12), TypeError),
    (lambda: mojiyose.convert(None), TypeError),
    (lambda: mojiyose.convert("a", encoding="shift_jis"), mojiyose.OptionError),
    (lambda: mojiyose.convert("a", convert=3), TypeError),
    (lambda: mojiyose.convert("a", convert=["kana", 3]), TypeError),
    (lambda: mojiyose.convert("a", keep=b"x"), TypeError),
    (lambda: mojiyose.convert("a", threads=-1), ValueError),
    (lambda: mojiyose.convert("a", bogus=1), TypeError),
    (lambda: mojiyose.convert("\ud800"), UnicodeEncodeError),
    (lambda: mojiyose.convert_many(["a", b"b"]), TypeError),
    (lambda: mojiyose.convert_many([b"a", "b"]), TypeError),
    (lambda: mojiyose.convert_many(["a", None]), TypeError),
    (lambda: mojiyose.convert_many(5), TypeError),
    (lambda: mojiyose.convert_many(["a"], threads=-2), ValueError),
    (lambda: mojiyose.Converter(text=True, encoding="sjis"), mojiyose.OptionError),
]


@pytest.mark.parametrize("call,error", MISUSE, ids=range(len(MISUSE)))
def test_misuse_raises(call, error) -> None:
    with pytest.raises(error):
        call()


def test_text_after_the_end_raises_the_library_message() -> None:
    converter = mojiyose.Converter()
    converter.finish(b"abc")
    with pytest.raises(mojiyose.Error, match="^text given after the end of the text$") as e:
        converter.convert(b"more")
    assert e.value.status == -4
    assert converter.finish() == b""  # nothing more is no more text
