"""python-can figures of the brenlo interface on the simulated card, beside python-can's own
virtual interface in the same run: each figure a median of interleaved rounds with the lowest and
highest round in brackets.

usage: BRENLO_LIBRARY=.../libBrenlo.so BRENLO_READER_LIBRARY=.../libBrenloReader.so python3 can_bench.py ROUNDS"""
import contextlib
import ctypes
import io
import os
import random
import statistics
import struct
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "..", "bindings", "python"),
                os.path.join(HERE, "..", "..", "bindings", "python", "tests"),
                os.path.join(HERE, "..", "..", "virtualcard", "tool", "tests")]

import can  # noqa: E402
import can.player  # noqa: E402
import can.util  # noqa: E402
from can.interfaces.virtual import VirtualBus  # noqa: E402

import brenlo  # noqa: E402
from brenlo.bus import BrenloBus  # noqa: E402
from brenlo.channel_owner import longest_poll_interval  # noqa: E402
from brenlo.timing import PASS_ALL, STANDARD_TIMINGS  # noqa: E402
from brenlo.card_protocol import CARD_STATE  # noqa: E402
from brenlo.simulated_card import SimulatedCard  # noqa: E402
from played_log import frame_micros  # noqa: E402

RATE = 1_000_000
TIMING_1M = STANDARD_TIMINGS[RATE]
FLOOD_FRAMES = 7000  # about 0.95 s of a saturated 1 Mbit/s bus of 8-byte frames
EMPTY_FRAMES = 40_000  # about 2 s of a saturated 1 Mbit/s bus of 0-byte frames
SHORTEST_FRAME_MICROS, LONGEST_FRAME_MICROS = 55, 135  # at 1 Mbit/s, bit stuffing included
IDLE_SECONDS = 3
LATENCY_FRAMES = 500
SEND_FRAMES = 2000
card = SimulatedCard()
# As the installed package's entry point registers it, for can.player's -i: the package runs here
# from the source tree, not installed.
can.interfaces.BACKENDS["brenlo"] = ("brenlo.bus", "BrenloBus")
can.VALID_INTERFACES = can.util.VALID_INTERFACES = frozenset(can.VALID_INTERFACES | {"brenlo"})


def buses(kind):
    if kind == "brenlo":
        card.reset()
        return BrenloBus(channel=0, bitrate=RATE), BrenloBus(channel=1, bitrate=RATE)
    return VirtualBus(channel="bench"), VirtualBus(channel="bench")


class Arrivals(can.Listener):
    def __init__(self):
        self.times = []

    def on_message_received(self, msg):
        self.times.append(time.perf_counter())


def flood(kind, sender, length, frames):
    """frames back to back on a saturated bus: the card's generator, or sends to virtual's queue."""
    if kind == "brenlo":
        card.start_generator(0, TIMING_1M, 0x100, length, 0, count=frames)
        return
    for index in range(frames):
        sender.send(can.Message(arbitration_id=0x100, data=index.to_bytes(8, "little")[:length], is_extended_id=False))


def saturated_ratio(kind, length=8, frames=FLOOD_FRAMES, busy=False):
    """Frames a Notifier received over frames put on a saturated bus, with a CPU-bound Python
    thread in the program when busy."""
    sender, receiver = buses(kind)
    arrivals = Arrivals()
    notifier = can.Notifier(receiver, [arrivals], timeout=0.05)
    stop = threading.Event()
    computing = threading.Thread(target=lambda: [sum(range(10_000)) for _ in iter(stop.is_set, True)])
    if busy:
        computing.start()
    flood(kind, sender, length, frames)
    time.sleep(1.5 * frames * (SHORTEST_FRAME_MICROS if length == 0 else LONGEST_FRAME_MICROS) / 1e6 + 0.5)
    stop.set()
    if busy:
        computing.join()
    notifier.stop()
    sender.shutdown(), receiver.shutdown()
    return len(arrivals.times) / frames


