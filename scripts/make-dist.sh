#!/usr/bin/env bash
# Makes the ZIP that programmers unpack and use: both DLLs with their import libraries and .def
# files, the header, the Visual Basic module, the demo, the virtual card for testing, the simulated
# library for Linux, the bindings, samples and texts; and beside it the ZIP of their debug files.
#
#   make-dist.sh [WIN64_TREE WIN32_TREE [OUT_DIR [NATIVE_TREE]]]
#
# The trees default to build/win64 and build/win32 (bash scripts/build.sh win64 win32 native) and
# build/native (the simulated library for Linux), the output to build/dist; it writes
# OUT_DIR/Brenlo-VERSION.zip, with everything in a folder Brenlo-VERSION, VERSION being the project
# version the trees were configured with. The texts README.md and VERSION.txt are those of sdk/,
# with @VERSION@ and @COMMIT@ (the source commit) filled in.
#
# The trees' RelWithDebInfo programs are optimised (-O2); they go into the ZIP stripped, and their
# debug information into OUT_DIR/Brenlo-VERSION-debug.zip, as Brenlo-VERSION/debug/PATH.debug, one
# file per program that its debug link names; unpacked where the release ZIP was, they fill its
# debug/ folder.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly SOURCE_DIR

die() {
    echo "make-dist: $*" >&2
    exit 1
}

