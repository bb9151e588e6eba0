#!/bin/bash
# Stops and starts the card's driver twice in the running prefix ($WINEPREFIX), each time while
# its clock thread carries a saturating generator: the stop must end the thread before the
# driver goes (net stop returns, the driver's host process ends and nothing in the prefix
# crashes), and each new start has a clock of its own, asleep, that carries nothing of the old one.
#   check_restart.sh CARD_SMOKE_EXE
set -euo pipefail
readonly SMOKE=$1 SERVICE=tlvcard
WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
: "${WINEPREFIX:?}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Live driver hosts of this prefix.
hosts() {
    local pid
    for pid in $(pgrep -f 'winedevice\.exe' || true); do
        [[ $(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -x "WINEPREFIX=$WINEPREFIX") ]] || continue
        [[ $(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) != Z ]] && echo "$pid"
    done | sort
}

failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

before=$(hosts)
for round in 1 2; do
    "$WINE64" "$SMOKE" ticking || fail "round $round: the clock does not tick"
    "$WINE64" net stop "$SERVICE" >"$log" 2>&1 </dev/null || fail "round $round: net stop: $(cat "$log")"
    "$WINE64" cmd /c 'type \\.\TLVCTL' >/dev/null 2>&1 </dev/null && fail "round $round: TLVCTL still opens after the stop"
    # The driver's host ends once its last driver has gone; a thread left running would keep it.
    for ((i = 0; i < 50; i++)); do
        [[ $(hosts | wc -l) -lt $(wc -w <<<"$before") || $(hosts | wc -l) -eq 0 ]] && break
        sleep 0.1
    done
    "$WINE64" net start "$SERVICE" >"$log" 2>&1 </dev/null || fail "round $round: net start: $(cat "$log")"
    "$WINE64" "$SMOKE" fresh || fail "round $round: the new driver's clock is not fresh"
    echo "ok   round $round: stopped while ticking, started afresh"
done
after=$(hosts)
[[ $(wc -w <<<"$after") -eq $(wc -w <<<"$before") ]] ||
    fail "driver hosts: $(wc -w <<<"$before") before, $(wc -w <<<"$after") after two restarts"
exit "$failures"
