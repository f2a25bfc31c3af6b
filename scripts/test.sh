#!/bin/sh
# Every test: the portable code natively (with sanitizers), the Windows x64 build under 64-bit Wine, the
# Windows x86 build under 32-bit Wine in the x86 lane (built on first use), the benchmarks compiled,
# kelpack's packages (from the release, win64 and win32 builds), and a short run of each fuzz target.
set -eu
cd "$(dirname "$0")/.."
# The documents' links first: a broken one fails in a second, before the long builds.
sh scripts/check-docs.sh
sh scripts/install-deps.sh --tests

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

echo "== win32: Windows x86 build, tests under 32-bit Wine in the x86 lane"
bash scripts/x86-lane.sh setup
bash scripts/x86-lane.sh locales
sh scripts/x86-lane-test.sh
build win32
ctest --preset win32

echo "== release: optimised native build, benchmarks compiled"
build release

echo "== packages: the .deb installed in a scratch root, the Windows zip"
sh scripts/package-test.sh

echo "== fuzz: each target for ${KELEXE_FUZZ_SECONDS:-30} seconds"
sh scripts/fuzz.sh "${KELEXE_FUZZ_SECONDS:-30}"

echo "All tests passed."