[[ $# -le 4 ]] || { echo "usage: $0 [WIN64_TREE WIN32_TREE [OUT_DIR [NATIVE_TREE]]]" >&2; exit 2; }
win64=${1:-$SOURCE_DIR/build/win64}
win32=${2:-$SOURCE_DIR/build/win32}
out=${3:-$SOURCE_DIR/build/dist}
native=${4:-$SOURCE_DIR/build/native}
command -v zip >/dev/null || die "zip is not installed (scripts/install-deps.sh installs it)"

# The version the build gave the resource files.
treeVersion() {
    local header=$1/generated/brenlo_version.h
    [[ -f $header ]] || die "missing $header: configure and build the tree $1 first"
    sed -n 's/^#define BRENLO_VERSION_TEXT "\(.*\)"$/\1/p' "$header"
}
VERSION=$(treeVersion "$win64")
[[ -n $VERSION ]] || die "no version in $win64/generated/brenlo_version.h"
[[ $(treeVersion "$win32") == "$VERSION" ]] || die "the trees were built with different versions"
readonly VERSION NAME=Brenlo-$VERSION
# Every time stamp of the ZIP and the wheel: the commit's.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$SOURCE_DIR" log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH

# The ZIP's contents as pairs: path in the ZIP, file it is copied from. Programs are added with
# the objcopy that strips them.
contents=()
declare -A objcopyOf=()
add() { contents+=("$1" "$2"); }
addProgram() {
    add "$1" "$2"
    objcopyOf[$1]=$3
}

# x86 callers compiled against Brenlo.h refer to the stdcall names (_cpSendCANMsg@16), so the
# x86 .def and import libraries carry those; x64 has one calling convention.
addArchitecture() {
    local folder=$1 tree=$2 def=$3 objcopy=$4
    addProgram "$folder/Brenlo.dll" "$tree/library/dll/Brenlo.dll" "$objcopy"
    add "$folder/Brenlo.lib" "$tree/library/dll/Brenlo.lib"
    add "$folder/libBrenlo.dll.a" "$tree/library/dll/libBrenlo.dll.a"
    add "$folder/Brenlo.def" "$def"
    addProgram "$folder/canpanel.exe" "$tree/demo/canpanel.exe" "$objcopy"
    addProgram "$folder/tlvcand.exe" "$tree/tlvcand/tlvcand.exe" "$objcopy"
    addProgram "$folder/BrenloReader.dll" "$tree/bindings/reader/win32/BrenloReader.dll" "$objcopy"
}
addArchitecture x64 "$win64" "$SOURCE_DIR/library/dll/Brenlo.def" x86_64-w64-mingw32-objcopy
addArchitecture x86 "$win32" "$SOURCE_DIR/library/dll/Brenlo-x86.def" i686-w64-mingw32-objcopy
add include/Brenlo.h "$SOURCE_DIR/library/include/Brenlo.h"
add vb/BRENLO_DLL.bas "$SOURCE_DIR/bindings/vb/BRENLO_DLL.bas"
addProgram virtualcard/tlvcard.sys "$win64/virtualcard/driver/tlvcard.sys" x86_64-w64-mingw32-objcopy
# One tlvctl.exe serves both: the control device's records have one layout for 32-bit and 64-bit
# callers, and 64-bit Windows runs 32-bit programs; a second one would add a megabyte.
addProgram virtualcard/tlvctl.exe "$win32/virtualcard/tool/tlvctl.exe" i686-w64-mingw32-objcopy
add virtualcard/wine-card.reg "$SOURCE_DIR/scripts/wine-card.reg"

# The bindings: the Python package as pip installs it, with the licence and the notices its
# wheels carry, and the C# declarations and class.
readonly PYTHON_PACKAGE=$SOURCE_DIR/bindings/python
for file in "$PYTHON_PACKAGE"/{pyproject.toml,setup.py,README.md} "$PYTHON_PACKAGE"/brenlo/*.py; do
    add "python/${file#"$PYTHON_PACKAGE"/}" "$file"
done
add python/LICENSE.txt "$SOURCE_DIR/LICENSE.txt"
add python/THIRD-PARTY-NOTICES.txt "$SOURCE_DIR/sdk/THIRD-PARTY-NOTICES.txt"
add dotnet/Brenlo.cs "$SOURCE_DIR/bindings/dotnet/Brenlo.cs"
add dotnet/BrenloReader.cs "$SOURCE_DIR/bindings/dotnet/BrenloReader.cs"

# The SDK's texts (sdk/; the reference is made from its source below) and the samples.
add LICENSE.txt "$SOURCE_DIR/LICENSE.txt"
add THIRD-PARTY-NOTICES.txt "$SOURCE_DIR/sdk/THIRD-PARTY-NOTICES.txt"
add CHANGELOG.txt "$SOURCE_DIR/sdk/CHANGELOG.txt"
add virtualcard/INSTALL.txt "$SOURCE_DIR/sdk/INSTALL.txt"
while IFS= read -r file; do
    add "$file" "$SOURCE_DIR/$file"
done < <(cd "$SOURCE_DIR" && find samples -type f | LC_ALL=C sort)

# Linux: the libraries of the native tree for C, C# and Python programs (the wheel below carries
# them inside the package too): the simulated library and the native reader library.
readonly LINUX_LIBRARIES=(library/simulated/libBrenlo.so bindings/reader/linux/libBrenloReader.so)
for library in "${LINUX_LIBRARIES[@]}"; do
    addProgram "linux/$(basename "$library")" "$native/$library" objcopy
done
# tlvctl for Linux, on the shared simulated card that the library there reaches.
addProgram linux/tlvctl "$native/virtualcard/tool/tlvctl" objcopy
# tlvcand for Linux, over the libraries beside it.
addProgram linux/tlvcand "$native/tlvcand/tlvcand" objcopy
# The package's own libraries, so that it installs from python/ as it is: the simulated library
# and the native readers its python-can interface receives through, one a platform.
addProgram python/brenlo/libBrenlo.so "$native/library/simulated/libBrenlo.so" objcopy
addProgram python/brenlo/libBrenloReader.so "$native/bindings/reader/linux/libBrenloReader.so" objcopy
addProgram python/brenlo/x64/BrenloReader.dll "$win64/bindings/reader/win32/BrenloReader.dll" x86_64-w64-mingw32-objcopy
addProgram python/brenlo/x86/BrenloReader.dll "$win32/bindings/reader/win32/BrenloReader.dll" i686-w64-mingw32-objcopy

# A missing file names the tree that makes it: the native tree too, for the Linux files.
missing=()
for ((i = 0; i < ${#contents[@]}; i += 2)); do
    [[ -f ${contents[i + 1]} ]] || missing+=("${contents[i + 1]}")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    printf 'make-dist: missing (bash scripts/build.sh win64 win32 native builds them):\n' >&2
    for file in "${missing[@]}"; do
        tree=source
        for candidate in "$win64" "$win32" "$native"; do
            [[ $file != "$candidate"/* ]] || tree=$candidate
        done
        printf '  %s (of the tree %s)\n' "$file" "$tree" >&2
    done
    exit 1
fi
for objcopy in "${objcopyOf[@]}"; do
    command -v "$objcopy" >/dev/null || die "$objcopy is not installed (scripts/install-deps.sh installs mingw-w64)"
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# The release in $stage/$NAME, the debug files in $stage/debug-zip/$NAME/debug.
readonly DEBUG_STAGE=$stage/debug-zip

# The program stripped of its debug information, which goes to debug/PATH.debug; the debug link
# names that file and holds its checksum.
stripProgram() {
    local objcopy=$1 from=$2 path=$3
    local debug=$DEBUG_STAGE/$NAME/debug/$path.debug
    mkdir -p "$(dirname "$debug")" "$(dirname "$stage/$NAME/$path")"
    # objcopy writes SOURCE_DATE_EPOCH, or else the current time, as the PE time stamp: 0, as linked.
    SOURCE_DATE_EPOCH=0 "$objcopy" --only-keep-debug "$from" "$debug"
    SOURCE_DATE_EPOCH=0 "$objcopy" --strip-all --add-gnu-debuglink="$debug" "$from" "$stage/$NAME/$path"
    chmod 644 "$debug" "$stage/$NAME/$path"
    # The ELF programs are run as they are unpacked (the .so is only loaded).
    [[ $path != linux/* ]] || chmod 755 "$stage/$NAME/$path"
}
for ((i = 0; i < ${#contents[@]}; i += 2)); do
    path=${contents[i]} from=${contents[i + 1]}
    if [[ -n ${objcopyOf[$path]:-} ]]; then
        stripProgram "${objcopyOf[$path]}" "$from" "$path"
    else
        install -D -m 644 "$from" "$stage/$NAME/$path"
    fi
done

# Made from sources: the reference as CRLF text and HTML, and the wheels.
/usr/bin/python3 "$SOURCE_DIR/tools/make_reference.py" "$SOURCE_DIR/sdk/reference.md" \
    "$stage/$NAME/reference.txt" "$stage/$NAME/reference.html" "$VERSION"

# One wheel a platform, each with that platform's libraries alone, built offline by Debian's
# setuptools from a copy of the staged package (pip builds in the folder it is given): Linux
# x86-64 (tagged manylinux as far as its libraries' symbol versions allow), and 64-bit and
# 32-bit Windows with their BrenloReader.dll (Brenlo.dll comes from x64/ or x86/).
linux_platform=$(/usr/bin/python3 "$SOURCE_DIR/tools/wheel_platform.py" \
    "$stage/$NAME"/python/brenlo/{libBrenlo.so,libBrenloReader.so}) || die "no platform tag for the Linux wheel"
buildWheel() {
    local platform=$1 keep=$2 source=$stage/wheel-$1
    cp -r "$stage/$NAME/python" "$source"
    find "$source/brenlo" -type f ! -name '*.py' ! -path "$source/brenlo/$keep" -delete
    find "$source/brenlo" -type d -empty -delete
    /usr/bin/python3 -m pip wheel -q --no-build-isolation --no-deps --no-index --no-cache-dir \
        --config-settings="--build-option=--plat-name=$platform" -w "$stage/$NAME/python" "$source" >/dev/null ||
        die "the $platform wheel could not be built (scripts/install-deps.sh installs python3-setuptools and python3-wheel)"
}
buildWheel "$linux_platform" 'libBrenlo*.so'
buildWheel win_amd64 x64/BrenloReader.dll
buildWheel win32 x86/BrenloReader.dll

# The texts for the reader, with this build's version and source commit filled in.
commit=$(git -C "$SOURCE_DIR" rev-parse --short=12 HEAD 2>/dev/null || echo unknown)
addText() {
    sed -e "s/@VERSION@/$VERSION/g" -e "s/@COMMIT@/$commit/g" "$SOURCE_DIR/sdk/$1" >"$stage/$NAME/$2"
}
addText README.md README.md
addText VERSION.txt VERSION.txt

# Every text file with CRLF ends, as Windows editors and tools expect (GNU make, Python, Mono and
# Wine's regedit read them as well); a file with a NUL byte is a binary one. Reproducible: every
# entry with the commit's time, in one order, without directory entries or the owner's ids and
# local time zone, so that two clones of one commit give the same bytes.
find "$stage/$NAME" -type f ! -name '*.whl' -exec grep -IlZ '' {} + | xargs -0 sed -i 's/\r*$/\r/'
mkdir -p "$out"
out=$(cd "$out" && pwd)
writeZip() {
    local from=$1 zip_file=$2
    find "$from/$NAME" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    rm -f "$zip_file"   # zip adds to an existing archive; nothing stale may stay in it
    (cd "$from" && find "$NAME" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$zip_file")
    echo "make-dist: wrote $zip_file"
}
writeZip "$stage" "$out/$NAME.zip"
writeZip "$DEBUG_STAGE" "$out/$NAME-debug.zip"
