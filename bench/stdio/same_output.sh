#!/bin/sh
# The stdio yardsticks do the same work as asc cat and asc copy of the record
# view (a record of 1,024 bytes: longer lines cut, trailing blanks dropped) on
# tab-free CR LF text: same bytes out, for short, empty, blank-ended and
# over-long lines.
# usage: same_output.sh BUILD_DIR
set -eu
build=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
long=$(head -c 1500 /dev/zero | tr '\0' 'L')
printf 'one\r\n\r\ntrailing blanks   \r\n  inner  blanks\r\n%s\r\nlast' "$long" > "$dir/in.txt"
"$build/asc" cat --reclen 1024 "$dir/in.txt" > "$dir/asc-cat.txt" 2>/dev/null
"$build/stdio-cat" "$dir/in.txt" > "$dir/stdio-cat.txt"
cmp "$dir/asc-cat.txt" "$dir/stdio-cat.txt"
"$build/asc" copy --records --allow-loss "$dir/in.txt" "$dir/asc-copy.txt" --to-driver /ENDOFRECORD=1,10 > /dev/null 2>&1
"$build/stdio-copy" "$dir/in.txt" "$dir/stdio-copy.txt" > /dev/null
cmp "$dir/asc-copy.txt" "$dir/stdio-copy.txt"
test "$(wc -l < "$dir/stdio-copy.txt")" -eq 6
