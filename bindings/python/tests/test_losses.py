"""Reception owned by the interface loses nothing in ordinary use, and what is lost or goes wrong
reaches python-can as error frames, warnings on "can.brenlo" and the Bus's state; each figure is
checked against the card's own counts."""
import logging
import threading
import time

import can
import pytest

from brenlo.host_queue import HostQueue
from draining import drain
from protocol_codes import IOCTL_CAN_GET_ERROR_COUNTERS, IOCTL_CAN_SET_BUS_PARAM

TIMING_500K = (0x00, 0x1C)
TIMING_1M = (0x00, 0x14)
STREAM_IDENTIFIER = 0x321
CAN_ERR_CRTL, CAN_ERR_PROT, CAN_ERR_BUSERROR = 0x04, 0x08, 0x80


def _drain(bus, timeout=0.3):
    return drain(bus.recv, timeout)


def _collect(reader, timeout=0.3):
    return drain(reader.get_message, timeout)


def _counters(messages):
    return [int.from_bytes(m.data, "little") for m in messages if not m.is_error_frame]


def test_a_bus_sending_while_a_notifier_receives_a_stream_loses_nothing(card):
    with can.Bus(interface="brenlo", channel=0, bitrate=500000, can_filters=[{"can_id": 0x100, "can_mask": 0x7FF}]) as peer, \
            can.Bus(interface="brenlo", channel=1, bitrate=500000) as bus:
        reader = can.BufferedReader()
        notifier = can.Notifier(bus, [reader], timeout=0.05)
        card.start_generator(0, TIMING_500K, STREAM_IDENTIFIER, 4, 1000, count=3000)
        for index in range(1000):
            bus.send(can.Message(arbitration_id=0x100, is_extended_id=False, data=index.to_bytes(2, "little")))
            time.sleep(0.002)
        time.sleep(1.2)  # the rest of the 3 s stream
        received = _collect(reader)
        notifier.stop()
        state = card.device_state(1)
        assert (state["overruns"], state["framesReceived"], state["framesSent"]) == (0, 3000, 1000)
        assert _counters(received) == list(range(3000))
        assert [int.from_bytes(m.data, "little") for m in _drain(peer)] == list(range(1000))


def test_set_filters_under_a_stream_loses_nothing_and_asks_the_card_nothing(card):
    with can.Bus(interface="brenlo", channel=1, bitrate=500000) as bus:
        reader = can.BufferedReader()
        notifier = can.Notifier(bus, [reader], timeout=0.05)
        seq = card.next_request_seq()
        card.start_generator(0, TIMING_500K, STREAM_IDENTIFIER, 4, 1000, count=1000)
        for filters in ([{"can_id": STREAM_IDENTIFIER, "can_mask": 0x7FF}], None):
            time.sleep(0.3)
            bus.set_filters(filters)
        time.sleep(0.6)
        received = _collect(reader)
        notifier.stop()
        assert card.device_state(1)["overruns"] == 0
        assert _counters(received) == list(range(1000))
        assert IOCTL_CAN_SET_BUS_PARAM not in [code for _, code in card.request_codes_since(seq)]


def test_a_recv_loop_pausing_a_second_on_a_saturated_1_mbit_bus_loses_nothing(card):
    with can.Bus(interface="brenlo", channel=1, bitrate=1000000) as bus:
        card.start_generator(0, TIMING_1M, STREAM_IDENTIFIER, 8, 0, count=7000)
        time.sleep(1.0)  # 256 frames of this bus last 34 ms
        received = _drain(bus)
        state = card.device_state(1)
        assert (state["overruns"], state["framesReceived"]) == (0, 7000)
        assert _counters(received) == list(range(7000))


EMPTY_FRAMES = 40_000  # about two seconds of a saturated 1 Mbit/s bus; its card queue lasts 12 ms


def _received_empty_frames(received):
    return sum(1 for m in received if not m.is_error_frame and m.arbitration_id == STREAM_IDENTIFIER)


