#!/usr/bin/python3
"""Checks that the reference's C# section names every public type and member of Brenlo.cs.

    check_csharp_reference.py REFERENCE.md BRENLO.cs

The functions of NativeMethods are the eleven of the reference's first section, and the constants
of BitTimings are named there by their pattern (BitTimings.Btr0For500k, ...): both classes need
only their names. Prints a FAIL line for each name the section lacks; exit status 1 then.
"""
import re
import sys

TYPE = re.compile(r"^\s*public\s+(?:(?:static|sealed|abstract|partial)\s+)*(?:class|struct|enum)\s+(\w+)")
CONSTANTS = re.compile(r"^\s*public\s+const\s+\w+\s+(.*);")
MEMBER = re.compile(r"^\s*public\s+(?:(?:static|readonly|override|virtual|event|extern)\s+)*"
                    r"[\w<>\[\].,]+\s+(\w+)\s*(?:[({;=]|$)")
NAMED_BY_TYPE_ONLY = {"NativeMethods", "BitTimings"}


def public_names(source):
    names, current = [], None
    for line in source.splitlines():
        if match := TYPE.match(line):
            current = match.group(1)
            names.append(current)
        elif current in NAMED_BY_TYPE_ONLY:
            continue
        elif match := CONSTANTS.match(line):
            names += re.findall(r"(\w+)\s*=", match.group(1))
        elif (match := MEMBER.match(line)) and match.group(1) != current:  # constructors: the type's name
            names.append(match.group(1))
    return names


def csharp_section(reference):
    start = reference.index("9. C# and .NET")
    return reference[start:reference.index("10. Python", start)]


def main():
    reference_path, source_path = sys.argv[1:]
    section = csharp_section(open(reference_path, encoding="utf-8").read())
    names = public_names(open(source_path, encoding="utf-8").read())
    missing = [name for name in dict.fromkeys(names) if not re.search(rf"\b{name}\b", section)]
    for name in missing:
        print(f"FAIL: the reference's C# section does not name {name} of {source_path}")
    print(f"{len(set(names))} public names of {source_path}, {len(missing)} not in the reference")
    return 1 if missing or not names else 0


if __name__ == "__main__":
    sys.exit(main())
