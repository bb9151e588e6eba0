"""recv(timeout) on the Bus's receive queue: timeout=0 takes what is queued without waiting, a
timeout waits that long, None waits until a frame comes (and a signal, Ctrl-C, ends the wait); the
reader polls the card meanwhile."""
import signal
import threading
import time

import can
import pytest


def test_timeout_zero_takes_only_what_is_queued(bus_pair):
    bus0, bus1 = bus_pair
    assert bus1.recv(timeout=0) is None
    bus0.send(can.Message(arbitration_id=0x10, is_extended_id=False))
    time.sleep(0.05)  # the frame is on the bus for about 0.4 ms, the reader polls every 1 ms after a send
    assert bus1.recv(timeout=0).arbitration_id == 0x10


def test_a_timeout_waits_that_long(bus_pair):
    _, bus1 = bus_pair
    start = time.monotonic()
    assert bus1.recv(timeout=0.2) is None
    assert time.monotonic() - start >= 0.2


def test_no_timeout_waits_for_the_next_frame(bus_pair):
    bus0, bus1 = bus_pair
    later = threading.Timer(0.2, lambda: bus0.send(can.Message(arbitration_id=0x77, is_extended_id=False)))
    later.start()
    start = time.monotonic()
    received = bus1.recv()
    later.join()
    assert received.arbitration_id == 0x77
    assert time.monotonic() - start >= 0.2


@pytest.mark.parametrize("call", ["recv", "send"])
def test_a_nan_timeout_is_refused(bus_pair, call):
    bus0, _ = bus_pair
    with pytest.raises(ValueError, match="nan"):
        if call == "recv":
            bus0.recv(timeout=float("nan"))
        else:
            bus0.send(can.Message(arbitration_id=1, is_extended_id=False), timeout=float("nan"))


def test_a_signal_ends_a_recv_that_waits_for_ever(bus_pair):
    bus0, bus1 = bus_pair

    def interrupted(signum, frame):
        raise KeyboardInterrupt
    previous = signal.signal(signal.SIGALRM, interrupted)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        start = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            bus1.recv()
        assert time.monotonic() - start < 2.0
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    bus0.send(can.Message(arbitration_id=0x5, is_extended_id=False))
    assert bus1.recv(timeout=1.0).arbitration_id == 0x5, "the Bus did not go on receiving"
