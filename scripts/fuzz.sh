#!/bin/sh
# Runs every fuzz target for the given number of seconds each (default 30), starting from the seed
# corpora in fuzz/corpus. What a run learns is kept in build/fuzz/corpus, so a later run goes on from
# there; the seeds in the repository are not touched. A crash leaves its input in build/fuzz/findings.
#   sh scripts/fuzz.sh [seconds] [target ...]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-30}
[ $# -gt 0 ] && shift
targets=${*:-"read_entry decode_block scan_payload pe_reader round_trip archive_round_trip lzma2_decode lzma2_vs_liblzma run_vs_liblzma tree_payload"}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

mkdir -p build/fuzz/findings
for target in $targets; do
  work="build/fuzz/corpus/$target"
  mkdir -p "$work"
  echo "== fuzz $target for ${seconds}s"
  "build/fuzz/fuzz/${target}_fuzz" "$work" "fuzz/corpus/$target" -max_total_time="$seconds" \
    -max_len=65536 -artifact_prefix="build/fuzz/findings/${target}-" -print_final_stats=1 2>&1 | grep -E '^(#[0-9]+ +DONE|==|SUMMARY|stat::number_of_executed_units)' || true
  # A finding leaves its input behind (slow units are only worth a look, not a failure).
  for kind in crash leak timeout oom; do
    if ls "build/fuzz/findings/${target}-$kind-"* >/dev/null 2>&1; then
      echo "fuzz: $target found a failing input: $(ls build/fuzz/findings/${target}-$kind-*)" >&2
      exit 1
    fi
  done
done
