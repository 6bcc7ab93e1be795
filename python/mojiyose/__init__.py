"""Character-width conversion of Japanese text, as the mojiyose command does it.

Half-width katakana become full-width katakana (a katakana and its voicing
mark one character), full-width digits, Latin letters, 24 symbols and the
full-width yen sign become single characters; every class may convert the
other way instead. ``str`` is converted as UTF-8 text; ``bytes`` as Shift_JIS
or UTF-8, detected from the text as the command detects it or chosen by
``encoding=``. A text that is neither (UTF-16, UTF-32, EUC-JP, binary data)
raises :class:`RefusedError`.

The keywords are the command's options, read by the command's own parser:

- ``encoding``: ``"auto"`` (the default), ``"shift_jis"`` or ``"utf-8"``
  (``--encoding``); for ``str`` only ``"auto"`` or ``"utf-8"``;
- ``convert``, ``to_full``, ``to_half``: the lists of ``--convert``,
  ``--to-full`` and ``--to-half``, as a comma-separated str (``"+punct"``,
  ``"kana,digits"``, ``"-yen"``) or an iterable of items (``["+punct", "-yen"]``),
  applied in that order;
- ``keep``: the characters that never convert (``--keep``);
- ``eol``: the text mode, ``"auto"`` (the default: DOS text for Shift_JIS,
  every byte kept for UTF-8), ``"dos"`` or ``"keep"`` (``--eol``);
- ``threads``: threads a single large text may be converted on (the
  library's ``threads``; the output is the same).
"""

from __future__ import annotations

import codecs
import functools
import os
import tempfile
from typing import IO, Iterable, Iterator, List, NamedTuple, Optional, Sequence, Union, overload

from . import _mojiyose
from ._mojiyose import Error, OptionError, RefusedError

__all__ = [
    "Change",
    "Converter",
    "Error",
    "OptionError",
    "RefusedError",
    "convert",
    "convert_file",
    "convert_many",
    "convert_stream",
    "find",
    "iter_convert",
    "library_version",
]

library_version: str = _mojiyose.library_version

ClassList = Union[str, Iterable[str], None]


def _class_list(value: ClassList, name: str) -> Optional[str]:
    if value is None or isinstance(value, str):
        return value
    items = list(value)
    if not all(isinstance(item, str) for item in items):
        raise TypeError(f"{name} must be a str or an iterable of str")
    return ",".join(items)


@functools.lru_cache(maxsize=64)
def _cached_options(
    encoding: Optional[str],
    convert: Optional[str],
    to_full: Optional[str],
    to_half: Optional[str],
    keep: Optional[str],
    eol: Optional[str],
    threads: int,
    kernel: Optional[str],
) -> _mojiyose.Options:
    return _mojiyose.Options(encoding, convert, to_full, to_half, keep, eol, threads, kernel)


def _options(
    encoding: Optional[str] = None,
    convert: ClassList = None,
    to_full: ClassList = None,
    to_half: ClassList = None,
    keep: Optional[str] = None,
    eol: Optional[str] = None,
    threads: int = 0,
    kernel: Optional[str] = None,
) -> _mojiyose.Options:
    if not isinstance(threads, int) or threads < 0:
        raise ValueError("threads must be a non-negative int")
    return _cached_options(
        encoding,
        _class_list(convert, "convert"),
        _class_list(to_full, "to_full"),
        _class_list(to_half, "to_half"),
        keep,
        eol,
        threads,
        kernel,
    )


def _check_str_encoding(encoding: Optional[str]) -> None:
    # A str is text already: its reading is UTF-8, and no other can be asked.
    if encoding is not None and encoding.lower() not in ("auto", "utf-8", "utf8"):
        raise OptionError(f"a str is converted as UTF-8, not as {encoding!r}")


