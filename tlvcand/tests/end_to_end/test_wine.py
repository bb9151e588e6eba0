"""tlvcand.exe under Wine on the virtual card (the fixture's prefix, WINEPREFIX), reached from Linux
over TCP on the loopback address: the table of bytes of test_bytes.py, the virtual card's frames
through wine tlvctl.exe, and a clean end on Ctrl+C."""
import os
import pathlib
import signal

import pytest

from harness import Client, Server, tlvctl
from test_bytes import CASES, run_case

RATES = ["--bitrate", "0=500k", "--bitrate", "1=500k"]


@pytest.fixture(scope="module")
def server():
    environment = dict(os.environ)
    tlvctl(environment, "reset")
    with Server(environment, *RATES) as running:
        running.environment = environment
        yield running


@pytest.mark.parametrize("name", CASES)
def test_bytes_under_wine(server, name):
    run_case(server, name)


def newest_windows_process(prefix):
    """The process id of the tlvcand.exe of this prefix started last: wine starts it apart from the
    process the test started (start.exe /exec), and Wine turns a SIGINT to it into the console's
    Ctrl+C."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        try:
            command = (entry / "cmdline").read_bytes().split(b"\0")[0]
            environment = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if command.lower().endswith(b"tlvcand.exe") and f"WINEPREFIX={prefix}".encode() in environment:
            started = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[19])
            found.append((started, int(entry.name)))
    assert found, "tlvcand.exe is not running"
    return max(found)[1]


def test_ctrl_c_closes_every_connection():
    server = Server(dict(os.environ), *RATES)
    client = Client(server.port)
    client.expect("< hi >")
    os.kill(newest_windows_process(os.environ["WINEPREFIX"]), signal.SIGINT)
    code, log = server.stop(None)
    assert client.read_until_closed() == b"< error the server is ending >"
    assert code == 0, log
