#!/usr/bin/env bash
# The distribution as a Windows programmer meets it: the ZIP unpacked into an empty folder, the
# virtual card installed into a new Wine prefix by the command lines of its own INSTALL.txt, then
# canpanel.exe, a C client and the samples run from the unpacked folders only, and the card removed
# by INSTALL.txt again. The client is built with clang-cl and lld-link from the unpacked Brenlo.h and
# Brenlo.lib, for x86 and for x64. Both ZIPs, release and debug, are also checked for times and
# paths of this machine.
# usage: check_unpacked_zip.sh MAKE_DIST WIN64_TREE WIN32_TREE VERSION NATIVE_TREE
# Exit status 77 (skipped) when the 64-bit tree is not built yet.
set -euo pipefail
make_dist=$1 win64=$2 win32=$3 version=$4 native=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
readonly REQUEST_WAIT_SECONDS=30

if [[ ! -f $win64/library/dll/Brenlo.dll ]]; then
    echo "skipped: build the 64-bit tree $win64 first"
    exit 77
fi
if [[ ! -f $native/library/simulated/libBrenlo.so ]]; then
    echo "FAIL: the ZIP takes its Linux files from the native tree $native: build it first (bash scripts/build.sh native)"
    exit 1
fi

work=$(mktemp -d)
# INSTALL.txt makes its prefix in the home folder: here a new one.
export HOME=$work/home WINEPREFIX=$work/home/.wine-tolvane WINEDEBUG=-all
mkdir -p "$HOME"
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

"$make_dist" "$win64" "$win32" "$work/out" "$native" >/dev/null
for zip in "Brenlo-$version.zip" "Brenlo-$version-debug.zip"; do
    "$(dirname "$0")/check_zip_reproducible.sh" "$work/out/$zip" "$source_dir" "$win64" "$win32" "$native" || status=1
done
unzip -q "$work/out/Brenlo-$version.zip" -d "$work/unpacked"
root=$work/unpacked/Brenlo-$version

# canpanel needs a display, and Wine's desktop takes the one of the process that starts the
# prefix's services: the X server comes first.
"$source_dir/scripts/xvfb.sh" start "$work/xvfb.state"
DISPLAY=$(sed -n 's/^display=//p' "$work/xvfb.state")
export DISPLAY

# The indented command lines of a section of INSTALL.txt, as written (its CRLF ends dropped).
section() { tr -d '\r' <"$root/virtualcard/INSTALL.txt" | sed -n "/^$1/,/^[^ ]/{/^    /s/^    //p}"; }
install=$(section "Under Wine") try=$(section "Trying it") remove=$(section "Removing it")
[[ $install == *"net start tlvcard"* && $try == *"-b 125k"* && $remove == *"rm -rf"* ]] ||
    { echo "FAIL: INSTALL.txt lacks its Wine commands"; exit 1; }
echo "installing and trying the virtual card as INSTALL.txt says:"
sed 's/^/  /' <<<"$install"$'\n'"$try"
# In one shell, as a user types them.
if ! (cd "$root/virtualcard" && bash -euo pipefail -c "$install"$'\n'"$try") \
        >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: the Wine commands of INSTALL.txt failed"
    exit 1
fi
grep -q "REMOTE 780#0A3C0B" "$work/install.log" ||
    fail "INSTALL.txt's tlvctl send -b 125k put no frame on the bus: $(cat "$work/install.log")"
tlvctl() { (cd "$root/virtualcard" && wine tlvctl.exe "$@" 2>&1 | tr -d '\r'); }
shown=$(tlvctl --version)
[[ $shown == "tlvctl $version" ]] || fail "virtualcard/tlvctl.exe --version says '$shown', not 'tlvctl $version'"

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
    "$source_dir/library/tests/msvc/build_client.sh" "$arch" c "$root/include" "$root/$arch/Brenlo.lib" "$client"
    tlvctl reset >/dev/null
    if output=$(cd "$root/$arch" && wine brenlo_client.exe 2>&1); then
        echo "$arch client: ${output//$'\r'/}"
    else
        fail "the $arch client built against the unpacked ZIP: ${output//$'\r'/}"
    fi
done

"$(dirname "$0")/check_samples.sh" "$root" "$work" || status=1

# Removing the card as INSTALL.txt says leaves nothing of the prefix.
(cd "$root/virtualcard" && bash -euo pipefail -c "$remove") || fail "INSTALL.txt's removal commands failed"
[[ ! -e $WINEPREFIX ]] || fail "the prefix $WINEPREFIX is still there after INSTALL.txt's removal"

[[ $status == 0 ]] && echo "unpacked Brenlo-$version.zip: card installed and removed by INSTALL.txt, canpanel, both clients and the samples ran"
exit $status
