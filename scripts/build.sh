#!/bin/sh
# The main job: installs what is missing, builds everything, puts kelpack and the launchers into dist/,
# packs the demo product into dist/DemoSetup.exe and runs it under Wine the way a user would, keeping
# screenshots of the confirmation dialog and of the demo's setup program in dist/.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
for preset in release win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

echo "== dist: kelpack and the launchers"
rm -rf dist
mkdir -p dist
cp build/release/packer/kelpack dist/kelpack
cp build/win64/packer/kelpack.exe dist/kelpack.exe
cp build/win64/launcher/kelexe-x64.exe build/win32/launcher/kelexe-x86.exe dist/

echo "== demo: packing examples/demo into dist/DemoSetup.exe"
demo=build/demo/product
rm -rf build/demo
mkdir -p "$demo"
cp examples/demo/product/* "$demo/"
cp build/win64/examples/demo/install.exe "$demo/"
# This machine runs only 64-bit Windows programs: the demo uses the x64 launcher.
dist/kelpack pack "$demo" -o dist/DemoSetup.exe --arch x64

echo "== demo: running dist/DemoSetup.exe under Wine"
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
wine=build/win64/wine-run.sh
"$wine" --start
status=0
"$wine" build/win64/examples/demo/demo_driver.exe "$(windows_path "$(pwd)/dist/DemoSetup.exe")" \
  "$(windows_path "$(pwd)/dist")" /lang=fr || status=$?
temp=$(ls -d build/win64/wineprefix/drive_c/users/*/Temp 2>/dev/null | head -n 1)
"$wine" --stop
[ "$status" -eq 0 ] || { echo "build.sh: the demo did not run through" >&2; exit 1; }

echo
echo "On Linux the demo's files are in $(pwd)/$temp/tmp_kel"
echo "Products in $(pwd)/dist:"
ls -l dist | sed 1d | sed 's/^/  /'
