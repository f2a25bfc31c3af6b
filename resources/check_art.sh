#!/bin/sh
# check_art.sh MAKE_ART SOURCE_FOLDER WORK_FOLDER: the committed pictures are what make_art draws.
set -eu
mkdir -p "$3"
"$1" "$3"
for file in kel_l.bmp g_icon.ico; do
  cmp "$2/$file" "$3/$file" || { echo "$file differs from what make_art draws; run make_art $2" >&2; exit 1; }
done
