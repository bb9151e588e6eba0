#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds the native, fuzz, 64-bit and 32-bit Windows
# trees, runs every test of each (the fuzz programs briefly, the Windows ones under Wine against the
# virtual card) and ends with one summary line. The 64-bit tree goes first: its driver serves the
# 32-bit tests too.
set -uo pipefail
cd "$(dirname "$0")/.."

passed=0 failed=0 status=0
for preset in native fuzz win64 win32; do
  # A preset that does not build is reported and its tests skipped; the others still run.
  bash scripts/build.sh "$preset" || { status=1; continue; }
  echo "=== $preset: test"
  report=build/$preset/ctest-report.xml
  rm -f "$report"
  ctest --preset "$preset" --output-junit "$(pwd)/$report" || status=1
  if [[ -f $report ]]; then
    tests=$(grep -o 'tests="[0-9]*"' "$report" | head -1 | tr -dc 0-9)
    failures=$(grep -o 'failures="[0-9]*"' "$report" | head -1 | tr -dc 0-9)
    passed=$((passed + tests - failures))
    failed=$((failed + failures))
  fi
done
echo "all presets: $passed passed, $failed failed"
exit $status
