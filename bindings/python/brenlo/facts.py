"""The system's facts, written by tools/writer from protocol/facts.h."""

DEVICE_BASE_NAME = "TLVDEV_"  # followed by the device number
DEVICE_COUNT = 20  # devices the library tries, TLVDEV_0 upwards
SEND_ATTEMPTS = 750  # attempts of a send the driver refuses, before cpSendCANMsg gives up
SEND_RETRY_MILLISECONDS = 1  # sleep between two attempts of a send
BUS_PARAM_SETTLE_MILLISECONDS = 350  # wait after the driver accepted bus parameters
DEFAULT_QUEUE_CAPACITY = 256  # frames a receive queue of the card holds by default
MAX_QUEUE_CAPACITY = 512  # the largest receive queue the card can be given
DEFAULT_TRANSMIT_DEPTH = 32  # frames a device's transmit queue holds by default
MAX_TRANSMIT_DEPTH = 256  # the largest transmit queue a device can be given
BUS_LOG_CAPACITY = 4096  # newest frames the card's bus log keeps
REQUEST_LOG_CAPACITY = 4096  # newest requests the card's request log keeps
PLAYBACK_CAPACITY = 1024  # frames of a played log the card holds at once
PLAYBACK_CHUNK = 16  # frames of a played log per control request
CONTROLLER_CLOCK_HZ = 8000000  # the 16 MHz oscillator divided by two: python-can's f_clock

# Bit rate: (BTR0, BTR1) of the standard bit rates, the fastest first.
STANDARD_TIMINGS = {
    1_000_000: (0x00, 0x14),
    800_000: (0x00, 0x16),
    500_000: (0x00, 0x1C),
    250_000: (0x01, 0x1C),
    125_000: (0x03, 0x1C),
    100_000: (0x04, 0x1C),
    50_000: (0x09, 0x1C),
    20_000: (0x18, 0x1C),
    10_000: (0x31, 0x1C),
}
