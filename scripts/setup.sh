#!/bin/sh
# Installs what the build needs on Debian 12 (run as root).
#
#   scripts/setup.sh         what the two libraries and asc need: the compiler
#                            with its 32-bit support, cmake, and the i386 and
#                            header-only libraries they use;
#   scripts/setup.sh --all   that, and what every test needs besides: the
#                            test framework, the sanitizer and fuzzing
#                            compilers, valgrind, GnuCOBOL for the benchmark,
#                            help2man for the manual page, dos2unix (the
#                            tests compare asc's line-end conversions with
#                            it), and for the Windows
#                            build the mingw-w64 cross compiler and wine
#                            (wine32 is an i386 package).
#
# Does nothing when everything asked for is already there.
set -eu
packages="cmake make g++ g++-multilib libinih-dev:i386 libcli11-dev nlohmann-json3-dev"
case "${1:-}" in
  "") ;;
  --all)
    packages="$packages googletest help2man gnucobol strace valgrind clang libclang-rt-14-dev llvm"
    packages="$packages dos2unix g++-mingw-w64-i686 wine wine32"
    ;;
  *)
    echo "usage: scripts/setup.sh [--all]" >&2
    exit 2
    ;;
esac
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
