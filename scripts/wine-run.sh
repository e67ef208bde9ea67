#!/bin/sh
# Runs a Windows program of the cross build under wine, headless and quiet,
# with the wine prefix of the build folder (made on first use, and without a
# display: no window of wine's set-up ever opens).
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
# The prefix is build-win32/wineprefix unless WINEPREFIX names another.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$root/build-win32/wineprefix}"
export WINEDEBUG=-all
export WINEARCH=win32
# No Mono or Gecko installers and no display for the prefix's first start.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # Tests start in parallel: the first makes the prefix, the others wait for it.
  mkdir -p "$WINEPREFIX"
  flock "$WINEPREFIX/.making" sh -c '[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }'
fi
exec wine "$@"
