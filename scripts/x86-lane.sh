#!/bin/bash
# The x86 lane: 32-bit Windows programs run with 32-bit Wine in an i386 Debian 12 root, also on hosts
# whose kernel cannot run 32-bit code. qemu's user-mode emulator, registered with binfmt_misc, runs the
# root's i386 programs. Nothing 32-bit is installed on the host: an i386 architecture in the host's dpkg
# would break the 64-bit Wine beside it. Needs root.
#
#   x86-lane.sh setup            build the lane, or check that the one present is intact (idempotent)
#   x86-lane.sh locales          add the languages the launcher's tests run it in (the tests' own need)
#   x86-lane.sh check            exit status 0 when the lane is built and intact
#   x86-lane.sh exec CMD [ARG..] run a program of the root (wine, wineserver...) with the lane's setting;
#                                its exit status, or 124 when it outlasts the time limit
#   x86-lane.sh start            open a session: mounts and shared folders stay until stop
#   x86-lane.sh stop             end everything running in the lane and undo every mount
#   x86-lane.sh status           the emulator's registration, the mounts, the processes
#   x86-lane.sh shell            a shell inside the root
#   x86-lane.sh remove           stop, unregister the emulator and delete the lane
#
# exec and start make host folders visible inside the root at their own path (bind mounts), so that a
# host path, or Z: followed by it, names the same file for the program: the current folder, WINEPREFIX
# when it is set, and the folders listed in KELEXE_X86_SHARE (separated by ':'). Outside a session, the
# last exec to end undoes every mount, once the programs of its prefix have ended. Without WINEPREFIX the
# prefix is the root's /root/.wine: its C: drive is $KELEXE_X86_LANE/root/root/.wine/drive_c on the host.
#
# Environment: KELEXE_X86_LANE (default /var/lib/kelexe/x86-lane), KELEXE_X86_TIMEOUT (exec's time
# limit in seconds, default 3600), KELEXE_X86_NATIVE=1 (where the kernel runs 32-bit programs itself,
# let it instead of the emulator), KELEXE_DEBIAN_MIRROR (default: the host's first Debian mirror).
# Passed on to the programs: WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES, DISPLAY, XAUTHORITY, LANG, LC_ALL,
# TERM and GTEST_*.
set -euo pipefail

lane=$(readlink -m "${KELEXE_X86_LANE:-/var/lib/kelexe/x86-lane}")
root=$lane/root
here=$(cd "$(dirname "$0")" && pwd)
suite=bookworm
# Written last by setup: a lane without it, or of another version, is built anew.
lane_version="kelexe x86 lane 1"
binfmt=/proc/sys/fs/binfmt_misc
binfmt_entry=kelexe-i386
root_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
made=()        # the mounts this call made, in order
registered=0   # whether this call registered the emulator
user_file=""   # while this call uses the lane: its file in $lane/users, holding the pid that will leave
lane_lock=""   # the descriptor of the lane's lock while this call holds it

die() {
  echo "x86-lane: $*" >&2
  leave_lane
  exit 125
}

require_root() {
  [ "$(id -u)" -eq 0 ] || die "the lane mounts folders and enters a chroot: run this as root"
}

# ----------------------------------------------------------------------------- emulator and mounts

# An i386 program that exits with 42: does this kernel, itself or through binfmt_misc, run it?
runs_i386() {
  local status=0
  [ -x "$lane/exit42" ] || return 1
  "$lane/exit42" 2>/dev/null || status=$?
  [ "$status" -eq 42 ]
}

