#!/bin/bash
# wait_for_desktop_end.sh PREFIX
#
# Waits until no desktop process (explorer.exe /desktop) of the Wine prefix PREFIX runs. Starting
# the card runs Wine programs without a display, and their desktop lingers a few seconds after
# them; a GUI program started meanwhile would join that desktop and never be drawn. Once it has
# ended, the first GUI test starts a desktop on its own X server.
set -euo pipefail

readonly WAIT_SECONDS=30

[[ $# -eq 1 ]] || { echo "usage: $0 PREFIX" >&2; exit 2; }
prefix=$(realpath -m -- "$1")

desktopsOfPrefix() {
    local pid
    for pid in $(pgrep -f 'explorer\.exe /desktop' || true); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix"; then
            echo "$pid"
        fi
    done
}

for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
    [[ -z $(desktopsOfPrefix) ]] && exit 0
    sleep 0.1
done
echo "the desktop process $(desktopsOfPrefix) of $prefix still runs after ${WAIT_SECONDS} s" >&2
exit 1
