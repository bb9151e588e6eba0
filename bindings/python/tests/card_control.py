"""The simulated card's control entry for tests: the records of \\\\.\\TLVCTL
(protocol/control_protocol.h), packed field by field, little-endian, sent through
tlvSimControlRequest of the libBrenlo.so that the brenlo package loads in this process."""
import ctypes
import struct

from brenlo._library import library_path


def _code(function):
    return 0x80000000 + 4 * function


RESET = _code(0x900)
SET_PRESENT_DEVICES = _code(0x901)
REFUSE_SENDS = _code(0x905)
REMOTE_FRAME = _code(0x90B)
GENERATOR_START = _code(0x90C)
READ_REQUEST_LOG = _code(0x90F)
GET_DEVICE_STATE = _code(0x910)
GET_CARD_STATE = _code(0x911)

IOCTL_CAN_GET_MSG = 0x80002004
IOCTL_CAN_GET_CHANNEL_COUNT = 0x80002038

GENERATOR_INCREMENT = 1
LOG_HEADER = struct.Struct("<QQQI4x")  # firstSeq, nextSeq, lost, count
REQUEST_LOG_ENTRY_SIZE = 80
REQUEST_LOG_BATCH = 64
DEVICE_STATE = struct.Struct("<8B2I4H8I")
CARD_STATE_SIZE = 48 + 4 * 36


class Card:
    def __init__(self):
        self._entry = ctypes.CDLL(library_path()).tlvSimControlRequest
        self._entry.restype = ctypes.c_uint32
        self._entry.argtypes = [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_void_p,
                                ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32)]

    def request(self, code, record=b"", answer_size=0):
        answer = ctypes.create_string_buffer(answer_size)
        returned = ctypes.c_uint32()
        if not self._entry(code, record, len(record), answer, answer_size, ctypes.byref(returned)):
            raise RuntimeError(f"control request 0x{code:08X} failed")
        return answer.raw[: returned.value]

    def reset(self):
        self.request(RESET)

    def set_present_devices(self, mask):
        self.request(SET_PRESENT_DEVICES, struct.pack("<I", mask))

    def refuse_sends(self, device, count):
        self.request(REFUSE_SENDS, struct.pack("<BB2xI", device, 0, count))

    def remote_frame(self, timing, identifier, data):
        self.request(REMOTE_FRAME, struct.pack("<BBBxI8s", *timing, len(data), identifier, bytes(data)))

    def start_generator(self, slot, timing, identifier, length, gap_micros, count=0):
        """Frames with identifier and a little-endian frame counter as data, one every gap_micros."""
        record = struct.pack("<BBBBBB2xI8sIII", slot, *timing, 0, GENERATOR_INCREMENT, length,
                             identifier, bytes(8), gap_micros, count, 0)
        self.request(GENERATOR_START, record)

    def device_state(self, device):
        fields = DEVICE_STATE.unpack(self.request(GET_DEVICE_STATE, struct.pack("<I", device), DEVICE_STATE.size))
        names = ("present onBus cardChannel status timing0 timing1 commsLedLast errorLedLast openHandles "
                 "bitRate code1 mask1 code2 mask2 queueDepth busErrors overruns commsLedCount errorLedCount "
                 "framesSent framesReceived refuseSendsLeft").split()
        return dict(zip(names, fields))

    def next_request_seq(self):
        return struct.unpack_from("<Q", self.request(GET_CARD_STATE, b"", CARD_STATE_SIZE), 40)[0]

    def request_codes_since(self, seq):
        """(device, code) of every device request logged from sequence number seq on."""
        found = []
        while True:
            answer = self.request(READ_REQUEST_LOG, struct.pack("<Q", seq),
                                  LOG_HEADER.size + REQUEST_LOG_BATCH * REQUEST_LOG_ENTRY_SIZE)
            first, _, lost, count = LOG_HEADER.unpack_from(answer)
            assert lost == 0, "the request log overflowed"
            for index in range(count):
                offset = LOG_HEADER.size + index * REQUEST_LOG_ENTRY_SIZE
                code, = struct.unpack_from("<I", answer, offset + 16)
                found.append((answer[offset + 32], code))
            if count == 0:
                return found
            seq = first + count
