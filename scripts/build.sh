#!/bin/sh
# The main job: installs what is missing, builds everything, puts kelpack and the launchers into dist/,
# packs the demo product into dist/DemoSetup.exe with kelpack's default stub (the x86 launcher) and runs
# it in the x86 lane (32-bit Wine) the way a user would, then does the same with the x64 launcher under
# 64-bit Wine (dist/x64/). Each run keeps screenshots of the confirmation dialog and of the demo's setup
# program beside its launcher. Last, kelpack's packages: a .deb and a zip for Windows.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
# The x86 lane is made beside the builds: most of its time goes to fetching and to installing packages
# in the emulator, which leaves room for the compilers. Its account goes to a log, shown if it fails.
mkdir -p build
bash scripts/x86-lane.sh setup > build/x86-lane-setup.log 2>&1 &
lane=$!

# Only what the main job uses: the tests and benchmarks are the test command's (scripts/test.sh), whose
# presets build them again in the same folders.
jobs=$(nproc 2>/dev/null || echo 2)
for preset in release win64 win32; do
  cmake --preset "$preset" -DKELEXE_TESTS=OFF -DKELEXE_BENCHMARKS=OFF >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
if ! wait "$lane"; then
  cat build/x86-lane-setup.log >&2
  echo "build.sh: the x86 lane could not be made (its account is above)" >&2
  exit 1
fi
cat build/x86-lane-setup.log

echo "== dist: kelpack and the launchers"
rm -rf dist
mkdir -p dist/x64
cp build/release/kelpack/kelpack dist/kelpack
cp build/win64/kelpack/kelpack.exe dist/kelpack.exe
cp build/win64/launcher/kelexe-x64.exe build/win32/launcher/kelexe-x86.exe dist/

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# demo PRESET OUTPUT_FOLDER [KELPACK OPTIONS]: packs the demo with that build's install.exe into
# OUTPUT_FOLDER/DemoSetup.exe and runs it with that build's Wine, as a user would.
demo() {
  preset=$1 output=$2
  shift 2
  product=build/demo/$preset
  rm -rf "$product"
  mkdir -p "$product"
  cp examples/demo/product/* build/"$preset"/examples/demo/install.exe "$product/"
  echo "== demo ($preset): packing examples/demo into $output/DemoSetup.exe"
  dist/kelpack pack "$product" -o "$output/DemoSetup.exe" "$@"
  echo "== demo ($preset): running $output/DemoSetup.exe"
  wine=build/$preset/wine-run.sh
  "$wine" --start
  status=0
  "$wine" "build/$preset/examples/demo/demo_driver.exe" "$(windows_path "$(pwd)/$output/DemoSetup.exe")" \
    "$(windows_path "$(pwd)/$output")" /lang=fr || status=$?
  "$wine" --stop
  [ "$status" -eq 0 ] || { echo "build.sh: the $preset demo did not run through" >&2; exit 1; }
  temp=$(ls -d build/"$preset"/wineprefix/drive_c/users/*/Temp 2>/dev/null | head -n 1)
  echo "On Linux its files are in $(pwd)/$temp/tmp_kel"
}

demo win32 dist
demo win64 dist/x64 --arch x64

echo "== packages: kelpack for Debian and for Windows"
sh scripts/package.sh dist

echo
echo "Products in $(pwd)/dist:"
ls -lR dist | sed 's/^/  /'
