"""The simulated card from Python: traffic, faults and the card's own counts for a program's tests.

On Linux the package runs against the simulated library libBrenlo.so, whose card the user's
processes share in shared memory (/dev/shm/brenlo-card-UID-NAME, NAME chosen by BRENLO_CARD,
"default" unless set; BRENLO_CARD=private keeps a card in this process alone, as tests want). Its
control entry takes the requests tlvctl sends to the card, and this module makes them on the card
the package's channels use, the one linux/tlvctl reaches too:

    import can
    from brenlo.simulated_card import SimulatedCard

    card = SimulatedCard()
    card.reset()                                     # devices 0 and 1 present, nothing running
    with can.Bus(interface="brenlo", channel=1, bitrate=500000) as bus:
        card.start_generator(0, 500000, 0x321, length=4, gap_micros=1000, count=100)
        card.remote_frame(500000, 0x780, b"\\x0a\\x3c")
        card.add_errors(1, bus_errors=2, overruns=0)  # the Bus receives an error frame
        ...
        assert card.device_state(1)["overruns"] == 0
        frames = card.bus_log()                       # every frame that left the bus

Bit rates are one of brenlo.timing.STANDARD_TIMINGS or a (BTR0, BTR1) pair. Records are packed
field by field, little-endian, with the codes and sizes of card_protocol (written from the
protocol's headers). Raises OSError when libBrenlo.so cannot be loaded (on Windows there is none:
drive the virtual card there with tlvctl) and RuntimeError when the card refuses a request."""
import collections
import ctypes
import struct
import sys

from ._library import library_path
from .card_protocol import (ADD_ERRORS, BUS_LOG_ENTRY_SIZE, CARD_STATE, DEVICE_STATE, FAIL_NEXT_REQUESTS,
                            LOG_HEADER_SIZE, READ_BUS_LOG, READ_REQUEST_LOG, RECORD_SIZES, REFUSE_SENDS,
                            REQUEST_LOG_ENTRY_SIZE, RESET_TO_DEFAULTS, SEND_REMOTE_FRAME, SET_PRESENT_DEVICES,
                            SET_TRANSMIT_DEPTH, START_GENERATOR, STOP_GENERATOR)
from .timing import STANDARD_TIMINGS

ALL_GENERATORS = 0xFF
ANY_DEVICE = 0xFF
FIXED, INCREMENT, RANDOM = 0, 1, 2  # generator modes of identifiers and data
RANDOM_LENGTH = 0xFF
LOG_HEADER = struct.Struct("<QQQI4x")  # firstSeq, nextSeq, lost, count
BUS_LOG_ENTRY = struct.Struct("<QQQIIIII8sBB2xIH2x")
DEVICE_STATE_RECORD = struct.Struct("<8B2I4H10I2HB3xI")
assert LOG_HEADER.size == LOG_HEADER_SIZE and BUS_LOG_ENTRY.size == BUS_LOG_ENTRY_SIZE
assert DEVICE_STATE_RECORD.size == RECORD_SIZES[DEVICE_STATE][1]
DEVICE_STATE_FIELDS = ("present onBus cardChannel status timing0 timing1 commsLedLast errorLedLast openHandles "
                       "bitRate code1 mask1 code2 mask2 queueDepth busErrors overruns commsLedCount errorLedCount "
                       "framesSent framesReceived refuseSendsLeft transmitDepth transmitQueued transmitErrorCount "
                       "receiveErrorCount errorState bitErrorsLeft").split()

# A frame that left the bus: its sequence number, when it started and ended (card clock, µs), the
# identifier, bit rate, the devices that queued it, counted a bus error or overran (bit n: device
# n), the data, its origin (a device number, 0x40 + generator slot, 0x80 remote, 0x81 played), the
# nodes that lost arbitration to it (bit n: device n, 20 + slot a generator, 24 remote, 25 played)
# and its bits from start of frame to end of frame, stuff bits included.
BusLogFrame = collections.namedtuple(
    "BusLogFrame",
    "seq start_micros end_micros identifier bit_rate delivered_to bus_error_at overrun_at data origin lost_by bits")


def _registers(rate):
    if isinstance(rate, tuple):
        return rate
    try:
        return STANDARD_TIMINGS[rate]
    except KeyError:
        raise ValueError(f"no standard timing for {rate} bit/s: give one of {sorted(STANDARD_TIMINGS)} "
                         "or a (BTR0, BTR1) pair") from None


