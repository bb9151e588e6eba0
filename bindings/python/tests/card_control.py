"""The simulated card's control entry for tests: the records of \\\\.\\TLVCTL
(protocol/control_protocol.h), packed field by field, little-endian, sent through
tlvSimControlRequest of the libBrenlo.so that the brenlo package loads in this process. The codes
and record sizes come from protocol_codes, which the build writes from the protocol headers; every
record is checked against its size there."""
import ctypes
import struct

from brenlo._library import library_path
from protocol_codes import (ADD_ERRORS, CARD_STATE, DEVICE_STATE, LOG_HEADER_SIZE, READ_REQUEST_LOG, RECORD_SIZES,
                            REFUSE_SENDS, REQUEST_LOG_ENTRY_SIZE, RESET_TO_DEFAULTS, SEND_REMOTE_FRAME,
                            SET_PRESENT_DEVICES, START_GENERATOR)

GENERATOR_INCREMENT = 1
LOG_HEADER = struct.Struct("<QQQI4x")  # firstSeq, nextSeq, lost, count
DEVICE_STATE_RECORD = struct.Struct("<8B2I4H8I")
assert LOG_HEADER.size == LOG_HEADER_SIZE and DEVICE_STATE_RECORD.size == RECORD_SIZES[DEVICE_STATE][1]


class Card:
    def __init__(self):
        self._entry = ctypes.CDLL(library_path()).tlvSimControlRequest
        self._entry.restype = ctypes.c_uint32
        self._entry.argtypes = [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_void_p,
                                ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32)]

    def request(self, code, record=b""):
        """The answer of a control request; record must have the size of the request's input."""
        input_size, answer_size = RECORD_SIZES[code]
        assert len(record) == input_size, f"a {len(record)}-byte record for 0x{code:08X}, which takes {input_size}"
        answer = ctypes.create_string_buffer(answer_size)
        returned = ctypes.c_uint32()
        if not self._entry(code, record, len(record), answer, answer_size, ctypes.byref(returned)):
            raise RuntimeError(f"control request 0x{code:08X} failed")
        return answer.raw[: returned.value]

    def reset(self):
        self.request(RESET_TO_DEFAULTS)

    def set_present_devices(self, mask):
        self.request(SET_PRESENT_DEVICES, struct.pack("<I", mask))

    def refuse_sends(self, device, count):
        self.request(REFUSE_SENDS, struct.pack("<BB2xI", device, 0, count))

    def add_errors(self, device, bus_errors, overruns):
        """Adds to the device's error counters, as if the card had counted them."""
        self.request(ADD_ERRORS, struct.pack("<B3xII", device, bus_errors, overruns))

    def remote_frame(self, timing, identifier, data):
        self.request(SEND_REMOTE_FRAME, struct.pack("<BBBxI8s", *timing, len(data), identifier, bytes(data)))

    def start_generator(self, slot, timing, identifier, length, gap_micros, count=0):
        """Frames with identifier and a little-endian frame counter as data, one every gap_micros."""
        record = struct.pack("<BBBBBB2xI8sIII", slot, *timing, 0, GENERATOR_INCREMENT, length,
                             identifier, bytes(8), gap_micros, count, 0)
        self.request(START_GENERATOR, record)

    def device_state(self, device):
        fields = DEVICE_STATE_RECORD.unpack(self.request(DEVICE_STATE, struct.pack("<I", device)))
        names = ("present onBus cardChannel status timing0 timing1 commsLedLast errorLedLast openHandles "
                 "bitRate code1 mask1 code2 mask2 queueDepth busErrors overruns commsLedCount errorLedCount "
                 "framesSent framesReceived refuseSendsLeft").split()
        return dict(zip(names, fields))

    def next_request_seq(self):
        return struct.unpack_from("<Q", self.request(CARD_STATE), 40)[0]

    def request_codes_since(self, seq):
        """(device, code) of every device request logged from sequence number seq on."""
        found = []
        while True:
            answer = self.request(READ_REQUEST_LOG, struct.pack("<Q", seq))
            first, _, lost, count = LOG_HEADER.unpack_from(answer)
            assert lost == 0, "the request log overflowed"
            for index in range(count):
                offset = LOG_HEADER.size + index * REQUEST_LOG_ENTRY_SIZE
                code, = struct.unpack_from("<I", answer, offset + 16)
                found.append((answer[offset + 32], code))
            if count == 0:
                return found
            seq = first + count
