#!/bin/sh
# Runs a 32-bit Windows program in the x86 lane as wine runs one:
#   wine-x86.sh PROGRAM [ARGUMENTS...]
# The exit status is the program's, or 124 when it outlasts KELEXE_X86_TIMEOUT seconds (default 3600).
# The current folder, the program's folder and the folders of KELEXE_X86_SHARE are seen inside the lane
# at their own paths; the prefix is WINEPREFIX, or else the lane's own (see x86-lane.sh). Without an X
# display, the program gets a virtual one of its own. Needs root, and the lane set up once:
#   bash scripts/x86-lane.sh setup
set -eu
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
if [ -f "${1:-}" ]; then
  KELEXE_X86_SHARE="$(cd "$(dirname "$1")" && pwd)${KELEXE_X86_SHARE:+:$KELEXE_X86_SHARE}"
  export KELEXE_X86_SHARE
fi
exec bash "$(dirname "$0")/x86-lane.sh" exec wine "$@"
