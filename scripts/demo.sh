#!/usr/bin/env bash
# Builds everything, starts the virtual card (its default devices on one bus, and a remote node sending
# a frame every second at 125 kbit/s) and runs the 32-bit canpanel under Wine: on $DISPLAY until you
# close it, or, with no display, under Xvfb for a few seconds, printing a screenshot's path and the
# window's labels. Stops everything it started.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/build.sh --quiet win64 win32

source scripts/panel-session.sh
session=$root/build/demo
canpanel_pid=
trap 'panel_session_stop "$session" $canpanel_pid' EXIT
app=$(panel_session_app "$session")
on_own_display=${DISPLAY:+yes}
panel_session_start "$session" --use-display
tlvctl=$root/build/win32/virtualcard/tool/tlvctl.exe
# The remote node: identifier 0x123, four bytes counting up, one frame a second.
wine "$tlvctl" gen 0 -b 125k -g 1000 -I 123 -D i -L 4

if [[ -n $on_own_display ]]; then
  echo "=== canpanel runs on $DISPLAY; close its window to end the demo"
  (cd "$app" && wine canpanel.exe)
  exit 0
fi

echo "=== no display: canpanel runs under Xvfb on $DISPLAY"
(cd "$app" && exec wine canpanel.exe) &
canpanel_pid=$!
wine "$root/build/win32/demo/panel_labels.exe" >/dev/null  # waits for the window
sleep 4
shot=$session/canpanel.png
title=$(wine "$root/build/win32/demo/panel_labels.exe" --title | tr -d '\r')
import -display "$DISPLAY" -window "$title" "$shot"
echo "screenshot: $shot"
wine "$root/build/win32/demo/panel_labels.exe" | tr -d '\r'
