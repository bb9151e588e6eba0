"""The process's open channels: one ChannelOwner per channel, shared by every Bus on it.

cpConnectDriver closes and reopens every channel, so it runs only while no channel of the process
is open: for the first Bus, and for detect_available_configs with no Bus open. After each connect
the channels that opened are remembered (cpGetErrorCounters reads only an open device)."""
import ctypes
import threading

import can

from ._library import library
from .arguments import CHANNEL_COUNT
from .channel_owner import ChannelOwner
from .timing import PASS_ALL


class Channels:
    def __init__(self):
        self._lock = threading.Lock()
        self._owners = {}
        self.found = ()  # channels the last cpConnectDriver opened

    def join(self, number, registers, card_filter_words, bit_rate, poll_interval, host_queue):
        """The owner of channel number with host_queue subscribed; opens the channel if no Bus has."""
        with self._lock:
            owner = self._owners.get(number)
            if owner is None:
                owner = self._open(number, registers, card_filter_words, bit_rate, poll_interval)
                self._owners[number] = owner
            else:
                _check_can_share(owner, registers, card_filter_words)
            owner.subscribe(host_queue)
            return owner

    def leave(self, owner, host_queue):
        """The channel leaves the bus when its last Bus leaves."""
        with self._lock:
            if owner.unsubscribe(host_queue) == 0:
                del self._owners[owner.number]
                owner.stop()

    def detect(self):
        with self._lock:
            if not self._owners:
                self._connect(_functions())
            return list(self.found)

    @property
    def open_buses(self):
        with self._lock:
            return sum(owner.bus_count for owner in self._owners.values())

    def _open(self, number, registers, card_filter_words, bit_rate, poll_interval):
        functions = _functions()
        if not self._owners:
            self._connect(functions)
            if not self.found:
                raise can.CanInitializationError("no channel of the card opened (cpConnectDriver found none)")
        if number not in self.found:
            opened = ", ".join(map(str, self.found))
            raise can.CanInitializationError(f"channel {number} did not open (the card's open channels: {opened})")
        return ChannelOwner(functions, number, registers, card_filter_words, bit_rate, poll_interval, self._wake_all)

    def _wake_all(self):
        """After a send: every channel of the process polls at the short interval again."""
        for owner in list(self._owners.values()):
            owner.wake()

    def _connect(self, functions):
        functions.cpConnectDriver()
        counter = ctypes.c_uint32()
        self.found = tuple(n for n in range(CHANNEL_COUNT) if functions.cpGetErrorCounters(
            n, ctypes.byref(counter), ctypes.byref(counter), ctypes.byref(counter)))


def _functions():
    try:
        return library()
    except OSError as error:
        raise can.CanInterfaceNotImplementedError(f"cannot load the Brenlo library: {error}") from error


def _check_can_share(owner, registers, card_filter_words):
    if registers != owner.registers:
        raise can.CanInitializationError(
            f"channel {owner.number} is open in this process at BTR0 0x{owner.registers[0]:02X}, "
            f"BTR1 0x{owner.registers[1]:02X}: another Bus on it must use the same bit timing")
    if owner.card_filter_words not in (PASS_ALL, card_filter_words):
        raise can.CanInitializationError(
            f"channel {owner.number} is open in this process with other can_filters on the card's acceptance "
            "filters: another Bus on it takes the same can_filters, or set_filters after it opened")


channels = Channels()
