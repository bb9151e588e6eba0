#!/usr/bin/env bash
# Runs one integration test with Wine tracing OutputDebugStringA and expects exactly one debug line,
# with the exact text and no line end, for the one absent device.
# usage: expect_debug_line.sh WINE TEST_PROGRAM GTEST_FILTER
set -uo pipefail
wine=$1 program=$2 filter=$3
output=$(WINEDEBUG=-all,+debugstr "$wine" "$program" --gtest_filter="$filter" 2>&1)
status=$?
echo "$output"
lines=$(grep -c 'OutputDebugStringA' <<<"$output")
exact=$(grep -c 'OutputDebugStringA "Unable to open Tolvane CAN Channel"$' <<<"$output")
if [[ $status != 0 || $lines != 1 || $exact != 1 ]]; then
  echo "expected exit 0 and one exact debug line; got exit $status, $lines debug lines, $exact exact"
  exit 1
fi