def sleeping_loop_ratio(kind):
    """Frames a recv loop that sleeps 1 s of every 2 received, of EMPTY_FRAMES 0-byte frames."""
    sender, receiver = buses(kind)
    flood(kind, sender, 0, EMPTY_FRAMES)
    received = 0
    for _ in range(2):
        time.sleep(1.0)
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            received += receiver.recv(timeout=0.05) is not None
    while receiver.recv(timeout=0.2) is not None:
        received += 1
    sender.shutdown(), receiver.shutdown()
    return received / EMPTY_FRAMES


def send_while_receive_lost():
    """Frames of a 125 kbit/s stream (about 600 a second) lost while the receiving Bus sends 1,000
    frames itself, by the card's counts."""
    card.reset()
    peer, bus = BrenloBus(channel=0, bitrate=125000), BrenloBus(channel=1, bitrate=125000)
    card.start_generator(0, STANDARD_TIMINGS[125000], 0x321, 8, 1600, count=3000)
    message = can.Message(arbitration_id=0x100, data=bytes(2), is_extended_id=False)
    for _ in range(1000):
        bus.send(message)
    time.sleep(5.2)
    state = card.device_state(1)
    peer.shutdown(), bus.shutdown()
    return 3000 - state["framesReceived"] + state["overruns"]


def receive_cpu_per_frame(kind):
    """µs of the process's CPU per frame a Notifier received, over a saturated bus of 8-byte frames
    (virtual's figure includes its sender's, brenlo's the card's generator's). brenlo's sending
    channel is shut first, as its generator needs no Bus: open, it would receive every frame too."""
    sender, receiver = buses(kind)
    if kind == "brenlo":
        sender.shutdown()
    arrivals = Arrivals()
    cpu = time.process_time()
    notifier = can.Notifier(receiver, [arrivals], timeout=0.05)
    flood(kind, sender, 8, FLOOD_FRAMES)
    while len(arrivals.times) < FLOOD_FRAMES and time.process_time() - cpu < 10:
        time.sleep(0.05)
    used = time.process_time() - cpu
    notifier.stop()
    sender.shutdown(), receiver.shutdown()
    return 1e6 * used / max(1, len(arrivals.times))


def idle_share():
    """% of a core the process spends over IDLE_SECONDS, after half a second to settle."""
    time.sleep(0.5)
    cpu, wall = time.process_time(), time.monotonic()
    time.sleep(IDLE_SECONDS)
    return 100 * (time.process_time() - cpu) / (time.monotonic() - wall)


def idle_cpu(kind):
    """% of a core the process spends with one idle Bus and a Notifier."""
    sender, receiver = buses(kind)
    sender.shutdown()
    notifier = can.Notifier(receiver, [can.BufferedReader()], timeout=1.0)
    figure = idle_share()
    notifier.stop()
    receiver.shutdown()
    return figure


def idle_wake_ups():
    """% of a core of a thread that only waits, as the reader of an idle 1 Mbit/s channel does
    between its polls: what the wake-ups cost before any work."""
    interval, stop = longest_poll_interval(RATE), threading.Event()
    wake = threading.Lock()
    wake.acquire()

    def wait_only():
        while not stop.is_set():
            wake.acquire(True, interval)
    waiter = threading.Thread(target=wait_only)
    waiter.start()
    figure = idle_share()
    stop.set()
    waiter.join()
    return figure


