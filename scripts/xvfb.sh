#!/bin/bash
# A virtual X server for the GUI tests.
#
#   xvfb.sh start STATEFILE             start Xvfb on a free display; its pid and display go to STATEFILE
#   xvfb.sh stop STATEFILE              end that Xvfb (and only that one) and wait for it
#   xvfb.sh run STATEFILE -- PROGRAM... run PROGRAM with DISPLAY set to that server
#
# Example:
#   scripts/xvfb.sh start /tmp/me/xvfb.state
#   scripts/xvfb.sh run /tmp/me/xvfb.state -- wine canpanel.exe
#   scripts/xvfb.sh stop /tmp/me/xvfb.state
#
# The server picks its display itself (-displayfd), so several run side by side. Its output goes to
# STATEFILE.log: it outlives this script and must not hold its caller's output open.
set -euo pipefail

readonly READY_WAIT_SECONDS=20
readonly STOP_WAIT_SECONDS=10

die() {
    echo "xvfb: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 start STATEFILE | stop STATEFILE | run STATEFILE -- PROGRAM [ARGS...]" >&2
    exit 2
}

# Reads pid and display from the state file into XVFB_PID and XVFB_DISPLAY.
readState() {
    [[ -f $1 ]] || die "no state file $1 (was 'xvfb.sh start' run?)"
    XVFB_PID=$(sed -n 's/^pid=//p' "$1")
    XVFB_DISPLAY=$(sed -n 's/^display=//p' "$1")
    [[ $XVFB_PID =~ ^[0-9]+$ && $XVFB_DISPLAY =~ ^:[0-9]+$ ]] || die "state file $1 is damaged"
}

# True while pid $1 is a live Xvfb process (a reused pid is not ours, an ended one may linger
# as a zombie).
isXvfb() {
    [[ $(ps -o stat=,comm= -p "$1" 2>/dev/null) =~ ^[^Z]*\ Xvfb$ ]]
}

# True while pid $1 runs at all (setsid turns into Xvfb a moment after the start).
isRunning() {
    [[ $(ps -o stat= -p "$1" 2>/dev/null) =~ ^[^Z] ]]
}

start() {
    [[ $# -eq 1 ]] || usage
    local state=$1
    [[ ! -f $state ]] || stop "$state"   # a server left over from an interrupted run
    mkdir -p "$(dirname "$state")"
    local number="$state.display"
    rm -f "$state" "$number"
    # Xvfb writes its display number to the descriptor once it accepts connections.
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
        </dev/null >"$state.log" 2>&1 3>"$number" &
    local pid=$!
    for ((i = 0; i < READY_WAIT_SECONDS * 10; i++)); do
        if [[ -s $number ]] && grep -q '^[0-9][0-9]*$' "$number"; then
            printf 'pid=%s\ndisplay=:%s\n' "$pid" "$(cat "$number")" >"$state"
            rm -f "$number"
            echo "xvfb: Xvfb $pid runs on :$(sed -n 's/^display=://p' "$state")"
            return 0
        fi
        isRunning "$pid" || die "Xvfb ended at start (see $state.log)"
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    die "Xvfb did not report a display within ${READY_WAIT_SECONDS} s (see $state.log)"
}

stop() {
    [[ $# -eq 1 ]] || usage
    local state=$1
    [[ -f $state ]] || { echo "xvfb: nothing to stop for $state"; return 0; }
    readState "$state"
    if isXvfb "$XVFB_PID"; then
        kill "$XVFB_PID"
        for ((i = 0; i < STOP_WAIT_SECONDS * 10; i++)); do
            isXvfb "$XVFB_PID" || break
            sleep 0.1
        done
        isXvfb "$XVFB_PID" && die "Xvfb $XVFB_PID did not end within ${STOP_WAIT_SECONDS} s"
    fi
    rm -f "$state"
    echo "xvfb: stopped Xvfb $XVFB_PID on $XVFB_DISPLAY"
}

run() {
    [[ $# -ge 3 && $2 == -- ]] || usage
    readState "$1"
    isXvfb "$XVFB_PID" || die "Xvfb $XVFB_PID of $1 does not run"
    shift 2
    DISPLAY=$XVFB_DISPLAY exec "$@"
}

case ${1:-} in
    start) shift; start "$@" ;;
    stop) shift; stop "$@" ;;
    run) shift; run "$@" ;;
    *) usage ;;
esac
