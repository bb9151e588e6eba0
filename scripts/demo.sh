#!/usr/bin/env bash
# Builds everything, starts the virtual card (its default devices on one bus, and a remote node sending
# a frame every second at 125 kbit/s) and runs the 32-bit canpanel under Wine: on $DISPLAY until you
# close it, or, with no display, under Xvfb for a few seconds, printing a screenshot's path and the
# window's labels. Stops everything it started.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
for preset in win64 win32; do
  echo "=== building $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done

source scripts/panel-session.sh
panel_session "$root/build/demo"
panel_session_start --use-display
tlvctl=$root/build/win32/virtualcard/tool/tlvctl.exe
# The remote node: identifier 0x123, four bytes counting up, one frame a second.
wine "$tlvctl" gen 0 -b 125k -g 1000 -I 123 -D i -L 4

if [[ ! -f $display_state ]]; then
  echo "=== canpanel runs on $DISPLAY; close its window to end the demo"
  (cd "$app" && wine canpanel.exe)
  exit 0
fi

echo "=== no display: canpanel runs under Xvfb on $DISPLAY"
(cd "$app" && exec wine canpanel.exe) &
canpanel_pid=$!
wine "$root/build/win32/demo/panel_labels.exe" >/dev/null  # waits for the window
sleep 4
shot=$run/canpanel.png
title=$(wine "$root/build/win32/demo/panel_labels.exe" --title | tr -d '\r')
import -display "$DISPLAY" -window "$title" "$shot"
echo "screenshot: $shot"
wine "$root/build/win32/demo/panel_labels.exe" | tr -d '\r'
