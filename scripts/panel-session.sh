# Sourced by the scripts that run canpanel on the virtual card (demo.sh, bench.sh, soak.sh):
#   panel_session DIR   copies the 32-bit canpanel.exe and Brenlo.dll to DIR/app, names the card's
#                       prefix DIR/prefix and the Xvfb state DIR/xvfb.state, and stops at exit
#                       whatever of canpanel ($canpanel_pid), Xvfb and the card was started.
#   panel_session_start [--use-display]
#                       starts Xvfb (with --use-display, only when $DISPLAY is unset), then the
#                       card's driver in the prefix, and exports DISPLAY, WINEPREFIX and WINEDEBUG
#                       for the wine commands that follow.
# Expects $root, the repository, and the win64 and win32 trees built.
panel_session() {
  run=$1
  prefix=$run/prefix
  app=$run/app
  mkdir -p "$app"
  cp "$root/build/win32/demo/canpanel.exe" "$root/build/win32/library/Brenlo.dll" "$app/"
  display_state=$run/xvfb.state
  rm -f "$display_state"
  canpanel_pid=
  trap panel_session_end EXIT
}

panel_session_start() {
  # Wine's desktop takes its display when the prefix's server starts: the display comes first.
  if [[ ${1:-} != --use-display || -z ${DISPLAY:-} ]]; then
    bash "$root/scripts/xvfb.sh" start "$display_state" || return 1
    DISPLAY=$(bash "$root/scripts/xvfb.sh" run "$display_state" -- printenv DISPLAY)
  fi
  export DISPLAY
  bash "$root/scripts/wine-card.sh" start "$prefix" "$root/build/win64/virtualcard/driver/tlvcard.sys" || return 1
  export WINEPREFIX=$prefix WINEDEBUG=-all
}

panel_session_end() {
  [[ -n $canpanel_pid ]] && kill "$canpanel_pid" 2>/dev/null || true
  [[ -f $display_state ]] && bash "$root/scripts/xvfb.sh" stop "$display_state" || true
  bash "$root/scripts/wine-card.sh" stop "$prefix" >/dev/null 2>&1 || true
}
