"""convert_many on threads, several converters at once, and no leak."""

from __future__ import annotations

import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import mojiyose
from conftest import random_cuts, random_text, run_command


def test_convert_many_converts_each_text_as_a_text_of_its_own(rng) -> None:
    texts = [random_text(rng, i % 3 == 0, rng.choice([0, 1, 2, 20, 200]), ctrl_z=False)
             for i in range(500)]
    # What ends one text never joins what starts the next.
    texts += ["ｶ".encode("cp932"), "ﾞ".encode("cp932"), "ｶ".encode("utf-8"), "ﾞ".encode("utf-8")]
    expected = []
    for t in texts:
        try:
            expected.append(mojiyose.convert(t))
        except mojiyose.RefusedError:
            expected.append(None)
    texts = [t for t, e in zip(texts, expected) if e is not None]
    expected = [e for e in expected if e is not None]
    assert expected[-4:] == ["カ".encode("cp932"), "ﾞ".encode("cp932"), "カ".encode("utf-8"),
                             "ﾞ".encode("utf-8")]
    # A few against the command itself, the rest through convert.
    for t, e in list(zip(texts, expected))[:25]:
        assert run_command(t, {}) == (0, e)
    for threads in (1, 2, 3, 8, 0, 1000):
        assert mojiyose.convert_many(texts, threads=threads) == expected
    strs = [t.decode("utf-8") for t in texts if _utf8(t)]
    assert mojiyose.convert_many(strs, threads=4, to_half="+kana") == \
        [mojiyose.convert(s, to_half="+kana") for s in strs]
    assert mojiyose.convert_many((s for s in strs), threads=2) == [mojiyose.convert(s) for s in strs]
    assert mojiyose.convert_many([]) == []
    assert mojiyose.convert_many(["ｶ", "ﾞ"]) == ["カ", "ﾞ"]


def _utf8(t: bytes) -> bool:
    try:
        t.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def test_several_converters_at_once_each_give_the_command_bytes(rng) -> None:
    texts = [random_text(rng, i % 2 == 0, 20000, ctrl_z=False) for i in range(6)]
    expected = [run_command(t, {"to_full": "+digits"}) for t in texts]
    cuts = [random_cuts(rng, t) for t in texts]

    def stream(i: int) -> object:
        c = mojiyose.Converter(to_full="+digits")
        try:
            return (0, b"".join([c.convert(x) for x in cuts[i]]) + c.finish())
        except mojiyose.RefusedError:
            return (1, None)

    with ThreadPoolExecutor(max_workers=6) as pool:
        for _ in range(3):
            got = list(pool.map(stream, range(6)))
            assert [g[1] for g in got if g[0] == 0] == [e[1] for e in expected if e[0] == 0]
            # and whole texts and convert_many from threads at once
            assert list(pool.map(lambda t: mojiyose.convert_many([t] * 3, threads=2, to_full="+digits"),
                                 [t for t, e in zip(texts, expected) if e[0] == 0])) == \
                [[e[1]] * 3 for e in expected if e[0] == 0]


def test_a_converter_in_use_refuses_another_thread() -> None:
    converter = mojiyose.Converter()
    big = ("ｶﾞｲﾄﾞ ＶＯＬ．３ " * 1000000).encode("cp932")
    worker = threading.Thread(target=lambda: [converter.convert(big) for _ in range(3)])
    refused = 0
    worker.start()
    while worker.is_alive():
        try:
            converter.reset()
        except RuntimeError as e:
            assert str(e) == "the converter is in use by another thread"
            refused += 1
    worker.join()
    assert refused > 0


