#!/usr/bin/env bash
# Checks scripts/make-dist.sh on the two Windows build trees: the ZIP holds exactly the files a
# Windows programmer is promised, each architecture's folder holds that architecture's programs and
# .def, the programs are stripped with their debug files beside them and carry version VERSION, the
# Visual Basic module keeps its CRLF line ends, a stale ZIP is replaced rather than added to, and a
# missing build product stops the script with its name.
# usage: check_dist.sh MAKE_DIST WIN64_TREE WIN32_TREE VERSION NATIVE_TREE
# Exit status 77 (skipped) when the 64-bit tree is not built yet.
set -euo pipefail
make_dist=$1 win64=$2 win32=$3 version=$4 native=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
name=Brenlo-$version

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
(cd "$work" && zip -q "out/$name.zip" stale.txt)

"$make_dist" "$win64" "$win32" "$work/out" "$native"
zip_file=$work/out/$name.zip

programs="virtualcard/tlvcard.sys
x64/Brenlo.dll
x64/BrenloReader.dll
x64/canpanel.exe
x64/tlvctl.exe
x86/Brenlo.dll
x86/BrenloReader.dll
x86/canpanel.exe
x86/tlvctl.exe
python/brenlo/libBrenloReader.so
python/brenlo/x64/BrenloReader.dll
python/brenlo/x86/BrenloReader.dll"
expected=$(LC_ALL=C sort <<EOF
$(sed "s|^|$name/debug/|; s|$|.debug|" <<<"$programs")
$(sed "s|^|$name/|" <<<"$programs")
$name/CHANGELOG.txt
$name/LICENSE.txt
$name/README.md
$name/VERSION.txt
$name/debug/python/brenlo/libBrenlo.so.debug
$name/python/brenlo-1.0.0-py3-none-any.whl
$name/python/brenlo/libBrenlo.so
$name/reference.html
$name/reference.txt
$(cd "$source_dir" && find samples -type f | sed "s|^|$name/|")
$name/dotnet/Brenlo.cs
$name/dotnet/BrenloReader.cs
$name/include/Brenlo.h
$name/python/README.md
$name/python/brenlo/__init__.py
$name/python/brenlo/_library.py
$name/python/brenlo/_reader.py
$name/python/brenlo/arguments.py
$name/python/brenlo/bus.py
$name/python/brenlo/card_protocol.py
$name/python/brenlo/channel_owner.py
$name/python/brenlo/channel_turns.py
$name/python/brenlo/channels.py
$name/python/brenlo/host_queue.py
$name/python/brenlo/losses.py
$name/python/brenlo/simulated_card.py
$name/python/brenlo/timing.py
$name/python/pyproject.toml
$name/vb/BRENLO_DLL.bas
$name/virtualcard/INSTALL.txt
$name/virtualcard/wine-card.reg
$name/x64/Brenlo.def
$name/x64/Brenlo.lib
$name/x64/libBrenlo.dll.a
$name/x86/Brenlo.def
$name/x86/Brenlo.lib
$name/x86/libBrenlo.dll.a
EOF
)
# unzip -l rows: length, date, time, name; folders end in "/".
listing=$(unzip -l "$zip_file" | awk '$2 ~ /^[0-9]+-[0-9]+-[0-9]+$/ && $4 !~ /\/$/ {print $4}' | LC_ALL=C sort)
if [[ $listing != "$expected" ]]; then
    fail "the ZIP's files differ (< expected, > found):"
    diff <(echo "$expected") <(echo "$listing") || true
fi

unzip -q "$zip_file" -d "$work/unpacked"
root=$work/unpacked/$name

