#!/usr/bin/env bash
# The ZIP's samples, built from the unpacked folder alone and run: the C sample with MinGW's make
# (x64 and x86) and as build.bat builds it with Microsoft's tools (clang-cl and lld-link against
# Brenlo.lib), each under Wine on the virtual card that the caller installed (WINEPREFIX); the
# Python sample from the ZIP's wheel installed offline into a new venv, and the C# sample built
# with mcs, both on the ZIP's simulated libBrenlo.so. Each must print the frame it received.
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
tlvctl() { (cd "$root/x64" && wine tlvctl.exe "$@" >/dev/null 2>&1); }

for arch in x64 x86; do
    make -s -C "$root/samples/c" clean
    make -s -C "$root/samples/c" ARCH=$arch
    tlvctl reset
    check "C sample, MinGW make, $arch" bash -c "cd '$root/samples/c' && wine brenlo_sample.exe"
    "$here/build_sample_clang_cl.sh" "$arch" "$root" "$root/$arch/brenlo_sample.exe"
    tlvctl reset
    check "C sample, clang-cl and Brenlo.lib, $arch" bash -c "cd '$root/$arch' && wine brenlo_sample.exe"
done

# No index and no network: the wheel and Debian's python3-can from the system's site packages.
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
wheels=("$root"/python/brenlo-*.whl)
"$work/venv/bin/python" -m pip install -q --no-index --no-deps "${wheels[@]}"
check "Python sample, wheel" env -u BRENLO_LIBRARY "$work/venv/bin/python" "$root/samples/python/sample.py"

mcs -nologo -warnaserror -out:"$work/Sample.exe" "$root/samples/csharp/Sample.cs" "$root/dotnet/Brenlo.cs" \
    "$root/dotnet/BrenloReader.cs"
check "C# sample, mcs" env LD_LIBRARY_PATH="$root/python/brenlo" mono "$work/Sample.exe"
exit $status
