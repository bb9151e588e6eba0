#!/usr/bin/python3
"""Reads the texts users read for sentences of an earlier design of Brenlo that must not come back.

    check_current_texts.py ZIP_ROOT          every text file of the unpacked ZIP
    check_current_texts.py --files FILE...   these files (the sources of those texts)
    check_current_texts.py --wrong-texts     each sentence of the table is caught

Texts are compared with their markup's backticks dropped, runs of white space as one blank and
letters of either case. A text file of the ZIP is one without a NUL byte, the wheels aside (their
texts are the package's sources, read in python/). Prints a FAIL line for each sentence found,
with the file and what the software does instead; exit status 1 when any was found.
"""
import pathlib
import re
import sys

# What the texts once said, and what is so now.
OLDER_DESIGN = (
    (r"serves the virtual card inside the (python )?process",
     "the simulated card is one per user, in shared memory, shared by the user's processes"),
    (r"control requests go to that process",
     "linux/tlvctl and brenlo.simulated_card reach the user's shared card"),
    (r"virtual card served inside the calling process", "the card lives in /dev/shm, not in the program"),
    (r"runs the card's model in the process", "the card lives in /dev/shm, not in the program"),
    (r"runs that card inside the program", "the card lives in /dev/shm, not in the program"),
    (r"card's model inside this process", "the card lives in /dev/shm, not in the program"),
    (r"py3-none-any", "the wheels are one a platform: manylinux x86-64, win_amd64, win32"),
    (r"(?<![\w/.\\-])python -m can\.", "Debian 12 has python3, no python"),
    (r"(?<![\w/.\\-])(?<!-m )pip install -", "Debian 12's pip installs only into a venv"),
    (r"bus\.losses counts", "bus.losses is a Loss record of counts"),
    (r"in a terminal: under wine", "INSTALL.txt leads into its Wine commands once"),
    (r"debug information is in debug/", "debug/ exists once the debug ZIP is unpacked"),
    (r"x(64|86)[/\\]tlvctl\.exe", "one 32-bit tlvctl.exe, in virtualcard/, serves both"),
    (r"brenlo\.dll, canpanel\.exe and tlvctl\.exe \(x86 and x64\)",
     "the notices' scope names every program that links the runtime's parts"),
)

# Each row of the table put back into a text, as a careless edit would.
WRONG_TEXTS = (
    "the simulated library serves the virtual card inside the Python process, so",
    "the card's control requests go to that process, not to tlvctl",
    "the same eleven functions, with the virtual card served inside the calling process",
    "a development and test aid that runs the card's model in the process",
    "on Linux the simulated libBrenlo.so runs that card inside the program.",
    "serves the card's devices from the card's model inside this\n  process.",
    "pip install --no-index python/brenlo-1.0.0-py3-none-any.whl",
    "Tools: `python -m can.logger -i brenlo -c 1 -b 125000` logs",
    "    pip install --no-index python/brenlo-*.whl",
    "`bus.losses` counts them",
    "Then, as yourself, in a terminal:\r\n\r\nUnder Wine on Debian 12, in this folder:",
    "their debug information is in debug/.",
    "wine ../x64/tlvctl.exe status",
    "x86\\tlvctl.exe send 1 780#0A3C0B",
    "Brenlo.dll, canpanel.exe and tlvctl.exe (x86 and x64) are linked with",
)

# Sentences of today that look like the old ones and must pass.
RIGHT_TEXTS = (
    "brenlo-venv/bin/python -m can.logger -i brenlo -c 1",
    "py -m pip install --no-index --find-links wheels python\\brenlo-1.0.0-py3-none-win_amd64.whl",
    "brenlo-venv/bin/python -m pip install --no-index python/brenlo-1.0.0-py3-none-manylinux_2_35_x86_64.whl",
    "python3 -m can.logger -i brenlo -c 0",
    "virtualcard/tlvctl.exe status",
    "Debian 12's pip installs into a venv only",
)


def normal(text):
    return " ".join(text.replace("`", "").split()).lower()


def findings(text):
    flat = normal(text)
    return [(pattern, now) for pattern, now in OLDER_DESIGN if re.search(pattern, flat)]


def zip_texts(root):
    for path in sorted(root.rglob("*")):
        if path.is_file() and path.suffix != ".whl" and b"\0" not in path.read_bytes():
            yield path


def main(arguments):
    if arguments == ["--wrong-texts"]:
        missed = [text for text in WRONG_TEXTS if not findings(text)]
        passed = [text for text in RIGHT_TEXTS if findings(text)]
        for text in missed:
            print(f"FAIL: not caught: {text!r}")
        for text in passed:
            print(f"FAIL: caught, though it is right: {text!r}")
        return 1 if missed or passed else 0
    if arguments[:1] == ["--files"]:
        files = [pathlib.Path(name) for name in arguments[1:]]
    elif len(arguments) == 1:
        files = list(zip_texts(pathlib.Path(arguments[0])))
    else:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    found = 0
    for path in files:
        for pattern, now in findings(path.read_text(encoding="utf-8", errors="replace")):
            print(f"FAIL: {path}: an older design's text /{pattern}/: now {now}")
            found += 1
    print(f"{len(files)} texts read, {found} older sentences found")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
