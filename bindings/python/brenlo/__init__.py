"""Python access to the Tolvane CAN interface card through its library Brenlo.

``library()`` gives the eleven functions of Brenlo.h as they are, through ctypes; ``brenlo.bus``
holds the python-can interface ``brenlo`` (``can.Bus(interface="brenlo", channel=0, bitrate=125000)``).
"""
from importlib import metadata

from ._library import LIBRARY_VARIABLE, library

__all__ = ["LIBRARY_VARIABLE", "library"]
try:
    __version__ = metadata.version("brenlo")  # the package's own metadata: pyproject.toml
except metadata.PackageNotFoundError:  # imported from its source folder, not installed
    __version__ = "0+unknown"
