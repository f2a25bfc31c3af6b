#!/bin/sh
# A product of GB (default 6) GB through kelpack and the x64 launcher, with its payload in volumes: one file
# of three quarters of it, half random bytes and half text in alternating MiB (its text 64 MiB of C
# headers, so that no copy is within the coder's reach), and a quarter of files of 1 MB of random bytes.
# The release kelpack packs it into an x64 launcher with volumes of VOLUME (default 1G) beside it, and
# verifies it; the launcher unpacks it under 64-bit Wine with auto=1, every file compared byte for byte;
# then one byte changed in the second volume fails the launch, and nothing is started. Each row: time and
# peak resident memory (GNU time's maximum resident set size; for the launcher, of the Wine process).
#   sh bench/volumes_end_to_end.sh [GB [VOLUME]]   (after the release and win64 builds)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
gb=${1:-6}
volume=${2:-1G}
kelpack="$root/build/release/kelpack/kelpack"
wine_run="$root/build/win64/wine-run.sh"
stub="$root/build/win64/launcher/kelexe-x64.exe"
[ -x "$kelpack" ] || { echo "volumes_end_to_end.sh: build the release preset first" >&2; exit 1; }
[ -x "$wine_run" ] && [ -f "$stub" ] || { echo "volumes_end_to_end.sh: build the win64 preset first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "volumes_end_to_end.sh: GNU time is missing (apt-get install time)" >&2; exit 1; }
work="$root/build/volumes-end-to-end"
rm -rf "$work"
mkdir -p "$work/product/data" "$work/product/parts"
trap 'rm -rf "$work"; "$wine_run" --stop 2>/dev/null || true' EXIT
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# measure NAME INPUT_BYTES COMMAND...: one row.
measure() {
  name=$1 input=$2
  shift 2
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" > "$work/out" 2> "$work/err" || { cat "$work/out" "$work/err" >&2; exit 1; }
  read -r seconds kib < "$work/time"
  awk -v n="$name" -v s="$seconds" -v k="$kib" -v i="$input" 'BEGIN {
    printf "%-40s %8.1f s %8.1f MB/s %8.0f MiB peak\n", n, s, i / 1e6 / (s > 0 ? s : 1), k / 1024 }'
}

big=$((gb * 750))    # MiB pieces of the large file: three quarters of the product
small=$((gb * 250))  # files of 1 MB
find /usr/share/mingw-w64/include /usr/include -name '*.h' -type f -exec cat {} + 2> /dev/null |
  head -c 67108864 > "$work/text"
i=0
while [ "$i" -lt $((big / 2)) ]; do
  head -c 1048576 /dev/urandom
  dd if="$work/text" bs=1048576 skip=$((i % 64)) count=1 status=none
  i=$((i + 1))
done > "$work/product/data/model.bin"
i=0
while [ "$i" -lt "$small" ]; do
  head -c 1000000 /dev/urandom > "$work/product/parts/part$i.bin"
  i=$((i + 1))
done
rm "$work/text"
cp "$root/build/win64/launcher/setup_probe.exe" "$work/product/install.exe"
printf 'Install=Volumes end to end\r\n' > "$work/product/setup.ist"
total=$(du -sb "$work/product" | cut -f1)
echo "== a product of $total bytes: $(stat -c %s "$work/product/data/model.bin") bytes in one file, $small files of 1 MB"

measure "kelpack pack (x64 launcher, volumes $volume)" "$total" \
  "$kelpack" pack -q "$work/product" -o "$work/Setup.exe" --stub "$stub" --volume-size "$volume"
ls -l "$work"/Setup* | awk '{ printf "  %s %s bytes\n", $NF, $5 }'
measure "kelpack verify" "$total" "$kelpack" verify "$work/Setup.exe"

"$wine_run" --start
temp=$(ls -d "$root/build/win64/wineprefix"/drive_c/users/*/Temp | head -n 1)
rm -rf "$temp/tmp_kel"
measure "x64 launcher under Wine, auto=1" "$total" "$wine_run" "$(windows_path "$work/Setup.exe")" auto=1
[ -e "$temp/tmp_kel/install.log" ] || { echo "volumes_end_to_end.sh: the setup program did not start" >&2; exit 1; }
(cd "$work/product" && find . -type f) | while read -r file; do
  cmp "$work/product/$file" "$temp/tmp_kel/$file" || exit 1
done
echo "every file unpacked byte for byte"

size=$(stat -c %s "$work/Setup-2.kel")
printf '\377' | dd of="$work/Setup-2.kel" bs=1 seek=$((size / 2)) conv=notrunc 2> /dev/null
rm -rf "$temp/tmp_kel"
status=0
"$wine_run" "$(windows_path "$work/Setup.exe")" auto=1 || status=$?
[ "$status" -ne 0 ] || { echo "volumes_end_to_end.sh: a changed volume launched with exit code 0" >&2; exit 1; }
[ ! -e "$temp/tmp_kel/install.log" ] || { echo "volumes_end_to_end.sh: a changed volume started the setup program" >&2; exit 1; }
# Wine hands on the low byte of the launcher's exit code: 112 for 1392.
echo "a byte changed in Setup-2.kel: the launch ends with $status, nothing started"
