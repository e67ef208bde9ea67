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
  ctest --test-dir build-win32 --output-on-failure -j"$jobs"
fi
