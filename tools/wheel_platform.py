#!/usr/bin/python3
"""The platform tag of the Linux x86-64 wheel, from the symbol versions its libraries need.

    wheel_platform.py LIBRARY...     prints manylinux_2_NN_x86_64, or linux_x86_64
    wheel_platform.py --cases        checks the rule against its table of cases

A manylinux_2_NN wheel promises to load on every distribution with glibc 2.NN or later, and with
the C++ runtime those distributions ship. So NN is the newest GLIBC_ version a library asks for,
raised to the first glibc whose distributions carry the newest GLIBCXX_ version it asks for
(libstdc++ and glibc move together: the manylinux base images and the distributions they
stand for). A GLIBCXX_ version newer than the table knows gets the plain linux_x86_64 tag,
which promises nothing beyond the machine it was built on.
"""
import re
import subprocess
import sys

# The newest libstdc++ symbol version (GLIBCXX_3.4.N) of the oldest distributions of each glibc:
# CentOS 7 (2.17, GCC 4.8), Debian 9 (2.24, GCC 6), AlmaLinux 8 (2.28, GCC 8), Ubuntu 20.04
# (2.31, GCC 10), AlmaLinux 9 (2.34, GCC 11), Ubuntu 22.04 (2.35, GCC 12).
GLIBC_OF_NEWEST_GLIBCXX = ((19, 17), (22, 24), (25, 28), (28, 31), (29, 34), (30, 35))


def platform_tag(glibc_minors, glibcxx_minors):
    needed = max(glibc_minors, default=17)
    cxx = max(glibcxx_minors, default=0)
    fitting = [glibc for newest, glibc in GLIBC_OF_NEWEST_GLIBCXX if cxx <= newest]
    if not fitting:
        return "linux_x86_64"
    return f"manylinux_2_{max(needed, fitting[0], 17)}_x86_64"


def symbol_versions(library):
    dump = subprocess.run(["objdump", "-T", library], capture_output=True, text=True, check=True).stdout
    glibc = {int(m) for m in re.findall(r"\bGLIBC_2\.(\d+)", dump)}
    glibcxx = {int(m) for m in re.findall(r"\bGLIBCXX_3\.4\.(\d+)", dump)}
    return glibc, glibcxx


CASES = (  # GLIBC_2.x minors, GLIBCXX_3.4.x minors, tag
    ((2, 14, 17), (), "manylinux_2_17_x86_64"),
    ((2, 5), (), "manylinux_2_17_x86_64"),
    ((2, 34), (19, 21), "manylinux_2_34_x86_64"),
    ((2, 17, 34), (30,), "manylinux_2_35_x86_64"),
    ((2, 17), (22,), "manylinux_2_24_x86_64"),
    ((2, 17), (23,), "manylinux_2_28_x86_64"),
    ((2, 36), (29,), "manylinux_2_36_x86_64"),
    ((2, 34), (31,), "linux_x86_64"),
)


def main(arguments):
    if arguments == ["--cases"]:
        wrong = [(c, platform_tag(c[0], c[1])) for c in CASES if platform_tag(c[0], c[1]) != c[2]]
        for case, found in wrong:
            print(f"FAIL: GLIBC minors {case[0]}, GLIBCXX minors {case[1]}: {found}, not {case[2]}")
        return 1 if wrong else 0
    if not arguments:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    glibc, glibcxx = set(), set()
    for library in arguments:
        found = symbol_versions(library)
        glibc |= found[0]
        glibcxx |= found[1]
    print(platform_tag(glibc, glibcxx))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
