#!/usr/bin/env bash
# Makes a fresh venv on Debian's python3 with the system's site packages (python3-can,
# python3-pytest) and installs the brenlo package into it with pip, offline, from a copy of its
# folder (pip builds in the folder it installs from).
# usage: install_in_venv.sh PYTHON VENV PACKAGE_SOURCE COPY_DIR
set -euo pipefail
python=$1 venv=$2 source=$3 copy=$4

rm -rf "$venv" "$copy"
"$python" -m venv --system-site-packages "$venv"
mkdir -p "$copy"
cp -r "$source/pyproject.toml" "$source/setup.py" "$source/README.md" "$source/brenlo" "$copy/"
"$venv/bin/python" -m pip install -q --no-build-isolation --no-index --no-deps "$copy"
"$venv/bin/python" -c 'import can.interfaces; assert "brenlo" in can.interfaces.VALID_INTERFACES, "no can.interface entry point"'
echo "brenlo installed in $venv"
