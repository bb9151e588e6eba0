"""Two python -m can.logger processes on one channel of one shared card are two listeners, as on a
bus: each logs every frame of a generator in another process (tlvctl gen), and when one exits the
other goes on logging. The card's queue holds more than each generator run sends, so no frame is
lost however slowly a logger is scheduled; the test waits for the frames, never for a time."""
import re
import signal
import subprocess
import sys
import threading
import time

from test_shared_card import shared_card, tlvctl  # noqa: F401 (the fixture)

LINE = re.compile(r"ID:\s+([0-9a-f]+)\s.*DL:\s+(\d)\s+((?:[0-9a-f]{2} )*)")
FIRST, SECOND = 200, 100  # frames of the two generator runs, fewer than a queue holds


class Logger:
    """can.logger printing each frame as it logs it, its lines read as they come."""

    def __init__(self, environment):
        command = [sys.executable, "-u", "-m", "can.logger", "-i", "brenlo", "-c", "0", "-b", "125000"]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        env=environment)
        self.lines, self.connected = [], threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        assert self.connected.wait(20), "".join(self.lines)

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line)
            if "Connected to BrenloBus" in line:
                self.connected.set()

    def frames(self):
        found = [LINE.search(line) for line in list(self.lines)]
        return [(int(m.group(1), 16), int.from_bytes(bytes.fromhex(m.group(3)), "little")) for m in found if m]

    def wait_for(self, count):
        deadline = time.monotonic() + 30
        while len(self.frames()) < count and time.monotonic() < deadline and self.process.poll() is None:
            time.sleep(0.05)
        return self.frames()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        try:
            self.process.wait(timeout=10)
        finally:
            if self.process.poll() is None:
                self.process.kill()
            self.reader.join(5)
        return self.process.returncode


def generate(environment, identifier, count):
    tlvctl(environment, "gen", "0", "-b", "125k", "-g", "2", "-I", identifier, "-D", "i", "-L", "4", "-n", str(count))


def test_two_loggers_on_one_channel_each_log_every_frame_and_one_leaving_takes_nothing_away(shared_card):  # noqa: F811
    first_run = [(0x321, n) for n in range(FIRST)]
    second_run = [(0x322, n) for n in range(SECOND)]
    leaving, staying = Logger(shared_card), Logger(shared_card)
    try:
        generate(shared_card, "321", FIRST)
        assert leaving.wait_for(FIRST) == first_run, "".join(leaving.lines[-5:])
        assert staying.wait_for(FIRST) == first_run, "".join(staying.lines[-5:])
        assert leaving.stop() == 0, "".join(leaving.lines)
        assert " on-bus " in tlvctl(shared_card, "status", "0")

        generate(shared_card, "322", SECOND)
        assert staying.wait_for(FIRST + SECOND) == first_run + second_run, "".join(staying.lines[-5:])
        assert leaving.frames() == first_run
    finally:
        leaving.stop()
        staying.stop()
