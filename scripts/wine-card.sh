#!/bin/bash
# Runs the virtual card in a Wine prefix of its own.
#
#   wine-card.sh start PREFIX DRIVER_SYS   make PREFIX afresh, start the tlvcard driver in it and keep
#                                          the prefix's Wine server (and so the driver) running
#   wine-card.sh stop PREFIX               end that server and every Wine program of PREFIX
#
# Example:
#   scripts/wine-card.sh start /tmp/me/card build/win64/virtualcard/driver/tlvcard.sys
#   WINEPREFIX=/tmp/me/card WINEDEBUG=-all wine build/win32/some_test.exe
#   scripts/wine-card.sh stop /tmp/me/card
#
# Every prefix has its own server, so several run side by side. The first start in a folder
# builds a template prefix there (wineboot, about 7 s; again when wine-card.reg changes) and every
# start copies it. Wine's own output goes to PREFIX.log: the programs started here outlive this
# script and must not hold its caller's output open. The server's process id goes to PREFIX.pid.
set -euo pipefail

readonly SERVICE=tlvcard
readonly STOP_WAIT_SECONDS=30
readonly OPEN_ATTEMPTS=25   # 0.2 s apart
WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
readonly WINE64
readonly SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The control device, by the name the driver is built with.
CONTROL_DEVICE='\\.\'$(sed -n 's/^#define TLV_CONTROL_DEVICE_NAME "\(.*\)".*/\1/p' "$SCRIPT_DIR/../protocol/device_names.h")
readonly CONTROL_DEVICE

export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's desktop takes the display of the process that starts it, here the card's services: a
# caller that will show windows sets DISPLAY before start. The template is made without one
# (wineboot takes 7 s instead of 10 s).

die() {
    echo "wine-card: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 start PREFIX DRIVER_SYS | stop PREFIX" >&2
    exit 2
}

# Process id of the Wine server of prefix $1, or nothing. The server works in a folder named
# after the prefix folder's device and inode.
serverPid() {
    [[ -d $1 ]] || return 0
    local tag pid
    tag=$(printf 'server-%x-%x' "0x$(stat -c %D "$1")" "$(stat -c %i "$1")")
    for pid in $(pgrep '^wineserver' || true); do
        if [[ $(readlink "/proc/$pid/cwd" 2>/dev/null) == */"$tag" ]]; then
            echo "$pid"
            return 0
        fi
    done
}

stopServer() {
    local prefix=$1 pid
    pid=$(serverPid "$prefix")
    [[ -n $pid ]] || return 0
    WINEPREFIX=$prefix wineserver -k || true
    for ((i = 0; i < STOP_WAIT_SECONDS * 10; i++)); do
        [[ -d /proc/$pid && $(readlink "/proc/$pid/cwd" 2>/dev/null) ]] || return 0
        sleep 0.1
    done
    die "the Wine server $pid of $prefix did not end within ${STOP_WAIT_SECONDS} s"
}

# A booted prefix with the service key, the window settings for tests without a window manager
# and Wine's own fonts (the classic dialog font resolves to them).
makeTemplate() {
    local template=$1 building="$1.building.$$"
    local log="$building.log"
    rm -rf "$building"
    trap 'stopServer "$building"; rm -rf "$building"' EXIT   # nothing half-built stays behind
    echo "wine-card: building the prefix template $template" >&2
    WINEPREFIX=$building env -u DISPLAY wineboot -i >"$log" 2>&1 </dev/null ||
        die "wineboot failed for $building (see $log)"
    WINEPREFIX=$building "$WINE64" regedit /S "$SCRIPT_DIR/wine-card.reg" >>"$log" 2>&1 </dev/null ||
        die "importing wine-card.reg failed (see $log)"
    cp /usr/share/wine/fonts/* "$building/drive_c/windows/Fonts/"
    stopServer "$building"
    mv "$building" "$template"
    trap - EXIT
    rm -f "$log"
}

# net start fails now and then right after a server start: with 1055, "service database locked",
# with "Could not get handle to service control manager" (services.exe not up yet), or, with
# several prefixes starting at once, before it runs at all ("Application could not be started ...
# ShellExecuteEx failed"). All pass on a second try.
startService() {
    local prefix=$1 log=$2 output
    for attempt in 1 2 3 4 5; do
        if output=$(WINEPREFIX=$prefix "$WINE64" net start "$SERVICE" </dev/null 2>>"$log"); then
            return 0
        fi
        echo "net start attempt $attempt: $output" >>"$log"
        [[ ${output,,} == *1055* || ${output,,} == *locked* || ${output,,} == *shellexecuteex* ||
            ${output,,} == *"service control manager"* ]] || break
        sleep 1
    done
    die "net start $SERVICE failed in $prefix: $output (see $log)"
}

start() {
    [[ $# -eq 2 ]] || usage
    local prefix driver
    prefix=$(realpath -m -- "$1")
    [[ -f $2 ]] || die "driver not found: $2 (build the 64-bit Windows tree first)"
    driver=$(realpath -- "$2")
    local parent template log="$prefix.log"
    parent=$(dirname "$prefix")
    template="$parent/.template-$(md5sum <"$SCRIPT_DIR/wine-card.reg" | cut -c1-12)"
    mkdir -p "$parent"

    stopServer "$prefix"
    rm -rf "$prefix" "$prefix.pid"
    (
        flock 9
        [[ -d $template ]] || makeTemplate "$template"
    ) 9>"$parent/.template.lock"
    # Hard links, so that a prefix costs a few megabytes instead of 1.3 GB: Wine only reads the
    # template's files, except the registry, which it rewrites in place and so gets copies of its own.
    cp -al "$template" "$prefix"
    local hive
    for hive in "$template"/*.reg; do
        cp --remove-destination "$hive" "$prefix/"
    done
    cp --remove-destination "$driver" "$prefix/drive_c/windows/system32/drivers/$SERVICE.sys"

    : >"$log"
    # The service manager reads the driver's key when the server starts; -p keeps the server, and
    # with it the driver host, alive between test programs.
    WINEPREFIX=$prefix wineserver -p >>"$log" 2>&1 </dev/null || die "wineserver -p failed for $prefix"
    trap 'stopServer "$prefix"' EXIT   # a failed start leaves nothing running
    startService "$prefix" "$log"
    serverPid "$prefix" >"$prefix.pid"
    # Opening the control device goes through the driver's create handler. On a loaded machine the
    # device can appear a moment after net start has returned (seen once in a CI-like run).
    local attempt
    for ((attempt = 1; ; attempt++)); do
        WINEPREFIX=$prefix "$WINE64" cmd /c "type $CONTROL_DEVICE" >>"$log" 2>&1 </dev/null && break
        ((attempt < OPEN_ATTEMPTS)) ||
            die "the driver started but $CONTROL_DEVICE does not open in $prefix (see $log)"
        echo "control device open attempt $attempt failed" >>"$log"
        sleep 0.2
    done
    trap - EXIT
    echo "wine-card: $SERVICE runs in $prefix (server $(cat "$prefix.pid"))"
}

stop() {
    [[ $# -eq 1 ]] || usage
    local prefix
    prefix=$(realpath -m -- "$1")
    stopServer "$prefix"
    rm -f "$prefix.pid"
    echo "wine-card: stopped $prefix"
}

case ${1:-} in
    start) shift; start "$@" ;;
    stop) shift; stop "$@" ;;
    *) usage ;;
esac
