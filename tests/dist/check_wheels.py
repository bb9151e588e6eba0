#!/usr/bin/python3
"""Checks the wheels of the unpacked ZIP's python/ folder: one a platform, each a package with
binaries for that platform alone, with the licence, the notices and the licence metadata inside.

    check_wheels.py ZIP_ROOT PYTHON_VERSION

For each platform: exactly one wheel brenlo-PYTHON_VERSION-py3-none-TAG.whl, its WHEEL file says
Root-Is-Purelib: false and that tag; it holds the platform's libraries (the right machine for a
Windows image), the very files of python/brenlo/, and none of another platform; its .dist-info holds LICENSE.txt and
THIRD-PARTY-NOTICES.txt as the ZIP has them, and METADATA names the MIT licence and both files.
The Linux wheel's manylinux tag promises no older glibc than its libraries ask for, and every
wheel the ZIP's texts name is one of python/. Prints each
wheel checked; exit status 1 with a FAIL line for each fault.
"""
import pathlib
import re
import subprocess
import sys
import tempfile
import zipfile

# Tag pattern, the libraries that wheel holds, and for Windows images their PE machine.
PLATFORMS = (
    (r"manylinux_2_(\d+)_x86_64", {"brenlo/libBrenlo.so": None, "brenlo/libBrenloReader.so": None}),
    (r"win_amd64", {"brenlo/x64/BrenloReader.dll": 0x8664}),
    (r"win32", {"brenlo/x86/BrenloReader.dll": 0x014C}),
)
BINARY = re.compile(r"\.(so|dll|pyd|exe)$")


def text(data):
    return data.decode().replace("\r\n", "\n")


def pe_machine(data):
    header = int.from_bytes(data[60:64], "little")
    return int.from_bytes(data[header + 4:header + 6], "little")


def newest_glibc(data, work):
    library = work / "library.so"
    library.write_bytes(data)
    dump = subprocess.run(["objdump", "-T", str(library)], capture_output=True, text=True, check=True).stdout
    return max((int(m) for m in re.findall(r"\bGLIBC_2\.(\d+)", dump)), default=0)


def check_wheel(path, tag_match, libraries, root, problems, work):
    with zipfile.ZipFile(path) as wheel:
        names = set(wheel.namelist())
        info = next((n.split("/")[0] for n in names if n.endswith(".dist-info/WHEEL")), None)
        if info is None:
            problems.append(f"{path.name}: no .dist-info/WHEEL")
            return
        fields = text(wheel.read(f"{info}/WHEEL"))
        tag = "py3-none-" + tag_match.group(0)
        if "Root-Is-Purelib: false" not in fields.splitlines():
            problems.append(f"{path.name}: not installed as platform files (Root-Is-Purelib is not false)")
        if f"Tag: {tag}" not in fields.splitlines():
            problems.append(f"{path.name}: its WHEEL file does not give the tag {tag}")
        binaries = {n for n in names if BINARY.search(n)}
        if binaries != set(libraries):
            problems.append(f"{path.name}: holds the libraries {sorted(binaries)}, not {sorted(libraries)}")
        for name, machine in libraries.items():
            if name not in names:
                continue
            if machine is not None and pe_machine(wheel.read(name)) != machine:
                problems.append(f"{path.name}: {name} is no image for machine {machine:04x}")
            if wheel.read(name) != (root / "python" / name).read_bytes():  # what the notices name
                problems.append(f"{path.name}: {name} differs from python/{name}")
        for legal in ("LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
            inside = f"{info}/{legal}"
            if inside not in names:
                problems.append(f"{path.name}: no {legal} in {info}")
            elif text(wheel.read(inside)) != text((root / legal).read_bytes()):
                problems.append(f"{path.name}: its {legal} differs from the ZIP's")
        metadata = text(wheel.read(f"{info}/METADATA")).split("\n\n")[0].splitlines()
        for line in ("License: MIT", "Classifier: License :: OSI Approved :: MIT License",
                     "License-File: LICENSE.txt", "License-File: THIRD-PARTY-NOTICES.txt"):
            if line not in metadata:
                problems.append(f"{path.name}: METADATA lacks '{line}'")
        if tag_match.groups():
            promised = int(tag_match.group(1))
            needed = max((newest_glibc(wheel.read(n), work) for n in libraries if n in names), default=0)
            if promised < needed:
                problems.append(f"{path.name}: tagged for glibc 2.{promised}, its libraries need 2.{needed}")


def main():
    root, version = pathlib.Path(sys.argv[1]), sys.argv[2]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        wheels = sorted((root / "python").glob("*.whl"))
        for pattern, libraries in PLATFORMS:
            full = re.compile(rf"brenlo-{re.escape(version)}-py3-none-({pattern})\.whl")
            matching = [(w, full.fullmatch(w.name)) for w in wheels if full.fullmatch(w.name)]
            if len(matching) != 1:
                problems.append(f"python/: {len(matching)} wheels brenlo-{version}-py3-none-{pattern}.whl, not one")
                continue
            path, match = matching[0]
            tag_match = re.fullmatch(pattern, match.group(1))
            check_wheel(path, tag_match, libraries, root, problems, work)
            print(f"{path.name}: checked")
        others = [w.name for w in wheels if not any(
            re.fullmatch(rf"brenlo-{re.escape(version)}-py3-none-({p})\.whl", w.name) for p, _ in PLATFORMS)]
        if others:
            problems.append(f"python/: wheels of no platform: {others}")
        for text in ("README.md", "reference.txt", "python/README.md"):
            for named in sorted(set(re.findall(r"brenlo-[\w.-]+\.whl", (root / text).read_text()))):
                if not (root / "python" / named).is_file():
                    problems.append(f"{text} names the wheel {named}, which python/ does not hold")
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
