"""The owner of one open channel of the process: its reader thread drains the card into the host
queues of the Buses on the channel, and every library call on the channel goes through its turns.

Polling: every poll_interval while frames flow (or a Bus sent within FLOWING_SECONDS), then twice as
long after each empty poll, up to three quarters of the time the card's queue takes to fill with the shortest
frames at the channel's bit rate, so the card never overruns while the reader waits. The error
counters are read every COUNTER_PERIOD and after a burst of at least BURST_FRAMES; their growth is
reported to every Bus as a Loss, logged on "can.brenlo", and bus errors make the state ERROR for
ERROR_STATE_SECONDS."""
import ctypes
import functools
import threading
import time

import can

from .channel_turns import ChannelTurns
from .facts import DEFAULT_QUEUE_CAPACITY as CARD_QUEUE_FRAMES
from .losses import LOG, Loss

MAX_DATA_LENGTH = 8
MAX_EXTENDED_IDENTIFIER = 0x1FFFFFFF
SHORTEST_FRAME_BITS = 47  # a standard data frame without data, interframe space included
COUNTER_PERIOD = 0.1
BURST_FRAMES = 16
DRAIN_BATCH = 256  # polls before the counters and the stop flag are looked at again
FLOWING_SECONDS = 0.1
ERROR_STATE_SECONDS = 1.0


def longest_poll_interval(bit_rate):
    """Three quarters of the time the card's queue takes to fill: the rest is left for the
    scheduler's delays."""
    fill_seconds = CARD_QUEUE_FRAMES * SHORTEST_FRAME_BITS / bit_rate
    return min(COUNTER_PERIOD / 2, 0.75 * fill_seconds)


