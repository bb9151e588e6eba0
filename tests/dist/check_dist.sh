#!/usr/bin/env bash
# Checks scripts/make-dist.sh on the two Windows build trees: the ZIP holds exactly the files a
# programmer is promised and the debug ZIP beside it exactly the programs' debug files, each
# architecture's folder holds that architecture's programs and .def, the programs are stripped and
# their debug links name the files of the debug ZIP, they carry version VERSION, the third-party
# notice covers every component the debug files show, the texts keep their CRLF line ends, stale
# ZIPs are replaced rather than added to, and a missing build product stops the script with its name.
# usage: check_dist.sh MAKE_DIST WIN64_TREE WIN32_TREE VERSION NATIVE_TREE
# Exit status 77 (skipped) when the 64-bit tree is not built yet.
set -euo pipefail
make_dist=$1 win64=$2 win32=$3 version=$4 native=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
name=Brenlo-$version
# The Python package spells the version of VERSION as its metadata does: 1.00 is 1.0.0.
python_version=${version%%.*}.$((10#${version#*.})).0

if [[ ! -f $win64/library/dll/Brenlo.dll ]]; then
    echo "skipped: build the 64-bit tree $win64 first"
    exit 77
fi
if [[ ! -f $native/library/simulated/libBrenlo.so ]]; then
    echo "FAIL: the ZIP takes its Linux files from the native tree $native: build it first (bash scripts/build.sh native)"
    exit 1
fi
command -v unzip >/dev/null || { echo "unzip is not installed (scripts/install-deps.sh installs it)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

# Stale archives in the way: nothing of them may survive.
mkdir -p "$work/out"
echo stale >"$work/stale.txt"
(cd "$work" && zip -q "out/$name.zip" stale.txt && zip -q "out/$name-debug.zip" stale.txt)

"$make_dist" "$win64" "$win32" "$work/out" "$native"
zip_file=$work/out/$name.zip debug_zip=$work/out/$name-debug.zip
# The wheels, one a platform; the Linux one's glibc is what its libraries need (check_wheels.py).
linux_wheel=$(unzip -Z1 "$zip_file" | grep -E "^$name/python/brenlo-$python_version-py3-none-manylinux_2_[0-9]+_x86_64\.whl$" || true)
wheels="${linux_wheel:-$name/python/brenlo-$python_version-py3-none-manylinux_2_NN_x86_64.whl}
$name/python/brenlo-$python_version-py3-none-win32.whl $name/python/brenlo-$python_version-py3-none-win_amd64.whl"

programs="virtualcard/tlvcard.sys
virtualcard/tlvctl.exe
x64/Brenlo.dll
x64/BrenloReader.dll
x64/canpanel.exe
x64/tlvcand.exe
x86/Brenlo.dll
x86/BrenloReader.dll
x86/canpanel.exe
x86/tlvcand.exe
linux/libBrenlo.so
linux/tlvctl
linux/tlvcand
linux/libBrenloReader.so
python/brenlo/libBrenlo.so
python/brenlo/libBrenloReader.so
python/brenlo/x64/BrenloReader.dll
python/brenlo/x86/BrenloReader.dll"
expected_debug=$(sed "s|^|$name/debug/|; s|$|.debug|" <<<"$programs" | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<EOF
$(sed "s|^|$name/|" <<<"$programs")
$name/CHANGELOG.txt
$name/LICENSE.txt
$name/README.md
$name/THIRD-PARTY-NOTICES.txt
$name/VERSION.txt
$(tr ' ' '\n' <<<"$wheels")
$name/reference.html
$name/reference.txt
$(cd "$source_dir" && find samples -type f | sed "s|^|$name/|")
$name/dotnet/Brenlo.cs
$name/dotnet/BrenloReader.cs
$name/include/Brenlo.h
$name/python/LICENSE.txt
$name/python/README.md
$name/python/THIRD-PARTY-NOTICES.txt
$name/python/brenlo/__init__.py
$name/python/brenlo/_library.py
$name/python/brenlo/_prototypes.py
$name/python/brenlo/_reader.py
$name/python/brenlo/arguments.py
$name/python/brenlo/bus.py
$name/python/brenlo/card_protocol.py
$name/python/brenlo/channel_owner.py
$name/python/brenlo/channel_turns.py
$name/python/brenlo/channels.py
$name/python/brenlo/facts.py
$name/python/brenlo/host_queue.py
$name/python/brenlo/losses.py
$name/python/brenlo/simulated_card.py
$name/python/brenlo/timing.py
$name/python/pyproject.toml
$name/python/setup.py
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
files() { unzip -l "$1" | awk '$2 ~ /^[0-9]+-[0-9]+-[0-9]+$/ && $4 !~ /\/$/ {print $4}' | LC_ALL=C sort; }
listing=$(files "$zip_file")
if [[ $listing != "$expected" ]]; then
    fail "the ZIP's files differ (< expected, > found):"
    diff <(echo "$expected") <(echo "$listing") || true
fi
if [[ $(files "$debug_zip") != "$expected_debug" ]]; then
    fail "the debug ZIP's files differ (< expected, > found):"
    diff <(echo "$expected_debug") <(files "$debug_zip") || true
fi

# Both unpacked in one place, as the debug ZIP's users do.
unzip -q "$zip_file" -d "$work/unpacked"
unzip -q "$debug_zip" -d "$work/unpacked"
root=$work/unpacked/$name

# The Machine field of a PE image: 014c for x86, 8664 for x64.
peMachine() {
    local header
    header=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
    od -An -t x2 -j $((header + 4)) -N 2 "$1" | tr -d ' '
}
for image in x86/Brenlo.dll:014c x86/canpanel.exe:014c virtualcard/tlvctl.exe:014c \
             x64/Brenlo.dll:8664 x64/canpanel.exe:8664 virtualcard/tlvcard.sys:8664 \
             python/brenlo/x86/BrenloReader.dll:014c python/brenlo/x64/BrenloReader.dll:8664 \
             x86/BrenloReader.dll:014c x64/BrenloReader.dll:8664 x86/tlvcand.exe:014c x64/tlvcand.exe:8664; do
    file=${image%:*} machine=${image#*:}
    [[ -f $root/$file ]] || continue   # already reported by the listing
    found=$(peMachine "$root/$file")
    [[ $found == "$machine" ]] || fail "$file is a PE image for machine $found, not $machine"
done

# The .def files are those written from the export table: x86 with the stdcall-decorated names,
# x64 without decoration.
sameText() { cmp -s <(tr -d '\r' <"$1") <(tr -d '\r' <"$2"); }
sameText "$root/x64/Brenlo.def" "$source_dir/library/dll/Brenlo.def" || fail "x64/Brenlo.def differs from library/dll/Brenlo.def"
sameText "$root/x86/Brenlo.def" "$source_dir/library/dll/Brenlo-x86.def" ||
    fail "x86/Brenlo.def differs from library/dll/Brenlo-x86.def"

"$source_dir/tests/dist/check_debug_split.sh" "$root" $programs || status=1
/usr/bin/python3 "$source_dir/tests/dist/check_notices.py" "$source_dir" "$root/THIRD-PARTY-NOTICES.txt" "$root" ||
    fail "THIRD-PARTY-NOTICES.txt does not cover what the programs contain"
# A notice without the threads library's section must be caught.
sed '/^6\. winpthreads/,/^7\. /{/^7\. /!d}' "$root/THIRD-PARTY-NOTICES.txt" >"$work/notices-without-winpthreads.txt"
if output=$(/usr/bin/python3 "$source_dir/tests/dist/check_notices.py" "$source_dir" \
        "$work/notices-without-winpthreads.txt" "$root") ||
        [[ $output != *"FAIL: expat (as mingw-w64-libraries/winpthreads/"* ]]; then
    fail "check_notices.py did not name winpthreads missing from the notice: $output"
fi
# The texts say what the software does now, the wheels are one a platform with the licence and
# the notices inside; and these checks catch a table of wrong ZIPs.
/usr/bin/python3 "$source_dir/sdk/tests/check_current_texts.py" "$root" || fail "a text of the ZIP describes an older design"
/usr/bin/python3 "$source_dir/tests/dist/check_wheels.py" "$root" "$python_version" || fail "the wheels are not as promised"
"$source_dir/tests/dist/check_wrong_zips.sh" "$root" "$source_dir" "$python_version" || fail "a wrong ZIP passed the checks"
[[ $("$root/linux/tlvctl" --version) == "tlvctl $version" ]] || fail "linux/tlvctl --version does not say tlvctl $version"
copyright=$(sed -n 's/^#define BRENLO_COPYRIGHT_TEXT "\(.*\)"$/\1/p' "$win32/generated/brenlo_version.h")
"$source_dir/tests/dist/check_version_resource.sh" "$version" "$copyright" "$root/LICENSE.txt" \
    "$root"/{x86,x64}/{Brenlo.dll,BrenloReader.dll,canpanel.exe,tlvcand.exe} "$root"/python/brenlo/{x86,x64}/BrenloReader.dll \
    "$root"/virtualcard/{tlvctl.exe,tlvcard.sys} || status=1

# Every register pair the texts write, decoded by the controller's arithmetic against the rate and
# sample point beside it; and the decoder itself catches a table of wrong texts.
/usr/bin/python3 "$source_dir/sdk/tests/check_register_texts.py" "$root" reference.txt include/Brenlo.h \
    dotnet/Brenlo.cs python/brenlo/facts.py samples/vba/BrenloSample.bas || fail "a text's bit timing is wrong"
/usr/bin/python3 "$source_dir/sdk/tests/check_register_texts.py" --wrong-texts || fail "a wrong bit timing text passed"

# Every text file (no NUL byte) has CRLF ends, for Windows users' editors; these ones by name, so
# that a rule which took them for binary files shows.
texts=$(cd "$root" && find . -type f ! -name '*.whl' ! -path './debug/*' -exec grep -Il '' {} + | sed 's|^\./||' | LC_ALL=C sort)
for text in vb/BRENLO_DLL.bas include/Brenlo.h dotnet/Brenlo.cs x86/Brenlo.def samples/c/brenlo_sample.c \
            samples/c/Makefile samples/csharp/build.bat python/brenlo/bus.py reference.html; do
    grep -qxF "$text" <<<"$texts" || fail "$text is not among the ZIP's text files"
done
while IFS= read -r text; do
    lines=$(wc -l <"$root/$text")
    crlf=$(grep -c $'\r$' "$root/$text" || true)
    [[ $lines -gt 0 && $crlf == "$lines" ]] || fail "$text: $crlf of $lines lines end in CRLF"
done <<<"$texts"

# The C# sample's build.bat compiles and copies what its Makefile does: the reader's file and DLL too.
for text in 'dotnet\BrenloReader.cs' '%ARCH%\BrenloReader.dll'; do
    grep -qF "$text" "$root/samples/csharp/build.bat" || fail "samples/csharp/build.bat does not name $text"
done

# The README opens with its title and the quick start: one line each for C, VB and the card.
quick_start=$(tr -d '\r' <"$root/README.md" | awk 'NR == 1 || (NR >= 3 && NR <= 5) {print $1, $2, $3}')
[[ $quick_start == "# Brenlo $version"$'\n'"- C and"$'\n'"- Visual Basic:"$'\n'"- Virtual card:" ]] ||
    fail "README.md does not open with the title and the three-line quick start: $quick_start"
for text in "link \`Brenlo.lib\`" "llvm-dlltool -m i386 -k -d x86/Brenlo.def"; do
    grep -qF "$text" "$root/README.md" || fail "README.md does not show '$text'"
done
tr -d '\r' <"$root/VERSION.txt" | grep -qx "Brenlo $version" || fail "VERSION.txt does not name version $version"
tr -d '\r' <"$root/reference.txt" | grep -q "^For Brenlo $version, " || fail "reference.txt does not open with version $version"
# The changelog's newest entry is this version's.
newest=$(tr -d '\r' <"$root/CHANGELOG.txt" | awk '/^[0-9]+\.[0-9]+$/ {print; exit}')
[[ $newest == "$version" ]] || fail "CHANGELOG.txt's newest entry is '$newest', not version $version"
for text in "net start tlvcard" "sc create tlvcard type= kernel" "sc start tlvcard" "testsigning on"; do
    grep -qF "$text" "$root/virtualcard/INSTALL.txt" || fail "virtualcard/INSTALL.txt does not show '$text'"
done

# The Python package installs from the ZIP as it is, offline, with its python-can entry point.
"$source_dir/bindings/python/tests/install_in_venv.sh" /usr/bin/python3 "$work/venv" "$root/python" \
    "$work/python-copy" >/dev/null || fail "python/ does not install with pip with its can.interface entry point"

# A 32-bit tree without the demo: the script stops and names the file.
mkdir -p "$work/partial/library/dll" "$work/partial/virtualcard/tool"
ln -s "$win32"/library/dll/{Brenlo.dll,Brenlo.lib,libBrenlo.dll.a} "$work/partial/library/dll/"
ln -s "$win32/generated" "$work/partial/"
ln -s "$win32/virtualcard/tool/tlvctl.exe" "$work/partial/virtualcard/tool/"
if output=$("$make_dist" "$win64" "$work/partial" "$work/partial-out" 2>&1); then
    fail "make-dist.sh succeeded without the 32-bit canpanel.exe"
elif [[ $output != *"$work/partial/demo/canpanel.exe"* ]]; then
    fail "make-dist.sh failed without naming the missing canpanel.exe: $output"
fi
[[ ! -e $work/partial-out/$name.zip ]] || fail "a ZIP was written although a file was missing"
# Without the native tree: the script names its files and that tree.
if output=$("$make_dist" "$win64" "$win32" "$work/partial-out" "$work/no-native" 2>&1); then
    fail "make-dist.sh succeeded without the native tree"
elif [[ $output != *"$work/no-native/library/simulated/libBrenlo.so (of the tree $work/no-native)"* ]]; then
    fail "make-dist.sh failed without naming the native tree's missing file: $output"
fi

[[ $status == 0 ]] && echo "$name.zip: $(wc -l <<<"$listing") files, architectures, .def files, stripped programs and texts as expected"
exit $status
