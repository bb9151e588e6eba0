#!/usr/bin/env bash
# The soak and fault run under Wine, in full: builds the two Windows trees, then
#   - the soak tests at their full counts from a 64-bit and a 32-bit caller (10,000 connects,
#     100,000 messages at 1 Mbit/s, the driver stopped and started under open channels, requests
#     with null buffers to every device; ctest runs them at a tenth, label "soak");
#   - what is Wine's own: a 32-bit caller whose size is 0xFFFFFFFF with a null buffer never gets its
#     request back (Wine ends the calling thread before the request leaves it, and the process may
#     stay stuck), while the card goes on answering a 64-bit caller;
#   - canpanel under Xvfb while the driver is stopped under it and started again: it keeps running
#     and shows what the library returns.
# Stops everything it started. Exit status 0 when all of it passed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/build.sh --quiet win64 win32 || exit 1

failed=0
fail() {
  echo "soak: FAILED: $*"
  failed=1
}

for preset in win64 win32; do
  echo "=== soak tests at full counts, $preset caller"
  BRENLO_SOAK=full ctest --preset "$preset" -L soak || fail "the soak tests of $preset"
done

source scripts/panel-session.sh
session=$root/build/soak
canpanel_pid=
trap 'panel_session_stop "$session" $canpanel_pid' EXIT
app=$(panel_session_app "$session")
panel_session_start "$session" || exit 1
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
tlvctl=$root/build/win32/virtualcard/tool/tlvctl.exe

echo "=== Wine's own: size 0xFFFFFFFF with a null buffer, from a 32-bit caller (held) and a 64-bit one"
# Wine can leave the 32-bit caller stuck for good after it: it gets 30 s, then it is ended.
timeout 30 wine build/win32/library/tests/soak/null_buffers.exe 0xFFFFFFFF 2>&1 | tr -d '\r'
echo "(the 32-bit caller ended with status ${PIPESTATUS[0]}; 124: stuck in Wine, ended after 30 s)"
wine build/win64/library/tests/soak/null_buffers.exe 0xFFFFFFFF 16 | tr -d '\r' | grep ' 0 held, 0 checks failed' ||
  fail "the 64-bit caller's requests, or the card's answers to others, after the 32-bit one"

echo "=== canpanel with the driver stopped under it"
labels() { wine "$root/build/win32/demo/panel_labels.exe" | tr -d '\r'; }
expect_counters() {  # bus errors, overruns, what happened
  local shown
  shown=$(labels)
  grep -qx "Label6: $1" <<<"$shown" && grep -qx "Label8: $2" <<<"$shown" ||
    fail "$3: canpanel shows $(grep -E '^Label[68]:' <<<"$shown" | tr '\n' ' ')instead of $1 and $2"
  kill -0 "$canpanel_pid" 2>/dev/null || fail "$3: canpanel is not running"
}
wine "$tlvctl" fault add-errors 0 4 2 || fail "tlvctl add-errors"
(cd "$app" && exec wine canpanel.exe) &
canpanel_pid=$!
labels >/dev/null  # waits for the window
sleep 1
expect_counters 4 2 "before the stop"
"$wine64" net stop tlvcard >/dev/null 2>&1 || fail "net stop tlvcard"
sleep 1
expect_counters 0 0 "driver stopped"
"$wine64" net start tlvcard >/dev/null 2>&1 || fail "net start tlvcard"
sleep 1
# canpanel's channels belong to the stopped driver: they stay failed until it connects again.
expect_counters 0 0 "driver started again"
WINEPATH="Z:$root/build/win32/library/dll" wine build/win32/library/tests/integration/brenlo_c_client.exe >/dev/null ||
  fail "a new connect after the restart"

[[ $failed -eq 0 ]] && echo "soak: all passed"
exit $failed
