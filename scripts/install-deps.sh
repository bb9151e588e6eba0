#!/bin/bash
# Installs everything the project's builds and tests need on Debian 12 (run as root). Does nothing
# when all of it is present already, so it is cheap to run before every build.
set -euo pipefail

readonly PACKAGES=(
    mingw-w64 wine wine32:i386 wine64 xvfb imagemagick cmake g++ googletest make zip unzip
    # The MSVC-format import libraries and the clang-cl clients that prove them.
    clang-14 lld-14 llvm-14
    # tlvctl's frames and dumps are checked against cansend and the candump log readers.
    can-utils python3-can
    # The Python and .NET bindings' tests on the simulated library.
    python3-pytest python3-venv python3-setuptools python3-wheel mono-mcs mono-runtime
    # The reference in the ZIP: HTML from its Markdown source.
    python3-markdown
    # Google Benchmark, for benchmarks/native.
    libbenchmark-dev
    # The fuzz preset: libFuzzer for clang.
    libfuzzer-14-dev)

installed() {
    dpkg-query -W -f='${db:Status-Abbrev}\n' "$1" 2>/dev/null | grep -q '^ii'
}

missing=()
for package in "${PACKAGES[@]}"; do
    installed "$package" || missing+=("$package")
done
if [[ ${#missing[@]} -eq 0 ]]; then
    echo "install-deps: all packages present"
    exit 0
fi

[[ $(id -u) -eq 0 ]] || { echo "install-deps: missing ${missing[*]}; run as root to install" >&2; exit 1; }
echo "install-deps: installing ${missing[*]}"
# 32-bit Wine comes from the i386 architecture.
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y "${missing[@]}"
