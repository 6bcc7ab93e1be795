"""The Dask recipes on a real local cluster: a scheduler and two worker
processes convert a folder of files in both encodings and a DataFrame
column, compared byte for byte with the command's results."""

from __future__ import annotations

import os
import subprocess

import pytest

import mojiyose
from conftest import COMMAND, COMMAND_ENV, TOP, need, random_text, run_command

try:
    import dask.dataframe
    import distributed
    import pandas

    missing = None
except ImportError as e:  # the reason is printed where the tests skip
    missing = str(e)
if missing is None:
    import mojiyose.cluster


@pytest.fixture(scope="module")
def client():
    need(missing is None, f"Dask cannot be imported ({missing}): apt-get install python3-distributed "
                          "python3-dask python3-pandas")
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, silence_logs=40)
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


def test_a_folder_of_files_in_both_encodings(client, tmp_path, rng) -> None:
    folder = tmp_path / "exports"
    expected = tmp_path / "expected"
    (folder / "sub").mkdir(parents=True)
    expected.mkdir()
    texts = {}
    for i in range(8):
        utf8 = i % 2 == 1
        name = f"sub/f{i}.csv" if i % 3 == 0 else f"f{i}.txt"
        texts[name] = random_text(rng, utf8, rng.choice([10, 2000, 40000]), ctrl_z=False)
    texts["sample.txt"] = (TOP / "sample" / "sample.txt").read_bytes()
    texts["refused.txt"] = "ｶﾞｲﾄﾞ\r\n".encode("utf-16")
    for name, data in texts.items():
        (folder / name).write_bytes(data)
        (folder / name).chmod(0o640)
        (expected / name.replace("/", "_")).write_bytes(data)
    # The command's own overwrite form gives the bytes to compare with.
    statuses = {}
    for name in texts:
        r = subprocess.run([COMMAND, "-q", str(expected / name.replace("/", "_"))], env=COMMAND_ENV)
        statuses[name] = r.returncode
    assert statuses["refused.txt"] == 1
    paths = mojiyose.cluster.folder_files(folder)
    good = [p for p in paths if not p.endswith("refused.txt")]
    results = dict(mojiyose.cluster.convert_files(good, **{}).compute())
    assert sorted(results) == sorted(good)
    # Both readings were seen, on more than one worker process.
    assert {"shift_jis", "utf-8"} <= set(results.values())
    for name in texts:
        if name == "refused.txt":
            continue
        assert statuses[name] == 0
        got = (folder / name).read_bytes()
        assert got == (expected / name.replace("/", "_")).read_bytes(), name
        assert (folder / name).stat().st_mode & 0o777 == 0o640
    # The refused file fails its task with the module's exception, untouched.
    with pytest.raises(mojiyose.RefusedError, match="UTF-16"):
        mojiyose.cluster.convert_files([str(folder / "refused.txt")]).compute()
    assert (folder / "refused.txt").read_bytes() == texts["refused.txt"]
    assert sorted(p.name for p in folder.iterdir() if p.name.startswith("mojiyose-")) == []
    # The tasks ran in the worker processes.
    pids = client.run(lambda: __import__("os").getpid())
    assert len(set(pids.values())) == 2 and os.getpid() not in pids.values()


def test_a_dataframe_column(client, rng) -> None:
    values = []
    for i in range(400):
        t = random_text(rng, True, rng.choice([0, 1, 5, 30]), ctrl_z=False)
        values.append(t.decode("utf-8", "replace").replace("\n", " ").replace("\r", " "))
    values[7] = None
    frame = pandas.DataFrame({"name": values, "n": range(len(values))})
    column = dask.dataframe.from_pandas(frame, npartitions=4)
    column = column.assign(name=mojiyose.cluster.convert_column(column["name"], convert="+punct"))
    got = column.compute()
    # The command converts the values as the lines of one UTF-8 text.
    texts = [v for v in values if v is not None]
    status, out = run_command("\n".join(texts).encode("utf-8"),
                              {"encoding": "utf-8", "convert": "+punct"})
    assert status == 0
    expected = out.decode("utf-8").split("\n")
    assert [v for v in got["name"].tolist() if v is not None] == expected
    assert got["name"].tolist()[7] is None
    assert got["n"].tolist() == list(range(len(values)))
