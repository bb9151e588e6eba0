#!/usr/bin/env bash
# The ZIP's samples, built from the unpacked folder alone and run: the C sample with MinGW's make
# (x64 and x86) and as build.bat builds it with Microsoft's tools (clang-cl and lld-link against
# Brenlo.lib), each under Wine on the virtual card that the caller installed (WINEPREFIX); and on
# Linux, on the ZIP's linux/libBrenlo.so (and linux/libBrenloReader.so for C#) in a clean
# environment (no LD_LIBRARY_PATH, no BRENLO_LIBRARY): the C sample by make run-linux, the C# sample
# by make run, and the Python sample installed and run by the command lines of the reference as
# written; and the C# sample compiled by mcs by hand. Each must print the frame it
# received.
# usage: check_samples.sh ZIP_ROOT WORK_DIR
set -euo pipefail
root=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
readonly EXPECTED="channel 1 received 780#0A3C0B"
status=0

# Runs a sample: its output must name the frame, and its exit status be 0.
check() {
    local what=$1 output
    shift
    if output=$("$@" 2>&1) && [[ ${output//$'\r'/} == *"$EXPECTED"* ]]; then
        echo "$what: ${output//$'\r'/}" | head -n 2
    else
        echo "FAIL: $what: ${output//$'\r'/}"
        status=1
    fi
}
tlvctl() { (cd "$root/virtualcard" && wine tlvctl.exe "$@" >/dev/null 2>&1); }
# The Machine field of a PE image: 014c for x86, 8664 for x64.
peMachine() {
    local header
    header=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
    od -An -t x2 -j $((header + 4)) -N 2 "$1" | tr -d ' '
}

for arch in x64 x86; do
    make -s -C "$root/samples/c" clean
    make -s -C "$root/samples/c" ARCH=$arch
    tlvctl reset
    check "C sample, MinGW make, $arch" bash -c "cd '$root/samples/c' && wine brenlo_sample.exe"
    "$here/build_sample_clang_cl.sh" "$arch" "$root" "$root/$arch/brenlo_sample.exe"
    tlvctl reset
    check "C sample, clang-cl and Brenlo.lib, $arch" bash -c "cd '$root/$arch' && wine brenlo_sample.exe"
done
# Another ARCH over the x86 build, without clean: both files are built and copied again.
make -s -C "$root/samples/c" ARCH=x64
for file in brenlo_sample.exe Brenlo.dll; do
    machine=$(peMachine "$root/samples/c/$file")
    [[ $machine == 8664 ]] || { echo "FAIL: samples/c/$file is for machine $machine after make ARCH=x64 over an x86 build"; status=1; }
done

# The ZIP's libBrenlo.so on a card of its own, shared memory as users get it, removed at the end.
export BRENLO_CARD=dist-samples-$$
trap 'rm -f "/dev/shm/brenlo-card-$(id -u)-$BRENLO_CARD"' EXIT

clean() { env -i PATH=/usr/bin:/bin HOME="$HOME" BRENLO_CARD="$BRENLO_CARD" "$@"; }
check "C sample, make run-linux" clean make -s -C "$root/samples/c" run-linux
check "C# sample, make run" clean make -s -C "$root/samples/csharp" run

# The indented command lines after the reference's "Offline on Debian 12" paragraph, run in the
# unpacked folder as written (its CRLF ends dropped); the last one runs the sample.
python_install=$(tr -d '\r' <"$root/reference.txt" |
                 awk '/^Offline on Debian 12/ {on = 1; next} on && /^    / {print substr($0, 5); block = 1; next}
                      block {exit}')
[[ $python_install == *"pip install --no-index"* ]] || { echo "FAIL: the reference lacks the Python install"; status=1; }
check "Python sample, installed as the reference writes" clean bash -euo pipefail -c "cd '$root' && $python_install"

# The C# sample compiled by hand as its comment writes (mcs, with both of dotnet/'s files), on the
# ZIP's Linux libraries.
mcs -nologo -warnaserror -out:"$work/Sample.exe" "$root/samples/csharp/Sample.cs" "$root/dotnet/Brenlo.cs" \
    "$root/dotnet/BrenloReader.cs"
check "C# sample, mcs" env LD_LIBRARY_PATH="$root/linux" mono "$work/Sample.exe"

# The Linux tlvctl, run as unpacked, reaches the card the samples used.
if shown=$("$root/linux/tlvctl" status 2>&1) && [[ $shown == "card: devices=0,1 "* ]]; then
    echo "Linux tlvctl: ${shown%%$'\n'*}"
else
    echo "FAIL: Linux tlvctl: $shown"
    status=1
fi
exit $status
