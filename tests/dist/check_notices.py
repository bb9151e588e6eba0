#!/usr/bin/python3
"""Checks the third-party notice against what the shipped programs contain.

    check_notices.py SOURCE_DIR NOTICES ZIP_ROOT

The programs are every Windows image and ELF file of the unpacked ZIP ZIP_ROOT, read through their
debug files (ZIP_ROOT/debug/PATH.debug, the debug ZIP unpacked there). Every compile unit named
in a program's debug information that is not a file of the source tree is
someone else's code: its licence is looked up in the Debian copyright file of the compiler's runtime
(the paragraph whose Files patterns match it last, as that format rules), and the notice must carry
that paragraph's copyright holders and its licence text. The GCC runtime libraries leave no compile
units; their symbols show them (the unwinder for libgcc, the C++ personality routine for
libstdc++), and the notice must then carry the GCC Runtime Library Exception. The notice's scope,
its text before the first numbered section, must name every program that contains such a part,
so that a new program of the ZIP cannot be left out of it. Prints the components found; exit
status 1 naming what the notice lacks.
"""
import fnmatch
import pathlib
import re
import subprocess
import sys

RUNTIME_COPYRIGHT = pathlib.Path("/usr/share/doc/mingw-w64-common/copyright")
GCC_COPYRIGHT = pathlib.Path("/usr/share/doc/gcc-mingw-w64-base/copyright")
# Symbol name patterns (after the x86 leading underscore) that show a GCC runtime library.
GCC_LIBRARIES = {"libgcc": re.compile(r"^Unwind_RaiseException$"),
                 "libstdc++": re.compile(r"^gxx_personality_(v0|seh0|sj0)$")}


def words(text):
    """Text compared without its layout: runs of white space as one blank."""
    return " ".join(text.split())


def paragraphs(copyright_text):
    """The Files paragraphs of a machine-readable copyright file as (patterns, holders, licence text),
    the licence text taken from the paragraph or else from the standalone paragraph of its name."""
    fields = []
    for block in copyright_text.split("\n\n"):
        field, values = None, {}
        for line in block.splitlines():
            if line[:1] not in (" ", "\t") and ":" in line:
                field, value = line.split(":", 1)
                values[field] = [value.strip()]
            elif field:
                values[field].append("" if line.strip() == "." else line.strip())
        fields.append(values)
    standalone = {v["License"][0]: "\n".join(v["License"][1:]) for v in fields
                  if "License" in v and "Files" not in v}
    result = []
    for v in fields:
        if "Files" in v:
            name = v["License"][0]
            text = "\n".join(v["License"][1:]).strip() or standalone.get(name, "")
            holders = [h for h in v.get("Copyright", []) if h]
            result.append((" ".join(v["Files"]).split(), holders, name, text))
    return result


def compile_units(debug_file):
    """The names of the compile units: the DW_AT_name of each compile unit's own entry."""
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-Wi", debug_file], capture_output=True,
                          text=True, check=True).stdout
    units, in_unit = [], False
    for line in dump.splitlines():
        if "Abbrev Number" in line:
            in_unit = "DW_TAG_compile_unit" in line
        elif in_unit and "DW_AT_name" in line:
            units.append(re.sub(r"^.*?: (\(indirect [^)]*\): )?", "", line).strip())
    return units


def symbols(debug_file):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-t", debug_file], capture_output=True,
                          text=True, check=True).stdout
    # Defined symbols only: a shared library's imports are listed as undefined (*UND*).
    return {line.split()[-1].lstrip("_") for line in dump.splitlines() if line.strip() and "*UND*" not in line}


def gcc_exception():
    text = GCC_COPYRIGHT.read_text()
    start = text.index("GCC RUNTIME LIBRARY EXCEPTION")
    return text[start:text.index("requirements of the license of GCC.", start)]


def programs(root):
    """The PE and ELF files of the unpacked ZIP, outside its debug/ folder, relative to it."""
    def is_program(path):
        with path.open("rb") as file:
            head = file.read(4)
        return head[:2] == b"MZ" or head == b"\x7fELF"
    return sorted(path.relative_to(root) for path in root.rglob("*")
                  if path.is_file() and path.relative_to(root).parts[0] != "debug" and is_program(path))


def scope(notices_text):
    """The notice's opening paragraphs, before its first numbered section."""
    return words(re.split(r"^1\. ", notices_text, maxsplit=1, flags=re.M)[0])


def main():
    source_dir, notices_path, root = pathlib.Path(sys.argv[1]), sys.argv[2], pathlib.Path(sys.argv[3])
    notices_text = pathlib.Path(notices_path).read_text()
    notices, named = words(notices_text), scope(notices_text)
    runtime = paragraphs(RUNTIME_COPYRIGHT.read_text())
    problems, found = [], {}
    for program in programs(root):
        debug_file = root / "debug" / f"{program}.debug"
        if not debug_file.is_file():
            problems.append(f"{program}: no debug file {debug_file} to read its parts from")
            continue
        foreign = False
        for unit in compile_units(debug_file):
            path = unit.removeprefix("./")
            if (source_dir / path).is_file():
                continue
            foreign = True
            matching = [p for p in runtime if any(fnmatch.fnmatch(path, pattern) for pattern in p[0])]
            if not matching:
                problems.append(f"{debug_file}: {path} is no file of the source tree nor of mingw-w64")
                continue
            found.setdefault(matching[-1][2], (matching[-1], set()))[1].add(path)
        names = symbols(debug_file)
        for library, pattern in GCC_LIBRARIES.items():
            if any(pattern.search(name) for name in names):
                found.setdefault(library, (None, set()))[1].add(str(debug_file))
                foreign = True
        if foreign and program.name not in named:
            problems.append(f"{program} contains runtime parts, and the notice's scope does not name {program.name}")
    for component, (paragraph, where) in sorted(found.items()):
        example = sorted(where)[0]
        print(f"{component}: {len(where)} files, such as {example}")
        if paragraph is None:
            if component not in notices or words(gcc_exception()) not in notices:
                problems.append(f"{component} (in {example}): the notice lacks it or the GCC Runtime Library Exception")
            continue
        _, holders, _, text = paragraph
        for holder in holders:
            holder = re.sub(r"^public-domain$", "public domain", holder)
            if words(holder) not in notices:
                problems.append(f"{component} (as {example}): the notice lacks its copyright holder '{holder}'")
        if words(text) not in notices:
            problems.append(f"{component} (as {example}): the notice lacks its licence text")
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems or not found else 0


if __name__ == "__main__":
    sys.exit(main())