class ChannelOwner:
    def __init__(self, functions, number, registers, card_filter_words, bit_rate, poll_interval):
        self.number = number
        self.registers = registers
        self.card_filter_words = card_filter_words
        self.totals = Loss(0.0)
        self._functions = functions
        self._turns = ChannelTurns()
        self._poll_interval = poll_interval
        self._longest_interval = max(poll_interval, longest_poll_interval(bit_rate))
        self._subscribers = ()
        self._wake = threading.Lock()  # released to wake the reader; a lock's timed wait costs least
        self._wake.acquire()
        self._stopping = False
        self._last_activity = time.monotonic()
        self._bus_errors_at = None
        self._data = (ctypes.c_uint8 * MAX_DATA_LENGTH)()
        self._length = ctypes.c_uint8()
        self._identifier = ctypes.c_uint32()
        self._poll = functools.partial(functions.cpGetCANMsg, number, self._data, ctypes.byref(self._length),
                                       ctypes.byref(self._identifier))
        self._counters = [ctypes.c_uint32() for _ in range(3)]  # bus errors, reserved, overruns
        self._read_counters_call = functools.partial(functions.cpGetErrorCounters, number,
                                                     *(ctypes.byref(counter) for counter in self._counters))
        if not functions.cpSetBusParam(number, *registers, *card_filter_words):
            raise can.CanInitializationError(
                f"channel {number} did not take its bus parameters: it did not open, or the card refused them")
        self._last_counts = self._read_counters()
        self._reader = threading.Thread(target=self._run, name=f"brenlo channel {number} reader", daemon=True)
        self._reader.start()

    # Buses on the channel. The registry serialises these; the reader reads the tuple as it is.
    def subscribe(self, host_queue):
        self._subscribers += (host_queue,)

    def unsubscribe(self, host_queue):
        self._subscribers = tuple(q for q in self._subscribers if q is not host_queue)
        return self.bus_count

    @property
    def bus_count(self):
        return len(self._subscribers)

    @property
    def state(self):
        recent = self._bus_errors_at is not None and time.monotonic() - self._bus_errors_at < ERROR_STATE_SECONDS
        return can.BusState.ERROR if recent else can.BusState.ACTIVE

    def send(self, buffer, length, identifier, timeout):
        """cpSendCANMsg's result; raises TurnTimeout when the turn did not come within timeout."""
        with self._turns.send(timeout):
            sent = self._functions.cpSendCANMsg(self.number, buffer, length, identifier)
        self._last_activity = time.monotonic()
        self._wake_reader()  # an answer may follow: poll at the short interval again
        return sent

    def deliver_sent(self, sender_queue, identifier, data, to_sender):
        """A frame a Bus sent reaches the channel's other Buses, and the sender when it asked."""
        stamp = time.time()
        for host_queue in self._subscribers:
            if host_queue is not sender_queue:
                host_queue.put((stamp, identifier, data, True))
            elif to_sender:
                host_queue.put((stamp, identifier, data, False))

    def stop(self):
        """Ends the reader and takes the channel off the bus."""
        self._stopping = True
        self._wake_reader()
        self._reader.join()
        self._functions.cpDisableCAN(self.number)

    def _wake_reader(self):
        try:
            self._wake.release()
        except RuntimeError:  # a wake is pending already
            pass

    def _run(self):
        # An idle wake-up is one library call (through _poll, its arguments made once), one clock
        # read and the wait: about a hundred a second at 1 Mbit/s, so each step here counts.
        interval = self._poll_interval
        counters_due = time.monotonic() + COUNTER_PERIOD
        wait = self._wake.acquire
        while not self._stopping:
            drained = self._drain()
            if drained == DRAIN_BATCH:
                continue
            now = time.monotonic()
            if drained or now - self._last_activity < FLOWING_SECONDS:
                interval = self._poll_interval
            elif interval < self._longest_interval:
                interval = min(2 * interval, self._longest_interval)
            # Read in this wake-up when the next one could come too late (no wake-ups of their own).
            if drained >= BURST_FRAMES or now + interval >= counters_due:
                self._report_counters()
                counters_due = now + COUNTER_PERIOD
            wait(True, interval)

    def _drain(self):
        bad_identifiers = 0  # reported in their place among the frames, a run of them at once
        for drained in range(DRAIN_BATCH):
            if not self._turns.poll(self._poll):
                break
            identifier = self._identifier.value  # the reader's own buffers: read after the turn
            data = bytes(self._data[:self._length.value])
            stamp = time.time()
            if identifier > MAX_EXTENDED_IDENTIFIER:
                bad_identifiers += 1
                continue
            if bad_identifiers:
                self._report(Loss(stamp, bad_identifiers=bad_identifiers))
                bad_identifiers = 0
            for host_queue in self._subscribers:
                host_queue.put((stamp, identifier, data, True))
        else:
            drained = DRAIN_BATCH
        if bad_identifiers:
            self._report(Loss(time.time(), bad_identifiers=bad_identifiers))
        if drained:
            self._last_activity = time.monotonic()
        return drained

    def _read_counters(self):
        bus_errors, _, overruns = self._counters
        self._turns.poll(self._read_counters_call)
        return bus_errors.value, overruns.value

    def _report_counters(self):
        counts = self._read_counters()
        # The card's counters are 32-bit and may be reset by another program: count growth only.
        bus_errors, overruns = (now - before if now >= before else now
                                for now, before in zip(counts, self._last_counts))
        self._last_counts = counts
        if bus_errors or overruns:
            if bus_errors:
                self._bus_errors_at = time.monotonic()
            self._report(Loss(time.time(), overruns=overruns, bus_errors=bus_errors))

    def _report(self, loss):
        self.totals.add(loss)
        LOG.warning("channel %d: %s (since the channel opened: %d overruns, %d bus errors, %d identifiers "
                    "above 29 bits)", self.number, loss.describe(), self.totals.overruns, self.totals.bus_errors,
                    self.totals.bad_identifiers)
        for host_queue in self._subscribers:
            host_queue.put(Loss(loss.timestamp, loss.overruns, loss.bus_errors, loss.bad_identifiers))