def latencies(kind):
    """Send to receive in ms, frames sent at random times 1 to 3 ms apart."""
    sender, receiver = buses(kind)
    arrivals = Arrivals()
    notifier = can.Notifier(receiver, [arrivals], timeout=0.05)
    sent = []
    for index in range(LATENCY_FRAMES):
        time.sleep(random.uniform(0.001, 0.003))
        sent.append(time.perf_counter())
        sender.send(can.Message(arbitration_id=0x100, data=[index & 0xFF], is_extended_id=False))
    time.sleep(0.3)
    notifier.stop()
    sender.shutdown(), receiver.shutdown()
    delays = sorted(1000 * (received - start) for start, received in zip(sent, arrivals.times))
    return delays[len(delays) // 2], delays[int(len(delays) * 0.99)]


def send_rate(kind):
    """Frames a second one Bus sends, one after the other."""
    sender, receiver = buses(kind)
    message = can.Message(arbitration_id=0x100, data=bytes(8), is_extended_id=False)
    start = time.perf_counter()
    for _ in range(SEND_FRAMES):
        sender.send(message)
    rate = SEND_FRAMES / (time.perf_counter() - start)
    sender.shutdown(), receiver.shutdown()
    return rate


def library_send_rate():
    """Frames a second cpSendCANMsg sends on its own, on a channel no reader polls."""
    card.reset()
    functions = brenlo.library()
    functions.cpConnectDriver()
    for channel in (0, 1):
        functions.cpSetBusParam(channel, *TIMING_1M, *PASS_ALL)
    data = (ctypes.c_uint8 * 8)()
    start = time.perf_counter()
    for _ in range(SEND_FRAMES):
        functions.cpSendCANMsg(0, data, 8, 0x100)
    rate = SEND_FRAMES / (time.perf_counter() - start)
    for channel in (0, 1):
        functions.cpDisableCAN(channel)
    return rate


def card_clock():
    """The card's time (µs) and the number the bus log's next frame gets."""
    now, _, next_seq = struct.unpack_from("<QQQ", card.request(CARD_STATE), 16)
    return now, next_seq


def bus_share(rate, length, use_bus, seconds):
    """Frames a second one sender puts through the bus at this rate, and their share of the
    bus's time, over a window of the card's clock after the transmit queue filled: Bus.send, or
    cpSendCANMsg on a channel no reader polls."""
    card.reset()
    data = bytes(range(1, length + 1))
    if use_bus:
        bus = BrenloBus(channel=0, bitrate=rate)
        message = can.Message(arbitration_id=0x100, data=data, is_extended_id=False)
        send = lambda: bus.send(message)  # noqa: E731
    else:
        functions = brenlo.library()
        functions.cpConnectDriver()
        functions.cpSetBusParam(0, *STANDARD_TIMINGS[rate], *PASS_ALL)
        buffer = (ctypes.c_uint8 * 8).from_buffer_copy(data.ljust(8, b"\0"))
        send = lambda: functions.cpSendCANMsg(0, buffer, length, 0x100)  # noqa: E731
    for _ in range(40):  # the queue's 32 frames and a few more
        send()
    now, seq = card_clock()
    frame = card.bus_log(seq - 1)[0]
    frame_micros = frame.end_micros - frame.start_micros
    window = max(seconds * 1e6, 100 * frame_micros)
    start, first_seq = now, seq
    while now - start < window:
        for _ in range(16):
            send()
        now, seq = card_clock()
    if use_bus:
        bus.shutdown()
    else:
        functions.cpDisableCAN(0)
    frames = seq - first_seq
    return frames * 1e6 / (now - start), frames * frame_micros / (now - start)


def player_fidelity(gap_micros, frames=1000):
    """can.player replaying a log of 8-byte frames gap_micros apart (0: back to back at 1 Mbit/s,
    each frame's own time on the bus) onto channel 0: the span the frames took on the card's bus
    over the log's span."""
    card.reset()
    path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"can_bench_player_{os.getpid()}.log")
    stamp, stamps = 1700000000.0, []
    with can.CanutilsLogWriter(path, channel="can0") as writer:
        for index in range(frames):
            data = index.to_bytes(8, "little")
            writer.on_message_received(can.Message(timestamp=stamp, arbitration_id=0x100, data=data, is_extended_id=False))
            stamps.append(stamp)
            stamp += (gap_micros or frame_micros(0x100, data.hex(), RATE)) / 1e6
    _, first_seq = card_clock()
    argv = sys.argv
    sys.argv = ["can.player", "-i", "brenlo", "-c", "0", "-b", str(RATE), path]
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            can.player.main()
    finally:
        sys.argv = argv
        os.remove(path)
    time.sleep(0.1)
    played = card.bus_log(first_seq)
    return (played[-1].end_micros - played[0].end_micros) / 1e6 / (stamps[-1] - stamps[0])


