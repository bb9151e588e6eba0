"""The python-can interface "brenlo": a Bus on a channel of the Tolvane card, through Brenlo.

The interface owns each open channel (channels.py, channel_owner.py): a native reader per channel
of the process drains the card into a ring, stamping every frame when it leaves the card, and a
recv takes its batches into each Bus's receive queue; sends go to the library beside its polls.
Buses on one channel share it: each gets every frame, with its own filters, and the channel leaves
the bus when the last one shuts down."""
import ctypes
import dataclasses
import time

import can

from .arguments import (channel_number, checked_identifier, checked_poll_interval, checked_timeout,
                        refuse_flexible_data_rate)
from .channel_owner import MAX_DATA_LENGTH, MAX_EXTENDED_IDENTIFIER, OFF_BUS, REFUSED, RING_ENTRIES
from .channel_turns import TurnTimeout
from .channels import channels
from .host_queue import HostQueue
from .losses import LOG, Loss
from .facts import SEND_ATTEMPTS
from .timing import bit_rate, card_drops_what_filters_pass, card_filters, describe_card_filters, timing_registers

MAX_STANDARD_IDENTIFIER = 0x7FF
DEFAULT_POLL_INTERVAL = 0.001
DEFAULT_RECEIVE_QUEUE_SIZE = RING_ENTRIES  # ten seconds of a saturated 1 Mbit/s bus of the shortest frames


