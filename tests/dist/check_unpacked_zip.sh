#!/usr/bin/env bash
# The distribution as a Windows programmer meets it: the ZIP unpacked into an empty folder, the
# virtual card installed into an empty Wine prefix by the commands of its own INSTALL.txt, then
# canpanel.exe and a C client run from the unpacked folders only. The client is built with clang-cl
# and lld-link from the unpacked Brenlo.h and Brenlo.lib, for x86 and for x64.
# usage: check_unpacked_zip.sh MAKE_DIST WIN64_TREE WIN32_TREE VERSION
# Exit status 77 (skipped) when the 64-bit tree is not built yet.
set -euo pipefail
make_dist=$1 win64=$2 win32=$3 version=$4
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
readonly REQUEST_WAIT_SECONDS=30

if [[ ! -f $win64/library/Brenlo.dll ]]; then
    echo "skipped: build the 64-bit tree $win64 first"
    exit 77
fi

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    [[ -d $WINEPREFIX ]] && wineserver -k 2>/dev/null
    [[ -f $work/xvfb.state ]] && "$source_dir/scripts/xvfb.sh" stop "$work/xvfb.state"
    rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

"$make_dist" "$win64" "$win32" "$work/out" >/dev/null
unzip -q "$work/out/Brenlo-$version.zip" -d "$work/unpacked"
root=$work/unpacked/Brenlo-$version

# canpanel needs a display, and Wine's desktop takes the one of the process that starts the
# prefix's services: the X server comes first.
"$source_dir/scripts/xvfb.sh" start "$work/xvfb.state"
DISPLAY=$(sed -n 's/^display=//p' "$work/xvfb.state")
export DISPLAY

# The indented command lines of INSTALL.txt's Wine section, run as written in virtualcard/.
commands=$(sed -n '/^Under Wine/,/^[^ ]/{/^    /s/^    //p}' "$root/virtualcard/INSTALL.txt")
[[ $commands == *"net start tlvcard"* ]] || { echo "FAIL: no Wine commands in INSTALL.txt"; exit 1; }
echo "installing the virtual card as INSTALL.txt says:"
sed 's/^/  /' <<<"$commands"
wine64_dir=$(dirname "$(command -v wine64 || echo /usr/lib/wine/wine64)")
if ! (cd "$root/virtualcard" && PATH=$wine64_dir:$PATH bash -euo pipefail -c "$commands") >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: the Wine commands of INSTALL.txt failed"
    exit 1
fi
tlvctl() { (cd "$root/x64" && wine tlvctl.exe "$@" 2>&1 | tr -d '\r'); }

# canpanel's start: bus parameters for channel 0, its queue emptied, then Timer1 reading it.
(cd "$root/x86" && exec wine canpanel.exe >"$work/canpanel.log" 2>&1) &
canpanel=$!
seen=""
for ((i = 0; i < REQUEST_WAIT_SECONDS * 5; i++)); do
    requests=$(tlvctl requests)
    if grep -q 'TLVDEV_0 SET_BUS_PARAM' <<<"$requests" && grep -q 'TLVDEV_0 GET_MSG' <<<"$requests"; then
        seen=yes
        break
    fi
    sleep 0.2
done
[[ $seen ]] || fail "canpanel.exe set no bus parameters and read no message within ${REQUEST_WAIT_SECONDS} s: $requests"
kill "$canpanel" 2>/dev/null || true
wait "$canpanel" 2>/dev/null || true

for arch in x86 x64; do
    client=$root/$arch/brenlo_client.exe
    "$source_dir/tests/msvc/build_client.sh" "$arch" c "$root/include" "$root/$arch/Brenlo.lib" "$client"
    tlvctl reset >/dev/null
    if output=$(cd "$root/$arch" && wine brenlo_client.exe 2>&1); then
        echo "$arch client: ${output//$'\r'/}"
    else
        fail "the $arch client built against the unpacked ZIP: ${output//$'\r'/}"
    fi
done

[[ $status == 0 ]] && echo "unpacked Brenlo-$version.zip: card installed by INSTALL.txt, canpanel and both clients ran"
exit $status
