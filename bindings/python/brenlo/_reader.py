"""The native reader library (brenlo_reader.h) through ctypes: per open channel a native thread
drains the card into a ring; wait() takes a batch, waiting in native code without the
interpreter's lock.

It is BrenloReader.dll on Windows (the x86 or x64 folder of this package, as the Python), which
imports Brenlo.dll, and libBrenloReader.so elsewhere, beside the package or at the path in
BRENLO_READER_LIBRARY, which uses the simulated libBrenlo.so loaded before it."""
import ctypes
import os
import struct
import sys
import threading

from ._library import library

READER_VARIABLE = "BRENLO_READER_LIBRARY"
FRAME, LOSS = 0, 1
ENTRY = struct.Struct("<dIBBBx8s4I")  # BrenloReaderEntry: time, identifier, kind, length, restarted, data, four losses
BATCH_ENTRIES = 1024


class Counts(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint64) for name in
                ("frames", "overruns", "bus_errors", "bad_identifiers", "ring_overruns", "polls", "restarts")]


_loaded = None
_loading = threading.Lock()


def reader_path():
    if os.environ.get(READER_VARIABLE):
        return os.environ[READER_VARIABLE]
    here = os.path.dirname(__file__)
    if sys.platform == "win32":
        return os.path.join(here, "x64" if struct.calcsize("P") == 8 else "x86", "BrenloReader.dll")
    return os.path.join(here, "libBrenloReader.so")


def _declare(handle):
    pointer = ctypes.c_void_p
    for name, result, arguments in (
            ("brenloReaderStart", pointer, (ctypes.c_uint8, ctypes.c_double, ctypes.c_double, ctypes.c_uint32)),
            ("brenloReaderWait", ctypes.c_int32, (pointer, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_double)),
            ("brenloReaderInterrupt", None, (pointer,)),
            ("brenloReaderWake", None, (pointer,)),
            ("brenloReaderCounts", None, (pointer, ctypes.POINTER(Counts))),
            ("brenloReaderStop", None, (pointer,)),
            ("brenloReaderFree", None, (pointer,))):
        function = getattr(handle, name)
        function.restype, function.argtypes = result, arguments
    return handle


def reader_library():
    """The loaded reader library, after the Brenlo library it calls. Raises OSError."""
    global _loaded
    with _loading:
        if _loaded is None:
            library()
            path = reader_path()
            try:
                _loaded = _declare(ctypes.CDLL(path))
            except OSError as error:
                raise OSError(f"cannot load the native reader {path} ({error}); set {READER_VARIABLE} to its path")
        return _loaded


class NativeReader:
    """One channel's native reader; wait() from one thread at a time."""

    def __init__(self, channel, bit_rate, poll_interval, ring_entries):
        self._functions = reader_library()
        self._handle = self._functions.brenloReaderStart(channel, bit_rate, poll_interval, ring_entries)
        if not self._handle:
            raise MemoryError(f"the native reader of channel {channel} did not start (ring of {ring_entries} entries)")
        self._buffer = ctypes.create_string_buffer(ENTRY.size * BATCH_ENTRIES)

    def wait(self, timeout):
        """The entries of the next batch as tuples of ENTRY, waiting up to timeout seconds (None: for
        ever) for the first; empty when the wait ended without one; None once stopped."""
        count = self._functions.brenloReaderWait(self._handle, self._buffer, BATCH_ENTRIES,
                                                 -1.0 if timeout is None else timeout)
        if count < 0:
            return None
        return ENTRY.iter_unpack(ctypes.string_at(self._buffer, count * ENTRY.size))

    def interrupt(self):
        """Ends the wait in progress, or else the next one, at once."""
        self._functions.brenloReaderInterrupt(self._handle)

    def wake(self):
        self._functions.brenloReaderWake(self._handle)

    def counts(self):
        counts = Counts()
        self._functions.brenloReaderCounts(self._handle, ctypes.byref(counts))
        return counts

    def stop(self):
        """Ends the native thread; a wait in progress returns None."""
        self._functions.brenloReaderStop(self._handle)

    def free(self):
        """After stop, once no wait is in progress."""
        self._functions.brenloReaderFree(self._handle)
        self._handle = None