ensure_binfmt() {
  [ -d "$binfmt" ] || modprobe binfmt_misc 2>/dev/null || true
  mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt"
  local entry=$binfmt/$binfmt_entry
  if [ -e "$entry" ]; then
    grep -qx "interpreter $lane/qemu-i386" "$entry" && grep -qx enabled "$entry" && return 0
    echo -1 > "$entry"
  fi
  # The emulator runs the root's programs the same way on every host. Asked to, a kernel with 32-bit
  # support runs them itself, unless another emulator holds i386 programs (then ours is registered
  # above it: the newest entry wins).
  if [ "${KELEXE_X86_NATIVE:-0}" = 1 ] &&
     ! grep -lqs '^magic 7f454c4601010100000000000000000002000300$' "$binfmt"/*; then
    runs_i386 && return 0
  fi
  # F: the kernel opens the emulator now, so that it also serves inside the chroot.
  registered=1
  printf '%s' ":$binfmt_entry:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$lane/qemu-i386:F" \
    > "$binfmt/register"
  runs_i386 || die "qemu-i386 is registered, yet 32-bit programs do not run"
}

unregister_emulator() {
  [ ! -e "$binfmt/$binfmt_entry" ] || echo -1 > "$binfmt/$binfmt_entry"
}

mount_once() {  # mount_once POINT MOUNT-ARGUMENTS...
  local point=$1
  shift
  mountpoint -q "$point" && return 0
  mount "$@" "$point"
  made+=("$point")
}

ensure_system_mounts() {
  [ -c "$root/dev/null" ] || die "$root is not a Debian root: run setup"
  # Never the host's /dev: removing a root with it bound would remove the host's devices.
  mount_once "$root/proc" -t proc proc
  mount_once "$root/sys" -t sysfs sysfs
  mount_once "$root/dev/pts" --bind /dev/pts
  mount_once "$root/dev/shm" -t tmpfs -o mode=1777 shm
}

# The host folder $1, visible at its own path inside the root from now on (folders shared earlier
# inside it give way to it). Never /, nor a folder above the lane, nor one where the root has files of
# its own (/root, /usr, /tmp...), which it would hide: with $2 = optional such a folder is left
# unshared, else that is an error.
share_folder() {
  local folder=$1 above refusal= inside=() point prune=()
  case "$folder" in
    "$lane" | "$lane"/*) return 0 ;;
    /) refusal="the host's whole file system cannot be shared with the lane" ;;
    /proc | /proc/* | /sys | /sys/* | /dev | /dev/*) refusal="cannot share $folder with the lane: it has its own" ;;
  esac
  case "$lane/" in
    "$folder"/*) refusal="cannot share $folder with the lane: the lane lies inside it" ;;
  esac
  [ -d "$folder" ] || refusal="cannot share $folder with the lane: it is not a folder"
  if [ -z "$refusal" ]; then
    # Visible already when it, or a folder above it, is shared.
    above=$folder
    while [ -n "$above" ]; do
      mountpoint -q "$root$above" 2>/dev/null && return 0
      above=${above%/*}
    done
    mapfile -t inside < <(mounts_in_lane | awk -v top="$root$folder/" 'index($0, top) == 1')
    for point in "${inside[@]}"; do prune+=(-path "$point" -prune -o); done
    [ -z "$(find "$root$folder" -mindepth 1 "${prune[@]}" ! -type d -print -quit 2>/dev/null)" ] ||
      refusal="cannot share $folder with the lane: the lane has files of its own there"
  fi
  if [ -n "$refusal" ]; then
    [ "${2:-}" = optional ] && return 0
    die "$refusal"
  fi
  for point in "${inside[@]}"; do umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true; done
  mkdir -p "$root$folder"
  # With what is mounted inside it (the tests' small volume in a build folder); a slave, so that
  # unmounting the lane's copies never unmounts the host's own.
  mount_once "$root$folder" --rbind "$folder"
  mount --make-rslave "$root$folder"
}

# The folders a program may be given, those above first, so that none hides another.
share_folders() {
  local folder kind shared=()
  IFS=: read -r -a shared <<< "${KELEXE_X86_SHARE:-}"
  if [ -n "${WINEPREFIX:-}" ]; then
    mkdir -p "$WINEPREFIX"
    shared+=("$WINEPREFIX")
  fi
  while IFS=$'\t' read -r kind folder; do
    share_folder "$folder" "$kind"
  done < <({ printf 'optional\t%s\n' "$(pwd -P)"
             for folder in "${shared[@]}"; do [ -z "$folder" ] || printf 'needed\t%s\n' "$(readlink -m "$folder")"; done
           } | awk -F '\t' '{ print length($2) "\t" $0 }' | sort -n | cut -f2-)
}

mounts_in_lane() {  # every mount at or below the lane, deepest first
  findmnt -rn -o TARGET | awk -v top="$lane" 'index($0, top "/") == 1 || $0 == top' | sort -r
}

# Every mount in the lane, also those hidden under a later mount of a folder above them: each round
# uncovers what the one before hid.
unmount_all() {
  local point round
  for round in 1 2 3 4 5; do
    [ -n "$(mounts_in_lane)" ] || return 0
    mounts_in_lane | while read -r point; do
      umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
    done
  done
  [ -z "$(mounts_in_lane)" ]
}

# ----------------------------------------------------------------------------- running programs

check_lane() {
  [ "$(cat "$lane/ready" 2>/dev/null)" = "$lane_version" ] && [ -x "$lane/qemu-i386" ] && [ -x "$lane/exit42" ] &&
    [ -x "$root/usr/lib/wine/wine" ] && [ -f "$root/usr/local/lib/trap_number_shim.so" ] &&
    grep -qx /usr/local/lib/trap_number_shim.so "$root/etc/ld.so.preload"
}

session_open() { [ -e "$lane/session" ]; }

# Runs enter and leave the lane one at a time: otherwise the last run out could undo the mounts of a
# run coming in, which found them made and so did not make them itself.
lock_lane() {
  [ -z "$lane_lock" ] && [ -d "$lane" ] || return 0
  exec {lane_lock}> "$lane/lock"
  flock "$lane_lock"
}

unlock_lane() {
  [ -n "$lane_lock" ] || return 0
  flock -u "$lane_lock"
  exec {lane_lock}>&-
  lane_lock=""
}

other_users() {  # the pids of the runs using the lane besides this call; files of ended runs are dropped
  local file pid
  for file in "$lane"/users/*; do
    [ -f "$file" ] && [ "$file" != "$user_file" ] || continue
    pid=$(cat "$file" 2>/dev/null || true)
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then echo "$pid"; else rm -f "$file"; fi
  done
  return 0
}

# Outside a session, the last run to leave undoes every mount in the lane and the emulator's
# registration, whichever run made them.
leave_lane() {
  [ -n "$user_file" ] || [ ${#made[@]} -gt 0 ] || [ "$registered" -eq 1 ] || return 0
  lock_lane
  [ -z "$user_file" ] || rm -f "$user_file"
  user_file=""
  made=()
  registered=0
  if ! session_open && [ -z "$(other_users)" ]; then
    unmount_all || true
    unregister_emulator
  fi
  unlock_lane
}

# The emulator, the system mounts and the shared folders, for this call's programs.
enter_lane() {
  require_root
  check_lane || die "no x86 lane in $lane: run 'bash scripts/x86-lane.sh setup' as root first"
  lock_lane
  mkdir -p "$lane/users"
  user_file=$lane/users/$$
  echo $$ > "$user_file"
  ensure_binfmt
  ensure_system_mounts
  share_folders
  unlock_lane
}

# How a command enters the root: chroot, then env with the lane's environment, in the current folder
# when the root sees it (else in /). Sets the array `entry`.
set_entry() {
  local folder name
  folder=$(pwd)
  [ "$(stat -c %d:%i "$root$folder" 2>/dev/null)" = "$(stat -c %d:%i "$folder")" ] || folder=/
  entry=(chroot "$root" /usr/bin/env -i -C "$folder" PATH="$root_path" HOME=/root USER=root LOGNAME=root
         LANG="${LANG:-C.UTF-8}" TERM="${TERM:-dumb}")
  for name in WINEPREFIX WINEDEBUG WINEDLLOVERRIDES DISPLAY XAUTHORITY LC_ALL $(compgen -e GTEST_ || true); do
    [ -n "${!name+set}" ] && entry+=("$name=${!name}")
  done
  return 0
}

in_root() {
  set_entry
  "${entry[@]}" "$@"
}

# The X cookie, where the root's programs can read it.
copy_x_authority() {
  [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ] || return 0
  mkdir -p "$root/tmp"
  cp "$XAUTHORITY" "$root/tmp/kelexe-xauthority-$$"
  XAUTHORITY=/tmp/kelexe-xauthority-$$
}

command_exec() {
  [ $# -gt 0 ] || die "exec: which program?"
  enter_lane
  copy_x_authority
  set_entry
  local limit=${KELEXE_X86_TIMEOUT:-3600} status=0
  timeout -k 10 "$limit" "${entry[@]}" "$@" || status=$?
  if [ "$status" -eq 124 ]; then
    echo "x86-lane: '$*' did not end within $limit seconds" >&2
    in_root wineserver -k 2>/dev/null || true
  fi
  if session_open; then
    leave_lane
  else
    # What the program started (a launcher's setup program) may outlive it: this call leaves the lane in
    # the background, once the prefix's programs have ended; until then the lane is in use.
    (timeout "$limit" "${entry[@]}" wineserver -w || true
     leave_lane
     rm -f "$root/tmp/kelexe-xauthority-$$") </dev/null >/dev/null 2>&1 &
    echo $! > "$user_file"
  fi
  return "$status"
}

command_shell() {
  enter_lane
  copy_x_authority
  local status=0
  in_root /bin/bash -i || status=$?
  leave_lane
  return "$status"
}

# ----------------------------------------------------------------------------- sessions

command_start() {
  enter_lane
  touch "$lane/session"
  leave_lane
}

lane_processes() {  # every process whose root is the lane's
  local process
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/root" 2>/dev/null)" = "$root" ] && echo "${process#/proc/}"
  done
  return 0
}

command_stop() {
  require_root
  local processes tries
  processes=$(lane_processes)
  if [ -n "$processes" ]; then
    kill $processes 2>/dev/null || true
    for tries in $(seq 50); do
      [ -z "$(lane_processes)" ] && break
      sleep 0.1
    done
    processes=$(lane_processes)
    [ -z "$processes" ] || kill -9 $processes 2>/dev/null || true
  fi
  lock_lane
  unmount_all || die "could not unmount: $(mounts_in_lane | tr '\n' ' ')"
  unregister_emulator
  rm -f "$lane/session" "$lane"/users/* "$root"/tmp/kelexe-xauthority-*
  unlock_lane
}

command_status() {
  require_root
  if check_lane; then echo "lane: $lane, ready"; else echo "lane: $lane, not set up"; fi
  if [ -e "$binfmt/$binfmt_entry" ]; then
    echo "emulator: $(sed -n 's/^interpreter //p' "$binfmt/$binfmt_entry"), $(head -n 1 "$binfmt/$binfmt_entry")"
  else
    echo "emulator: not registered (the next program run registers it)"
  fi
  runs_i386 && echo "this kernel also runs 32-bit programs itself (KELEXE_X86_NATIVE=1 lets it)"
  if session_open; then echo "session: open"; else echo "session: none"; fi
  echo "mounts:"
  mounts_in_lane | sed 's/^/  /'
  echo "processes: $(lane_processes | wc -l)"
  [ -d "$root" ] && echo "C: drive of the default prefix: $root/root/.wine/drive_c"
  return 0
}

command_remove() {
  require_root
  command_stop
  [ -z "$(mounts_in_lane)" ] || die "mounts remain under $lane: not removing it"
  rm -rf --one-file-system "$lane"
  echo "x86-lane: removed $lane"
}

# ----------------------------------------------------------------------------- setup

step() {  # step NAME FUNCTION: its output goes to the log; a failure ends the setup
  local name=$1 started status=0
  started=$(date +%s)
  echo "x86-lane: $name"
  # In the background, so that a failing command inside it still ends it (set -e).
  "$2" > "$lane/logs/$name.log" 2>&1 &
  wait $! || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 25 "$lane/logs/$name.log" >&2
    die "setup step '$name' failed (whole log: $lane/logs/$name.log)"
  fi
  echo "x86-lane: $name done in $(($(date +%s) - started)) s"
}

debian_mirror() {
  [ -n "${KELEXE_DEBIAN_MIRROR:-}" ] && { echo "$KELEXE_DEBIAN_MIRROR"; return; }
  local mirror
  mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
  [ -n "$mirror" ] || die "no Debian mirror in the host's apt sources: set KELEXE_DEBIAN_MIRROR"
  echo "$mirror"
}

host_packages() {
  local missing=() package
  for package in debootstrap gcc binutils; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ] || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

build_probe() {
  printf '.globl _start\n_start:\n movl $1, %%eax\n movl $42, %%ebx\n int $0x80\n' |
    gcc -m32 -nostdlib -static -x assembler -o "$lane/exit42" -
}

# qemu 10 from bookworm-backports, fetched with an apt state of the lane's own: the host's sources and
# packages stay as they are. Bookworm's own qemu 7.2 searches the guest's address space page by page,
# and Wine reserves most of it: every Wine process would spend some 50 s starting.
fetch_qemu() {
  local state=$lane/apt package
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/download"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite-backports main" \
    > "$state/sources.list"
  local options=(-o Dir::Etc::sourcelist="$state/sources.list" -o Dir::Etc::sourceparts=/nonexistent
                 -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache" -o APT::Sandbox::User=root)
  apt-get "${options[@]}" update
  rm -f "$state"/download/*.deb
  (cd "$state/download" && apt-get "${options[@]}" download "qemu-user/$suite-backports")
  package=$(ls "$state"/download/qemu-user_*.deb)
  dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/bin/qemu-i386 > "$lane/qemu-i386.new"
  chmod 755 "$lane/qemu-i386.new"
  mv "$lane/qemu-i386.new" "$lane/qemu-i386"
  rm -f "$package"
  "$lane/qemu-i386" --version
}

first_stage() {
  debootstrap --arch=i386 --foreign --variant=minbase "$suite" "$root" "$mirror"
}

second_stage() {
  chroot "$root" /debootstrap/debootstrap --second-stage
}

configure_root() {
  rm -f "$root/etc/apt/sources.list"
  cat > "$root/etc/apt/sources.list.d/debian.sources" <<SOURCES
Types: deb
URIs: $mirror
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  grep -q " $(hostname)\$" "$root/etc/hosts" || echo "127.0.1.1 $(hostname)" >> "$root/etc/hosts"
  # No services start inside the root, no recommended packages, no documentation.
  printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  printf 'APT::Install-Recommends "false";\nAPT::Install-Suggests "false";\n' > "$root/etc/apt/apt.conf.d/99kelexe"
  printf 'path-exclude=/usr/share/doc/*\npath-exclude=/usr/share/man/*\npath-exclude=/usr/share/info/*\n' \
    > "$root/etc/dpkg/dpkg.cfg.d/99kelexe-nodoc"
}

install_wine() {
  in_root apt-get update
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y wine wine32
  in_root apt-get clean
  in_root wine --version
}

# The users' languages the launcher's tests run it in: Wine takes a program's language from LANG, and
# only from a locale the system has. Made for the tests alone (the main job's demos need none of them).
test_locales=(de_DE ja_JP pl_PL sv_SE)
ensure_locales() {
  local name missing=()
  for name in "${test_locales[@]}"; do
    in_root locale -a 2>/dev/null | grep -qx "$name.utf8" || missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ ! -d "$root/usr/share/i18n/locales" ] || [ ! -e "$root/usr/share/i18n/locales/de_DE" ]; then
    in_root apt-get update
    in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y locales
    in_root apt-get clean
  fi
  for name in "${missing[@]}"; do in_root localedef -i "$name" -f UTF-8 "$name.UTF-8"; done
}

install_shim() {
  gcc -m32 -O2 -fPIC -ffreestanding -fno-stack-protector -nostdlib -shared -Wall -Wextra \
    -o "$lane/trap_number_shim.so" "$here/trap_number_shim.c"
  install -m 644 "$lane/trap_number_shim.so" "$root/usr/local/lib/trap_number_shim.so"
  echo /usr/local/lib/trap_number_shim.so > "$root/etc/ld.so.preload"
  in_root /bin/true
}

# The prefix for programs run by hand, and a first 32-bit Windows program in it.
default_prefix() {
  WINEDLLOVERRIDES="mscoree,mshtml=" in_root wineboot -i
  # Without a window manager, Wine waits 2 s at every window it hides unless it manages them itself.
  in_root wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  in_root wineserver -w
  local status=0
  in_root wine cmd /c exit 7 || status=$?
  in_root wineserver -w
  [ "$status" -eq 7 ] || { echo "cmd.exe ended with $status instead of 7"; return 1; }
}

emulation() {
  if [ "${KELEXE_X86_NATIVE:-0}" = 1 ]; then
    echo "32-bit programs run natively where this kernel can"
  else
    echo "$("$lane/qemu-i386" --version | head -n 1) runs the 32-bit programs"
  fi
}

command_setup() {
  require_root
  [ "$(dpkg --print-architecture)" = amd64 ] || die "the lane is made for amd64 hosts"
  cd /
  unset WINEPREFIX DISPLAY XAUTHORITY KELEXE_X86_SHARE
  export WINEDEBUG=-all
  if check_lane; then
    enter_lane
    in_root wine --version > /dev/null || die "the lane in $lane does not run Wine: remove it and set it up again"
    leave_lane
    echo "x86-lane: the lane in $lane is intact; reusing it ($(emulation))"
    return 0
  fi
  local started
  started=$(date +%s)
  if [ -e "$lane" ]; then
    echo "x86-lane: $lane is incomplete or of another version: building it anew"
    command_remove > /dev/null
  fi
  mkdir -p "$lane/logs"
  mirror=$(debian_mirror)
  echo "x86-lane: building an i386 Debian $suite root with 32-bit Wine in $lane from $mirror"
  step host-packages host_packages
  step probe build_probe
  step qemu fetch_qemu
  step debootstrap-first first_stage
  ensure_binfmt
  step debootstrap-second second_stage
  ensure_system_mounts
  step configure configure_root
  step wine install_wine
  step shim install_shim
  step prefix default_prefix
  echo "$lane_version" > "$lane/ready"
  command_stop
  echo "x86-lane: ready in $(($(date +%s) - started)) s, $(du -sxh "$lane" | cut -f1) in $lane ($(emulation))"
}

command_locales() {
  require_root
  check_lane || die "there is no lane in $lane yet: run x86-lane.sh setup first"
  cd /
  unset WINEPREFIX DISPLAY XAUTHORITY KELEXE_X86_SHARE
  enter_lane
  ensure_locales || die "the locales of the tests could not be made in $lane"
  leave_lane
}

case "${1:-}" in
  setup) command_setup ;;
  locales) command_locales ;;
  check) require_root; check_lane ;;
  exec) shift; command_exec "$@" ;;
  start) command_start ;;
  stop) command_stop ;;
  status) command_status ;;
  shell) command_shell ;;
  remove) command_remove ;;
  *) sed -n '7,16p' "$0" >&2; exit 2 ;;
esac
