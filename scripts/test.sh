#!/bin/sh
# Every test: the portable code natively (with sanitizers), the Windows x64 build under Wine, the
# Windows x86 build compiled and linked, the benchmarks compiled, and a short run of each fuzz target.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

echo "== host: native build and tests"
build host
ctest --preset host -j "$jobs"

echo "== win64: Windows x64 build, tests under Wine"
build win64
ctest --preset win64

echo "== win32: Windows x86 build (this machine cannot run it)"
build win32
count=0
for program in build/win32/*/*.exe; do
  [ -f "$program" ] || continue
  i686-w64-mingw32-objdump -f "$program" | grep -q 'file format pei-i386' ||
    { echo "not a 32-bit Windows program: $program" >&2; exit 1; }
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "the win32 build produced no programs" >&2; exit 1; }
echo "win32: $count programs built"

echo "== release: optimised native build, benchmarks compiled"
build release

echo "== fuzz: each target for ${KELEXE_FUZZ_SECONDS:-30} seconds"
sh scripts/fuzz.sh "${KELEXE_FUZZ_SECONDS:-30}"

echo "All tests passed."