class BrenloBus(can.BusABC):
    """A channel of the Tolvane card.

    :param channel: the channel number: an int 0 to 19, or a string of decimal digits.
    :param bitrate: one of the standard rates of brenlo.timing.STANDARD_TIMINGS; 500 kbit/s by default.
    :param timing: a can.BitTiming for the card's 8 MHz controller clock (f_clock=8000000), for any
        other rate; it wins over bitrate.
    :param can_filters: python-can filters; up to two that look at the low 11 bits are also set on
        the card's acceptance filters when the channel opens. set_filters later filters in software.
    :param receive_own_messages: the Bus receives each frame it sent, after the send.
    :param poll_interval: the shortest time in seconds between polls of the card, while frames flow
        (up to 1 s).
    :param receive_queue_size: frames the Bus's receive queue holds; by default ten seconds of a
        saturated 1 Mbit/s bus.
    """

    _owner = None  # until the channel is joined: a constructor that failed has nothing to shut down
    _closed = False

    def __init__(self, channel, bitrate=None, timing=None, can_filters=None, receive_own_messages=False,
                 poll_interval=DEFAULT_POLL_INTERVAL, receive_queue_size=DEFAULT_RECEIVE_QUEUE_SIZE,
                 fd=False, data_bitrate=None, **kwargs):
        refuse_flexible_data_rate(fd, data_bitrate)
        number = channel_number(channel)
        registers = timing_registers(bitrate, timing)
        poll_interval = checked_poll_interval(poll_interval)
        self._queue = HostQueue(receive_queue_size)
        self.receive_own_messages = bool(receive_own_messages)
        self.channel = number
        self.channel_info = f"Brenlo channel {number} (BTR0 0x{registers[0]:02X}, BTR1 0x{registers[1]:02X})"
        super().__init__(channel=number, can_filters=can_filters, **kwargs)
        self._owner = channels.join(number, registers, card_filters(can_filters), bit_rate(registers),
                                    poll_interval, self._queue)

    def set_filters(self, filters=None):
        """Takes effect at once, in software: the card's acceptance filters stay as the channel
        opened with (setting them again holds the channel for 350 ms). Filters that would pass
        frames the card's filters drop log a warning on "can.brenlo" naming the card's filters."""
        self._check_open()
        super().set_filters(filters)
        if self._owner is None:  # BusABC's constructor: these filters are the card's to come
            return
        words = self._owner.card_filter_words
        if card_drops_what_filters_pass(words, filters):
            LOG.warning("channel %d: set_filters passes frames that the card's acceptance filters drop (%s); "
                        "they stay dropped: open the channel with these can_filters to change the card's",
                        self.channel, describe_card_filters(words))

    def send(self, msg, timeout=None):
        """Sends one data frame. timeout bounds the wait for the channel's turn (the reader's poll in
        progress, other senders); once the library has the frame, its own 750 attempts 1 ms apart
        cannot be cut short."""
        self._check_open()
        timeout = checked_timeout(timeout)
        if msg.is_remote_frame:
            raise can.CanOperationError("the card sends data frames only, not remote frames")
        if msg.is_fd:
            raise can.CanOperationError("the card sends classic CAN frames only, not CAN FD frames")
        if msg.is_error_frame:
            raise can.CanOperationError("the card cannot send error frames")
        identifier = checked_identifier(msg, MAX_STANDARD_IDENTIFIER, MAX_EXTENDED_IDENTIFIER)
        if msg.is_extended_id and identifier <= MAX_STANDARD_IDENTIFIER:
            raise can.CanOperationError(
                f"the extended identifier 0x{identifier:X} cannot be sent: the card's frames carry no format "
                f"mark, so it would go out as the standard frame 0x{identifier:03X} (received identifiers up to "
                f"0x{MAX_STANDARD_IDENTIFIER:X} are standard)")
        data = bytes(msg.data)
        if len(data) > MAX_DATA_LENGTH:
            raise can.CanOperationError(f"{len(data)} data bytes; the card sends at most {MAX_DATA_LENGTH}")
        if msg.dlc < len(data):
            raise can.CanOperationError(f"dlc {msg.dlc} is below the {len(data)} data bytes given")
        data = data.ljust(min(msg.dlc, MAX_DATA_LENGTH), b"\0")  # as SocketCAN sends a longer dlc
        buffer = (ctypes.c_uint8 * MAX_DATA_LENGTH).from_buffer_copy(data.ljust(MAX_DATA_LENGTH, b"\0"))
        try:
            outcome = self._owner.send(buffer, len(data), identifier, timeout)
        except TurnTimeout:
            raise can.CanOperationError(
                f"channel {self.channel} did not send the frame 0x{identifier:X}: its turn did not come "
                f"within {timeout} s (the library never had it)") from None
        if outcome == REFUSED:
            raise can.CanOperationError(
                f"channel {self.channel} did not send the frame 0x{identifier:X}: the card refused it "
                f"{SEND_ATTEMPTS} times, its transmit queue for the channel full all along (frames of lower "
                f"identifiers holding the bus, or the card refusing sends; it refuses every frame of a channel off the "
                f"bus, as after a reset of the card: the channel's bit rate and filters are set again, "
                f"{self._owner.describe_timing()})")
        if outcome == OFF_BUS:
            raise can.CanOperationError(
                f"channel {self.channel} did not send the frame 0x{identifier:X}: the channel is off the bus (the "
                f"card refused the frame {SEND_ATTEMPTS} times, and the channel's bus parameters when they were set "
                f"again, {self._owner.describe_timing()}: another program holds it at other bus parameters, or the "
                "card was reset without this device)")
        self._owner.deliver_sent(self._queue, identifier, data, self.receive_own_messages)

    def _recv_internal(self, timeout):
        self._check_open()
        item = self._owner.receive(self._queue, checked_timeout(timeout))
        if item is None:
            return None, False
        if isinstance(item, Loss):
            if item.host_overruns:
                LOG.warning("channel %d: %d frames lost in a Bus's full receive queue of %d frames (%d in all)",
                            self.channel, item.host_overruns, self._queue.capacity, self._queue.host_overruns)
            return item.error_frame(self.channel), True  # error frames pass every filter
        stamp, identifier, data, is_rx = item
        return can.Message(timestamp=stamp, arbitration_id=identifier, is_extended_id=identifier > MAX_STANDARD_IDENTIFIER,
                           dlc=len(data), data=data, channel=self.channel, is_rx=is_rx), False

    @property
    def state(self):
        """ERROR for a second after the card's bus error counter grew, and while the channel is off the
        bus (the card refused its bus parameters after a reset), ACTIVE otherwise. The card has no
        passive or listen-only mode: setting it raises NotImplementedError, as BusABC's."""
        self._check_open()
        self._owner.collect()  # what the reader saw, when nobody reads
        return self._owner.state

    @state.setter
    def state(self, new_state):
        self._check_open()
        can.BusABC.state.fset(self, new_state)

    @property
    def losses(self):
        """Counts since this Bus opened: the card's overruns and bus errors, received identifiers
        above 29 bits, frames lost in the channel's native ring and in this Bus's full receive queue,
        and resets of the channel (restarts)."""
        self._check_open()
        self._owner.collect()
        return dataclasses.replace(self._queue.losses, timestamp=time.time())

    def flush_tx_buffer(self):
        self._check_open()

    def send_periodic(self, *args, **kwargs):
        self._check_open()
        return super().send_periodic(*args, **kwargs)

    def shutdown(self):
        """Leaves the channel; the channel leaves the bus when no other Bus of the process is on it."""
        if self._closed:
            return
        super().shutdown()
        self._closed = True
        self._queue.close()
        if self._owner is not None:
            channels.leave(self._owner, self._queue)

    def _check_open(self):
        if self._closed:
            raise can.CanOperationError(f"the Bus on channel {self.channel} is shut down")

    @staticmethod
    def _detect_available_configs():
        """The channels that open: connects when no Bus of the process is open, else the channels the
        last connect found."""
        try:
            found = channels.detect()
        except can.CanInterfaceNotImplementedError:
            return []
        return [{"interface": "brenlo", "channel": number} for number in found]