# The Machine field of a PE image: 014c for x86, 8664 for x64.
peMachine() {
    local header
    header=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
    od -An -t x2 -j $((header + 4)) -N 2 "$1" | tr -d ' '
}
for image in x86/Brenlo.dll:014c x86/canpanel.exe:014c x86/tlvctl.exe:014c \
             x64/Brenlo.dll:8664 x64/canpanel.exe:8664 x64/tlvctl.exe:8664 virtualcard/tlvcard.sys:8664 \
             python/brenlo/x86/BrenloReader.dll:014c python/brenlo/x64/BrenloReader.dll:8664 \
             x86/BrenloReader.dll:014c x64/BrenloReader.dll:8664; do
    file=${image%:*} machine=${image#*:}
    [[ -f $root/$file ]] || continue   # already reported by the listing
    found=$(peMachine "$root/$file")
    [[ $found == "$machine" ]] || fail "$file is a PE image for machine $found, not $machine"
done

# The x86 .def carries the stdcall-decorated names of the exports of Brenlo.def; x64 has no
# decoration.
exports() { "$source_dir/library/src/def_exports.sh" "$1" | LC_ALL=C sort | xargs; }
plain=$(exports "$source_dir/library/src/Brenlo.def")
[[ $(exports "$root/x64/Brenlo.def") == "$plain" ]] || fail "x64/Brenlo.def differs from Brenlo.def"
decorated=$("$source_dir/library/src/def_exports.sh" "$root/x86/Brenlo.def" | grep -E '@[0-9]+$' |
            sed 's/@[0-9]*$//' | LC_ALL=C sort | xargs)
[[ $decorated == "$plain" ]] || fail "x86/Brenlo.def has not one stdcall name for each export: $decorated"

"$source_dir/tests/dist/check_debug_split.sh" "$root" $programs || status=1
copyright=$(sed -n 's/^#define BRENLO_COPYRIGHT_TEXT "\(.*\)"$/\1/p' "$win32/generated/brenlo_version.h")
"$source_dir/tests/dist/check_version_resource.sh" "$version" "$copyright" "$root/LICENSE.txt" \
    "$root"/{x86,x64}/{Brenlo.dll,canpanel.exe,tlvctl.exe} "$root/virtualcard/tlvcard.sys" || status=1

lines=$(wc -l <"$root/vb/BRENLO_DLL.bas")
crlf=$(grep -c $'\r$' "$root/vb/BRENLO_DLL.bas" || true)
[[ $lines -gt 0 && $crlf == "$lines" ]] || fail "vb/BRENLO_DLL.bas: $crlf of $lines lines end in CRLF"

# The README opens with its title and the quick start: one line each for C, VB and the card.
quick_start=$(awk 'NR == 1 || (NR >= 3 && NR <= 5) {print $1, $2, $3}' "$root/README.md")
[[ $quick_start == "# Brenlo $version"$'\n'"- C and"$'\n'"- Visual Basic:"$'\n'"- Virtual card:" ]] ||
    fail "README.md does not open with the title and the three-line quick start: $quick_start"
for text in "link \`Brenlo.lib\`" "llvm-dlltool -m i386 -k -d x86/Brenlo.def"; do
    grep -qF "$text" "$root/README.md" || fail "README.md does not show '$text'"
done
tr -d '\r' <"$root/VERSION.txt" | grep -qx "Brenlo $version" || fail "VERSION.txt does not name version $version"
for text in "net start tlvcard" "sc create tlvcard type= kernel" "sc start tlvcard" "testsigning on"; do
    grep -qF "$text" "$root/virtualcard/INSTALL.txt" || fail "virtualcard/INSTALL.txt does not show '$text'"
done

# The Python package installs from the ZIP as it is, offline, with its python-can entry point.
"$source_dir/bindings/python/tests/install_in_venv.sh" /usr/bin/python3 "$work/venv" "$root/python" \
    "$work/python-copy" >/dev/null || fail "python/ does not install with pip with its can.interface entry point"

# A 32-bit tree without the demo: the script stops and names the file.
mkdir -p "$work/partial/library" "$work/partial/virtualcard/tool"
ln -s "$win32"/library/{Brenlo.dll,Brenlo.lib,libBrenlo.dll.a,Brenlo-stdcall.def} "$work/partial/library/"
ln -s "$win32/generated" "$work/partial/"
ln -s "$win32/virtualcard/tool/tlvctl.exe" "$work/partial/virtualcard/tool/"
if output=$("$make_dist" "$win64" "$work/partial" "$work/partial-out" 2>&1); then
    fail "make-dist.sh succeeded without the 32-bit canpanel.exe"
elif [[ $output != *"$work/partial/demo/canpanel.exe"* ]]; then
    fail "make-dist.sh failed without naming the missing canpanel.exe: $output"
fi
[[ ! -e $work/partial-out/$name.zip ]] || fail "a ZIP was written although a file was missing"

[[ $status == 0 ]] && echo "$name.zip: $(wc -l <<<"$listing") files, architectures, .def files, stripped programs and texts as expected"
exit $status
