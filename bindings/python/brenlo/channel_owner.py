"""The owner of one open channel of the process: its native reader (_reader.py) drains the card
into a ring on a thread of its own, and a recv that finds its Bus's queue empty takes the next
batch from that ring itself, waiting in native code without the interpreter's lock, and hands it
to the queues of every Bus on the channel. One recv at a time takes; a recv of another Bus on the
channel waits on its own queue meanwhile and takes over when the one taking returns. Sends go
straight to the library, which is safe beside the reader's polls; senders take turns among
themselves.

The native reader polls every poll_interval while frames flow (or a Bus of the process sent within
0.1 s), then twice as long after each empty poll, up to three quarters of the time the card's queue
takes to fill with the shortest frames at the channel's bit rate, so the card never overruns while
it waits. It reads the error counters every COUNTER_PERIOD and after a burst; their growth, like
identifiers above 29 bits and frames its full ring dropped, comes among the frames as a loss,
reported here to every Bus as a Loss when a batch is taken, logged on "can.brenlo"; bus errors make
the state ERROR for ERROR_STATE_SECONDS.

A reset of the card takes the channel off the bus and its counters back to zero. The reader reports
it as a restart, from counters that went back or from polls the card fails once the channel is off
the bus; the owner then sets the channel's own bit rate and filters again. A card that fails every
poll of an empty queue shows a reset while both counters stood at zero only as a refused send, as
does any reset to a Bus that only sends (nothing takes the reader's report): a refused send sets
them again too. While the card refuses them the channel is off the bus: its state is ERROR and
sends say so."""
import dataclasses
import threading
import time

import can

from ._reader import FRAME, NativeReader
from .channel_turns import SendTurns
from .facts import DEFAULT_QUEUE_CAPACITY as CARD_QUEUE_FRAMES
from .losses import LOG, Loss

MAX_DATA_LENGTH = 8
MAX_EXTENDED_IDENTIFIER = 0x1FFFFFFF
SHORTEST_FRAME_BITS = 47  # a standard data frame without data, interframe space included
COUNTER_PERIOD = 0.1
ERROR_STATE_SECONDS = 1.0
# The longest one wait of the main thread in the native reader lasts: it handles signals (Ctrl-C)
# only between two. Other threads get no signals and wait as long as their recv does.
LONGEST_MAIN_THREAD_WAIT = 0.5
# Ten seconds of a saturated 1 Mbit/s bus of the shortest frames.
RING_ENTRIES = 10 * 1_000_000 // SHORTEST_FRAME_BITS + 1
SENT, REFUSED, OFF_BUS = "sent", "refused", "off the bus"  # what became of a send


def longest_poll_interval(bit_rate):
    """Three quarters of the time the card's queue takes to fill: the rest is left for the
    scheduler's delays."""
    fill_seconds = CARD_QUEUE_FRAMES * SHORTEST_FRAME_BITS / bit_rate
    return min(COUNTER_PERIOD / 2, 0.75 * fill_seconds)


def _shorter(wait, other):
    """The shorter of two waits in seconds, None standing for for ever."""
    if wait is None or other is None:
        return other if wait is None else wait
    return min(wait, other)


