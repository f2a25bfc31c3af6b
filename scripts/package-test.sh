#!/bin/sh
# kelpack's packages as a publisher gets them: made by package.sh from the release kelpack, the Windows
# kelpack and both stubs; the .deb unpacked into a scratch root, whose kelpack packs launchers with the
# stubs it finds there itself and verifies them; the zip holding what a Windows publisher needs. Both carry
# the README and every file of doc/, whose links resolve there as they do in the clone.
# Needs the release, win64 and win32 (kelexe) builds.
set -eu
cd "$(dirname "$0")/.."
work=$(pwd)/build/package-test
fail() { echo "package-test.sh: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/dist" "$work/product"
cp build/release/kelpack/kelpack build/win64/kelpack/kelpack.exe build/win64/launcher/kelexe-x64.exe \
  build/win32/launcher/kelexe-x86.exe "$work/dist/"
sh scripts/package.sh "$work/dist" > /dev/null

version=$(sed -n 's/^project(KelExe VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
deb=$work/dist/kelpack_${version}_$(dpkg --print-architecture).deb
zip=$work/dist/kelpack-$version-windows.zip
[ -f "$deb" ] || fail "no $deb"
[ -f "$zip" ] || fail "no $zip"

# The control file: the project's version, and the libraries the binary really links.
[ "$(dpkg-deb -f "$deb" Package)" = kelpack ] || fail "the package is not called kelpack"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libgcc-s1; do
  echo "$depends" | grep -q "$library (>=" || fail "Depends lacks $library: $depends"
done

documents=$(cd doc && ls)
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort > "$work/deb-files.txt"
{
  cat <<FILES
./usr/bin/kelpack
./usr/lib/kelexe/kelexe-x64.exe
./usr/lib/kelexe/kelexe-x86.exe
./usr/share/doc/kelpack/README.md
./usr/share/man/man1/kelpack.1.gz
FILES
  for document in $documents; do echo "./usr/share/doc/kelpack/doc/$document"; done
} | sort > "$work/deb-expected.txt"
diff "$work/deb-expected.txt" "$work/deb-files.txt" || fail "the .deb holds other files than expected"

root=$work/root
dpkg -x "$deb" "$root"
warnings=$(gzip -dc "$root/usr/share/man/man1/kelpack.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
[ -z "$warnings" ] || fail "the man page formats with warnings: $warnings"
sh scripts/check-docs.sh "$root/usr/share/doc/kelpack" > /dev/null || fail "the .deb's documents have broken links"

# The installed kelpack, with the stubs it finds itself in ../lib/kelexe.
kelpack=$root/usr/bin/kelpack
[ "$("$kelpack" --version)" = "kelpack $version" ] || fail "kelpack --version does not say $version"
printf 'Install=Package Test\r\n' > "$work/product/setup.ist"
seq 1 5000 > "$work/product/numbers.txt"
cp "$work/dist/kelexe-x64.exe" "$work/product/install.exe"
for arch in x86 x64; do
  "$kelpack" pack "$work/product" -o "$work/Setup-$arch.exe" --arch "$arch" \
    > "$work/pack-$arch.txt" 2> "$work/err.txt" ||
    { cat "$work/err.txt" >&2; fail "the installed kelpack cannot pack an $arch launcher"; }
  # Not a terminal: no progress line in a log.
  [ ! -s "$work/err.txt" ] || fail "kelpack pack wrote to a stderr that is not a terminal: $(cat "$work/err.txt")"
  grep -q "a launcher" "$work/pack-$arch.txt" || fail "no summary for the $arch launcher"
  "$kelpack" verify "$work/Setup-$arch.exe" > /dev/null || fail "the $arch launcher does not verify"
done
[ "$("$kelpack" pack "$work/product" -o "$work/Quiet.exe" --quiet 2>&1)" = "" ] || fail "--quiet is not quiet"
# On a terminal (a pseudo-terminal made by script), the progress line is drawn, then erased for the summary.
script -qec "'$kelpack' pack '$work/product' -o '$work/Terminal.exe'" /dev/null > "$work/terminal.txt"
grep -q "$(printf '\r')packing 0/3 files" "$work/terminal.txt" && grep -q "Packed 3 files" "$work/terminal.txt" ||
  fail "no progress line on a terminal: $(cat -v "$work/terminal.txt")"
rm "$root/usr/lib/kelexe/kelexe-x86.exe"
if "$kelpack" pack "$work/product" -o "$work/NoStub.exe" 2> "$work/err.txt"; then
  fail "kelpack packed without a stub"
fi
grep -q "lib/kelexe" "$work/err.txt" || fail "the missing stub's message names no place: $(cat "$work/err.txt")"

# The zip: one folder with kelpack.exe, stripped, the stubs beside it, the README and doc/.
folder=kelpack-$version-windows
unzip -Z1 "$zip" | grep -v '/$' | sort > "$work/zip-files.txt"
{
  printf '%s\n' "$folder/README.md" "$folder/kelexe-x64.exe" "$folder/kelexe-x86.exe" "$folder/kelpack.exe"
  for document in $documents; do echo "$folder/doc/$document"; done
} | sort > "$work/zip-expected.txt"
diff "$work/zip-expected.txt" "$work/zip-files.txt" || fail "the zip holds other files than expected"
unzip -q "$zip" -d "$work/zip"
sh scripts/check-docs.sh "$work/zip/$folder" > /dev/null || fail "the zip's documents have broken links"
for stub in kelexe-x86.exe kelexe-x64.exe; do
  cmp -s "$work/zip/$folder/$stub" "$work/dist/$stub" || fail "the zip's $stub is not the build's"
done
[ "$(x86_64-w64-mingw32-nm "$work/zip/$folder/kelpack.exe" 2>&1 | grep -vc 'no symbols')" -eq 0 ] ||
  fail "the zip's kelpack.exe keeps its symbols"
echo "packages: $(basename "$deb") installs a kelpack that packs and verifies both launchers;" \
  "$(basename "$zip") holds kelpack.exe (stripped), the stubs, the README and doc/"
