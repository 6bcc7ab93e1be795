#!/bin/sh
# The package's tests as CTest runs them: builds the WebAssembly module with
# emscripten (into WASM_BUILD), then runs `node --test` on the test files
# named (default: all of js/test), against the command COMMAND.
#   run.sh COMMAND WASM_BUILD [TEST_FILE...]
# Exit status 77 (a skip, for CTest) where emscripten or Node is missing,
# saying so; a failure instead where MOJIYOSE_REQUIRE_CAPABILITIES is set.
set -eu
command=$1
wasm_build=$2
shift 2
js="$(cd "$(dirname "$0")/.." && pwd)"
lacks() {
  if [ "${MOJIYOSE_REQUIRE_CAPABILITIES:-0}" != 0 ]; then
    echo "this machine lacks $1 (required by MOJIYOSE_REQUIRE_CAPABILITIES)" >&2
    exit 1
  fi
  echo "skipped: this machine lacks $1" >&2
  exit 77
}
command -v node >/dev/null 2>&1 || lacks "node (Debian's nodejs)"
command -v emcmake >/dev/null 2>&1 || lacks "emscripten (Debian's emscripten), which builds the WebAssembly module"
BUILD="$wasm_build" sh "$js/build.sh"
cd "$js"
if [ "$#" -eq 0 ]; then
  set -- test/*.test.js
fi
MOJIYOSE_COMMAND="$command" MOJIYOSE_WASM_BUILD="$wasm_build" exec node --test "$@"
