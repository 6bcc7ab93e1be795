"""What the module's tests share: the command to compare with, and texts.

The command is the one MOJIYOSE_COMMAND names (the build's, when CTest runs
the suite), else build/mojiyose of the source tree."""

from __future__ import annotations

import os
import random
import re
import subprocess
from pathlib import Path
from typing import Dict, List, Optional, Tuple

import pytest

TOP = Path(__file__).resolve().parents[2]
COMMAND = os.environ.get("MOJIYOSE_COMMAND", str(TOP / "build" / "mojiyose"))
# The command reads --keep in the locale's codeset: UTF-8, as the module takes it.
COMMAND_ENV = dict(os.environ, LC_ALL="C.UTF-8")
# Where a test that cannot run must fail rather than skip (CI).
REQUIRE = os.environ.get("MOJIYOSE_REQUIRE_CAPABILITIES") == "1"

OPTION_FLAGS = {
    "encoding": "--encoding",
    "convert": "--convert",
    "to_full": "--to-full",
    "to_half": "--to-half",
    "keep": "--keep",
    "eol": "--eol",
}


def need(condition: bool, reason: str) -> None:
    """Skips the test, saying why, where `condition` fails (fails under
    MOJIYOSE_REQUIRE_CAPABILITIES=1)."""
    if condition:
        return
    if REQUIRE:
        pytest.fail(f"MOJIYOSE_REQUIRE_CAPABILITIES=1 and {reason}")
    pytest.skip(reason)


def command_line(options: Dict[str, object]) -> List[str]:
    """The command's options for the module's keywords, in the order the
    module applies them."""
    line = []
    for key, flag in OPTION_FLAGS.items():
        value = options.get(key)
        if value is None:
            continue
        if not isinstance(value, str):
            value = ",".join(value)  # type: ignore[arg-type]
        if key == "keep" and value == "":
            continue
        line.append(f"{flag}={value}")
    return line


def run_command(data: bytes, options: Dict[str, object], *extra: str) -> Tuple[int, bytes]:
    """The command's filter form on `data`: its exit status and output."""
    if not os.access(COMMAND, os.X_OK):
        need(False, f"no command at {COMMAND} (set MOJIYOSE_COMMAND)")
    r = subprocess.run([COMMAND, "-q", *command_line(options), *extra, "-"], input=data,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=COMMAND_ENV)
    return r.returncode, r.stdout


CHECK_LINE = re.compile(rb"^-:(\d+):(\d+): (.*)$")


def run_check(data: bytes, options: Dict[str, object]) -> Tuple[int, List[Tuple[int, int, str]]]:
    """`mojiyose --check -` on `data`: its status and the changes it reports,
    the characters as its UTF-8 console shows them."""
    r = subprocess.run([COMMAND, "--check", *command_line(options), "-"], input=data,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=COMMAND_ENV)
    changes = []
    for line in r.stdout.split(b"\n"):
        m = CHECK_LINE.match(line)
        if m:
            changes.append((int(m.group(1)), int(m.group(2)), m.group(3).decode("utf-8")))
    return r.returncode, changes


# The pieces random texts are made of: what each class converts either way,
# what joins and what does not, line ends, Ctrl-Z, and malformed bytes.
COMMON = ["a", "Z", "5", " ", ",", "~", "'", '"', "ｶ", "ﾊ", "ｳ", "ｱ", "ｯ", "ｦ", "ﾝ", "ｰ", "｡",
          "｢", "ﾞ", "ﾟ", "ガ", "パ", "ヴ", "ア", "ッ", "ヲ", "ン", "ー", "。", "「", "ヮ", "ヵ",
          "１", "Ａ", "ｚ", "＋", "，", "　", "￥", "＼", "’", "￣", "漢", "表", "ソ", "\\",
          "\r", "\n", "\r\n", "\x1a", "\t", "あ"]
SJIS_BYTES = [b"\x81", b"\x80", b"\xa0", b"\xfd"]
UTF8_EXTRA = ["¥", "é", "𠮷", "ヷ"]
UTF8_BYTES = [b"\xff", b"\xe3\x81", b"\xef\xbd"]


def random_text(rng: random.Random, utf8: bool, length: int, ctrl_z: bool = True) -> bytes:
    """A random text of `length` pieces in UTF-8 or Shift_JIS (with no Ctrl-Z
    unless `ctrl_z`)."""
    out = []
    for _ in range(length):
        r = rng.random()
        if r < 0.02:
            out.append(rng.choice(UTF8_BYTES if utf8 else SJIS_BYTES))
        elif r < 0.05 and utf8:
            out.append(rng.choice(UTF8_EXTRA).encode("utf-8"))
        else:
            piece = rng.choice(COMMON)
            while piece == "\x1a" and not ctrl_z:
                piece = rng.choice(COMMON)
            out.append(piece.encode("utf-8" if utf8 else "cp932"))
    return b"".join(out)


def random_cuts(rng: random.Random, data: bytes) -> List[bytes]:
    """`data` cut into chunks of random sizes, empty ones among them."""
    chunks = []
    at = 0
    while at < len(data):
        n = rng.choice([0, 1, 1, 2, 3, 5, 17, 100, 4096, 70000])
        chunks.append(data[at:at + n])
        at += n
    return chunks


def corpus_texts() -> List[Tuple[str, bytes]]:
    """The sample texts of the tree."""
    return [(p.name, p.read_bytes()) for p in sorted((TOP / "sample").glob("*.txt"))]


@pytest.fixture
def rng(request: pytest.FixtureRequest) -> random.Random:
    return random.Random(request.node.nodeid)


def optional_import(name: str) -> Optional[object]:
    try:
        return __import__(name)
    except ImportError:
        return None