def test_the_gil_is_released_while_texts_convert() -> None:
    # Another thread counts all the time, a step and then a sleep of 0.1 ms:
    # it needs the GIL for each step, and it needs next to no processor, so
    # that the scheduler wakes it at once when the GIL comes free. With a
    # switch interval far longer than a call, the GIL changes hands during a
    # call only where the call releases it: the count goes on during a call
    # only if the call releases it.
    # 17 MB in 50,000 lines: each call about 20 ms.
    text = (("ｶﾞｲﾄﾞ ＶＯＬ．３ " * 20 + "\n") * 50000).encode("cp932")
    done = threading.Event()
    box = [0]

    def count() -> None:
        while not done.is_set():
            box[0] += 1
            time.sleep(0.0001)

    old = sys.getswitchinterval()
    # Longer than any call takes with the GIL held (about 0.1 s), so that the
    # counting thread's wait for the GIL never forces it from a call.
    sys.setswitchinterval(0.5)
    t = threading.Thread(target=count)
    t.start()
    try:
        counted = []
        for call in (lambda: mojiyose.convert(text), lambda: mojiyose.convert_many([text], threads=1),
                     lambda: mojiyose.find(text), lambda: mojiyose.Converter().finish(text)):
            # With the GIL held the count cannot move; released, it moves
            # wherever the counting thread gets a processor during the call.
            # On a busy machine it may get none in the few milliseconds the
            # call runs without the GIL: the call is tried again, up to five
            # times, after a sleep that lets the counting thread take the GIL.
            for _ in range(5):
                before = box[0]
                call()
                moved = box[0] - before
                if moved > 0:
                    break
                time.sleep(0.01)
            counted.append(moved)
    finally:
        done.set()
        t.join()
        sys.setswitchinterval(old)
    assert min(counted) > 0, counted


def _rss_kib() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc/self/statm")
def test_a_million_calls_hold_no_reference_and_leak_nothing() -> None:
    s = "ﾃﾞｰﾀ：１２３ｶﾞ"
    b = s.encode("cp932")
    many = [s] * 100
    refused = "a".encode("utf-16")
    holders = (s, b, many, refused)
    before = [sys.getrefcount(x) for x in holders]
    converter = mojiyose.Converter()

    def calls(n: int) -> None:
        # n calls of the cheap forms, a twentieth as many of the others
        for _ in range(n // 4):
            mojiyose.convert(s)
            mojiyose.convert(b)
            converter.convert(b)
            mojiyose.convert(s, to_half="+kana")
        for _ in range(n // 80):
            mojiyose.find(s)
            mojiyose.find(b)
            try:
                mojiyose.convert(refused)
            except mojiyose.RefusedError:
                pass
            mojiyose.convert_many(many[:3], threads=1)
        for _ in range(n // 10000):
            mojiyose.convert_many(many, threads=2)
        converter.reset()

    calls(100000)  # the allocator and caches settle
    start = _rss_kib()
    calls(1000000)
    grown = _rss_kib() - start
    assert [sys.getrefcount(x) for x in holders] == before
    # A leak of the smallest object per call would be 1M * 32 bytes = 31 MiB.
    assert grown < 4096, f"the process grew by {grown} KiB over a million calls"


def test_each_result_is_held_by_the_caller_only() -> None:
    # A fresh result has one reference, the caller's (getrefcount adds its own).
    s = "ｶﾞ ＡＢ\nｶ"
    results = [mojiyose.convert(s), mojiyose.convert(s.encode("cp932")), mojiyose.convert(s * 9000),
               mojiyose.Converter().finish(b"\xb6\xde")]
    many = mojiyose.convert_many([s, s + "x"], threads=2)
    found = mojiyose.find(s)
    raw = mojiyose._mojiyose.find(mojiyose._options(), s)
    try:
        mojiyose.convert(b"\xff\xfea\x00")
    except mojiyose.RefusedError as e:
        error = e
    # Each item: its list's reference, the loop's and the call's.
    for container in (results, many, found, raw):
        for r in container:
            assert sys.getrefcount(r) == 3, r
    del container
    for r in raw[0]:  # line, column, character
        assert sys.getrefcount(r) == 3 or isinstance(r, int) and r < 256, r
    # Each list and the exception: the name's and the call's.
    assert [sys.getrefcount(many), sys.getrefcount(found), sys.getrefcount(raw),
            sys.getrefcount(error)] == [2, 2, 2, 2]
