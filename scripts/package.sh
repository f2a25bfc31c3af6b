#!/bin/sh
# Makes kelpack's two packages from the programs in a dist folder (default dist/, as build.sh fills it):
#   kelpack_<version>_<arch>.deb     kelpack in /usr/bin, the launcher stubs in /usr/lib/kelexe (where
#                                    kelpack looks when they are not beside it), the man page kelpack(1),
#                                    the README in /usr/share/doc/kelpack with the documents it links to
#                                    (doc/, their pictures too);
#   kelpack-<version>-windows.zip    kelpack.exe (stripped), the two stubs beside it, the README and doc/.
# The version is the one kelpack itself reports: the project's.
#   package.sh [DIST]
set -eu
cd "$(dirname "$0")/.."
dist=${1:-dist}
for program in kelpack kelpack.exe kelexe-x86.exe kelexe-x64.exe; do
  [ -f "$dist/$program" ] || { echo "package.sh: $dist/$program is missing; build it first" >&2; exit 1; }
done

version=$("$dist/kelpack" --version | sed -n 's/^kelpack \([0-9][0-9.]*\)$/\1/p')
[ -n "$version" ] || { echo "package.sh: $dist/kelpack --version gives no version" >&2; exit 1; }
arch=$(dpkg --print-architecture)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
umask 022

# The .deb's tree.
root=$stage/deb
install -d "$root/DEBIAN" "$root/usr/bin" "$root/usr/lib/kelexe" "$root/usr/share/man/man1" \
  "$root/usr/share/doc/kelpack/doc"
install -m 755 "$dist/kelpack" "$root/usr/bin/kelpack"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/kelpack"
install -m 644 "$dist/kelexe-x86.exe" "$dist/kelexe-x64.exe" "$root/usr/lib/kelexe/"
gzip -9n < kelpack/kelpack.1 > "$root/usr/share/man/man1/kelpack.1.gz"
install -m 644 README.md "$root/usr/share/doc/kelpack/README.md"
install -m 644 doc/* "$root/usr/share/doc/kelpack/doc/"

# The libraries kelpack needs, and from which version on, as dpkg-shlibdeps reads them from the binary;
# it wants a source package's control file around it.
mkdir -p "$stage/shlibs/debian"
printf 'Source: kelpack\n\nPackage: kelpack\nArchitecture: any\n' > "$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$root/usr/bin/kelpack" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package.sh: dpkg-shlibdeps found no dependencies of kelpack" >&2; exit 1; }

cat > "$root/DEBIAN/control" <<CONTROL
Package: kelpack
Version: $version
Architecture: $arch
Maintainer: ${KELEXE_MAINTAINER:-KelExe developers <kelexe@example.org>}
Installed-Size: $(du -sk "$root/usr" | cut -f1)
Depends: $depends
Section: devel
Priority: optional
Description: build tool for KelExe installation launchers for Windows
 kelpack packs a product's setup files into a KelExe launcher: one Windows
 program that asks the user for confirmation, unpacks the files and starts
 the product's setup program. It also lists, verifies and extracts the
 payload of a launcher. The x86 and x64 launcher stubs come with it.
CONTROL
deb=$dist/kelpack_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null

# The Windows zip: one folder, the stubs beside kelpack.exe where it looks for them.
folder=kelpack-$version-windows
mkdir -p "$stage/$folder/doc"
cp "$dist/kelexe-x86.exe" "$dist/kelexe-x64.exe" README.md "$stage/$folder/"
cp doc/* "$stage/$folder/doc/"
x86_64-w64-mingw32-strip -o "$stage/$folder/kelpack.exe" "$dist/kelpack.exe"
zip=$(pwd)/$dist/$folder.zip
case $dist in /*) zip=$dist/$folder.zip ;; esac
rm -f "$zip"
(cd "$stage" && zip -qrX "$zip" "$folder")

echo "package.sh: $deb and $dist/$folder.zip"
