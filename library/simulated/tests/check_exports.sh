#!/usr/bin/env bash
# Checks libBrenlo.so: its dynamic symbol table defines exactly the names of Brenlo.def and the
# simulated card's control entry, so that programs bind to it as to Brenlo.dll.
# usage: check_exports.sh NM LIBRARY DEF
set -euo pipefail
nm=$1 library=$2 def=$3

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
expected=$( ("$here/../../src/def_exports.sh" "$def"; echo tlvSimControlRequest) | sort | xargs)
# Rows of nm -D: address, type, name; code symbols are T (or W), data symbols D, B or R.
found=$("$nm" -D --defined-only "$library" | awk 'NF == 3 {print $3}' | sort | xargs)
if [[ $found != "$expected" ]]; then
    echo "libBrenlo.so exports differ:"
    echo "  expected: $expected"
    echo "  found:    $found"
    exit 1
fi
echo "exports: $found"