def rounds(count, measure):
    """measure(kind) for both interfaces, the side that goes first alternating."""
    figures = {"brenlo": [], "virtual": []}
    for round_index in range(count):
        order = ("brenlo", "virtual") if round_index % 2 == 0 else ("virtual", "brenlo")
        for kind in order:
            figures[kind].append(measure(kind))
    return figures


def line(label, values, unit=""):
    low, high = min(values), max(values)
    print(f"{label:<58} {statistics.median(values):10.3f}{unit} ({low:.3f}-{high:.3f})")


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    flood = rounds(count, saturated_ratio)
    for kind in ("brenlo", "virtual"):
        line(f"{kind}: received/sent, saturated 1 Mbit/s bus: ratio", flood[kind])
    for length in (8, 0):
        frames = FLOOD_FRAMES if length else EMPTY_FRAMES
        busy = rounds(count, lambda kind: saturated_ratio(kind, length, frames, busy=True))
        for kind in ("brenlo", "virtual"):
            line(f"{kind}: received/sent, {length}-byte frames, a CPU-bound thread beside: ratio", busy[kind])
    sleeping = rounds(count, sleeping_loop_ratio)
    for kind in ("brenlo", "virtual"):
        line(f"{kind}: received/sent, recv loop sleeping 1 s of 2, 0-byte frames: ratio", sleeping[kind])
    line("brenlo: lost of a 125 kbit/s stream while the Bus sends 1,000 frames", [send_while_receive_lost()
                                                                                    for _ in range(count)])
    cpu = rounds(count, receive_cpu_per_frame)
    for kind in ("brenlo", "virtual"):
        line(f"{kind}: receive CPU per frame, saturated 1 Mbit/s bus, us", cpu[kind], " us")
    line("brenlo / virtual: receive CPU per frame: ratio", [b / v for b, v in zip(cpu["brenlo"], cpu["virtual"])])
    idle = rounds(count, idle_cpu)
    for kind in ("brenlo", "virtual"):
        line(f"{kind}: idle Bus with a Notifier, % of a core (1 Mbit/s)", idle[kind], " %")
    interval_ms = 1000 * longest_poll_interval(RATE)
    line(f"a thread's wait-only wake-ups every {interval_ms:.1f} ms, % of a core", [idle_wake_ups() for _ in range(count)],
         " %")
    delays = rounds(count, latencies)
    for kind in ("brenlo", "virtual"):
        line(f"{kind}: send to receive p50, ms", [p50 for p50, _ in delays[kind]], " ms")
        line(f"{kind}: send to receive p99, ms", [p99 for _, p99 in delays[kind]], " ms")
    bus_rates, library_rates = [], []
    for round_index in range(count):
        pair = (lambda: bus_rates.append(send_rate("brenlo")), lambda: library_rates.append(library_send_rate()))
        for measure in pair if round_index % 2 == 0 else pair[::-1]:
            measure()
    line("brenlo: Bus.send rate / cpSendCANMsg's own rate: ratio",
         [bus / own for bus, own in zip(bus_rates, library_rates)])
    line("brenlo: Bus.send, frames/s", bus_rates)
    line("cpSendCANMsg alone, frames/s", library_rates)
    line("virtual: Bus.send, frames/s", rounds(count, send_rate)["virtual"])
    for gap in (1000, 500, 200, 0):
        label = f"{gap} us apart" if gap else "back to back"
        line(f"brenlo: can.player, 1000 frames {label} at 1 Mbit/s: played span / log span",
             [player_fidelity(gap) for _ in range(max(1, count // 3))])
    for rate in sorted(STANDARD_TIMINGS):
        for length in (8, 0):
            for use_bus, who in ((True, "Bus.send"), (False, "cpSendCANMsg")):
                figures = [bus_share(rate, length, use_bus, 0.5) for _ in range(max(1, count // 3))]
                line(f"brenlo: {who} at {rate} bit/s, {length}-byte frames, share of the bus", [s for _, s in figures])


if __name__ == "__main__":
    main()
