#!/usr/bin/env bash
# Prints the export names of a module-definition file, one a line, in the file's order: the one
# reader of Brenlo.def (the eleven exports) for the scripts that build and check the library.
# usage: def_exports.sh FILE.def
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: $0 FILE.def" >&2; exit 2; }
awk '/^EXPORTS/ { inExports = 1; next } inExports && NF && $1 !~ /^;/ { print $1 }' "$1"
