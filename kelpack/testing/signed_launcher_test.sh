#!/bin/sh
# A launcher made by kelpack, with a version resource and asking for administrator rights, signed with a
# throw-away certificate, verifies, and still finds and extracts its payload under Wine; a damaged copy
# fails kelpack verify. Signed too, a launcher packed with --wait keeps its option: it waits for its
# setup program, ends with its exit code and removes the files it unpacked. With its payload after its
# image, a signed launcher verifies as well (the signature covers the payload), unpacks byte for byte,
# and once a byte of its payload is changed neither its signature nor the launch holds: it ends with an
# error and starts nothing. A launcher whose payload spans volumes beside it is signed and unpacks byte for
# byte; a byte changed in a volume leaves the signature whole (the volumes are outside it) but the
# digests in the signed image refuse it: the launch fails and nothing is started.
#   signed_launcher_test.sh WINE_RUN KELPACK_EXE STUB PROBE WORK_FOLDER
set -eu
wine_run=$1 kelpack=$2 stub=$3 probe=$4 work=$5
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
sign() {
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Signed Demo" -in "$1" -out "$2" > /dev/null
}
# Signs the launcher $1 in place; its signature and kelpack verify hold, and it unpacks every file of the
# folder $2 byte for byte ($3 says what it carries, for messages).
signed_unpacks() {
  sign "$1" "$1.signed"
  mv "$1.signed" "$1"
  osslsigncode verify -CAfile "$work/cert.pem" "$1" > "$work/verify.txt" 2>&1 ||
    { cat "$work/verify.txt" >&2; echo "the signature over a launcher with $3 does not verify" >&2; exit 1; }
  "$wine_run" "$kelpack" verify "$(windows_path "$1")" > /dev/null ||
    { echo "kelpack verify refuses the signed launcher with $3" >&2; exit 1; }
  rm -rf "$temp/tmp_kel"
  "$wine_run" "$1" auto=1
  for file in "$2"/*; do
    name=$(basename "$file")
    cmp "$file" "$temp/tmp_kel/$name" || { echo "$name was not extracted from $3" >&2; exit 1; }
  done
}

rm -rf "$work"
mkdir -p "$work/product"
head -c 300000 /dev/urandom > "$work/product/data.bin"
seq 1 20000 > "$work/product/numbers.txt"
printf 'Install=Signed Demo\r\n' > "$work/product/setup.ist"
cp "$probe" "$work/product/install.exe"

"$wine_run" "$kelpack" pack "$(windows_path "$work/product")" -o "$(windows_path "$work/Setup.exe")" \
  --stub "$(windows_path "$stub")" --product-name "Signed Demo" --product-version 2.1 --company "KelExe tests" \
  --admin > /dev/null

openssl req -x509 -newkey rsa:2048 -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 -nodes \
  -subj "/CN=KelExe test signer" 2> /dev/null
sign "$work/Setup.exe" "$work/Signed.exe"
osslsigncode verify -CAfile "$work/cert.pem" "$work/Signed.exe" > "$work/verify.txt" 2>&1 ||
  { cat "$work/verify.txt" >&2; echo "the signature does not verify" >&2; exit 1; }

"$wine_run" "$kelpack" verify "$(windows_path "$work/Signed.exe")" > /dev/null ||
  { echo "kelpack verify refuses the signed launcher" >&2; exit 1; }

# A byte in the middle of the launcher changed: the payload, some 1 MB, makes up most of it. (Not a byte
# near its end: the stub's base relocations follow the payload there.)
size=$(wc -c < "$work/Signed.exe")
cp "$work/Signed.exe" "$work/Damaged.exe"
printf '\377' | dd of="$work/Damaged.exe" bs=1 seek=$((size / 2)) conv=notrunc 2> /dev/null
if "$wine_run" "$kelpack" verify "$(windows_path "$work/Damaged.exe")" > /dev/null 2>&1; then
  echo "kelpack verify takes a damaged launcher" >&2
  exit 1
fi

# The signed launcher unpacks into the prefix's temporary folder, byte for byte.
temp=$(ls -d "$WINEPREFIX"/drive_c/users/*/Temp 2> /dev/null | head -n 1)
rm -rf "$temp/tmp_kel"
"$wine_run" "$work/Signed.exe" auto=1
for file in data.bin numbers.txt setup.ist install.exe; do
  cmp "$work/product/$file" "$temp/tmp_kel/$file" || { echo "$file was not extracted as packed" >&2; exit 1; }