class SimulatedCard:
    """The card of this process's libBrenlo.so (the one the brenlo package loads)."""

    def __init__(self):
        if sys.platform == "win32":
            raise OSError("the simulated card runs on Linux only; drive the virtual card with tlvctl")
        self._entry = ctypes.CDLL(library_path()).tlvSimControlRequest
        self._entry.restype = ctypes.c_uint32
        self._entry.argtypes = [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_void_p,
                                ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32)]

    def request(self, code, record=b""):
        """The answer of a control request; record must have the size of the request's input."""
        input_size, answer_size = RECORD_SIZES[code]
        if len(record) != input_size:
            raise ValueError(f"a {len(record)}-byte record for 0x{code:08X}, which takes {input_size}")
        answer = ctypes.create_string_buffer(answer_size)
        returned = ctypes.c_uint32()
        if not self._entry(code, record, len(record), answer, answer_size, ctypes.byref(returned)):
            raise RuntimeError(f"the simulated card refused the control request 0x{code:08X}")
        return answer.raw[: returned.value]

    def reset(self):
        """Devices 0 and 1 present, all settings at their defaults, generators and logs cleared."""
        self.request(RESET_TO_DEFAULTS)

    def set_present_devices(self, mask):
        """Bit n: the device TLVDEV_n exists (for the next connect)."""
        self.request(SET_PRESENT_DEVICES, struct.pack("<I", mask))

    def refuse_sends(self, device, count):
        """The device's next count sends are refused (the library retries each up to 750 times)."""
        self.request(REFUSE_SENDS, struct.pack("<BB2xI", device, 0, count))

    def fail_next_requests(self, code, count, device=ANY_DEVICE):
        """The next count requests with this request code fail (on one device, or any)."""
        self.request(FAIL_NEXT_REQUESTS, struct.pack("<IB3xI", code, device, count))

    def add_errors(self, device, bus_errors=0, overruns=0):
        """Adds to the device's error counters, as if the card had counted them."""
        self.request(ADD_ERRORS, struct.pack("<B3xII", device, bus_errors, overruns))

    def set_transmit_depth(self, device, frames):
        """The frames the device's transmit queue holds, 1 to 256 (32 after a reset)."""
        self.request(SET_TRANSMIT_DEPTH, struct.pack("<B3xI", device, frames))

    def remote_frame(self, rate, identifier, data=b""):
        """One frame from another node on the bus at this bit rate."""
        self.request(SEND_REMOTE_FRAME, struct.pack("<BBBxI8s", *_registers(rate), len(data), identifier, bytes(data)))

    def start_generator(self, slot, rate, identifier, length=8, gap_micros=0, count=0, identifier_mode=FIXED,
                        data_mode=INCREMENT, data=bytes(8), seed=0):
        """Frames from another node in slot 0 to 3: the first at once, then one every gap_micros (0:
        back to back), count of them (0: until stopped). With data_mode INCREMENT the data is a
        little-endian frame counter; length RANDOM_LENGTH draws lengths from seed."""
        record = struct.pack("<BBBBBB2xI8sIII", slot, *_registers(rate), identifier_mode, data_mode, length,
                             identifier, bytes(data), gap_micros, count, seed)
        self.request(START_GENERATOR, record)

    def stop_generator(self, slot=ALL_GENERATORS):
        self.request(STOP_GENERATOR, struct.pack("<I", slot))

    def device_state(self, device):
        """The device's settings and the card's counts for it (DEVICE_STATE_FIELDS), as a dict."""
        fields = DEVICE_STATE_RECORD.unpack(self.request(DEVICE_STATE, struct.pack("<I", device)))
        return dict(zip(DEVICE_STATE_FIELDS, fields))

    def bus_log(self, since=0):
        """The frames that left the bus from sequence number since on, as BusLogFrame; raises
        RuntimeError when the card's log (the newest 4096 frames) no longer holds some of them."""
        frames = []
        for answer, count in self._log_answers(READ_BUS_LOG, since):
            for index in range(count):
                *fields, data, length, origin, lost_by, bits = BUS_LOG_ENTRY.unpack_from(
                    answer, LOG_HEADER.size + index * BUS_LOG_ENTRY.size)
                frames.append(BusLogFrame(*fields, data[:length], origin, lost_by, bits))
        return frames

    def next_request_seq(self):
        """The sequence number the card's next device request will get."""
        return struct.unpack_from("<Q", self.request(CARD_STATE), 40)[0]

    def request_codes_since(self, seq):
        """(device, code) of every device request logged from sequence number seq on."""
        found = []
        for answer, count in self._log_answers(READ_REQUEST_LOG, seq):
            for offset in range(LOG_HEADER.size, LOG_HEADER.size + count * REQUEST_LOG_ENTRY_SIZE, REQUEST_LOG_ENTRY_SIZE):
                code, = struct.unpack_from("<I", answer, offset + 16)
                found.append((answer[offset + 32], code))
        return found

    def _log_answers(self, code, seq):
        while True:
            answer = self.request(code, struct.pack("<Q", seq))
            first, _, lost, count = LOG_HEADER.unpack_from(answer)
            if lost:
                raise RuntimeError(f"the card's log no longer holds {lost} entries from sequence number {seq} on")
            if count == 0:
                return
            yield answer, count
            seq = first + count