def test_a_recv_loop_that_sleeps_a_second_of_every_two_on_empty_frames_loses_nothing(card):
    with can.Bus(interface="brenlo", channel=1, bitrate=1000000) as bus:
        card.start_generator(0, TIMING_1M, STREAM_IDENTIFIER, 0, 0, count=EMPTY_FRAMES)
        received = []
        for _ in range(2):
            time.sleep(1.0)
            deadline = time.monotonic() + 1.0
            while time.monotonic() < deadline:
                message = bus.recv(timeout=0.05)
                if message is not None:
                    received.append(message)
        received += _drain(bus)
        state = card.device_state(1)
        assert (state["overruns"], state["framesReceived"]) == (0, EMPTY_FRAMES)
        assert _received_empty_frames(received) == len(received) == EMPTY_FRAMES


def test_a_notifier_beside_a_busy_python_thread_loses_nothing_on_empty_frames(card):
    stop = threading.Event()

    def compute():
        while not stop.is_set():
            sum(range(10_000))
    with can.Bus(interface="brenlo", channel=1, bitrate=1000000) as bus:
        reader = can.BufferedReader()
        notifier = can.Notifier(bus, [reader], timeout=0.05)
        busy = threading.Thread(target=compute)
        busy.start()
        try:
            card.start_generator(0, TIMING_1M, STREAM_IDENTIFIER, 0, 0, count=EMPTY_FRAMES)
            time.sleep(2.5)
        finally:
            stop.set()
            busy.join()
        received = _collect(reader)
        notifier.stop()
        state = card.device_state(1)
        assert (state["overruns"], state["framesReceived"]) == (0, EMPTY_FRAMES)
        assert _received_empty_frames(received) == len(received) == EMPTY_FRAMES


def test_a_bus_sending_back_to_back_while_it_receives_a_125_kbit_stream_loses_nothing(card):
    with can.Bus(interface="brenlo", channel=0, bitrate=125000) as peer, \
            can.Bus(interface="brenlo", channel=1, bitrate=125000) as bus:
        card.start_generator(0, (0x03, 0x1C), STREAM_IDENTIFIER, 4, 1600, count=2000)
        for index in range(1000):  # each waits for the stream's frames on the bus: sends are refused and retried
            bus.send(can.Message(arbitration_id=0x100, is_extended_id=False, data=index.to_bytes(2, "little")))
        time.sleep(3.5)  # the rest of the 3.2 s stream
        received = _drain(bus)
        state = card.device_state(1)
        assert (state["overruns"], state["framesReceived"], state["framesSent"]) == (0, 2000, 1000)
        assert _counters(received) == list(range(2000))
        sent = [int.from_bytes(m.data, "little") for m in _drain(peer) if m.arbitration_id == 0x100]
        assert sent == list(range(1000))


def test_bursts_of_empty_frames_after_quiet_spells_never_overrun_the_cards_queue(card):
    with can.Bus(interface="brenlo", channel=1, bitrate=1000000) as bus:
        for spell in range(4):
            time.sleep(0.5)  # the reader backs off to its longest interval meanwhile
            card.start_generator(0, TIMING_1M, STREAM_IDENTIFIER, 0, 0, count=1000)
            time.sleep(0.1)
            state = card.device_state(1)
            assert (state["overruns"], state["framesReceived"]) == (0, 1000 * (spell + 1)), f"after spell {spell}"
        assert _received_empty_frames(_drain(bus)) == 4000


def test_frames_read_late_carry_the_time_they_left_the_card(card):
    with can.Bus(interface="brenlo", channel=1, bitrate=500000) as bus:
        card.start_generator(0, TIMING_500K, STREAM_IDENTIFIER, 4, 2000, count=50)
        time.sleep(0.7)
        read_at = time.time()
        received = _drain(bus, timeout=0.05)
        stamps = [m.timestamp for m in received]
        assert len(received) == 50 and stamps == sorted(stamps)
        assert 0.088 <= stamps[-1] - stamps[0] <= 0.2, "the frames came 2 ms apart over 98 ms"
        assert read_at - stamps[-1] >= 0.4