@overload
def convert(text: str, **options: object) -> str: ...
@overload
def convert(text: bytes, **options: object) -> bytes: ...
def convert(text, **options):  # type: ignore[no-untyped-def]
    """Converts a whole text: ``str`` to ``str``, bytes-like to ``bytes``."""
    o = _options(**options)  # type: ignore[arg-type]
    if isinstance(text, str):
        _check_str_encoding(options.get("encoding"))  # type: ignore[arg-type]
    return _mojiyose.convert(o, text)


def convert_many(texts: Sequence[Union[str, bytes]], threads: int = 0, **options: object) -> list:
    """Converts each of ``texts`` (all ``str`` or all bytes) as a text of its
    own, on ``threads`` threads (0: one per processor), the GIL released while
    they convert. Returns a list, in order. A refused text raises, naming its
    index."""
    if not isinstance(threads, int) or threads < 0:
        raise ValueError("threads must be a non-negative int")
    if not isinstance(texts, (list, tuple)):
        texts = list(texts)
    o = _options(**options)  # type: ignore[arg-type]
    if texts and isinstance(texts[0], str):
        _check_str_encoding(options.get("encoding"))  # type: ignore[arg-type]
    return _mojiyose.convert_many(o, texts, threads)


class Change(NamedTuple):
    """A line the conversion would change, as ``mojiyose --check`` reports it:
    the line and column from 1 (the column in characters), and the line's
    first character that would change (``str`` for a ``str`` text, the bytes
    as they are in the text for bytes)."""

    line: int
    column: int
    character: Union[str, bytes]


@overload
def find(text: str, **options: object) -> List[Change]: ...
@overload
def find(text: bytes, **options: object) -> List[Change]: ...
def find(text, **options):  # type: ignore[no-untyped-def]
    """The lines the conversion would change, converting nothing."""
    o = _options(**options)  # type: ignore[arg-type]
    if isinstance(text, str):
        _check_str_encoding(options.get("encoding"))  # type: ignore[arg-type]
    return [Change(*c) for c in _mojiyose.find(o, text)]


class Converter:
    """A streaming converter: fed the text in chunks of any size, its output
    is the bytes :func:`convert` gives for the whole text. Bytes by default;
    with ``text=True`` it takes and gives ``str`` (UTF-8 text). One thread at
    a time uses a converter; distinct converters run at once."""

    def __init__(self, *, text: bool = False, **options: object) -> None:
        if text:
            _options(**options)  # type: ignore[arg-type]
            _check_str_encoding(options.get("encoding"))  # type: ignore[arg-type]
            options = dict(options, encoding="utf-8")
        self._text = text
        self._converter = _mojiyose.Converter(_options(**options))  # type: ignore[arg-type]
        self._decoder = codecs.getincrementaldecoder("utf-8")() if text else None

    def convert(self, chunk: Union[str, bytes]) -> Union[str, bytes]:
        """The next chunk of the text; returns the output it completes."""
        if self._decoder is None:
            return self._converter.convert(chunk)
        if not isinstance(chunk, str):
            raise TypeError("a text converter takes str")
        return self._decoder.decode(self._converter.convert(chunk.encode("utf-8")))

    def finish(self, chunk: Union[str, bytes, None] = None) -> Union[str, bytes]:
        """Ends the text (with a last chunk, or none); returns the rest."""
        if self._decoder is None:
            return self._converter.finish() if chunk is None else self._converter.finish(chunk)
        if chunk is not None and not isinstance(chunk, str):
            raise TypeError("a text converter takes str")
        data = b"" if chunk is None else chunk.encode("utf-8")
        return self._decoder.decode(self._converter.finish(data), final=True)

    def reset(self) -> None:
        """Starts a new text with the same options."""
        self._converter.reset()
        if self._decoder is not None:
            self._decoder.reset()

    @property
    def encoding(self) -> Optional[str]:
        """``"shift_jis"``, ``"utf-8"``, or None while undecided."""
        return self._converter.encoding

    @property
    def pieces(self) -> int:
        """The line pieces read so far (the command's progress marks)."""
        return self._converter.pieces

    @property
    def ended(self) -> bool:
        """Whether a Ctrl-Z has ended the text (DOS text)."""
        return self._converter.ended


