"""Fails when a test of a build tree has no TIMEOUT property: CTest would wait 1500 s for it.

usage: check_test_timeouts.py CTEST BUILD_DIR
"""
import json
import subprocess
import sys


def main(ctest, build_dir):
    listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build_dir, check=True,
                             capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    missing = []
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        if not properties.get("TIMEOUT"):
            missing.append(test["name"])
    for name in missing:
        print(f"no TIMEOUT: {name}")
    if not tests:
        print("no tests listed in", build_dir)
        return 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
