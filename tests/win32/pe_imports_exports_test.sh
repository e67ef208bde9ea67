#!/bin/sh
# The PE tables of the Windows build, read with objdump -p:
#   QK7ASCX.DLL exports exactly ASCII and Asc$DrvReg, undecorated;
#   it imports only from our runtime, KERNEL32 and the C runtime DLL, and its
#   profile calls are KERNEL32's own;
#   qk7runx.dll imports only from KERNEL32 and the C runtime DLL;
#   all three binaries say in their PE header that they need Windows 6.0
#   (Vista), whose calls they use.
#   pe_imports_exports_test.sh BUILD_DIR
set -eu
build=$1
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# The names of the export table's name pointers, one a line.
exports() { "$objdump" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p'; }
# The DLLs of the import table, one a line.
imported_dlls() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort; }
# The names imported from one DLL.
imports_from() {
  "$objdump" -p "$1" | awk -v dll="$2" '
    /DLL Name:/ { inside = ($3 == dll); next }
    inside && /^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+/ { print $3 }
    inside && /^$/ { inside = 0 }'
}

driver="$build/QK7ASCX.DLL"
runtime="$build/qk7runx.dll"
for f in "$driver" "$runtime"; do [ -f "$f" ] || fail "$f is missing"; done
[ "$failed" = 0 ] || exit 1

got=$(exports "$driver" | sort | tr '\n' ' ')
[ "$got" = 'ASCII Asc$DrvReg ' ] || fail "QK7ASCX.DLL exports: $got"

got=$(imported_dlls "$driver" | tr '\n' ' ')
[ "$got" = 'KERNEL32.dll msvcrt.dll qk7runx.dll ' ] || fail "QK7ASCX.DLL imports from: $got"
for name in GetProfileIntA GetProfileStringA; do
  imports_from "$driver" KERNEL32.dll | grep -qx "$name" || fail "QK7ASCX.DLL does not take $name from KERNEL32"
done
for name in __sysinit __OsOpenFile _malloc _strdup _drv_TraceOp; do
  imports_from "$driver" qk7runx.dll | grep -qx "$name" || fail "QK7ASCX.DLL does not take $name from qk7runx.dll"
done

got=$(imported_dlls "$runtime" | tr '\n' ' ')
[ "$got" = 'KERNEL32.dll msvcrt.dll ' ] || fail "qk7runx.dll imports from: $got"

for f in "$driver" "$runtime" "$build/asc.exe"; do
  header=$("$objdump" -p "$f")
  for field in MajorSubsystemVersion MajorOSystemVersion; do
    echo "$header" | grep -qE "^$field[[:space:]]+6$" || fail "$(basename "$f"): $field is not 6"
  done
  echo "$header" | grep -qE "^MinorSubsystemVersion[[:space:]]+0$" || fail "$(basename "$f"): MinorSubsystemVersion is not 0"
done

[ "$failed" = 0 ] && echo "PE tables as expected"
exit "$failed"
