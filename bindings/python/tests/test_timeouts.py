"""recv(timeout): timeout=0 polls once, a timeout waits about that long with 1 ms sleeps between
polls, None waits until a frame comes."""
import threading
import time

import can

from protocol_codes import IOCTL_CAN_GET_MSG


def test_timeout_zero_polls_once(card, bus_pair):
    bus0, bus1 = bus_pair
    seq = card.next_request_seq()
    assert bus1.recv(timeout=0) is None
    assert [code for _, code in card.request_codes_since(seq)] == [IOCTL_CAN_GET_MSG]
    bus0.send(can.Message(arbitration_id=0x10, is_extended_id=False))
    time.sleep(0.01)  # a frame of 125 kbit/s is on the bus for about 0.4 ms
    assert bus1.recv(timeout=0).arbitration_id == 0x10


def test_a_timeout_waits_that_long_polling_every_millisecond(card, bus_pair):
    _, bus1 = bus_pair
    seq = card.next_request_seq()
    start = time.monotonic()
    assert bus1.recv(timeout=0.2) is None
    waited = time.monotonic() - start
    polls = len(card.request_codes_since(seq))
    assert waited >= 0.2
    assert 10 <= polls <= 201, f"{polls} polls in {waited:.3f} s: not one per millisecond"


def test_no_timeout_waits_for_the_next_frame(bus_pair):
    bus0, bus1 = bus_pair
    later = threading.Timer(0.2, lambda: bus0.send(can.Message(arbitration_id=0x77, is_extended_id=False)))
    later.start()
    start = time.monotonic()
    received = bus1.recv()
    later.join()
    assert received.arbitration_id == 0x77
    assert time.monotonic() - start >= 0.2
