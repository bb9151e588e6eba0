#!/usr/bin/env bash
# Builds the ZIP's C sample as samples/c/build.bat does with Microsoft's compiler, here with
# clang-cl and lld-link: the unpacked include/ and ARCH/Brenlo.lib, and for the C runtime and
# kernel32 (which a Windows SDK would give) mingw-w64's headers and import libraries.
# usage: build_sample_clang_cl.sh x86|x64 ZIP_ROOT OUT_EXE
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: $0 x86|x64 ZIP_ROOT OUT_EXE" >&2; exit 2; }
arch=$1 root=$2 out=$3
tool() { command -v "$1-14" || command -v "$1" || { echo "$1 not found (scripts/install-deps.sh installs it)" >&2; exit 1; }; }
clang_cl=$(tool clang-cl) lld_link=$(tool lld-link)
case $arch in
    x86) triple=i686-pc-windows-msvc mingw=/usr/i686-w64-mingw32 machine=/D_X86_ ;;
    x64) triple=x86_64-pc-windows-msvc mingw=/usr/x86_64-w64-mingw32 machine=/D_AMD64_ ;;
    *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# mingw-w64's headers need GNU C mode (-fno-ms-compatibility), the machine macro and their plain
# printf; /GS-: no security cookie, which only the Microsoft runtime has.
"$clang_cl" --target="$triple" /nologo /W3 /WX /O2 /GS- /imsvc"$mingw/include" /clang:-fno-ms-compatibility "$machine" \
    /D__USE_MINGW_ANSI_STDIO=0 /I"$root/include" /c /Tc"$root/samples/c/brenlo_sample.c" /Fo"$work/sample.obj"
# No C runtime start-up: main is the entry point, and its result the exit code. mingw-w64's x86
# import libraries carry no SEH table, which lld-link would otherwise want (/safeseh:no).
"$lld_link" /nologo /subsystem:console /entry:main /safeseh:no /nodefaultlib /out:"$out" "$work/sample.obj" \
    "$root/$arch/Brenlo.lib" "$mingw/lib/libucrt.a" "$mingw/lib/libkernel32.a"
