"""The module's speed figures (a benchmark, not a test): python/README.md
reports them.

1. A text of MEGABYTES (default 100) through convert(), as str and as bytes,
   against unicodedata.normalize('NFKC', ...) on the same text, for each of
   the benchmark's corpora (bench/make_corpus).
2. One million strings of 20 characters through convert_many() against
   unicodedata.normalize one by one.
3. A folder of files converted by a local Dask cluster of N worker processes
   against one process converting them one after another.

Usage: python bench.py MAKE_CORPUS [MEGABYTES] [WORKERS] [FILE_MEGABYTES] [FILES] [PARTS]
(PARTS: 1, 2 or 3, the parts to run; default all.)
(MAKE_CORPUS: the build's make_corpus program, built with -DMOJIYOSE_TESTS=ON
or -DMOJIYOSE_BENCH=ON.)
"""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile
import time
import unicodedata
from pathlib import Path

import mojiyose


def best(f, runs: int = 3) -> float:
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def main() -> None:
    make_corpus = sys.argv[1]
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    workers = int(sys.argv[3]) if len(sys.argv) > 3 else min(4, os.cpu_count() or 1)
    file_megabytes = int(sys.argv[4]) if len(sys.argv) > 4 else 4
    files = int(sys.argv[5]) if len(sys.argv) > 5 else 48
    parts = sys.argv[6] if len(sys.argv) > 6 else "123"
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([make_corpus, tmp, str(megabytes)], check=True, stdout=subprocess.DEVNULL)
        if "1" in parts:
            texts_bench(Path(tmp), megabytes)
        if "2" in parts:
            strings_bench(Path(tmp))
        if "3" in parts:
            print(f"\n3. a folder of files, {workers} worker processes")
            folder_bench(Path(tmp), workers, file_megabytes, files)


def texts_bench(tmp: Path, megabytes: int) -> None:
    print(f"1. {megabytes} MB texts (seconds, best of 3)")
    print("corpus      convert(str)  convert(bytes)  NFKC(str)  NFKC / convert(str)")
    for name in ("japanese", "hankaku", "dense"):
        sjis = (Path(tmp) / f"{name}.txt").read_bytes()
        text = sjis.decode("cp932").replace("\r\n", "\n")
        t_str = best(lambda: mojiyose.convert(text))
        t_bytes = best(lambda: mojiyose.convert(sjis))
        t_nfkc = best(lambda: unicodedata.normalize("NFKC", text), runs=1)
        print(f"{name:<10} {t_str:13.3f} {t_bytes:15.3f} {t_nfkc:10.3f} {t_nfkc / t_str:12.1f}x")


def strings_bench(tmp: Path) -> None:
    source = (Path(tmp) / "hankaku.txt").read_bytes().decode("cp932").replace("\r\n", "")
    strings = [source[i:i + 20] for i in range(0, 20 * 1000000, 20)]
    assert len(strings) == 1000000 and all(len(s) == 20 for s in strings)
    print("\n2. 1,000,000 strings of 20 characters (seconds, best of 3)")
    t_nfkc = best(lambda: [unicodedata.normalize("NFKC", s) for s in strings])
    for threads in (1, 2, 4, 0):
        t = best(lambda: mojiyose.convert_many(strings, threads=threads))
        print(f"convert_many(threads={threads}): {t:.3f}   NFKC one by one: {t_nfkc:.3f}"
              f"   ({t_nfkc / t:.1f}x)")


def folder_bench(tmp: Path, workers: int, file_megabytes: int, files: int) -> None:
    import dask.bag
    import distributed

    import mojiyose.cluster

    sjis = (tmp / "japanese.txt").read_bytes()
    hankaku = (tmp / "hankaku.txt").read_bytes()
    folder = tmp / "folder"
    folder.mkdir()
    per_file = file_megabytes << 20
    originals = {}
    for i in range(files):
        data = (hankaku if i % 2 else sjis)[(i * 977) % 1000:][:per_file]
        if i % 3 == 0:
            data = data.decode("cp932", "replace").encode("utf-8")
        originals[folder / f"f{i:02}.txt"] = data
    total = sum(len(d) for d in originals.values())

    def restore() -> None:
        for p, d in originals.items():
            p.write_bytes(d)

    def one_process() -> None:
        for p in originals:
            mojiyose.convert_file(p)

    times = []
    for _ in range(3):
        restore()
        start = time.perf_counter()
        one_process()
        times.append(time.perf_counter() - start)
    t_one = min(times)
    expected = {p: p.read_bytes() for p in originals}
    restore()
    t_read_one = best(lambda: [_read_and_convert(p) for p in originals])
    cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                       dashboard_address=None, silence_logs=40)
    client = distributed.Client(cluster)
    try:
        times = []
        for _ in range(3):
            restore()
            start = time.perf_counter()
            mojiyose.cluster.convert_files(list(originals)).compute()
            times.append(time.perf_counter() - start)
        assert all(p.read_bytes() == expected[p] for p in originals)
        restore()
        bag = dask.bag.from_sequence([str(p) for p in originals], partition_size=1)
        t_read_cluster = best(lambda: bag.map(_read_and_convert).compute())
    finally:
        client.close()
        cluster.close()
    t_cluster = min(times)
    print(f"{len(originals)} files, {total / 1e6:.0f} MB: one process {t_one:.3f} s, "
          f"{workers} workers {t_cluster:.3f} s: {t_one / t_cluster:.2f}x "
          f"({t_one / t_cluster / workers:.2f} x N)")
    print(f"  read and converted, nothing written: one process {t_read_one:.3f} s, "
          f"{workers} workers {t_read_cluster:.3f} s: {t_read_one / t_read_cluster:.2f}x "
          f"({t_read_one / t_read_cluster / workers:.2f} x N)")


def _read_and_convert(path) -> int:
    with open(path, "rb") as f:
        return len(mojiyose.convert(f.read()))


if __name__ == "__main__":
    main()
