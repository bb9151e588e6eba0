"""The example of the python-can guide (docs/python-can.md) runs as written against the simulated library and
prints the frame it sent."""
import os
import pathlib
import re
import subprocess
import sys
import textwrap

SECTION = "# Brenlo from Python"


def readme_example():
    text = pathlib.Path(os.environ["BRENLO_PYTHON_GUIDE"]).read_text()
    lines = text[text.index(SECTION):].splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("    "))
    block = []
    for line in lines[start:]:
        if line and not line.startswith("    "):
            break
        block.append(line)
    return textwrap.dedent("\n".join(block)).strip() + "\n"


def test_the_guide_example_runs_as_written(tmp_path):
    example = readme_example()
    assert example.startswith("import can") and example.count("\n") == 5, example
    run = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, capture_output=True, text=True, timeout=30)
    assert run.returncode == 0, run.stderr
    assert re.search(r"ID: 0*123 .* 01 02 03 ", run.stdout), run.stdout
