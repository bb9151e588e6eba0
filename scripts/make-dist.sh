#!/usr/bin/env bash
# Makes the ZIP that Windows programmers unpack and use: both DLLs with their import libraries and
# .def files, the header, the Visual Basic module, the demo, and the virtual card for testing.
#
#   make-dist.sh [WIN64_TREE WIN32_TREE [OUT_DIR]]
#
# The trees default to build/win64 and build/win32 (bash scripts/build.sh win64 win32), the output
# to build/dist; it writes OUT_DIR/Brenlo-VERSION.zip, with everything in a folder Brenlo-VERSION,
# VERSION being the project version the trees were configured with. The texts README.md,
# VERSION.txt and virtualcard/INSTALL.txt are those of scripts/dist-texts, with @VERSION@ and
# @COMMIT@ (the source commit) filled in.
#
# The trees' RelWithDebInfo programs are optimised (-O2); they go into the ZIP stripped, and their
# debug information into debug/, one .debug file per program that its debug link names.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly SOURCE_DIR

die() {
    echo "make-dist: $*" >&2
    exit 1
}

[[ $# -le 3 ]] || { echo "usage: $0 [WIN64_TREE WIN32_TREE [OUT_DIR]]" >&2; exit 2; }
win64=${1:-$SOURCE_DIR/build/win64}
win32=${2:-$SOURCE_DIR/build/win32}
out=${3:-$SOURCE_DIR/build/dist}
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
    addProgram "$folder/Brenlo.dll" "$tree/library/Brenlo.dll" "$objcopy"
    add "$folder/Brenlo.lib" "$tree/library/Brenlo.lib"
    add "$folder/libBrenlo.dll.a" "$tree/library/libBrenlo.dll.a"
    add "$folder/Brenlo.def" "$def"
    addProgram "$folder/canpanel.exe" "$tree/demo/canpanel.exe" "$objcopy"
    addProgram "$folder/tlvctl.exe" "$tree/virtualcard/tool/tlvctl.exe" "$objcopy"
}
addArchitecture x64 "$win64" "$SOURCE_DIR/library/src/Brenlo.def" x86_64-w64-mingw32-objcopy
addArchitecture x86 "$win32" "$win32/library/Brenlo-stdcall.def" i686-w64-mingw32-objcopy
add include/Brenlo.h "$SOURCE_DIR/library/include/Brenlo.h"
add vb/BRENLO_DLL.bas "$SOURCE_DIR/library/vb/BRENLO_DLL.bas"
addProgram virtualcard/tlvcard.sys "$win64/virtualcard/driver/tlvcard.sys" x86_64-w64-mingw32-objcopy
add virtualcard/wine-card.reg "$SOURCE_DIR/scripts/wine-card.reg"

# The bindings: the Python package as pip installs it, and the C# declarations and class.
readonly PYTHON_PACKAGE=$SOURCE_DIR/bindings/python
for file in "$PYTHON_PACKAGE"/pyproject.toml "$PYTHON_PACKAGE"/README.md "$PYTHON_PACKAGE"/brenlo/*.py; do
    add "python/${file#"$PYTHON_PACKAGE"/}" "$file"
done
add dotnet/Brenlo.cs "$SOURCE_DIR/bindings/dotnet/Brenlo.cs"

missing=()
for ((i = 0; i < ${#contents[@]}; i += 2)); do
    [[ -f ${contents[i + 1]} ]] || missing+=("${contents[i + 1]}")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    printf 'make-dist: missing, build the win64 and win32 trees first:\n' >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
fi
for objcopy in "${objcopyOf[@]}"; do
    command -v "$objcopy" >/dev/null || die "$objcopy is not installed (scripts/install-deps.sh installs mingw-w64)"
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# The program stripped of its debug information, which goes to debug/PATH.debug; the debug link
# names that file and holds its checksum.
stripProgram() {
    local objcopy=$1 from=$2 path=$3
    local debug=$stage/$NAME/debug/$path.debug
    mkdir -p "$(dirname "$debug")" "$(dirname "$stage/$NAME/$path")"
    "$objcopy" --only-keep-debug "$from" "$debug"
    "$objcopy" --strip-all --add-gnu-debuglink="$debug" "$from" "$stage/$NAME/$path"
    chmod 644 "$debug" "$stage/$NAME/$path"
}
for ((i = 0; i < ${#contents[@]}; i += 2)); do
    path=${contents[i]} from=${contents[i + 1]}
    if [[ -n ${objcopyOf[$path]:-} ]]; then
        stripProgram "${objcopyOf[$path]}" "$from" "$path"
    else
        install -D -m 644 "$from" "$stage/$NAME/$path"
    fi
done

# The texts for the reader, with this build's version and source commit filled in.
commit=$(git -C "$SOURCE_DIR" rev-parse --short HEAD 2>/dev/null || echo unknown)
addText() {
    sed -e "s/@VERSION@/$VERSION/g" -e "s/@COMMIT@/$commit/g" "$SOURCE_DIR/scripts/dist-texts/$1" >"$stage/$NAME/$2"
}
addText README.md README.md
addText VERSION.txt VERSION.txt
addText INSTALL.txt virtualcard/INSTALL.txt

mkdir -p "$out"
zip_file=$(cd "$out" && pwd)/$NAME.zip
rm -f "$zip_file"   # zip adds to an existing archive; nothing stale may stay in it
(cd "$stage" && zip -q -r -X "$zip_file" "$NAME")
echo "make-dist: wrote $zip_file"
