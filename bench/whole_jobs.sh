#!/bin/sh
# Whole jobs on real files, side by side in one run: kelpack pack and kelpack extract (its default, LZMA2,
# and the block format, --mode 3) beside zip -9 and unzip, tar with gzip -9 and with xz -6 (one thread and
# two), xz -6 on each file alone, a solid 7z archive at -mx5 (one thread and two), and the size of an NSIS
# installer compressed with /SOLID lzma, the files in kelpack's order (no extract: it runs on Windows), on
# two corpora taken from Debian packages:
#   binaries  about 100 MB of Wine's x64 DLLs (package libwine), the first files by name;
#   text      the top-level C headers of MinGW-w64 (package mingw-w64-common), about 57 MB.
# Then trees, beside tar | xz -6 and a solid 7z archive (one thread and two), with the size of the x86
# launcher of each (its stub and its texts) when a win32 build or dist/ has the stub:
#   tree      Python's standard library as Debian installs it (/usr/lib/python3.11, packages
#             libpython3.11-minimal and -stdlib, its three links followed), plus folders with Polish and
#             Japanese names holding copies of a few of its files: about 1,400 files in 95 folders;
#   small     20,000 small text files in one folder, the headers cut at line ends.
# Each time is the best of three runs, the files in the page cache. kelpack packs once with its
# default number of workers (one per processor) and once with one, and the two archives must be equal.
# The NSIS stub's share of the installer's size shows as an installer of no files.
#   sh bench/whole_jobs.sh [KELPACK]        (default: build/release/kelpack/kelpack)
# KELEXE_CORPORA names the corpora to run (default: "binaries text tree small").
set -eu
cd "$(dirname "$0")/.."
kelpack=$(readlink -f "${1:-build/release/kelpack/kelpack}")
[ -x "$kelpack" ] || { echo "whole_jobs.sh: no kelpack at $kelpack; build the release preset first" >&2; exit 1; }
reader=$(readlink -f "$(dirname "$kelpack")/../bench/liblzma_reader")
[ -x "$reader" ] || { echo "whole_jobs.sh: no liblzma_reader at $reader; build the release preset first" >&2; exit 1; }
for tool in zip unzip xz gzip 7zz makensis; do
  command -v "$tool" >/dev/null ||
    { echo "whole_jobs.sh: $tool is missing (apt-get install zip unzip xz-utils 7zip nsis)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/kelexe-whole-jobs.XXXXXX)
trap 'rm -rf "$work"' EXIT

. bench/corpus.sh
mkdir -p "$work/binaries" "$work/text" "$work/small"
copy_wine_dlls "$work/binaries"
headers=$(package_files mingw-w64-common /usr/share/mingw-w64/include)
find "$headers" -maxdepth 1 -type f -name '*.h' -exec cp {} "$work/text/" \;
python_library "$work/tree"
cat "$work/text"/*.h >"$work/all.txt"
(cd "$work/small" && split -a 5 -d -n l/20000 --additional-suffix=.txt "$work/all.txt" part)
rm "$work/all.txt"
stub=""
for candidate in build/win32/launcher/kelexe-x86.exe dist/kelexe-x86.exe; do
  [ -f "$candidate" ] && stub=$(readlink -f "$candidate") && break
done

# A minimal NSIS installer of FOLDER's files, added in kelpack's order (by the bytes of their names), or
# of no files without FOLDER.
write_nsi() {  # write_nsi SCRIPT INSTALLER [FOLDER]
  {
    echo 'Unicode true'
    echo 'SetCompressor /SOLID lzma'
    echo "OutFile \"$2\""
    printf '%s\n' 'InstallDir "$TEMP\kelexe-bench"'
    echo 'RequestExecutionLevel user'
    echo 'Section'
    echo 'SetOutPath "$INSTDIR"'
    [ $# -lt 3 ] || LC_ALL=C ls "$3" | sed "s|.*|File \"$3/&\"|"
    echo 'SectionEnd'
  } >"$1"
}

# The files a tool extracted to $out must be the corpus's, each byte and no more.
same_files() {  # same_files TOOL
  diff -rq "$files" "$out" >&2 || { echo "whole_jobs.sh: $1 did not give the files back" >&2; exit 1; }
}

row() {  # row CORPUS TOOL PACK_SECONDS UNPACK_SECONDS SIZE INPUT_SIZE
  printf '| %-9s | %-22s | %8s | %8s | %11s | %5s |\n' "$1" "$2" "$3" "$4" "$5" \
    "$(echo "$5 $6" | awk '{ printf "%.3f", $1 / $2 }')"
}

echo "| corpus    | tool                   |  pack s  | unpack s |  size bytes | ratio |"
echo "|-----------|------------------------|---------:|---------:|------------:|------:|"
corpora=${KELEXE_CORPORA:-binaries text tree small}
for corpus in binaries text; do
  case " $corpora " in *" $corpus "*) ;; *) continue ;; esac
  files="$work/$corpus"
  input=$(cat "$files"/* | wc -c)
  row "$corpus" "$(ls "$files" | wc -l) files" - - "$input" "$input"

  out="$work/out"
  pack=$(best "$kelpack" pack "$files" -o "$work/a.kel")
  unpack=$(best sh -c "rm -rf '$out' && '$kelpack' extract '$work/a.kel' -C '$out'")
  row "$corpus" "kelpack" "$pack" "$unpack" "$(stat -c %s "$work/a.kel")" "$input"
  # liblzma, a reader of its own, must decode every LZMA2 entry to the bytes kelpack extracted.
  "$reader" "$work/a.kel" "$out" >&2
  # One worker must write the same bytes as all of them.
  pack=$(best "$kelpack" pack --threads 1 "$files" -o "$work/a1.kel")
  cmp -s "$work/a.kel" "$work/a1.kel" || { echo "whole_jobs.sh: kelpack --threads 1 wrote other bytes" >&2; exit 1; }
  row "$corpus" "kelpack --threads 1" "$pack" - "$(stat -c %s "$work/a1.kel")" "$input"
  # The block format, which every launcher reads.
  pack=$(best "$kelpack" pack --mode 3 "$files" -o "$work/a3.kel")
  unpack=$(best sh -c "rm -rf '$out' && '$kelpack' extract '$work/a3.kel' -C '$out'")
  row "$corpus" "kelpack --mode 3" "$pack" "$unpack" "$(stat -c %s "$work/a3.kel")" "$input"

  pack=$(best sh -c "rm -f '$work/a.zip' && zip -q -9 -j '$work/a.zip' '$files'/*")
  unpack=$(best sh -c "rm -rf '$out' && unzip -q '$work/a.zip' -d '$out'")
  row "$corpus" "zip -9 / unzip" "$pack" "$unpack" "$(stat -c %s "$work/a.zip")" "$input"

  pack=$(best sh -c "tar -C '$files' -cf - . | gzip -9 > '$work/a.tar.gz'")
  unpack=$(best sh -c "rm -rf '$out' && mkdir '$out' && gzip -dc '$work/a.tar.gz' | tar -C '$out' -xf -")
  row "$corpus" "tar + gzip -9" "$pack" "$unpack" "$(stat -c %s "$work/a.tar.gz")" "$input"

  pack=$(best sh -c "tar -C '$files' -cf - . | xz -6 -T1 > '$work/a.tar.xz'")
  unpack=$(best sh -c "rm -rf '$out' && mkdir '$out' && xz -dc '$work/a.tar.xz' | tar -C '$out' -xf -")
  row "$corpus" "tar + xz -6" "$pack" "$unpack" "$(stat -c %s "$work/a.tar.xz")" "$input"
  pack=$(best sh -c "tar -C '$files' -cf - . | xz -6 -T2 > '$work/a2.tar.xz'")
  unpack=$(best sh -c "rm -rf '$out' && mkdir '$out' && xz -dc '$work/a2.tar.xz' | tar -C '$out' -xf -")
  row "$corpus" "tar + xz -6 -T2" "$pack" "$unpack" "$(stat -c %s "$work/a2.tar.xz")" "$input"
  # One xz stream per file, as kelpack keeps one entry per file: two files at a time, on the two cores.
  pack=$(best sh -c "rm -rf '$work/xz' && cp -r '$files' '$work/xz' && ls '$work/xz'/* | xargs -P 2 -n 8 xz -6 -T1")
  row "$corpus" "xz -6 per file" "$pack" - "$(cat "$work/xz"/*.xz | wc -c)" "$input"

  # 7-Zip picks its own filters (x86 for the DLLs); the list only gives it the files in kelpack's order.
  (cd "$files" && LC_ALL=C ls) >"$work/list"
  for threads in 1 2; do
    pack=$(best sh -c "rm -f '$work/a.7z' && cd '$files' && 7zz a -t7z -mx5 -ms=on -mmt$threads '$work/a.7z' @'$work/list'")
    unpack=$(best sh -c "rm -rf '$out' && 7zz x -y -o'$out' '$work/a.7z'")
    same_files "7zz -mmt$threads"
    row "$corpus" "7zz -mx5 -ms=on -mmt$threads" "$pack" "$unpack" "$(stat -c %s "$work/a.7z")" "$input"
  done

  write_nsi "$work/a.nsi" "$work/a.exe" "$files"
  pack=$(best makensis -V1 "$work/a.nsi")
  row "$corpus" "makensis /SOLID lzma" "$pack" - "$(stat -c %s "$work/a.exe")" "$input"
  write_nsi "$work/stub.nsi" "$work/stub.exe"
  makensis -V1 "$work/stub.nsi" >/dev/null
  row "$corpus" "makensis, no files" - - "$(stat -c %s "$work/stub.exe")" "$input"

  unpack=$(best sh -c "rm -rf '$out' && cp -r '$files' '$out'")
  row "$corpus" "cp -r" - "$unpack" "$input" "$input"
done

# Trees: kelpack's default, its launcher's size, then tar | xz -6 and 7-Zip of the same tree.
for corpus in tree small; do
  case " $corpora " in *" $corpus "*) ;; *) continue ;; esac
  files="$work/$corpus"
  input=$(find "$files" -type f -exec cat {} + | wc -c)
  row "$corpus" "$(find "$files" -type f | wc -l) files, $(find "$files" -mindepth 1 -type d | wc -l) folders" - - "$input" "$input"

  out="$work/out"
  pack=$(best "$kelpack" pack "$files" -o "$work/a.kel")
  unpack=$(best sh -c "rm -rf '$out' && '$kelpack' extract '$work/a.kel' -C '$out'")
  same_files "kelpack"
  row "$corpus" "kelpack" "$pack" "$unpack" "$(stat -c %s "$work/a.kel")" "$input"
  "$reader" "$work/a.kel" "$out" >&2
  if [ -n "$stub" ]; then
    "$kelpack" pack "$files" -o "$work/a.exe" --stub "$stub" --skip-plan-check --quiet
    row "$corpus" "kelpack, x86 launcher" - - "$(stat -c %s "$work/a.exe")" "$input"
  fi

  pack=$(best sh -c "tar -C '$files' -cf - . | xz -6 -T1 > '$work/a.tar.xz'")
  unpack=$(best sh -c "rm -rf '$out' && mkdir '$out' && xz -dc '$work/a.tar.xz' | tar -C '$out' -xf -")
  same_files "tar + xz"
  row "$corpus" "tar + xz -6" "$pack" "$unpack" "$(stat -c %s "$work/a.tar.xz")" "$input"

  for threads in 1 2; do
    pack=$(best sh -c "rm -f '$work/a.7z' && cd '$files' && 7zz a -t7z -mx5 -ms=on -mmt$threads '$work/a.7z' .")
    unpack=$(best sh -c "rm -rf '$out' && 7zz x -y -o'$out' '$work/a.7z'")
    same_files "7zz -mmt$threads"
    row "$corpus" "7zz -mx5 -ms=on -mmt$threads" "$pack" "$unpack" "$(stat -c %s "$work/a.7z")" "$input"
  done
done