class ChannelOwner:
    def __init__(self, functions, number, registers, card_filter_words, bit_rate, poll_interval, wake_readers):
        self.number = number
        self.registers = registers
        self.bit_rate = bit_rate
        self.card_filter_words = card_filter_words
        self.totals = Loss(0.0)
        self._functions = functions
        self._turns = SendTurns()
        self._wake_readers = wake_readers
        self._subscribers = ()
        self._bus_errors_at = None
        self._off_bus = False  # the card refused the bus parameters when they were set again
        self._bus_parameters = threading.Lock()  # setting them again, and the last disable, one at a time
        self._left_bus = False
        self._taking = threading.Lock()  # held by the one recv that takes from the native reader
        self._stopped = False
        if not self._put_on_bus():
            raise can.CanInitializationError(
                f"channel {number} did not take its bus parameters ({self.describe_timing()}): it did not open, or "
                "the card refused them (it refuses bus parameters that differ from those another program holds "
                "the channel on the bus with; the library cannot ask which those are)")
        try:
            self._reader = NativeReader(number, bit_rate, poll_interval, RING_ENTRIES)
        except (OSError, MemoryError) as error:
            functions.cpDisableCAN(number)
            raise can.CanInitializationError(f"channel {number}: {error}") from error

    # Buses on the channel. The registry serialises these; the reader reads the tuple as it is.
    def subscribe(self, host_queue):
        self._subscribers += (host_queue,)

    def unsubscribe(self, host_queue):
        self._subscribers = tuple(q for q in self._subscribers if q is not host_queue)
        self._interrupt_taking()  # it may be this Bus's recv that takes
        return self.bus_count

    @property
    def bus_count(self):
        return len(self._subscribers)

    @property
    def state(self):
        recent = self._bus_errors_at is not None and time.monotonic() - self._bus_errors_at < ERROR_STATE_SECONDS
        return can.BusState.ERROR if recent or self._off_bus else can.BusState.ACTIVE

    def describe_timing(self):
        return f"BTR0 0x{self.registers[0]:02X}, BTR1 0x{self.registers[1]:02X}: {self.bit_rate:g} bit/s"

    def send(self, buffer, length, identifier, timeout):
        """cpSendCANMsg's result: SENT, REFUSED (the bus parameters were set again after it, in case
        the card had been reset) or OFF_BUS (the card refused those too). Raises TurnTimeout when the
        turn did not come within timeout."""
        with self._turns.send(timeout):
            if self._functions.cpSendCANMsg(self.number, buffer, length, identifier):
                outcome = SENT
            else:
                outcome = REFUSED if self._put_on_bus() else OFF_BUS
        self._wake_readers()  # an answer may follow, on any channel of the process
        return outcome

    def wake(self):
        self._reader.wake()

    def deliver_sent(self, sender_queue, identifier, data, to_sender):
        """A frame a Bus sent reaches the channel's other Buses, and the sender when it asked."""
        stamp = time.time()
        delivered = False
        for host_queue in self._subscribers:
            if host_queue is not sender_queue:
                host_queue.put((stamp, identifier, data, True))
                delivered = True
            elif to_sender:
                host_queue.put((stamp, identifier, data, False))
                delivered = True
        if delivered:
            self._interrupt_taking()  # the recv waiting in the native reader may be one of these Buses'

    def receive(self, host_queue, timeout):
        """The next item of host_queue, taking batches from the native reader while it is empty, up
        to timeout seconds (None: for ever); None when none came. Raises can.CanOperationError once
        the queue is closed."""
        if (item := host_queue.take()) is not None:
            return item
        deadline = None if timeout is None else time.monotonic() + timeout
        longest = LONGEST_MAIN_THREAD_WAIT if threading.current_thread() is threading.main_thread() else None
        while True:
            left = None if deadline is None else max(0.0, deadline - time.monotonic())
            if self._taking.acquire(blocking=False):
                try:
                    self._take_batch(_shorter(left, longest))
                finally:
                    self._taking.release()
                    self._nudge_waiting()
            else:
                host_queue.wait(left, self._taking.locked)
            if (item := host_queue.take()) is not None:
                return item
            if left == 0:
                return None

    def collect(self):
        """Takes what the native reader holds without waiting, unless a recv is taking."""
        if self._taking.acquire(blocking=False):
            try:
                self._take_batch(0.0)
            finally:
                self._taking.release()
                self._nudge_waiting()

    def stop(self):
        """Ends the reader and takes the channel off the bus."""
        self._reader.stop()  # a recv waiting in it returns at once
        with self._taking:
            self._stopped = True
            self._reader.free()
        with self._bus_parameters:  # a refused send of another thread sets them again no more
            self._left_bus = True
            self._functions.cpDisableCAN(self.number)

    def _take_batch(self, timeout):
        if self._stopped:
            raise can.CanOperationError("the Bus is shut down")
        batch = self._reader.wait(timeout)
        if batch is None:
            raise can.CanOperationError("the Bus is shut down")
        items = []
        for (stamp, identifier, kind, length, restarted, data, overruns, bus_errors, bad_identifiers,
             ring_overruns) in batch:
            if kind == FRAME:
                items.append((stamp, identifier, data[:length], True))
                continue
            if items:
                self._hand_over(items)
                items = []
            self._report(Loss(stamp, overruns=overruns, bus_errors=bus_errors, bad_identifiers=bad_identifiers,
                              ring_overruns=ring_overruns, restarts=restarted))
        if items:
            self._hand_over(items)

    def _interrupt_taking(self):
        if self._taking.locked():
            self._reader.interrupt()

    def _nudge_waiting(self):
        """Recvs that waited on their queues while one took look again, and one of them takes next."""
        for host_queue in self._subscribers:
            host_queue.nudge()

    def _hand_over(self, items):
        for host_queue in self._subscribers:
            host_queue.put_many(items)

    def _put_on_bus(self):
        """Sets the channel's bit rate and filters (again), unless it left the bus: whether the card
        took them."""
        with self._bus_parameters:
            self._off_bus = self._left_bus or not self._functions.cpSetBusParam(
                self.number, *self.registers, *self.card_filter_words)
            return not self._off_bus

    def _report(self, loss):
        if loss.bus_errors:
            self._bus_errors_at = time.monotonic()
        self.totals.add(loss)
        if loss.restarts:
            if self._put_on_bus():
                LOG.warning("channel %d was reset under its Buses (it left the bus or its counters went back): "
                            "its bit rate and filters are set again (%s)", self.number, self.describe_timing())
            else:
                LOG.warning("channel %d was reset under its Buses (it left the bus or its counters went back) and "
                            "stays off the bus: the card refused its bus parameters when they were set again (%s)",
                            self.number, self.describe_timing())
        if loss.describe():
            LOG.warning("channel %d: %s (since the channel opened: %d overruns, %d bus errors, %d identifiers "
                        "above 29 bits, %d lost in the reader's full ring)", self.number, loss.describe(),
                        self.totals.overruns, self.totals.bus_errors, self.totals.bad_identifiers,
                        self.totals.ring_overruns)
        for host_queue in self._subscribers:
            host_queue.put(dataclasses.replace(loss))
