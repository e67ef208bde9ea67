#!/bin/sh
# Installs what the build needs on Debian 12 (run as root): the i386
# architecture, the 32-bit compiler support and the i386 libraries, and for
# the Windows build the mingw-w64 cross compiler and wine (wine32 is an i386
# package). dos2unix: the tests compare asc's line-end conversions with it.
# Does nothing when everything is already there.
set -eu
packages="cmake make g++ g++-multilib googletest libinih-dev:i386 libcli11-dev nlohmann-json3-dev gnucobol strace valgrind clang libclang-rt-14-dev llvm g++-mingw-w64-i686 wine wine32 dos2unix"
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -z "$missing" ]; then
  exit 0
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