CHUNK_SIZE = 1 << 20


def iter_convert(
    source: Union[IO[bytes], IO[str], Iterable[Union[str, bytes]]],
    chunk_size: int = CHUNK_SIZE,
    **options: object,
) -> Iterator[Union[str, bytes]]:
    """Converts a file-like object (anything with ``read``) or an iterable of
    chunks, yielding the output as it comes, ``str`` for ``str`` chunks and
    ``bytes`` for bytes. The output is the same however the text is cut."""
    if hasattr(source, "read"):
        read = source.read  # type: ignore[union-attr]
        chunks: Iterable[Union[str, bytes]] = iter(lambda: read(chunk_size), read(0))
    else:
        chunks = source  # type: ignore[assignment]
    it = iter(chunks)
    converter: Optional[Converter] = None
    for chunk in it:
        if converter is None:
            converter = Converter(text=isinstance(chunk, str), **options)
        out = converter.convert(chunk)
        if out:
            yield out
    if converter is None:
        # No chunk at all: an empty text, of the type a file-like object reads.
        empty = source.read(0) if hasattr(source, "read") else b""  # type: ignore[union-attr]
        converter = Converter(text=isinstance(empty, str), **options)
    out = converter.finish()
    if out:
        yield out


def convert_stream(
    source: Union[IO[bytes], IO[str], Iterable[Union[str, bytes]]],
    target: Union[IO[bytes], IO[str]],
    chunk_size: int = CHUNK_SIZE,
    **options: object,
) -> int:
    """Converts ``source`` (as :func:`iter_convert`) into ``target``, a file
    opened for writing; returns the length of what was written. A refused
    text raises; what ``target`` was given before then is ASCII text that came
    before the window the refusal was found in."""
    written = 0
    for out in iter_convert(source, chunk_size, **options):
        target.write(out)  # type: ignore[arg-type]
        written += len(out)
    return written


def convert_file(path: Union[str, os.PathLike], **options: object) -> str:
    """Replaces the file ``path`` (the file a symbolic link leads to) with its
    converted text, as ``mojiyose INPUT`` does: through a temporary file
    ``mojiyose-*.tmp`` beside it, written, flushed to the disk and renamed
    over it, with the file's permissions (and owner, where the caller may set
    it). A refused text, or any error, leaves the file as it was and removes
    the temporary file. Returns the reading (``"shift_jis"``, ``"utf-8"``, or
    ``"ascii"`` where nothing decided it)."""
    real = os.path.realpath(path)
    directory = os.path.dirname(real)
    with open(real, "rb") as source:
        status = os.fstat(source.fileno())
        fd, temporary = tempfile.mkstemp(prefix="mojiyose-", suffix=".tmp", dir=directory)
        try:
            with os.fdopen(fd, "wb") as target:
                converter = Converter(**options)
                while True:
                    chunk = source.read(CHUNK_SIZE)
                    if not chunk:
                        break
                    target.write(converter.convert(chunk))
                target.write(converter.finish())
                os.fchmod(target.fileno(), status.st_mode & 0o7777)
                if hasattr(os, "fchown"):
                    now = os.fstat(target.fileno())
                    if (now.st_uid, now.st_gid) != (status.st_uid, status.st_gid):
                        try:
                            os.fchown(target.fileno(), status.st_uid, status.st_gid)
                        except PermissionError:
                            # As the command: where the owner cannot be
                            # given, the group alone may be, or neither.
                            try:
                                os.fchown(target.fileno(), -1, status.st_gid)
                            except PermissionError:
                                pass
                target.flush()
                os.fsync(target.fileno())
            os.replace(temporary, real)
        except BaseException:
            try:
                os.unlink(temporary)
            except FileNotFoundError:
                pass
            raise
    return converter.encoding or "ascii"
