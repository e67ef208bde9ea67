#!/bin/sh
# Writes asc's manual page from its own help texts, so that the two cannot
# drift apart: help2man makes the page from `asc --help` and `asc --version`,
# and a COMMANDS section holds the help of every command that `asc --help`
# lists.
#   make_man.sh ASC OUTPUT
set -eu
asc=$1
out=$2
commands=$("$asc" --help | awk '/^Subcommands:/ { listed = 1; next } listed && /^  [a-z]/ { print $1 }')
include=$(mktemp)
trap 'rm -f "$include"' EXIT
{
  echo "[COMMANDS]"
  for command in $commands; do
    echo ".SS asc $command"
    echo ".nf"
    # roff reads a backslash as an escape and a leading dot as a request.
    "$asc" "$command" --help | sed -e 's/\\/\\e/g' -e 's/^\./\\\&./'
    echo ".fi"
  done
  echo "[EXIT STATUS]"
  echo "0 done; 1 a failure (for check: findings); 2 a usage error (for check also a file it cannot read)."
} >"$include"
help2man --no-info --section=1 --name="convert, print and check text files" --include="$include" "$asc" >"$out"
