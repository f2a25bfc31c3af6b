#!/bin/sh
# Installs the Debian 12 packages that KelExe builds with, where they are missing; with --tests, also those
# it tests and measures with (Google Test and Benchmark, clang for fuzzing, the reference libraries, the
# tools compared and the signing tools) and the host's locales of the language tests.
# Only 64-bit Wine: with wine32 present, wine fails on kernels that cannot run 32-bit programs.
#   install-deps.sh [--tests]
set -eu

# The main job: the compilers, Wine for the demos, and what the packages are made with.
packages="cmake g++ g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine64 xvfb xauth zip unzip xz-utils dpkg-dev"
test_locales=""
if [ "${1:-}" = "--tests" ]; then
  packages="$packages libgtest-dev googletest libbenchmark-dev clang-14 libclang-rt-14-dev zlib1g-dev
            libdeflate-dev liblzma-dev osslsigncode openssl 7zip nsis linux-perf groff-base locales"
  # The users' languages the launcher's tests run it in: Wine takes a program's language from LANG, and
  # only from a locale the system has.
  test_locales="de_DE.UTF-8 ja_JP.UTF-8 pl_PL.UTF-8 sv_SE.UTF-8"
fi

missing=""
for package in $packages; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing="$missing $package"
done
missing_locales=""
for name in $test_locales; do
  # locale -a lists them as de_DE.utf8
  short=$(echo "$name" | sed 's/UTF-8$/utf8/')
  locale -a 2>/dev/null | grep -qx "$short" || missing_locales="$missing_locales $name"
done
[ -z "$missing" ] && [ -z "$missing_locales" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "install-deps.sh: missing packages:$missing; run this as root or install sudo" >&2
  exit 1
fi
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  $as_root apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq $missing >/dev/null
fi
if [ -n "$missing_locales" ]; then
  echo "Generating the locales:$missing_locales"
  for name in $missing_locales; do
    grep -qx "$name UTF-8" /etc/locale.gen 2>/dev/null ||
      echo "$name UTF-8" | $as_root tee -a /etc/locale.gen >/dev/null
  done
  $as_root locale-gen >/dev/null
fi
