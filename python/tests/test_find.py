"""find() reports what `mojiyose --check` reports."""

from __future__ import annotations

import pytest

import mojiyose
from conftest import random_text, run_check

FIND_OPTIONS = [{}, {"convert": "+punct,+vu"}, {"to_half": "+kana"}, {"to_full": "digits"},
                {"keep": "ｶ"}, {"eol": "keep"}, {"threads": 3}]


# The text mode's changes, which --check shows in words.
CONTROLS_SHOWN = {b"\n": "LF (written as CR LF)", b"\r": "CR (dropped)",
                  b"\x1a": "Ctrl-Z (ends the text)"}


def character_as_shown(change: mojiyose.Change, reading: str) -> str:
    if change.character in CONTROLS_SHOWN:
        return CONTROLS_SHOWN[change.character]
    return change.character.decode("utf-8" if reading == "utf-8" else "cp932")


@pytest.mark.parametrize("options", FIND_OPTIONS, ids=repr)
def test_find_reports_the_lines_check_reports(options: dict, rng) -> None:
    for i in range(10):
        utf8 = i % 2 == 0
        data = random_text(rng, utf8, rng.choice([0, 5, 300, 30000]), ctrl_z=False)
        if not utf8:
            # The yen sign 0x5C (to full width) is shown as the console's yen
            # sign, not the backslash Python's cp932 codec reads.
            data = data.replace(b"\\", b"")
        status, expected = run_check(data, options)
        if status == 2:  # refused: the check cannot read it
            with pytest.raises(mojiyose.RefusedError):
                mojiyose.find(data, **options)
            continue
        found = mojiyose.find(data, **options)
        assert status == (1 if found else 0)
        converter = mojiyose.Converter(**options)
        converter.finish(data)
        shown = [(c.line, c.column, character_as_shown(c, converter.encoding)) for c in found]
        assert shown == expected
        if utf8:
            try:
                text = data.decode("utf-8")
            except UnicodeDecodeError:
                continue
            assert [tuple(c) for c in mojiyose.find(text, **options)] == \
                [(c.line, c.column, c.character.decode("utf-8")) for c in found]


def test_find_table() -> None:
    assert mojiyose.find("abc\nxｶﾞ\n\nＡ") == [(2, 2, "ｶﾞ"), (4, 1, "Ａ")]
    assert mojiyose.find("ガ", to_half="+kana") == [(1, 1, "ガ")]
    assert mojiyose.find("ガ") == []
    assert mojiyose.find("x\r\nｶ".encode("cp932")) == [(2, 1, "ｶ".encode("cp932"))]
    assert mojiyose.find(b"") == []
