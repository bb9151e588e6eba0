"""Where the package looks for the simulated library, and what a failure to load it says."""
import os
import subprocess
import sys

LOAD = "import brenlo._library as l; l.library()"


def load_with(variable):
    environment = dict(os.environ)
    environment.pop("BRENLO_LIBRARY", None)
    if variable is not None:
        environment["BRENLO_LIBRARY"] = variable
    return subprocess.run([sys.executable, "-c", LOAD], env=environment, capture_output=True, text=True)


def test_a_missing_library_names_the_variable_and_the_file(tmp_path):
    missing = str(tmp_path / "nowhere" / "libBrenlo.so")
    result = load_with(missing)
    assert result.returncode != 0
    assert "BRENLO_LIBRARY" in result.stderr and missing in result.stderr, result.stderr


def test_without_the_variable_the_package_looks_beside_itself():
    # The tests' install carries no libBrenlo.so; the wheel of the distribution does (tests/dist).
    import brenlo._library as library

    beside = os.path.join(os.path.dirname(library.__file__), "libBrenlo.so")
    assert not os.path.exists(beside)
    result = load_with(None)
    assert result.returncode != 0
    assert beside in result.stderr and "BRENLO_LIBRARY" in result.stderr, result.stderr


def test_the_package_finds_the_library_in_itself_before_the_distributions_linux_folder(tmp_path):
    # The distribution's layout: python/brenlo/ beside linux/libBrenlo.so; the wheel's package
    # carries its own copy, which wins.
    import shutil

    import brenlo

    simulated = os.environ["BRENLO_LIBRARY"]
    package = tmp_path / "python" / "brenlo"
    shutil.copytree(os.path.dirname(brenlo.__file__), package)
    (tmp_path / "linux").mkdir()
    shutil.copy(simulated, tmp_path / "linux" / "libBrenlo.so")
    environment = {key: value for key, value in os.environ.items() if key != "BRENLO_LIBRARY"}
    environment["PYTHONPATH"] = str(tmp_path / "python")
    found = "import brenlo._library as l; l.library().cpConnectDriver(); print(l.library_path())"
    for in_package, expected in ((False, tmp_path / "linux" / "libBrenlo.so"), (True, package / "libBrenlo.so")):
        if in_package:
            shutil.copy(simulated, package / "libBrenlo.so")
        result = subprocess.run([sys.executable, "-c", found], env=environment, capture_output=True, text=True,
                                cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        assert result.stdout.strip() == str(expected)
