"""The python-can interface "brenlo": one bus per channel of the card, through Brenlo.

cpConnectDriver closes and reopens every channel, so all buses of a process share one connection:
the first bus connects, later ones reuse it, and the next bus after the last one closed connects
anew. Each bus takes its own library calls one at a time (the library must not be used on one
channel from two threads at once, as a Notifier and a sending thread would).
"""
import ctypes
import threading
import time

import can

from ._library import library
from .timing import card_filters, decided_by_card, timing_registers

CHANNEL_COUNT = 20
MAX_DATA_LENGTH = 8
MAX_STANDARD_IDENTIFIER = 0x7FF
MAX_EXTENDED_IDENTIFIER = 0x1FFFFFFF
SEND_ATTEMPTS = 750
POLL_INTERVAL = 0.001  # seconds between polls of cpGetCANMsg while recv waits


class _Connection:
    """Counts the buses of this process and calls cpConnectDriver only for the first."""

    def __init__(self):
        self._lock = threading.Lock()
        self._buses = 0

    def acquire(self):
        with self._lock:
            try:
                functions = library()
            except OSError as error:
                raise can.CanInterfaceNotImplementedError(f"cannot load the Brenlo library: {error}") from error
            if self._buses == 0 and functions.cpConnectDriver() == 0:
                raise can.CanInitializationError("no channel of the card opened (cpConnectDriver found none)")
            self._buses += 1
            return functions

    def release(self):
        with self._lock:
            self._buses -= 1

    @property
    def buses(self):
        with self._lock:
            return self._buses


connection = _Connection()


def _channel_number(channel):
    try:
        number = int(channel)
    except (TypeError, ValueError):
        raise ValueError(f"channel {channel!r} is not a channel number 0 to {CHANNEL_COUNT - 1}") from None
    if not 0 <= number < CHANNEL_COUNT:
        raise ValueError(f"channel {number} is not a channel number 0 to {CHANNEL_COUNT - 1}")
    return number


class BrenloBus(can.BusABC):
    """A channel of the Tolvane card.

    :param channel: the channel number, 0 to 19 (a string of digits is taken too).
    :param bitrate: one of the standard rates of brenlo.timing.STANDARD_TIMINGS; 500 kbit/s by default.
    :param timing: a can.BitTiming for the card's 8 MHz controller clock (f_clock=8000000), for any
        other rate; it wins over bitrate.
    :param can_filters: python-can filters; up to two that look only at the low 11 bits go to the
        card's acceptance filters, the bus filters the rest in software.
    """

    _open = False  # until the connection is acquired: a constructor that failed has nothing to shut down

    def __init__(self, channel, bitrate=None, timing=None, can_filters=None, **kwargs):
        self._number = _channel_number(channel)
        self._registers = timing_registers(bitrate, timing)
        self._card_filters_exact = True
        self._calls = threading.Lock()
        self._data = (ctypes.c_uint8 * MAX_DATA_LENGTH)()
        self._length = ctypes.c_uint8()
        self._identifier = ctypes.c_uint32()
        self._library = connection.acquire()
        self._open = True
        self.channel = self._number
        self.channel_info = f"Brenlo channel {self._number} (BTR0 0x{self._registers[0]:02X}, BTR1 0x{self._registers[1]:02X})"
        try:
            # Sets the bus parameters, filters included: the channel goes on the bus here.
            super().__init__(channel=self._number, can_filters=can_filters, **kwargs)
        except can.CanError as error:
            self._close()
            raise can.CanInitializationError(str(error)) from error
        except BaseException:
            self._close()
            raise

    def _apply_filters(self, filters):
        (code1, mask1, code2, mask2), exact = card_filters(filters)
        with self._calls:
            applied = self._library.cpSetBusParam(self._number, *self._registers, code1, mask1, code2, mask2)
        if not applied:
            raise can.CanOperationError(
                f"channel {self._number} did not take its bus parameters: it did not open, or the card refused them"
            )
        self._card_filters_exact = exact

    def send(self, msg, timeout=None):
        """Sends one data frame; the library tries a refused frame again every 1 ms, 750 times, so
        the call may block for about 0.75 s whatever timeout says."""
        if msg.is_remote_frame:
            raise can.CanOperationError("the card sends data frames only, not remote frames")
        if msg.is_fd:
            raise can.CanOperationError("the card sends classic CAN frames only, not CAN FD frames")
        if msg.is_error_frame:
            raise can.CanOperationError("the card cannot send error frames")
        identifier = msg.arbitration_id
        limit = MAX_EXTENDED_IDENTIFIER if msg.is_extended_id else MAX_STANDARD_IDENTIFIER
        if not 0 <= identifier <= limit:
            kind = "29-bit extended" if msg.is_extended_id else "11-bit standard"
            raise can.CanOperationError(f"identifier 0x{identifier:X} does not fit a {kind} identifier")
        data = bytes(msg.data)
        if len(data) > MAX_DATA_LENGTH:
            raise can.CanOperationError(f"{len(data)} data bytes; the card sends at most {MAX_DATA_LENGTH}")
        buffer = (ctypes.c_uint8 * MAX_DATA_LENGTH).from_buffer_copy(data.ljust(MAX_DATA_LENGTH, b"\0"))
        with self._calls:
            sent = self._library.cpSendCANMsg(self._number, buffer, len(data), identifier)
        if not sent:
            raise can.CanOperationError(
                f"channel {self._number} did not send the frame 0x{identifier:X}: the card refused it "
                f"{SEND_ATTEMPTS} times"
            )

    def _poll(self):
        with self._calls:
            if not self._library.cpGetCANMsg(
                self._number, self._data, ctypes.byref(self._length), ctypes.byref(self._identifier)
            ):
                return None
            length, identifier = self._length.value, self._identifier.value
            data = bytes(self._data[:length])
        return can.Message(
            timestamp=time.time(),
            arbitration_id=identifier,
            is_extended_id=identifier > MAX_STANDARD_IDENTIFIER,
            dlc=length,
            data=data,
            channel=self._number,
            is_rx=True,
        )

    def _recv_internal(self, timeout):
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            msg = self._poll()
            if msg is not None:
                return msg, decided_by_card(self.filters, self._card_filters_exact, msg)
            if deadline is not None and time.monotonic() >= deadline:
                return None, False
            time.sleep(POLL_INTERVAL)

    def shutdown(self):
        """Takes the channel off the bus; the connection stays while other buses use it."""
        super().shutdown()
        if self._open:
            with self._calls:
                self._library.cpDisableCAN(self._number)
            self._close()

    def _close(self):
        self._open = False
        connection.release()
