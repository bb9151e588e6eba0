#!/usr/bin/env bash
# The one way the scripts build: installs what the builds need (install-deps.sh), then configures
# and builds each PRESET of CMakePresets.json in turn, with the jobs and targets of its build
# preset. Stops at the first preset that fails.
#
#   build.sh [--quiet] PRESET...
#
# --quiet keeps the configure and build output in build/PRESET/build.log, and shows its end (on
# standard error) only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."

quiet=0
if [[ ${1:-} == --quiet ]]; then
  quiet=1
  shift
fi
[[ $# -gt 0 ]] || { echo "usage: $0 [--quiet] PRESET..." >&2; exit 2; }

bash scripts/install-deps.sh

configure_and_build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1"
}

for preset; do
  echo "=== $preset: configure and build"
  if ((quiet)); then
    log=build/$preset/build.log
    mkdir -p "build/$preset"
    configure_and_build "$preset" >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "(all of it in $log)" >&2; false; }
  else
    configure_and_build "$preset"
  fi || { echo "=== $preset: build FAILED" >&2; exit 1; }
done
