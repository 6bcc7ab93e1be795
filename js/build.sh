#!/bin/sh
# Builds the WebAssembly module of the package, dist/mojiyose-wasm.js (the
# WebAssembly inside it), with Debian's emscripten: the library's sources, as
# the top-level CMakeLists.txt lists them, in the build folder BUILD (default
# ../build-wasm).
set -eu
cd "$(dirname "$0")"
build=${BUILD:-../build-wasm}
# Debian's emscripten runs its JavaScript tools with the node on PATH, which
# may not look in Debian's folder of Node modules (acorn) by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S .. -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOJIYOSE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
mkdir -p dist
cp "$build/mojiyose-wasm.js" dist/mojiyose-wasm.js
