"""The eleven functions of Brenlo.h through ctypes, with the argument and result types of the header.

On Windows the library is Brenlo.dll, found by the system's search for DLLs and called with the
standard Windows calling convention (WinDLL). Elsewhere it is the simulated library libBrenlo.so, a
development and test aid whose card the user's processes share (/dev/shm/brenlo-card-UID-NAME,
NAME chosen by BRENLO_CARD, default "default"; BRENLO_CARD=private keeps one in the process):
from the path in BRENLO_LIBRARY, else the file in this package (where the wheel puts it), else the
one in the distribution's linux/ folder when the package runs from the distribution's python/.

Results come back unchanged (1 or a count for success, 0 for failure); turning them into exceptions
is the python-can layer's business.
"""
import ctypes
import os
import sys
import threading

from ._prototypes import PROTOTYPES

LIBRARY_VARIABLE = "BRENLO_LIBRARY"

_loaded = None
_loading = threading.Lock()


_IN_PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libBrenlo.so")
_IN_DISTRIBUTION = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "linux",
                                "libBrenlo.so")


def library_path():
    """The file the simulated library is loaded from (not used on Windows)."""
    if os.environ.get(LIBRARY_VARIABLE):
        return os.environ[LIBRARY_VARIABLE]
    if not os.path.exists(_IN_PACKAGE) and os.path.exists(_IN_DISTRIBUTION):
        return os.path.normpath(_IN_DISTRIBUTION)
    return _IN_PACKAGE


def _open():
    if sys.platform == "win32":
        return ctypes.WinDLL("Brenlo")
    path = library_path()
    try:
        return ctypes.CDLL(path)
    except OSError as error:
        raise OSError(
            f"cannot load the simulated library {path} ({error}); set {LIBRARY_VARIABLE} to the path "
            f"of libBrenlo.so, or put it beside the package as {_IN_PACKAGE}"
        ) from error


def library():
    """The loaded library with the eleven functions declared; loaded at the first call.

    Raises OSError when the library cannot be loaded."""
    global _loaded
    with _loading:
        if _loaded is None:
            handle = _open()
            for name, (result, arguments) in PROTOTYPES.items():
                function = getattr(handle, name)
                function.restype = result
                function.argtypes = arguments
            _loaded = handle
        return _loaded