done
printf '7' > "$work/product/install.exitcode"
"$wine_run" "$kelpack" pack "$(windows_path "$work/product")" -o "$(windows_path "$work/Waits.exe")" \
  --stub "$(windows_path "$stub")" --wait > /dev/null
sign "$work/Waits.exe" "$work/SignedWaits.exe"
"$wine_run" "$kelpack" verify "$(windows_path "$work/SignedWaits.exe")" | grep -q 'launcher options: --wait' ||
  { echo "the signed launcher lost its --wait" >&2; exit 1; }
rm -rf "$temp/tmp_kel"
status=0
"$wine_run" "$work/SignedWaits.exe" auto=1 || status=$?
[ "$status" -eq 7 ] || { echo "the signed --wait launcher ended with $status, not install.exe's 7" >&2; exit 1; }
left=$(ls "$temp/tmp_kel")
[ "$left" = "install.log" ] || { echo "the signed --wait launcher left: $left" >&2; exit 1; }

rm -f "$work/product/install.exitcode"
"$wine_run" "$kelpack" pack "$(windows_path "$work/product")" -o "$(windows_path "$work/After.exe")" \
  --stub "$(windows_path "$stub")" --payload after-image > "$work/after.txt"
grep -q 'with its payload after its image' "$work/after.txt" ||
  { cat "$work/after.txt" >&2; echo "the payload did not go after the image" >&2; exit 1; }
size=$(wc -c < "$work/After.exe")
signed_unpacks "$work/After.exe" "$work/product" "a payload after the image"
# A byte of the payload, near its end, changed: the digest in the image no longer holds, nor does the
# signature.
cp "$work/After.exe" "$work/ChangedAfter.exe"
printf '\377' | dd of="$work/ChangedAfter.exe" bs=1 seek=$((size - 1000)) conv=notrunc 2> /dev/null
if osslsigncode verify -CAfile "$work/cert.pem" "$work/ChangedAfter.exe" > /dev/null 2>&1; then
  echo "the signature holds over a changed payload" >&2
  exit 1
fi
rm -rf "$temp/tmp_kel"
status=0
"$wine_run" "$work/ChangedAfter.exe" auto=1 || status=$?
[ "$status" -ne 0 ] || { echo "a launcher with a changed payload ended with 0" >&2; exit 1; }
[ ! -e "$temp/tmp_kel/install.log" ] || { echo "a launcher with a changed payload started its setup program" >&2; exit 1; }

# A payload of some 12 MB in volumes of at most 8 MiB: the launcher and Volumes-2.kel beside it.
mkdir -p "$work/volumes"
cp "$work/product/"* "$work/volumes/"
head -c 12000000 /dev/urandom > "$work/volumes/model.bin"
"$wine_run" "$kelpack" pack "$(windows_path "$work/volumes")" -o "$(windows_path "$work/Volumes.exe")" \
  --stub "$(windows_path "$stub")" --volume-size 8M > "$work/volumes.txt"
grep -q 'Volumes-2.kel' "$work/volumes.txt" || { cat "$work/volumes.txt" >&2; echo "no second volume was made" >&2; exit 1; }
signed_unpacks "$work/Volumes.exe" "$work/volumes" "volumes"
size=$(wc -c < "$work/Volumes-2.kel")
printf '\377' | dd of="$work/Volumes-2.kel" bs=1 seek=$((size / 2)) conv=notrunc 2> /dev/null
osslsigncode verify -CAfile "$work/cert.pem" "$work/Volumes.exe" > /dev/null 2>&1 ||
  { echo "the launcher's signature does not hold once a volume beside it changed" >&2; exit 1; }
rm -rf "$temp/tmp_kel"
status=0
"$wine_run" "$work/Volumes.exe" auto=1 || status=$?
[ "$status" -ne 0 ] || { echo "a launcher with a changed volume ended with 0" >&2; exit 1; }
[ ! -e "$temp/tmp_kel/install.log" ] || { echo "a launcher with a changed volume started its setup program" >&2; exit 1; }

echo "signed launchers: verified, extracted byte for byte; damaged copy refused; --wait kept; payload after the image signed, changed copy refused; volumes unpacked, a changed volume refused"
