#!/bin/sh
# Cross-builds the Windows binaries into build-win32/: QK7ASCX.DLL, qk7runx.dll,
# asc.exe and the test programs, from the same sources as the Linux build.
# Then, with --test, runs the Windows test suite under wine.
#   scripts/build-win32.sh [--test]
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build build-win32 -j"$jobs"
if [ "${1:-}" = "--test" ]; then
  # Wine's server and the processes of its system (the device manager among
  # them) start with the first program and can outlive it, holding the output
  # that program had open, so that ctest waits minutes for a test that had
  # ended. Started here, with no output, before the suite, they hold no test's;
  # the server stays until 10 s after the suite's last program.
  export WINEPREFIX="$(pwd)/build-win32/wineprefix" WINEARCH=win32 WINEDEBUG=-all
  scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1  # makes the prefix on first use
  wineserver -w
  wineserver -p10 </dev/null >/dev/null 2>&1
  scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1
  ctest --test-dir build-win32 --output-on-failure -j"$jobs"
fi
