#!/bin/sh
# A small file system for the tests, on which a disk really fills up: a tmpfs of 1 MiB.
#   small-volume.sh mount FOLDER     mount it at FOLDER (created if needed; a volume there already is
#                                    emptied and kept)
#   small-volume.sh unmount FOLDER   unmount it again (nothing to do when nothing is mounted there)
# Mounting needs root, or sudo without a password.
set -eu

die() { echo "small-volume.sh: $*" >&2; exit 1; }

[ $# -eq 2 ] || die "usage: small-volume.sh mount|unmount FOLDER"
action=$1 folder=$2

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root="sudo -n"
else
  die "mounting the tests' small volume at $folder needs root (or sudo without a password)"
fi

case "$action" in
  mount)
    mkdir -p "$folder"
    if mountpoint -q "$folder"; then
      [ "$(findmnt -n -o FSTYPE "$folder")" = tmpfs ] || die "$folder holds another file system"
      find "$folder" -mindepth 1 -delete
    else
      $as_root mount -t tmpfs -o size=1m,mode=1777 kelexe-small-volume "$folder" ||
        die "could not mount a tmpfs at $folder"
    fi
    ;;
  unmount)
    if mountpoint -q "$folder"; then
      $as_root umount "$folder" || $as_root umount -l "$folder" || die "could not unmount $folder"
    fi
    ;;
  *) die "unknown action '$action': mount or unmount" ;;
esac