def test_the_cards_overruns_and_bus_errors_arrive_as_an_error_frame_a_warning_and_the_state(card, caplog):
    with can.Bus(interface="brenlo", channel=1, bitrate=500000) as bus, caplog.at_level(logging.WARNING, "can.brenlo"):
        assert bus.state == can.BusState.ACTIVE
        card.add_errors(1, 3, 5)
        error = bus.recv(timeout=1.0)
        assert error is not None and error.is_error_frame
        assert (error.arbitration_id, error.dlc, bytes(error.data)) == \
            (CAN_ERR_CRTL | CAN_ERR_BUSERROR, 8, bytes([0, 0x01, 0, 0, 0, 0, 0, 0]))
        assert bus.state == can.BusState.ERROR
        assert (bus.losses.overruns, bus.losses.bus_errors, bus.losses.host_overruns) == (5, 3, 0)
        assert any("5 lost in the card's full queue" in r.message and "3 bus errors" in r.message
                   for r in caplog.records if r.name == "can.brenlo")
        time.sleep(1.2)
        assert bus.state == can.BusState.ACTIVE, "no bus error for a second"
        assert bus.recv(timeout=0.2) is None, "the same counts were reported twice"


def _frames_from_the_card(card, bus, peer):
    card.start_generator(0, TIMING_500K, STREAM_IDENTIFIER, 4, 0, count=30)
    time.sleep(0.3)


def _frames_it_sent(card, bus, peer):
    for index in range(30):
        bus.send(can.Message(arbitration_id=STREAM_IDENTIFIER, is_extended_id=False, data=index.to_bytes(4, "little")))


def _frames_another_bus_sent(card, bus, peer):
    for index in range(30):
        peer.send(can.Message(arbitration_id=STREAM_IDENTIFIER, is_extended_id=False, data=index.to_bytes(4, "little")))


@pytest.mark.parametrize("make_frames", [_frames_from_the_card, _frames_it_sent, _frames_another_bus_sent],
                         ids=["from the card", "its own sends", "another Bus's sends"])
def test_a_full_receive_queue_is_reported_where_frames_were_lost_counted_apart(card, caplog, make_frames):
    with can.Bus(interface="brenlo", channel=1, bitrate=500000, receive_queue_size=10,
                 receive_own_messages=True) as bus, \
            can.Bus(interface="brenlo", channel=1, bitrate=500000) as peer, \
            caplog.at_level(logging.WARNING, "can.brenlo"):
        make_frames(card, bus, peer)
        received = _drain(bus, timeout=0.05)
        assert _counters(received[:10]) == list(range(10))
        error = received[10]
        assert (error.is_error_frame, error.arbitration_id, error.data[1]) == (True, CAN_ERR_CRTL, 0x01)
        assert len(received) == 11
        assert (bus.losses.host_overruns, bus.losses.overruns) == (20, 0)
        assert card.device_state(1)["overruns"] == 0
        assert any("20 frames lost in a Bus's full receive queue" in r.message for r in caplog.records)


def test_a_bus_opened_after_losses_counts_its_own_from_its_opening(card):
    with can.Bus(interface="brenlo", channel=1, bitrate=500000) as first:
        seq = card.next_request_seq()
        card.add_errors(1, bus_errors=2, overruns=3)
        deadline = time.monotonic() + 10
        while (1, IOCTL_CAN_GET_ERROR_COUNTERS) not in card.request_codes_since(seq):  # read, taken by nobody yet
            assert time.monotonic() < deadline
            time.sleep(0.01)
        with can.Bus(interface="brenlo", channel=1, bitrate=500000) as second:
            assert (second.losses.bus_errors, second.losses.overruns) == (0, 0)
            assert (first.losses.bus_errors, first.losses.overruns) == (2, 3)
            card.add_errors(1, bus_errors=1, overruns=1)
            assert second.recv(timeout=1.0).is_error_frame
            assert (second.losses.bus_errors, second.losses.overruns) == (1, 1)
            assert (first.losses.bus_errors, first.losses.overruns) == (3, 4)
            assert [m.is_error_frame for m in _drain(second, timeout=0.2)] == [], "the losses before it opened"


