#!/bin/sh
# The x86 lane's runner, run as a user runs it: the program's exit status, host paths and the C: drive
# seen from both sides, the time limit, a refused share, overlapping runs, and a lane left with nothing
# mounted or registered once its programs have ended. Needs root and the lane set up.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
lane=$(readlink -m "${KELEXE_X86_LANE:-/var/lib/kelexe/x86-lane}")
run="$here/wine-x86.sh"
work=$(mktemp -d /tmp/kelexe-lane-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "x86-lane-test: $*" >&2
  failures=$((failures + 1))
}

# Inside a session a run's mounts stay until the session ends, so the clean-lane check below needs a
# lane without one: a session that an interrupted test run left open is ended first.
bash "$here/x86-lane.sh" stop

status_of() {  # status_of COMMAND...: the exit status, without ending the script
  set +e
  "$@" > "$work/stdout" 2> "$work/stderr"
  status=$?
  set -e
}

status_of "$run" cmd /c exit 7
[ "$status" -eq 7 ] || fail "cmd /c exit 7 gave $status"

# A host file by its Z: path, a result written into the current folder and onto C:.
printf 'from the host\r\n' > "$work/in.txt"
windows_work=$(printf 'Z:%s' "$work" | tr / '\\')
drive_c=$lane/root/root/.wine/drive_c
rm -f "$drive_c/kelexe-lane-test.txt"
status_of sh -c "cd '$work' && '$run' cmd /c 'type $windows_work\\in.txt > out.txt && copy out.txt C:\\kelexe-lane-test.txt'"
[ "$status" -eq 0 ] || fail "reading and writing host files gave $status: $(cat "$work/stderr")"
cmp -s "$work/in.txt" "$work/out.txt" || fail "the file written into the current folder differs"
cmp -s "$work/in.txt" "$drive_c/kelexe-lane-test.txt" || fail "C: is not $drive_c on the host"
rm -f "$drive_c/kelexe-lane-test.txt"

# A program that waits for input that never comes.
status_of sh -c "sleep 20 | KELEXE_X86_TIMEOUT=3 '$run' cmd /c 'set /p answer='"
[ "$status" -eq 124 ] || fail "a program past the time limit gave $status"
grep -q "did not end within 3 seconds" "$work/stderr" || fail "no word of the time limit: $(cat "$work/stderr")"

status_of env KELEXE_X86_SHARE=/ "$run" cmd /c exit 0
[ "$status" -eq 125 ] && grep -q "whole file system" "$work/stderr" ||
  fail "sharing / gave $status: $(cat "$work/stderr")"

# Runs that overlap: the first to end leaves the mounts to the one still running, which found them made
# and so made none itself; the later one still reads its files and /proc after the first has left.
printf 'still here\r\n' > "$work/later.txt"
(cd "$work" && bash "$here/x86-lane.sh" exec /bin/sh -c 'sleep 2') > /dev/null 2>&1 &
first=$!
sleep 1
status_of sh -c "cd '$work' && bash '$here/x86-lane.sh' exec /bin/sh -c 'sleep 8; cat later.txt && test -r /proc/self/stat'"
wait "$first" || true
[ "$status" -eq 0 ] && cmp -s "$work/later.txt" "$work/stdout" ||
  fail "a run lost its mounts when an earlier one ended ($status): $(cat "$work/stderr")"

# The last run undoes every mount once the prefix's programs have ended (a few seconds after the last).
tries=0
while [ -n "$(findmnt -rn -o TARGET | grep -F "$lane/")" ] || [ -e /proc/sys/fs/binfmt_misc/kelexe-i386 ]; do
  tries=$((tries + 1))
  if [ $tries -gt 60 ]; then
    fail "the lane still has mounts or the emulator registered: $(findmnt -rn -o TARGET | grep -F "$lane/" | tr '\n' ' ')"
    break
  fi
  sleep 0.5
done

[ "$failures" -eq 0 ] || exit 1
echo "x86-lane-test: exit status, host paths, C: drive, time limit, refused share, overlapping runs, clean lane: all as expected"
