#!/bin/sh
# What a launcher holds as it unpacks a large payload, side by side: one file of MB (default 1500) MB of
# random bytes, packed by the release kelpack into an x64 launcher with its payload in its image and one
# with its payload after its image (run under 64-bit Wine), and into an x86 launcher with its payload
# after its image (run under 32-bit Wine in the x86 lane; in its image it would not start). Each row: the
# launcher's size, the time to unpack and start the setup program with auto=1, and the peak resident
# memory of the run (GNU time's maximum resident set size of the Wine process, Wine's own included);
# every file is compared byte for byte with what was packed.
#   sh bench/launcher_memory.sh [MB [BUILD...]]   (after the release build and the win64 and win32 builds,
#                                                  or those named: win64, win32)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
mb=${1:-1500}
[ $# -gt 0 ] && shift
builds=${*:-win64 win32}
kelpack="$root/build/release/kelpack/kelpack"
[ -x "$kelpack" ] || { echo "launcher_memory.sh: build the release preset first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "launcher_memory.sh: GNU time is missing (apt-get install time)" >&2; exit 1; }
# Under the project's folder, which the x86 lane shows at the same path.
work="$root/build/launcher-memory"
rm -rf "$work"
mkdir -p "$work/product"
trap 'rm -rf "$work"' EXIT
head -c "${mb}000000" /dev/urandom > "$work/product/model.bin"
printf 'Install=Launcher memory\r\n' > "$work/product/setup.ist"
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# row BUILD STUB PAYLOAD: packs, runs and checks one launcher.
row() {
  build=$1 stub=$2 place=$3
  wine_run="$root/build/$build/wine-run.sh"
  [ -x "$wine_run" ] || { echo "launcher_memory.sh: build the $build preset first" >&2; exit 1; }
  cp "$root/build/$build/launcher/setup_probe.exe" "$work/product/install.exe"
  launcher="$work/$build-$place.exe"
  "$kelpack" pack -q "$work/product" -o "$launcher" --stub "$root/build/$build/launcher/$stub" --payload "$place"
  "$wine_run" --start
  temp=$(ls -d "$root/build/$build/wineprefix"/drive_c/users/*/Temp | head -n 1)
  rm -rf "$temp/tmp_kel"
  /usr/bin/time -f '%e %M' -o "$work/time" "$wine_run" "$(windows_path "$launcher")" auto=1
  read -r seconds kib < "$work/time"
  cmp "$work/product/model.bin" "$temp/tmp_kel/model.bin"
  [ -e "$temp/tmp_kel/install.log" ] || { echo "launcher_memory.sh: $build's setup program did not start" >&2; exit 1; }
  awk -v n="$build, $stub, $place" -v s="$seconds" -v k="$kib" -v o="$(stat -c %s "$launcher")" 'BEGIN {
    printf "%-38s %14s bytes %8.1f s %8.0f MiB peak\n", n, o, s, k / 1024 }'
  rm -rf "$temp/tmp_kel" "$launcher"
  "$wine_run" --stop
}

echo "== one file of $mb MB of random bytes, unpacked with auto=1, byte for byte"
for build in $builds; do
  case $build in
    win64) row win64 kelexe-x64.exe in-image && row win64 kelexe-x64.exe after-image ;;
    win32) row win32 kelexe-x86.exe after-image ;;
    *) echo "launcher_memory.sh: no build $build (win64 or win32)" >&2; exit 2 ;;
  esac
done
