"""python-can 4.1.0's own socketcand interface through tlvcand, end to end on one simulated card:
a socketcand Bus on can0 against a brenlo Bus on channel 2 and tlvctl's generator, and
python3 -m can.logger -i socketcand recording a generator's stream with nothing lost.

tlvcand serves the channels present when it starts (0 and 1); channel 2 is added after, for the
brenlo Bus alone, so that no two programs read one channel's queue.

Two differences come from that client, not from the server (both mended in later python-can):
it marks every frame it receives extended, and it sends an extended identifier below 0x800
unpadded, so the server reads it as the standard one."""
import os
import re
import select
import signal
import subprocess
import sys
import time

import can
import pytest

from harness import Client, Server, private_card, tlvctl

RATE = 500000


@pytest.fixture
def served_card():
    with private_card("tlvcand-pycan") as environment, \
            Server(environment, "--bitrate", f"0={RATE}", "--bitrate", f"1={RATE}") as server:
        tlvctl(environment, "config", "devices", "0-2")
        os.environ["BRENLO_CARD"] = environment["BRENLO_CARD"]  # the brenlo Bus of this process
        server.environment = environment
        yield server


def socketcand_bus(server, bus="can0"):
    return can.Bus(interface="socketcand", channel=bus, host="127.0.0.1", port=server.port)


def receive(bus, count, seconds=20):
    messages = []
    deadline = time.monotonic() + seconds
    while len(messages) < count and time.monotonic() < deadline:
        message = bus.recv(0.5)
        if message is not None:
            messages.append(message)
    return messages


def test_socketcand_bus_against_a_brenlo_bus(served_card):
    with socketcand_bus(served_card) as remote, can.Bus(interface="brenlo", channel=2, bitrate=RATE) as local:
        remote.send(can.Message(arbitration_id=0x123, data=b"\x11\x22", is_extended_id=False))
        remote.send(can.Message(arbitration_id=0x1ABCDEF0, data=bytes(range(8)), is_extended_id=True))
        remote.send(can.Message(arbitration_id=0x7FF, data=b"", is_extended_id=False))
        got = receive(local, 3)
        assert [(m.arbitration_id, m.is_extended_id, bytes(m.data)) for m in got] == [
            (0x123, False, b"\x11\x22"), (0x1ABCDEF0, True, bytes(range(8))), (0x7FF, False, b"")]

        local.send(can.Message(arbitration_id=0x456, data=b"\xAA" * 8, is_extended_id=False))
        local.send(can.Message(arbitration_id=0x1FFFFFFF, data=b"\x01", is_extended_id=True))
        got = receive(remote, 2)
        assert [(m.arbitration_id, bytes(m.data)) for m in got] == [(0x456, b"\xAA" * 8), (0x1FFFFFFF, b"\x01")]
        assert all(m.is_extended_id for m in got), "python-can 4.1.0 marks every frame extended"


def test_the_server_writes_what_the_client_misreads(served_card):
    """The same frame through a raw client: three digits, standard; and python-can's extended
    0x123 arrives as the standard 0x123."""
    watcher = Client(served_card.port)
    watcher.expect("< hi >")
    watcher.send("< open can0 >< rawmode >")
    watcher.expect("< ok >< ok >")
    with socketcand_bus(served_card) as remote:
        time.sleep(0.5)  # the watcher's quiet time after rawmode has passed
        remote.send(can.Message(arbitration_id=0x123, data=b"\x01", is_extended_id=True))
        watcher.expect(" < frame 123 @S 01 >")
    watcher.close()


def test_the_client_connects_while_the_bus_is_busy(served_card):
    """Its constructor reads rawmode's < ok > with one recv: frames must not come with it."""
    tlvctl(served_card.environment, "gen", "0", "-g", "0.2", "-I", "321", "-D", "i", "-L", "8")
    try:
        for _ in range(5):
            with socketcand_bus(served_card) as remote:
                assert remote.recv(5) is not None
    finally:
        tlvctl(served_card.environment, "gen", "stop")


def test_a_generator_reaches_the_socketcand_bus(served_card):
    with socketcand_bus(served_card) as remote:
        tlvctl(served_card.environment, "gen", "0", "-g", "1", "-I", "321", "-D", "i", "-L", "4", "-n", "300")
        got = receive(remote, 300)
    counters = [int.from_bytes(m.data, "little") for m in got]
    assert {m.arbitration_id for m in got} == {0x321}
    assert counters == list(range(300))


def test_can_logger_records_a_generators_stream_with_nothing_lost(served_card):
    frames = 5000
    logger = subprocess.Popen(
        [sys.executable, "-m", "can.logger", "-i", "socketcand", "-c", "can1", "--host=127.0.0.1",
         f"--port={served_card.port}"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
        env=dict(served_card.environment, PYTHONUNBUFFERED="1"))
    try:
        printed = PrintedLines(logger.stdout)
        assert printed.next().startswith("Connected to SocketCanDaemonBus")
        printed.next()  # Can Logger (Started on ...)
        time.sleep(0.5)  # the session's quiet time after rawmode
        # Back to back at 500 kbit/s: the bus saturated by frames of 8 bytes.
        tlvctl(served_card.environment, "gen", "0", "-g", "0.05", "-I", "123", "-D", "i", "-L", "8",
               "-n", str(frames))
        counters = []
        while not counters or counters[-1] < frames - 1:
            line = printed.next()
            if line is None:
                break
            counters.append(counter_of(line))
    finally:
        logger.send_signal(signal.SIGINT)
        logger.communicate(timeout=30)
    assert counters == list(range(frames))


class PrintedLines:
    """Lines of a pipe as they come, None once none came for 20 s."""

    def __init__(self, pipe):
        self.pipe = pipe
        self.lines = []
        self.pending = b""

    def next(self):
        while not self.lines:
            ready, _, _ = select.select([self.pipe], [], [], 20)
            chunk = os.read(self.pipe.fileno(), 65536) if ready else b""
            if not chunk:
                return None
            *lines, self.pending = (self.pending + chunk).split(b"\n")
            self.lines += [line.decode() for line in lines]
        return self.lines.pop(0)


def counter_of(printed):
    """The generator's counter: the data of can.logger's line, little-endian."""
    data = re.search(r"DL:\s+8\s+((?:[0-9a-f]{2} ?){8})", printed)
    assert data, printed
    return int.from_bytes(bytes.fromhex(data.group(1)), "little")
