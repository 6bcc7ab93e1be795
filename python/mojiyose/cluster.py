"""Conversion across a Dask cluster: the folder recipe and the column recipe.

Each file is converted on a worker by :func:`mojiyose.convert_file`: read
there, written beside itself to a temporary file and renamed over it, as the
command's overwrite form does, so that a worker that dies mid-file leaves the
file whole, and a task run again converts a file that is whole (converted or
not; the default conversion converts a converted text to itself). Nothing but
the file's name and the reading travel between the scheduler and the workers.

Importing this module needs ``dask`` (``python3-dask``); the cluster,
``distributed`` (``python3-distributed``); the column, ``pandas``.
"""

from __future__ import annotations

import os
from typing import Iterable, List, Tuple, Union

import dask.bag

import mojiyose

Path = Union[str, os.PathLike]


def _convert_one(path: str, options: dict) -> Tuple[str, str]:
    return path, mojiyose.convert_file(path, **options)


def convert_files(paths: Iterable[Path], partition_size: int = 1, **options: object) -> dask.bag.Bag:
    """A bag that, computed, converts each file in place on the workers and
    gives (path, reading) for each. A file that is refused (or cannot be
    read or written) fails its task with the exception, the file untouched."""
    names = [os.fspath(p) for p in paths]
    return dask.bag.from_sequence(names, partition_size=partition_size).map(_convert_one, options)


def _convert_partition(part, options: dict):  # type: ignore[no-untyped-def]
    import pandas

    texts = part.tolist()
    at = [i for i, t in enumerate(texts) if isinstance(t, (str, bytes))]
    out = list(texts)
    if at:
        converted = mojiyose.convert_many([texts[i] for i in at], threads=1, **options)
        for i, t in zip(at, converted):
            out[i] = t
    return pandas.Series(out, index=part.index, name=part.name, dtype=part.dtype)


def convert_column(series, **options: object):  # type: ignore[no-untyped-def]
    """A Dask Series of str (or bytes) converted partition by partition with
    :func:`mojiyose.convert_many`; values that are neither (None, NaN) pass."""
    return series.map_partitions(_convert_partition, options, meta=series._meta)


def folder_files(folder: Path, suffixes: Tuple[str, ...] = (".txt", ".csv")) -> List[str]:
    """The files under `folder` whose names end in one of `suffixes`, sorted."""
    found = []
    for root, _, files in os.walk(folder):
        for name in files:
            if name.endswith(suffixes) and not name.startswith("mojiyose-"):
                found.append(os.path.join(root, name))
    return sorted(found)
