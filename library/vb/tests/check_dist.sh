#!/usr/bin/env bash
# Checks scripts/make-dist.sh on the two Windows build trees: the ZIP holds exactly the files a
# Windows programmer is promised, each architecture's folder holds that architecture's programs and
# .def, the Visual Basic module keeps its CRLF line ends, a stale ZIP is replaced rather than added
# to, and a missing build product stops the script with its name.
# usage: check_dist.sh MAKE_DIST WIN64_TREE WIN32_TREE
# Exit status 77 (skipped) when the 64-bit tree is not built yet.
set -euo pipefail
make_dist=$1 win64=$2 win32=$3

if [[ ! -f $win64/library/Brenlo.dll ]]; then
    echo "skipped: build the 64-bit tree $win64 first"
    exit 77
fi
command -v unzip >/dev/null || { echo "unzip is not installed (scripts/install-deps.sh installs it)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

# A stale archive in the way: nothing of it may survive.
mkdir -p "$work/out"
echo stale >"$work/stale.txt"
(cd "$work" && zip -q out/Brenlo-1.00.zip stale.txt)

"$make_dist" "$win64" "$win32" "$work/out"
zip_file=$work/out/Brenlo-1.00.zip

expected="Brenlo-1.00/README.md
Brenlo-1.00/dotnet/Brenlo.cs
Brenlo-1.00/include/Brenlo.h
Brenlo-1.00/python/README.md
Brenlo-1.00/python/brenlo/__init__.py
Brenlo-1.00/python/brenlo/_library.py
Brenlo-1.00/python/brenlo/bus.py
Brenlo-1.00/python/brenlo/timing.py
Brenlo-1.00/python/pyproject.toml
Brenlo-1.00/vb/BRENLO_DLL.bas
Brenlo-1.00/virtualcard/INSTALL.txt
Brenlo-1.00/virtualcard/tlvcard.sys
Brenlo-1.00/virtualcard/wine-card.reg
Brenlo-1.00/x64/Brenlo.def
Brenlo-1.00/x64/Brenlo.dll
Brenlo-1.00/x64/canpanel.exe
Brenlo-1.00/x64/libBrenlo.dll.a
Brenlo-1.00/x64/tlvctl.exe
Brenlo-1.00/x86/Brenlo.def
Brenlo-1.00/x86/Brenlo.dll
Brenlo-1.00/x86/canpanel.exe
Brenlo-1.00/x86/libBrenlo.dll.a
Brenlo-1.00/x86/tlvctl.exe"
# unzip -l rows: length, date, time, name; folders end in "/".
listing=$(unzip -l "$zip_file" | awk '$2 ~ /^[0-9]+-[0-9]+-[0-9]+$/ && $4 !~ /\/$/ {print $4}' | LC_ALL=C sort)
if [[ $listing != "$expected" ]]; then
    fail "the ZIP's files differ (< expected, > found):"
    diff <(echo "$expected") <(echo "$listing") || true
fi

unzip -q "$zip_file" -d "$work/unpacked"
root=$work/unpacked/Brenlo-1.00

# The Machine field of a PE image: 014c for x86, 8664 for x64.
peMachine() {
    local header
    header=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
    od -An -t x2 -j $((header + 4)) -N 2 "$1" | tr -d ' '
}
for image in x86/Brenlo.dll:014c x86/canpanel.exe:014c x86/tlvctl.exe:014c \
             x64/Brenlo.dll:8664 x64/canpanel.exe:8664 x64/tlvctl.exe:8664 virtualcard/tlvcard.sys:8664; do
    file=${image%:*} machine=${image#*:}
    [[ -f $root/$file ]] || continue   # already reported by the listing
    found=$(peMachine "$root/$file")
    [[ $found == "$machine" ]] || fail "$file is a PE image for machine $found, not $machine"
done

# lib /def on x86 needs the stdcall-decorated names; on x64 there is no decoration.
exports() { sed -n '/^EXPORTS/,$p' "$1" | tail -n +2 | awk 'NF {print $1}'; }
decorated=$(exports "$root/x86/Brenlo.def" | grep -cE '^cp[A-Za-z]+@[0-9]+$' || true)
[[ $decorated == 11 ]] || fail "x86/Brenlo.def has $decorated of the 11 stdcall-decorated names"
plain=$(exports "$root/x64/Brenlo.def" | grep -cE '^cp[A-Za-z]+$' || true)
[[ $plain == 11 ]] || fail "x64/Brenlo.def has $plain of the 11 plain names"

lines=$(wc -l <"$root/vb/BRENLO_DLL.bas")
crlf=$(grep -c $'\r$' "$root/vb/BRENLO_DLL.bas" || true)
[[ $lines -gt 0 && $crlf == "$lines" ]] || fail "vb/BRENLO_DLL.bas: $crlf of $lines lines end in CRLF"

for text in "lib /def:Brenlo.def /machine:x86 /out:Brenlo.lib" "lib /def:Brenlo.def /machine:x64 /out:Brenlo.lib"; do
    grep -qF "$text" "$root/README.md" || fail "README.md does not show '$text'"
done
for text in "net start tlvcard" "sc create tlvcard type= kernel" "sc start tlvcard" "testsigning on"; do
    grep -qF "$text" "$root/virtualcard/INSTALL.txt" || fail "virtualcard/INSTALL.txt does not show '$text'"
done

# The Python package installs from the ZIP as it is, offline, with its python-can entry point.
python=/usr/bin/python3
if "$python" -m venv --system-site-packages "$work/venv" &&
    "$work/venv/bin/python" -m pip install -q --no-build-isolation --no-index --no-deps "$root/python"; then
    "$work/venv/bin/python" -c 'from importlib.metadata import entry_points as e; import sys; sys.exit(not [p for p in e().get("can.interface", ()) if p.name == "brenlo"])' ||
        fail "python/ installed without its can.interface entry point"
else
    fail "python/ does not install with pip"
fi

# A 32-bit tree without the demo: the script stops and names the file.
mkdir -p "$work/partial/library" "$work/partial/virtualcard/tool"
ln -s "$win32"/library/{Brenlo.dll,libBrenlo.dll.a,Brenlo-stdcall.def} "$work/partial/library/"
ln -s "$win32/virtualcard/tool/tlvctl.exe" "$work/partial/virtualcard/tool/"
if output=$("$make_dist" "$win64" "$work/partial" "$work/partial-out" 2>&1); then
    fail "make-dist.sh succeeded without the 32-bit canpanel.exe"
elif [[ $output != *"$work/partial/demo/canpanel.exe"* ]]; then
    fail "make-dist.sh failed without naming the missing canpanel.exe: $output"
fi
[[ ! -e $work/partial-out/Brenlo-1.00.zip ]] || fail "a ZIP was written although a file was missing"

[[ $status == 0 ]] && echo "Brenlo-1.00.zip: $(wc -l <<<"$listing") files, architectures, .def files and texts as expected"
exit $status
