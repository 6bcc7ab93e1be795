#!/bin/sh
# The Python module's test suite, as CTest runs it: builds the extension with
# PYTHON against the static library just built (no venv, no install), then
# runs pytest on python/tests against the command just built.
# Usage: run_tests.sh PYTHON LIBRARY COMMAND WORK
# Where PYTHON lacks what the build or the tests need, prints the reason after
# "SKIPPED: " and exits 0 (CTest reports a skip); with
# MOJIYOSE_REQUIRE_CAPABILITIES=1 it fails instead.
set -eu
python=$1
library=$2
command=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)

lacking() {
  if [ "${MOJIYOSE_REQUIRE_CAPABILITIES:-}" = 1 ]; then
    echo "FAILED: MOJIYOSE_REQUIRE_CAPABILITIES=1 and $1"
    exit 1
  fi
  echo "SKIPPED: $1"
  exit 0
}

[ -x "$python" ] || lacking "no Python at $python (Debian's python3)"
"$python" -c 'import setuptools' 2>/dev/null || lacking "$python has no setuptools (apt-get install python3-setuptools)"
"$python" -c 'import pytest' 2>/dev/null || lacking "$python has no pytest (apt-get install python3-pytest)"
"$python" -c 'import os, sysconfig; os.stat(os.path.join(sysconfig.get_paths()["include"], "Python.h"))' \
  2>/dev/null || lacking "$python has no C headers (apt-get install python3-dev)"

rm -rf "$work"
mkdir -p "$work"
cd "$here"
MOJIYOSE_STATIC_LIBRARY=$library "$python" setup.py -q build --build-base "$work/build" \
  --build-lib "$work/lib" --build-temp "$work/temp" >"$work/build.log" 2>&1 || {
  cat "$work/build.log"
  echo "FAILED: the extension did not build"
  exit 1
}
cd "$work"
PYTHONPATH="$work/lib" MOJIYOSE_COMMAND=$command PYTHONDONTWRITEBYTECODE=1 \
  exec "$python" -m pytest -q -rfEs -p no:cacheprovider "$here/tests"
