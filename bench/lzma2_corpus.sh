#!/bin/sh
# The LZMA2 encoder on whole_jobs.sh's binaries (about 100 MB of Wine's x64 DLLs, package libwine, the
# first files by name), or on the files given; not run by CI:
#   1. per file, the stored data beside liblzma's raw LZMA2 stream at presets 6 and 9e, and the stream
#      without and with the x86 filter (lzma2_corpus --liblzma --streams);
#   2. the time to encode all files on one thread and on two, as kelpack does (side by side, the largest
#      first), beside tar piped to xz -6 -T2, each the best of three runs, and the encoder's peak memory
#      (/usr/bin/time -v).
#   sh bench/lzma2_corpus.sh [BUILD [FILE...]]     (BUILD default: build/release)
set -eu
cd "$(dirname "$0")/.."
tool=$(readlink -f "${1:-build/release}")/bench/lzma2_corpus
[ -x "$tool" ] || { echo "lzma2_corpus.sh: no $tool; build the release preset first" >&2; exit 1; }
[ $# -gt 0 ] && shift

work=$(mktemp -d /tmp/kelexe-lzma2-corpus.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
. bench/corpus.sh
if [ $# -gt 0 ]; then
  cp "$@" "$work/files/"
else
  copy_wine_dlls "$work/files"
fi

"$tool" --liblzma --streams --threads 2 "$work/files"/*

row() { printf '| %-26s | %18s |\n' "$1" "$2"; }
echo
row "job" "wall s (best of 3)"
echo "|----------------------------|-------------------:|"
row "EncodeLzma2Data, 1 thread" "$(best "$tool" --unchecked --threads 1 "$work/files"/*)"
row "EncodeLzma2Data, 2 threads" "$(best "$tool" --unchecked --threads 2 "$work/files"/*)"
row "tar | xz -6 -T2" "$(best sh -c "tar -C '$work/files' -cf - . | xz -6 -T2 > '$work/a.tar.xz'")"
/usr/bin/time -v "$tool" --unchecked --threads 2 "$work/files"/* 2>&1 >/dev/null |
  awk '/Maximum resident/ { printf "peak memory, 2 threads, the inputs and outputs included: %.0f MiB\n", $NF / 1024 }'
