"""tlvcand's life: its options, a clean end on SIGINT and SIGTERM that closes every connection,
many clients on one bus, and the beacon, sent only to a loopback address of the test's own."""
import random
import signal
import socket
import subprocess

import pytest

from harness import TLVCAND, Client, Server, private_card, tlvctl

BEACON_PORT = 42000


def run(*arguments):
    return subprocess.run([*TLVCAND, *arguments], capture_output=True, text=True, timeout=30)


def test_help_and_version():
    done = run("--help")
    assert done.returncode == 0 and done.stdout.startswith("usage: tlvcand")
    done = run("--version")
    assert done.returncode == 0 and done.stdout.startswith("tlvcand ")


@pytest.mark.parametrize("arguments", [["--bitrate", "0=123456"], ["--listen", "localhost"], ["--bogus"]])
def test_bad_options_are_refused(arguments):
    done = run(*arguments)
    assert done.returncode == 2 and done.stderr.startswith("tlvcand: ")


@pytest.mark.parametrize("stop_signal", [signal.SIGINT, signal.SIGTERM])
def test_a_stop_signal_closes_every_connection_and_ends_cleanly(stop_signal):
    with private_card("tlvcand-stop") as environment:
        server = Server(environment)
        clients = [Client(server.port) for _ in range(3)]
        for client in clients:
            client.expect("< hi >")
        clients[0].send("< open can0 >< rawmode >")
        clients[0].expect("< ok >< ok >")
        code, log = server.stop(stop_signal)
        for client in clients:
            assert client.read_until_closed() == b"< error the server is ending >"
        assert code == 0, log
        assert "ending: closing every connection" in log


def test_many_clients_of_one_bus_each_get_every_frame_once():
    with private_card("tlvcand-many") as environment, Server(environment, "--bitrate", "0=1M") as server:
        clients = [Client(server.port) for _ in range(12)]
        for client in clients:
            client.expect("< hi >")
            client.send("< open can0 >< rawmode >")
            client.expect("< ok >< ok >")
        tlvctl(environment, "gen", "0", "-g", "0.1", "-I", "123", "-D", "i", "-L", "2", "-n", "200")
        expected = "".join(f" < frame 123 @S {n & 0xFF:02X}{n >> 8:02X} >" for n in range(200))
        for client in clients:
            client.expect(expected)
            client.close()


def beacon_receiver():
    """A UDP socket at port 42000 of a loopback address no other test is likely to take."""
    for _ in range(20):
        address = f"127.{random.randint(1, 254)}.{random.randint(0, 255)}.{random.randint(1, 254)}"
        receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            receiver.bind((address, BEACON_PORT))
            return receiver, address
        except OSError:
            receiver.close()
    raise AssertionError("no free loopback address for the beacon")


def test_the_beacon_names_the_server_and_its_buses():
    receiver, address = beacon_receiver()
    receiver.settimeout(10)
    with private_card("tlvcand-beacon") as environment, Server(environment, "--beacon", address) as server:
        first, _ = receiver.recvfrom(4096)
        second, _ = receiver.recvfrom(4096)
    receiver.close()
    host = socket.gethostname()
    expected = (f'<CANBeacon name="{host}" type="SocketCAN" description="tlvcand">\n'
                f'<URL>can://127.0.0.1:{server.port}</URL><Bus name="can0"/><Bus name="can1"/></CANBeacon>').encode()
    assert first == expected and second == expected
