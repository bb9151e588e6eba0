"""The example of the python-can guide (docs/python-can.md) runs as written against the simulated library and
prints the frame it sent, and its install commands work as written, offline, in a fresh home."""
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import textwrap

SECTION = "# Brenlo from Python"


def readme_example(section=SECTION):
    text = pathlib.Path(os.environ["BRENLO_PYTHON_GUIDE"]).read_text()
    lines = text[text.index(section):].splitlines()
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


def test_the_guides_install_commands_work_offline_as_written(tmp_path):
    commands = readme_example("## Installing").splitlines()
    packages = shlex.split(commands[0])
    assert packages[:3] == ["apt-get", "install", "-y"], commands[0]
    for package in packages[3:]:  # root's part: here only checked to be done
        status = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", package], capture_output=True, text=True)
        assert status.stdout == "install ok installed", f"{package}: {status.stdout or status.stderr}"
    # The package's folder as the ZIP has it: the sources with the two libraries beside them.
    folder = tmp_path / "python"
    source = pathlib.Path(__file__).resolve().parent.parent
    shutil.copytree(source / "brenlo", folder / "brenlo", ignore=shutil.ignore_patterns("__pycache__"))
    for name in ("pyproject.toml", "setup.py", "README.md"):
        shutil.copy(source / name, folder)
    for variable in ("BRENLO_LIBRARY", "BRENLO_READER_LIBRARY"):
        shutil.copy(os.environ[variable], folder / "brenlo")
    home = tmp_path / "home"
    home.mkdir()
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("BRENLO_LIBRARY", "BRENLO_READER_LIBRARY", "PYTHONPATH", "VIRTUAL_ENV")}
    environment["HOME"] = str(home)
    for command in commands[1:]:
        run = subprocess.run(["bash", "-c", command], cwd=folder, env=environment, capture_output=True, text=True,
                             timeout=60)
        assert run.returncode == 0, f"{command}: {run.stderr}"
    run = subprocess.run([str(home / "brenlo-venv/bin/python"), "-c", readme_example()], cwd=tmp_path,
                         env=environment, capture_output=True, text=True, timeout=30)
    assert run.returncode == 0, run.stderr
    assert re.search(r"ID: 0*123 .* 01 02 03 ", run.stdout), run.stdout
