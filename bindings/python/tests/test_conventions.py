"""python-can's conventions on a brenlo Bus: a shut-down Bus refuses every call at once, own
messages, Buses sharing a channel (with recvs waiting on them at once), arguments refused with clear errors, detect_available_configs,
the state's setter, a warning for filters the card's own filters undercut."""
import logging
import threading
import time

import can
import pytest

from draining import drain


def _ids(bus):
    return [(message.arbitration_id, message.is_rx) for message in drain(bus.recv, 0.1)]


CLOSED_CALLS = {
    "send": lambda bus: bus.send(can.Message(arbitration_id=1, is_extended_id=False)),
    "recv": lambda bus: bus.recv(timeout=1.0),
    "recv_no_timeout": lambda bus: bus.recv(),
    "set_filters": lambda bus: bus.set_filters(None),
    "state": lambda bus: bus.state,
    "losses": lambda bus: bus.losses,
    "send_periodic": lambda bus: bus.send_periodic(can.Message(arbitration_id=1, is_extended_id=False), 0.1),
    "flush_tx_buffer": lambda bus: bus.flush_tx_buffer(),
}


@pytest.mark.parametrize("call", CLOSED_CALLS.values(), ids=CLOSED_CALLS.keys())
def test_every_call_on_a_shut_down_bus_raises_at_once(card, call):
    bus = can.Bus(interface="brenlo", channel=0, bitrate=125000)
    bus.shutdown()
    start = time.monotonic()
    with pytest.raises(can.CanOperationError, match="shut down"):
        call(bus)
    assert time.monotonic() - start < 0.1
    bus.shutdown()  # a second shutdown is harmless


def test_own_messages_reach_the_sender_after_the_send(card):
    with can.Bus(interface="brenlo", channel=0, bitrate=125000, receive_own_messages=True) as sender, \
            can.Bus(interface="brenlo", channel=1, bitrate=125000) as receiver:
        sender.send(can.Message(arbitration_id=0x55, is_extended_id=False, data=[9]))
        assert _ids(sender) == [(0x55, False)]
        assert _ids(receiver) == [(0x55, True)]


def test_buses_sharing_a_channel_each_get_every_frame_with_their_own_filters(card):
    with can.Bus(interface="brenlo", channel=0, bitrate=125000) as sender:
        first = can.Bus(interface="brenlo", channel=1, bitrate=125000)
        with can.Bus(interface="brenlo", channel="1", bitrate=125000,
                     can_filters=[{"can_id": 0x2, "can_mask": 0x7FF}]) as second:
            for identifier in (0x1, 0x2, 0x3):
                sender.send(can.Message(arbitration_id=identifier, is_extended_id=False))
            assert _ids(first) == [(0x1, True), (0x2, True), (0x3, True)]
            assert _ids(second) == [(0x2, True)]
            first.send(can.Message(arbitration_id=0x2, is_extended_id=False))
            assert _ids(second) == [(0x2, True)], "a frame sent on the channel misses its other Bus"
            assert _ids(sender) == [(0x2, True)]
            first.shutdown()
            assert card.device_state(1)["onBus"] == 1, "the first Bus took the channel off the bus"
            sender.send(can.Message(arbitration_id=0x2, is_extended_id=False))
            assert _ids(second) == [(0x2, True)]
        assert card.device_state(1)["onBus"] == 0, "the last Bus left the channel on the bus"


def _receiving(bus, results, count=1, timeout=5.0):
    """A thread that receives count frames on bus (or the error that ended its recv) into results."""
    def receive():
        try:
            for _ in range(count):
                results.append(bus.recv(timeout=timeout))
        except can.CanOperationError as error:
            results.append(error)
    thread = threading.Thread(target=receive)
    thread.start()
    return thread


def test_recvs_waiting_on_buses_of_one_channel_each_get_every_frame_and_one_takes_over_at_a_shutdown(card):
    with can.Bus(interface="brenlo", channel=0, bitrate=125000) as sender, \
            can.Bus(interface="brenlo", channel=1, bitrate=125000) as second:
        first = can.Bus(interface="brenlo", channel=1, bitrate=125000)
        got_first, got_second = [], []
        waiting = [_receiving(first, got_first, 3), _receiving(second, got_second, 3)]
        for identifier in (0x1, 0x2, 0x3):
            time.sleep(0.02)
            sender.send(can.Message(arbitration_id=identifier, is_extended_id=False))
        for thread in waiting:
            thread.join()
        assert [m.arbitration_id for m in got_first] == [m.arbitration_id for m in got_second] == [0x1, 0x2, 0x3]
        got_first, got_second = [], []
        taking = _receiving(first, got_first, timeout=10.0)
        time.sleep(0.1)  # the first Bus's recv takes from the channel's reader, the second's waits beside it
        beside = _receiving(second, got_second)
        time.sleep(0.1)
        start = time.monotonic()
        first.shutdown()
        taking.join()
        assert time.monotonic() - start < 2.5, "a shutdown left its recv waiting in the reader"
        assert isinstance(got_first[0], can.CanOperationError) and "shut down" in str(got_first[0])
        start = time.monotonic()
        sender.send(can.Message(arbitration_id=0x4, is_extended_id=False))
        beside.join()
        assert [m.arbitration_id for m in got_second] == [0x4], "nobody took from the reader after the shutdown"
        assert time.monotonic() - start < 2.5, "the second Bus's recv took over only at its timeout"


