"""Checks a played log against the log it was played from, as tlvctl play puts frames on the
bus: the same frames in the same order, each leaving the bus at its offset from the first frame,
or right behind the frame before when that has not left by then (a frame lasts its stuffed bits
and the interframe space at the bit rate). Times are read from the text, to the microsecond.

usage: played_log.py check ORIGINAL PLAYED [BIT_RATE]   (exit 1 with the differences)
       played_log.py write-python-can FILE               (a log written by python-can)
"""
import sys


def read_log(path):
    """(micros, identifier, data) of each line: '(SECONDS.MICROS) IFACE ID#DATA [R|T]'."""
    frames = []
    with open(path, encoding="ascii") as log:
        for line in log:
            stamp, _, frame = line.split()[:3]
            seconds, micros = stamp.strip("()").split(".")
            identifier, data = frame.split("#")
            frames.append((int(seconds) * 1000000 + int(micros.ljust(6, "0")), int(identifier, 16), data))
    return frames


def frame_bits(identifier, data):
    """Bits from start of frame to end of frame: the fields, CRC-15 (0x4599), stuff bits."""
    payload = bytes.fromhex(data)
    if identifier > 0x7FF:  # extended: base, SRR, IDE, extension, RTR, r1, r0
        bits = [0] + _bits(identifier >> 18, 11) + [1, 1] + _bits(identifier & 0x3FFFF, 18) + [0, 0, 0]
    else:  # standard: identifier, RTR, IDE, r0
        bits = [0] + _bits(identifier, 11) + [0, 0, 0]
    bits += _bits(len(payload), 4) + [bit for byte in payload for bit in _bits(byte, 8)]
    crc = 0
    for bit in bits:
        feedback = bit ^ (crc >> 14 & 1)
        crc = (crc << 1) & 0x7FFF
        if feedback:
            crc ^= 0x4599
    bits += _bits(crc, 15)
    stuff, run, last = 0, 0, None
    for bit in bits:
        run = run + 1 if bit == last else 1
        last = bit
        if run == 5:
            stuff, run, last = stuff + 1, 1, 1 - bit
    return len(bits) + stuff + 10  # CRC delimiter, ACK slot and delimiter, end of frame


def _bits(value, width):
    return [value >> shift & 1 for shift in range(width - 1, -1, -1)]


def frame_micros(identifier, data, bit_rate):
    return -(-(frame_bits(identifier, data) + 3) * 1000000 // bit_rate)  # with the interframe space


def played_ends(frames, bit_rate):
    ends, offset, end = [], 0, 0
    for n, (micros, identifier, data) in enumerate(frames):
        offset = max(offset, micros - frames[0][0])
        end = 0 if n == 0 else max(offset, end + frame_micros(identifier, data, bit_rate))
        ends.append(end)
    return ends


def check(original_path, played_path, bit_rate):
    original, played = read_log(original_path), read_log(played_path)
    failures = []
    if [f[1:] for f in original] != [f[1:] for f in played]:
        failures.append("the frames differ: %d played of %d" % (len(played), len(original)))
    else:
        expected = played_ends(original, bit_rate)
        for n in range(1, len(played)):
            gap, want = played[n][0] - played[n - 1][0], expected[n] - expected[n - 1]
            if gap != want:
                failures.append("gap before frame %d: %d us, not %d" % (n, gap, want))
    for failure in failures[:20]:
        print("FAILED:", failure)
    if not failures:
        print("%d frames played with the log's gaps" % len(played))
    return 1 if failures else 0


def write_python_can(path):
    """Standard and extended identifiers, lengths 0 to 8, gaps from none to 1.5 s, both directions."""
    import can

    times = [0.0, 0.0, 0.00001, 0.0002, 0.001, 0.0015, 0.25, 1.75, 1.7502, 1.75021]
    with can.CanutilsLogWriter(path, channel="vcan0") as writer:
        for n, at in enumerate(times):
            writer.on_message_received(can.Message(
                timestamp=1700000000.0 + at, arbitration_id=(0x1ABCDE00 + n) if n % 3 == 1 else 0x100 + n,
                is_extended_id=n % 3 == 1, data=bytes(range(n % 9)), is_rx=n % 2 == 0))


if __name__ == "__main__":
    if sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 125000))
    write_python_can(sys.argv[2])
