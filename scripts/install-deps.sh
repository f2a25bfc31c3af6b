#!/bin/sh
# Installs the Debian 12 packages that KelExe builds and tests with, where they are missing.
# Only 64-bit Wine: with wine32 present, wine fails on kernels that cannot run 32-bit programs.
set -eu

packages="cmake g++ libgtest-dev googletest libbenchmark-dev g++-mingw-w64-x86-64 g++-mingw-w64-i686
          wine64 xvfb xauth clang-14 libclang-rt-14-dev zlib1g-dev libdeflate-dev liblzma-dev osslsigncode openssl
          zip unzip xz-utils 7zip nsis linux-perf dpkg-dev groff-base"

missing=""
for package in $packages; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "install-deps.sh: missing packages:$missing; run this as root or install sudo" >&2
  exit 1
fi
echo "Installing:$missing"
$as_root apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq $missing >/dev/null
