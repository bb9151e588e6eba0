# shellcheck shell=bash
# Sourced by the scripts that run canpanel on the virtual card (demo.sh, bench.sh, soak.sh). A
# session lives in a folder DIR of its own: DIR/app, DIR/prefix (the card's Wine prefix) and
# DIR/xvfb.state. Expects the win64 and win32 trees built.
#
#   panel_session_app DIR      copies the 32-bit canpanel.exe and Brenlo.dll to DIR/app and prints
#                              that folder
#   panel_session_start DIR [--use-display]
#                              starts Xvfb (with --use-display, only when $DISPLAY is unset), then
#                              the card's driver in DIR/prefix, and exports DISPLAY, WINEPREFIX and
#                              WINEDEBUG for the wine commands that follow
#   panel_session_stop DIR [PID...]
#                              ends the processes PID (canpanel), then the Xvfb and the card that
#                              panel_session_start started for DIR; the caller's EXIT trap runs it
PANEL_SESSION_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly PANEL_SESSION_ROOT

panel_session_app() {
  mkdir -p "$1/app"
  cp "$PANEL_SESSION_ROOT/build/win32/demo/canpanel.exe" "$PANEL_SESSION_ROOT/build/win32/library/dll/Brenlo.dll" "$1/app/"
  echo "$1/app"
}

panel_session_start() {
  local dir=$1 use_display=${2:-}
  rm -f "$dir/xvfb.state"
  # Wine's desktop takes its display when the prefix's server starts: the display comes first.
  if [[ $use_display != --use-display || -z ${DISPLAY:-} ]]; then
    bash "$PANEL_SESSION_ROOT/scripts/xvfb.sh" start "$dir/xvfb.state" || return 1
    DISPLAY=$(bash "$PANEL_SESSION_ROOT/scripts/xvfb.sh" run "$dir/xvfb.state" -- printenv DISPLAY)
  fi
  export DISPLAY
  bash "$PANEL_SESSION_ROOT/scripts/wine-card.sh" start "$dir/prefix" \
    "$PANEL_SESSION_ROOT/build/win64/virtualcard/driver/tlvcard.sys" || return 1
  export WINEPREFIX=$dir/prefix WINEDEBUG=-all
}

panel_session_stop() {
  local dir=$1
  shift
  [[ $# -gt 0 ]] && { kill "$@" 2>/dev/null || true; }
  [[ -f $dir/xvfb.state ]] && { bash "$PANEL_SESSION_ROOT/scripts/xvfb.sh" stop "$dir/xvfb.state" || true; }
  bash "$PANEL_SESSION_ROOT/scripts/wine-card.sh" stop "$dir/prefix" >/dev/null 2>&1 || true
}
