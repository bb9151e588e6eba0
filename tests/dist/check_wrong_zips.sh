#!/usr/bin/env bash
# The ZIP's checks against a table of wrong ZIPs: each case spoils a copy of the unpacked ZIP (the
# debug ZIP unpacked in it) as a careless change would, and the check named must fail and say why.
# usage: check_wrong_zips.sh ZIP_ROOT SOURCE_DIR PYTHON_VERSION
set -euo pipefail
root=$(realpath "$1") source_dir=$(realpath "$2") python_version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

notices() { /usr/bin/python3 "$source_dir/tests/dist/check_notices.py" "$source_dir" THIRD-PARTY-NOTICES.txt .; }
texts() { /usr/bin/python3 "$source_dir/sdk/tests/check_current_texts.py" .; }
wheels() { /usr/bin/python3 "$source_dir/tests/dist/check_wheels.py" . "$python_version"; }
# The wheel of PLATFORM rewritten by a Python statement on its entries (name: bytes).
rewriteWheel() {
    local wheel=python/brenlo-$python_version-py3-none-$1.whl
    /usr/bin/python3 - "$wheel" "$2" <<'PY'
import sys, zipfile
path, change = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path) as wheel:
    entries = {name: wheel.read(name) for name in wheel.namelist()}
exec(change)
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as wheel:
    for name, data in entries.items():
        wheel.writestr(name, data)
PY
}
linux_wheel=$(cd "$root/python" && ls brenlo-*-manylinux_*.whl)

# description | how the copy is spoilt (run in it) | the check | what its output must say
cases=(
"an older sentence put back"
"sed -i 's/^10\. Python/the simulated library serves the virtual card inside the Python process/' reference.txt"
texts "reference.txt: an older design's text"

"a program left out of the notices' scope"
"sed -i '1,/^1\. /s/canpanel\.exe/the demo/' THIRD-PARTY-NOTICES.txt"
notices "does not name canpanel.exe"

"a new program that the notices do not name"
"cp x64/canpanel.exe x64/canrecorder.exe && cp debug/x64/canpanel.exe.debug debug/x64/canrecorder.exe.debug"
notices "x64/canrecorder.exe contains runtime parts, and the notice's scope does not name canrecorder.exe"

"a wheel without its licence"
"rewriteWheel win32 'del entries[\"brenlo-$python_version.dist-info/LICENSE.txt\"]'"
wheels "brenlo-$python_version-py3-none-win32.whl: no LICENSE.txt"

"a wheel without its licence metadata"
"rewriteWheel win_amd64 'm = \"brenlo-$python_version.dist-info/METADATA\"; entries[m] = entries[m].replace(b\"License: MIT\\n\", b\"\")'"
wheels "METADATA lacks 'License: MIT'"

"a wheel for any platform"
"mv python/$linux_wheel python/brenlo-$python_version-py3-none-any.whl"
wheels "wheels of no platform"

"a wheel with another platform's library"
"rewriteWheel win32 'entries[\"brenlo/x64/BrenloReader.dll\"] = b\"MZ\"'"
wheels "win32.whl: holds the libraries"

"a Linux wheel that promises an older glibc than its libraries need"
"mv python/$linux_wheel python/brenlo-$python_version-py3-none-manylinux_2_17_x86_64.whl"
wheels "tagged for glibc 2.17"
)
for ((i = 0; i < ${#cases[@]}; i += 4)); do
    what=${cases[i]} spoil=${cases[i + 1]} check=${cases[i + 2]} expected=${cases[i + 3]}
    copy=$work/case-$i
    cp -a "$root" "$copy"
    if ! (cd "$copy" && eval "$spoil"); then
        echo "FAIL: $what: the case could not be made"
        status=1
    elif output=$(cd "$copy" && $check 2>&1); then
        echo "FAIL: $what: $check passed"
        status=1
    elif [[ $output != *"$expected"* ]]; then
        echo "FAIL: $what: $check failed without saying '$expected': $output"
        status=1
    else
        echo "caught: $what"
    fi
    rm -rf "$copy"
done
exit $status
