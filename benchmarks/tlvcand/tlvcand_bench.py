"""tlvcand's figures on a simulated card of the run's own: a saturated 1 Mbit/s bus (8-byte and
empty frames, from tlvctl's generator) carried to 1 and to 8 clients (frames received over frames
the generator sent, goal 1.000 each), the server's CPU per frame, send to receive through the server
beside direct (p50/p99), and one slow client beside fast ones.

usage: TLVCAND=... TLVCTL=... BRENLO_LIBRARY=... BRENLO_READER_LIBRARY=... python3 tlvcand_bench.py SCALE
(SCALE 1 the full run; 0.2 a short one)"""
import os
import select
import socket
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "..", "tlvcand", "tests", "end_to_end"),
                os.path.join(HERE, "..", "..", "bindings", "python")]

import can  # noqa: E402
from brenlo.bus import BrenloBus  # noqa: E402

from harness import Client, Server, private_card, tlvctl  # noqa: E402

SCALE = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
FRAMES = {8: int(40000 * SCALE), 0: int(100000 * SCALE)}  # about 4.6 s of each at 1 Mbit/s
LATENCY_FRAMES = int(1000 * SCALE)
QUIET_SECONDS = 1.0  # a stream has ended when nothing came for this long


def raw_clients(server, count, bus="can0", receive_buffer=None):
    clients = []
    for _ in range(count):
        client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer:
            client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        client.connect(("127.0.0.1", server.port))
        client.sendall(f"< open {bus} >< rawmode >".encode())
        clients.append(client)
    time.sleep(0.5)  # past the quiet time after rawmode
    for client in clients:
        client.setblocking(False)
    return clients


def count_frames(clients, until_quiet=QUIET_SECONDS):
    """Frames each client reads until none of them got anything for until_quiet seconds, and the
    end of what each read."""
    counts = {client: 0 for client in clients}
    text = {client: b"" for client in clients}
    while True:
        ready, _, _ = select.select(clients, [], [], until_quiet)
        if not ready:
            break
        for client in ready:
            # Counted with the end of what came before: a line may be cut between two reads.
            data = text[client] + client.recv(1 << 20)
            counts[client] += data.count(b"< frame")
            text[client] = data[-80:]
            counts[client] -= text[client].count(b"< frame")
    return [counts[client] + text[client].count(b"< frame") for client in clients], text


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def saturated(server, environment, clients_count, length):
    clients = raw_clients(server, clients_count)
    frames = FRAMES[length]
    cpu_before = cpu_seconds(server.process.pid)
    tlvctl(environment, "gen", "0", "-b", "1M", "-g", "0", "-I", "123", "-D", "i", "-L", str(length), "-n", str(frames))
    counts, _ = count_frames(clients)
    cpu = cpu_seconds(server.process.pid) - cpu_before
    for client in clients:
        client.close()
    ratios = [count / frames for count in counts]
    print(f"{length}-byte frames, {clients_count} client{'s' if clients_count > 1 else ' '}  sent {frames:7d}  "
          f"received/sent min {min(ratios):.3f} max {max(ratios):.3f}   server cpu {cpu * 1e6 / frames:6.1f} us a frame "
          f"({cpu * 1e6 / frames / clients_count:5.1f} us a frame and client)")


def percentiles(values):
    ordered = sorted(values)
    return statistics.median(ordered), ordered[int(0.99 * (len(ordered) - 1))]


def latency(server, environment):
    """A frame sent by one client on can0 to its arrival at a client on can1 (the card carries it
    from channel 0 to channel 1), beside a brenlo Bus on channel 2 sending to one on channel 3."""
    sender, receiver = raw_clients(server, 1, "can0")[0], raw_clients(server, 1, "can1")[0]
    sender.setblocking(True)
    through = []
    for n in range(LATENCY_FRAMES):
        started = time.perf_counter()
        sender.sendall(f"< send 321 2 {n & 0xFF:X} {n >> 8:X} >".encode())
        got = b""
        while b">" not in got:
            select.select([receiver], [], [], 5)
            got += receiver.recv(4096)
        through.append(time.perf_counter() - started)
    sender.close()
    receiver.close()
    tlvctl(environment, "config", "devices", "0-3")
    direct = []
    with BrenloBus(channel=2, bitrate=1000000) as out, BrenloBus(channel=3, bitrate=1000000) as back:
        for n in range(LATENCY_FRAMES):
            started = time.perf_counter()
            out.send(can.Message(arbitration_id=0x321, data=bytes([n & 0xFF, n >> 8]), is_extended_id=False))
            back.recv(5)
            direct.append(time.perf_counter() - started)
    (p50, p99), (d50, d99) = percentiles(through), percentiles(direct)
    print(f"send to receive, {LATENCY_FRAMES} frames: through tlvcand p50 {p50 * 1e3:.3f} ms p99 {p99 * 1e3:.3f} ms; "
          f"direct (brenlo Bus) p50 {d50 * 1e3:.3f} ms p99 {d99 * 1e3:.3f} ms; p50 difference "
          f"{(p50 - d50) * 1e3:+.3f} ms (goal at most +0.5)")


def slow_beside_fast(server, environment):
    fast = raw_clients(server, 4)
    slow = raw_clients(server, 1, receive_buffer=4096)[0]
    frames = 3 * FRAMES[0]  # more than the slow one's queue and socket buffers hold
    tlvctl(environment, "gen", "0", "-b", "1M", "-g", "0", "-I", "123", "-D", "i", "-L", "0", "-n", str(frames))
    counts, _ = count_frames(fast)
    slow_counts, tail = count_frames([slow], until_quiet=2.0)
    told = tail[slow].split(b"< error ")[-1].split(b" frames lost")[0] if b"frames lost" in tail[slow] else b"0"
    print(f"one slow client beside 4 fast, {frames} empty frames: fast received/sent min {min(counts) / frames:.3f} "
          f"max {max(counts) / frames:.3f}; the slow one read {slow_counts[0]} when it read at last, told of "
          f"{told.decode()} lost")
    for client in fast + [slow]:
        client.close()


def main():
    with private_card("tlvcand-bench") as environment:
        os.environ["BRENLO_CARD"] = environment["BRENLO_CARD"]
        with Server(environment, "--bitrate", "0=1M", "--bitrate", "1=1M") as server:
            for length in (8, 0):
                for clients in (1, 8):
                    saturated(server, environment, clients, length)
            slow_beside_fast(server, environment)
            latency(server, environment)


if __name__ == "__main__":
    main()