def test_a_frame_sent_on_the_channel_reaches_a_recv_waiting_in_the_reader_at_once(card):
    with can.Bus(interface="brenlo", channel=1, bitrate=125000, receive_own_messages=True) as bus:
        received = []
        waiting = _receiving(bus, received)
        time.sleep(0.1)
        start = time.monotonic()
        bus.send(can.Message(arbitration_id=0x66, is_extended_id=False))
        waiting.join()
        assert [(m.arbitration_id, m.is_rx) for m in received] == [(0x66, False)]
        assert time.monotonic() - start < 2.5, "the own frame waited for the recv's timeout"


@pytest.mark.parametrize("second, text", [
    ({"bitrate": 500000}, "same bit timing"),
    ({"bitrate": 125000, "can_filters": [{"can_id": 0x7, "can_mask": 0x7FF}]}, "same can_filters"),
], ids=["other_bit_rate", "other_card_filters"])
def test_a_bus_that_cannot_share_the_channel_is_refused_and_the_first_goes_on(card, second, text):
    with can.Bus(interface="brenlo", channel=0, bitrate=125000) as sender, \
            can.Bus(interface="brenlo", channel=1, bitrate=125000,
                    can_filters=[{"can_id": 0x5, "can_mask": 0x7FF}]) as first:
        with pytest.raises(can.CanInitializationError, match=text):
            can.Bus(interface="brenlo", channel=1, **second)
        sender.send(can.Message(arbitration_id=0x5, is_extended_id=False))
        assert _ids(first) == [(0x5, True)]


@pytest.mark.parametrize("arguments, error, text", [
    ({"fd": True}, can.CanInitializationError, "classic CAN"),
    ({"data_bitrate": 2000000}, can.CanInitializationError, "classic CAN"),
    ({"poll_interval": 0}, ValueError, "poll_interval"),
    ({"poll_interval": float("nan")}, ValueError, "poll_interval"),
    ({"poll_interval": 1.5}, ValueError, "poll_interval"),
    ({"receive_queue_size": 0}, ValueError, "receive_queue_size"),
], ids=["fd", "data_bitrate", "zero_poll_interval", "nan_poll_interval", "long_poll_interval", "empty_queue"])
def test_arguments_the_bus_cannot_honour_are_refused(card, arguments, error, text):
    with pytest.raises(error, match=text):
        can.Bus(interface="brenlo", channel=0, bitrate=125000, **arguments)
    with can.Bus(interface="brenlo", channel=0, bitrate=125000, fd=False):
        pass  # configuration files give fd=False


def test_a_non_integer_identifier_gets_a_clear_error(bus_pair, card):
    bus0, _ = bus_pair
    with pytest.raises(TypeError, match="arbitration_id '5' is not an integer"):
        bus0.send(can.Message(arbitration_id="5", is_extended_id=False, check=False))
    assert card.device_state(0)["framesSent"] == 0


def test_detect_lists_the_channels_that_open_and_connects_only_with_no_bus_open(card):
    card.set_present_devices(0b101)
    assert can.detect_available_configs("brenlo") == [{"interface": "brenlo", "channel": 0},
                                                      {"interface": "brenlo", "channel": 2}]
    card.set_present_devices(0b011)
    with can.Bus(interface="brenlo", channel=1, bitrate=125000):
        card.set_present_devices(0b001)
        assert [c["channel"] for c in can.detect_available_configs("brenlo")] == [0, 1]
    assert [c["channel"] for c in can.detect_available_configs("brenlo")] == [0]


def test_setting_the_state_raises_as_busabcs_setter_does(card):
    with can.Bus(interface="brenlo", channel=0, bitrate=125000) as bus:
        with pytest.raises(NotImplementedError):
            bus.state = can.BusState.PASSIVE
        assert bus.state == can.BusState.ACTIVE


CARD_FILTERS = [{"can_id": 0x120, "can_mask": 0x7F0}]
SET_FILTERS = {
    "none_after_card_filters": (CARD_FILTERS, None, True),
    "wider_mask": (CARD_FILTERS, [{"can_id": 0x100, "can_mask": 0x700}], True),
    "other_identifier": (CARD_FILTERS, [{"can_id": 0x200, "can_mask": 0x7FF}], True),
    "narrower": (CARD_FILTERS, [{"can_id": 0x123, "can_mask": 0x7FF}], False),
    "extended_with_the_same_low_bits": (CARD_FILTERS, [{"can_id": 0x10000125, "can_mask": 0x1FFFFFFF}], False),
    "card_passes_all": (None, [{"can_id": 0x200, "can_mask": 0x7FF}], False),
}


@pytest.mark.parametrize("opened_with, filters, warned", SET_FILTERS.values(), ids=SET_FILTERS.keys())
def test_set_filters_that_pass_what_the_card_drops_warn_once_naming_the_cards_filters(card, caplog, opened_with,
                                                                                      filters, warned):
    with can.Bus(interface="brenlo", channel=1, bitrate=125000, can_filters=opened_with) as bus, \
            caplog.at_level(logging.WARNING, "can.brenlo"):
        bus.set_filters(filters)
        warnings = [r.getMessage() for r in caplog.records if r.name == "can.brenlo"]
    if not warned:
        assert warnings == []
        return
    assert len(warnings) == 1, warnings
    assert "code 0x120 mask 0x00F, code 0x120 mask 0x00F" in warnings[0] and "drop" in warnings[0]
