# Shared by the whole-job scripts (sourced, with $work a scratch folder of the caller's): the corpora
# taken from Debian packages, and the timing of a whole command.

# The files of a Debian package under a folder, as installed, or else fetched and unpacked into $work.
package_files() {  # package_files PACKAGE FOLDER
  if dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qx installed; then
    printf '%s\n' "$2"
  else
    (cd "$work" && apt-get download "$1" >/dev/null && dpkg-deb -x "$1"_*.deb "$work/$1")
    printf '%s\n' "$work/$1$2"
  fi
}

# The binaries: Wine's x64 DLLs (package libwine), the first files by name up to 100 MiB, copied to FOLDER.
copy_wine_dlls() {  # copy_wine_dlls FOLDER
  dlls=$(package_files libwine /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  total=0
  for file in $(ls "$dlls" | sort); do
    [ -f "$dlls/$file" ] || continue
    size=$(stat -c %s "$dlls/$file")
    [ $((total + size)) -gt 104857600 ] && break
    cp "$dlls/$file" "$1/"
    total=$((total + size))
  done
}

# A tree: Python's standard library as Debian installs it (packages libpython3.11-minimal and -stdlib),
# its links followed, copied to FOLDER, with two folders of names outside code page 1252 beside it.
python_library() {  # python_library FOLDER
  minimal=$(package_files libpython3.11-minimal /usr/lib/python3.11)
  stdlib=$(package_files libpython3.11-stdlib /usr/lib/python3.11)
  mkdir -p "$1"
  cp -rL "$minimal/." "$1/"
  [ "$stdlib" = "$minimal" ] || cp -rL "$stdlib/." "$1/"
  # Łódź/zażółć and 日本語/説明書, each with copies of a few modules.
  mkdir -p "$1/$(printf '\305\201\303\263d\305\272')/$(printf 'za\305\274\303\263\305\202\304\207')" \
    "$1/$(printf '\346\227\245\346\234\254\350\252\236')/$(printf '\350\252\254\346\230\216\346\233\270')"
  cp "$1/os.py" "$1/json/decoder.py" "$1/$(printf '\305\201\303\263d\305\272')/$(printf 'za\305\274\303\263\305\202\304\207')/"
  cp "$1/random.py" "$1/email/utils.py" "$1/$(printf '\346\227\245\346\234\254\350\252\236')/$(printf '\350\252\254\346\230\216\346\233\270')/"
}

# best COMMAND...: the shortest wall time of three runs, in seconds.
best() {
  shortest=""
  for run in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    shortest=$(echo "$start $end ${shortest:-999999}" | awk '{ t = $2 - $1; print (t < $3 ? t : $3) }')
  done
  printf '%.2f' "$shortest"
}