def test_an_identifier_above_29_bits_is_counted_and_reported_never_passed_up(card, caplog):
    with can.Bus(interface="brenlo", channel=1, bitrate=500000) as bus, caplog.at_level(logging.WARNING, "can.brenlo"):
        card.remote_frame(TIMING_500K, 0xFFFFFFFF, b"\x01")
        card.remote_frame(TIMING_500K, 0x1FFFFFFF, b"\x02")
        received = _drain(bus, timeout=0.2)
        assert [(m.is_error_frame, m.arbitration_id) for m in received] == [(True, CAN_ERR_PROT), (False, 0x1FFFFFFF)]
        assert received[0].data[2] == 0x02  # frame format error
        assert bus.losses.bad_identifiers == 1
        assert any("identifier above 29 bits" in r.message for r in caplog.records)


def test_identifiers_above_29_bits_are_reported_in_their_place_among_the_frames(card):
    with can.Bus(interface="brenlo", channel=1, bitrate=500000) as bus:
        for index in range(10):
            card.remote_frame(TIMING_500K, 0x100 + index, b"")
            card.remote_frame(TIMING_500K, 0xFFFFFFFF, b"")
        received = _drain(bus, timeout=0.2)
        assert [(m.is_error_frame, m.arbitration_id) for m in received] == \
            [pair for index in range(10) for pair in ((False, 0x100 + index), (True, CAN_ERR_PROT))]
        assert bus.losses.bad_identifiers == 10


def test_frames_the_native_ring_had_no_room_for_arrive_as_an_overflow_error_frame(card, monkeypatch):
    monkeypatch.setattr("brenlo.channel_owner.RING_ENTRIES", 100)
    hand_over = HostQueue.put_many

    def late_once(queue, items):  # the recv that hands a batch over held up, as by a long pause
        monkeypatch.setattr(HostQueue, "put_many", hand_over)
        time.sleep(0.5)
        hand_over(queue, items)
    monkeypatch.setattr(HostQueue, "put_many", late_once)
    with can.Bus(interface="brenlo", channel=1, bitrate=1000000) as bus:
        card.start_generator(0, TIMING_1M, STREAM_IDENTIFIER, 0, 0, count=300)  # 16 ms of the bus
        received = _drain(bus, timeout=1.0)
        frames = _received_empty_frames(received)
        errors = [index for index, m in enumerate(received) if m.is_error_frame]
        assert frames + bus.losses.ring_overruns == 300 and bus.losses.ring_overruns > 0
        assert errors == [frames] == [len(received) - 1], "one error frame, after every frame the ring kept"
        assert (received[frames].arbitration_id, received[frames].data[1]) == (CAN_ERR_CRTL, 0x01)
        assert frames >= 100, "the ring's 100 frames and the batch that was held up"
        assert (bus.losses.overruns, card.device_state(1)["overruns"]) == (0, 0)


def test_send_timeout_bounds_the_wait_for_the_turn_and_a_frame_sent_never_fails(card, bus_pair):
    bus0, bus1 = bus_pair
    card.refuse_sends(0, 300)  # the first send holds the channel about 0.3 s
    first = threading.Thread(target=bus0.send, args=(can.Message(arbitration_id=0x1, is_extended_id=False),),
                             kwargs={"timeout": 0.01})
    first.start()
    time.sleep(0.05)
    start = time.monotonic()
    with pytest.raises(can.CanOperationError, match="turn did not come"):
        bus0.send(can.Message(arbitration_id=0x2, is_extended_id=False), timeout=0.05)
    assert time.monotonic() - start < 0.2
    first.join()
    assert [m.arbitration_id for m in _drain(bus1)] == [0x1], "the first send did not go out, or the second did"
