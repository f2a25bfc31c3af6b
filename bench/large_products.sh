#!/bin/sh
# Products larger than a build machine's memory would hold several times over, side by side in one run,
# each job's time, rate and peak resident memory (GNU time's maximum resident set size):
#   noise   two files of KELEXE_NOISE_MB (default 900) MB of random bytes, as a product of compressed
#           cabinets or model weights ships: kelpack pack into an archive and into an x64 launcher (the
#           release build's stub, or dist/'s), beside `7zz a -mx5 -mmt2` and `tar | xz -6 -T2`; then
#           kelpack extract, every file compared byte for byte;
#   memory  kelpack pack of one file of 1 GB and of KELEXE_LARGE_GB (default 4) GB, a quarter random bytes
#           and three quarters text in alternating MiB: the same peak for both shows that kelpack's memory
#           is bounded by its settings (threads, dictionary, segment), not by its input.
# One run each (the jobs take minutes); the inputs are made in a scratch folder under /tmp first.
#   sh bench/large_products.sh [KELPACK]        (default: build/release/kelpack/kelpack)
set -eu
cd "$(dirname "$0")/.."
kelpack=$(readlink -f "${1:-build/release/kelpack/kelpack}")
[ -x "$kelpack" ] || { echo "large_products.sh: no kelpack at $kelpack; build the release preset first" >&2; exit 1; }
for tool in xz 7zz; do
  command -v "$tool" >/dev/null || { echo "large_products.sh: $tool is missing (apt-get install xz-utils 7zip)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "large_products.sh: GNU time is missing (apt-get install time)" >&2; exit 1; }
stub=""
for candidate in build/win64/launcher/kelexe-x64.exe dist/kelexe-x64.exe; do
  [ -f "$candidate" ] && stub=$(readlink -f "$candidate") && break
done
noise_mb=${KELEXE_NOISE_MB:-900}
large_gb=${KELEXE_LARGE_GB:-4}

work=$(mktemp -d /tmp/kelexe-large.XXXXXX)
trap 'rm -rf "$work"' EXIT

# measure NAME INPUT_BYTES OUTPUT COMMAND...: one row, the output's size when it is a file.
measure() {
  name=$1 input=$2 output=$3
  shift 3
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  read -r seconds kib <"$work/time"
  size=-
  [ -f "$output" ] && size=$(stat -c %s "$output")
  awk -v n="$name" -v s="$seconds" -v k="$kib" -v i="$input" -v o="$size" 'BEGIN {
    printf "%-34s %8.1f s %8.1f MB/s %8.0f MiB peak  %s bytes\n", n, s, i / 1e6 / (s > 0 ? s : 1), k / 1024, o }'
}

echo "== noise: two files of $noise_mb MB of random bytes"
mkdir -p "$work/noise"
head -c "${noise_mb}000000" /dev/urandom >"$work/noise/a.bin"
head -c "${noise_mb}000000" /dev/urandom >"$work/noise/b.bin"
total=$((2 * noise_mb * 1000000))
cat "$work/noise"/* >/dev/null  # into the page cache, for every tool alike
measure "kelpack pack (archive)" "$total" "$work/noise.kel" "$kelpack" pack -q "$work/noise" -o "$work/noise.kel"
if [ -n "$stub" ]; then
  printf 'Install=Noise\r\n' >"$work/noise/setup.ist"
  cp /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/notepad.exe "$work/noise/install.exe" 2>/dev/null ||
    head -c 4096 /dev/urandom >"$work/noise/install.exe"
  measure "kelpack pack (x64 launcher)" "$total" "$work/noise.exe" \
    "$kelpack" pack -q "$work/noise" -o "$work/noise.exe" --stub "$stub"
  rm "$work/noise/setup.ist" "$work/noise/install.exe" "$work/noise.exe"
fi
measure "7zz a -mx5 -mmt2" "$total" "$work/noise.7z" 7zz a -mx5 -mmt2 "$work/noise.7z" "$work/noise"
rm -f "$work/noise.7z"
measure "tar | xz -6 -T2" "$total" "$work/noise.tar.xz" \
  sh -c "tar -C '$work/noise' -cf - . | xz -6 -T2 >'$work/noise.tar.xz'"
rm -f "$work/noise.tar.xz"
measure "kelpack extract" "$total" - "$kelpack" extract -q "$work/noise.kel" -C "$work/out"
cmp "$work/noise/a.bin" "$work/out/a.bin" && cmp "$work/noise/b.bin" "$work/out/b.bin" && echo "extracted byte for byte"
rm -rf "$work/noise" "$work/out" "$work/noise.kel"

echo "== memory: kelpack pack of 1 GB and $large_gb GB, a quarter random"
find /usr/share/mingw-w64/include /usr/include -maxdepth 1 -name '*.h' -type f -exec cat {} + 2>/dev/null |
  head -c 3145728 >"$work/text"
for gb in 1 "$large_gb"; do
  mkdir -p "$work/large$gb"
  i=0
  while [ "$i" -lt $((gb * 1000 / 4)) ]; do
    head -c 1048576 /dev/urandom
    cat "$work/text"
    i=$((i + 1))
  done | head -c "${gb}000000000" >"$work/large$gb/product.bin"
  measure "kelpack pack, $gb GB" "${gb}000000000" "$work/large$gb.kel" \
    "$kelpack" pack -q "$work/large$gb" -o "$work/large$gb.kel"
  rm -rf "$work/large$gb" "$work/large$gb.kel"
done
