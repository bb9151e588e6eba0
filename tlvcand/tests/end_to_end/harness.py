"""What the end-to-end tests of tlvcand share: a simulated card of the test's own (BRENLO_CARD,
removed after), tlvcand started on it at a free loopback port (the port its first line names) and
stopped with SIGTERM, tlvctl on the same card, and a raw socketcand client that reads until what
it got matches what it expects, with the time stamps as a pattern."""
import contextlib
import os
import pathlib
import re
import select
import signal
import socket
import subprocess
import time



def program(native, windows):
    """The Linux program, or under Wine the Windows one when its variable names it."""
    if os.environ.get(windows):
        return [os.environ["WINE"], os.environ[windows]]
    return [os.environ.get(native, native.lower())]


TLVCAND = program("TLVCAND", "TLVCAND_EXE")
if "TLVCAND_DLL_FOLDERS" in os.environ:  # where Wine finds Brenlo.dll and BrenloReader.dll
    os.environ["WINEPATH"] = os.environ["TLVCAND_DLL_FOLDERS"].replace(",", ";")
TLVCTL = program("TLVCTL", "TLVCTL_EXE")
STAMP = r"\d{10}\.\d{6}"  # seconds of the epoch, exactly six digits
ANSWER_SECONDS = 10  # generous: the machine may be busy; a right answer comes long before


@contextlib.contextmanager
def private_card(name):
    """The environment of a card named for the test, removed afterwards."""
    name = f"{name}-{os.getpid()}"[:32]
    try:
        yield dict(os.environ, BRENLO_CARD=name)
    finally:  # a failed test leaves no card behind either
        pathlib.Path(f"/dev/shm/brenlo-card-{os.geteuid()}-{name}").unlink(missing_ok=True)


def tlvctl(environment, *arguments):
    done = subprocess.run([*TLVCTL, *arguments], env=environment, capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, f"tlvctl {' '.join(arguments)}: {done.stderr}"
    return done.stdout


class Server:
    """tlvcand on the card of environment, at 127.0.0.1 and a free port."""

    def __init__(self, environment, *arguments, listen="127.0.0.1:0"):
        command = [*TLVCAND, "--listen", listen, *arguments]
        self.process = subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 60)
        first = self.process.stdout.readline() if ready else ""
        match = re.search(r"listening on [\d.]+:(\d+), buses (.*)$", first)
        if not match:
            self.process.kill()
            raise AssertionError(f"tlvcand did not start: {first!r} {self.process.stderr.read()}")
        self.port = int(match.group(1))
        self.buses = match.group(2).split()
        self.log = None

    def stop(self, stop_signal=signal.SIGTERM):
        """Ends it as a user would (None: it was asked already); its exit code and its log."""
        if self.process.poll() is None and stop_signal is not None:
            self.process.send_signal(stop_signal)
        try:
            _, self.log = self.process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            _, self.log = self.process.communicate()
            return None, self.log
        return self.process.returncode, self.log

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.stop()


class Client:
    """A socketcand client that sends bytes and checks what comes back, exactly."""

    def __init__(self, port, host="127.0.0.1"):
        self.socket = socket.create_connection((host, port), timeout=ANSWER_SECONDS)
        self.received = b""

    def send(self, data):
        self.socket.sendall(data if isinstance(data, bytes) else data.encode("ascii"))

    def expect(self, pattern):
        """Reads until everything received since the last expect is pattern in full, where @S stands
        for a time stamp and @N for a decimal number; fails when that does not come in time."""
        regex = re.compile(re.escape(pattern).replace("@S", STAMP).replace("@N", r"\d+").encode("ascii"))
        deadline = time.monotonic() + ANSWER_SECONDS
        while not regex.fullmatch(self.received):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.socket], [], [], max(0.0, left))
            if not ready:
                raise AssertionError(f"expected {pattern!r}, got {self.received!r}")
            chunk = self.socket.recv(65536)
            if not chunk:
                raise AssertionError(f"closed; expected {pattern!r}, got {self.received!r}")
            self.received += chunk
        got, self.received = self.received, b""
        return got

    def read_until_closed(self):
        data = b""
        while chunk := self.socket.recv(65536):
            data += chunk
        return data

    def close(self):
        self.socket.close()
