"""A reset of the card under open Buses: the channel left the bus (and its counters went back, unless
they stood at zero), so every Bus on it gets an error frame of the controller-restarted class and a
warning on "can.brenlo", and the channel's own bit rate and filters are set again, so reception goes
on. A reset seen only as refused sends (by Buses that only send) is named by the send's error,
which puts them back too; while the card refuses them, sends say the channel is off the bus and the
state is ERROR."""
import logging
import re
import sys
import threading
import time

import can
import pytest

from draining import drain
from logger_process import running_logger
from protocol_codes import IOCTL_CAN_SET_BUS_PARAM
from test_shared_card import shared_card, tlvctl  # noqa: F401 (a fixture)

CAN_ERR_RESTARTED = 0x100
CAN_ERR_BUSERROR = 0x80
TIMING_500K = (0x00, 0x1C)
STREAM_IDENTIFIER = 0x321
FILTERED = [{"can_id": STREAM_IDENTIFIER, "can_mask": 0x7FF}]
BUS_PARAMETERS = ("onBus", "bitRate", "code1", "mask1", "code2", "mask2")


def _frames_sent(card, device):
    """The device's sent count once the bus carried a frame of it (5 s at most): an accepted frame
    waits in the device's transmit queue until then."""
    deadline = time.monotonic() + 5
    while card.device_state(device)["framesSent"] == 0 and time.monotonic() < deadline:
        time.sleep(0.01)
    return card.device_state(device)["framesSent"]


def _bus_parameters(card, device):
    state = card.device_state(device)
    return {name: state[name] for name in BUS_PARAMETERS}


def _restarted(message):
    return message.is_error_frame and message.arbitration_id & CAN_ERR_RESTARTED


@pytest.mark.parametrize("bus_errors", [2, 0], ids=["its counters went back", "its counters stood at 0"])
def test_a_reset_of_the_card_under_open_buses_is_reported_and_their_bit_rate_and_filters_put_back(card, caplog,
                                                                                                 bus_errors):
    with can.Bus(interface="brenlo", channel=1, bitrate=500000, can_filters=FILTERED) as filtered, \
            can.Bus(interface="brenlo", channel=1, bitrate=500000, can_filters=FILTERED) as other, \
            caplog.at_level(logging.WARNING, "can.brenlo"):
        opened = _bus_parameters(card, 1)
        card.remote_frame(TIMING_500K, STREAM_IDENTIFIER)  # the reader polled the empty queue after it
        for bus in (filtered, other):
            assert bus.recv(timeout=5.0).arbitration_id == STREAM_IDENTIFIER
        if bus_errors:
            card.add_errors(1, bus_errors=bus_errors)
            assert filtered.recv(timeout=5.0).arbitration_id == CAN_ERR_BUSERROR
        card.reset()
        card.add_errors(1, overruns=1)  # after the reset: counted from zero
        for bus in (filtered, other):
            received = [bus.recv(timeout=5.0)] + drain(bus.recv, 0.3)
            assert [m for m in received if _restarted(m)], received
            errors = [m for m in received if m.is_error_frame]
            assert sum(1 for m in errors if _restarted(m)) == 1
            assert bus.losses.restarts == 1 and bus.losses.overruns == 1 and bus.losses.bus_errors == bus_errors
        assert _bus_parameters(card, 1) == opened
        assert any("channel 1 was reset" in r.message and "set again" in r.message for r in caplog.records)
        card.start_generator(0, TIMING_500K, STREAM_IDENTIFIER, 4, 500, count=20)
        card.remote_frame(TIMING_500K, 0x100, b"\x01")  # dropped by the card's filters, put back
        time.sleep(0.2)
        assert [int.from_bytes(m.data, "little") for m in drain(filtered.recv, 0.3)] == list(range(20))
        assert card.device_state(1)["framesReceived"] == 20
        assert filtered.state == can.BusState.ACTIVE


def test_a_reset_seen_only_by_a_refused_send_is_named_and_the_channel_put_back(card, bus_pair):
    bus0, bus1 = bus_pair
    card.reset()  # no recv takes the reader's report: the reset shows only when a send is refused
    with pytest.raises(can.CanOperationError, match=r"refused it 750 times, .*it refuses every frame of a channel "
                                                    r"off the bus.*set again"):
        bus0.send(can.Message(arbitration_id=0x1, is_extended_id=False))
    assert card.device_state(0)["onBus"] == 1
    bus0.send(can.Message(arbitration_id=0x2, is_extended_id=False))
    assert _frames_sent(card, 0) == 1


def test_a_channel_the_card_does_not_take_back_is_off_the_bus_until_it_does(card, caplog):
    with can.Bus(interface="brenlo", channel=0, bitrate=500000) as bus, caplog.at_level(logging.WARNING, "can.brenlo"):
        card.add_errors(0, overruns=1)
        assert bus.recv(timeout=5.0).is_error_frame
        card.reset()
        card.fail_next_requests(IOCTL_CAN_SET_BUS_PARAM, 2, device=0)
        restart = bus.recv(timeout=5.0)
        assert restart is not None and _restarted(restart)
        assert any("channel 0 was reset" in r.message and "off the bus" in r.message for r in caplog.records)
        assert bus.state == can.BusState.ERROR
        with pytest.raises(can.CanOperationError, match="the channel is off the bus"):
            bus.send(can.Message(arbitration_id=0x1, is_extended_id=False))
        with pytest.raises(can.CanOperationError, match="refused it 750 times"):
            bus.send(can.Message(arbitration_id=0x2, is_extended_id=False))  # the card takes them back after it
        assert bus.state == can.BusState.ACTIVE
        bus.send(can.Message(arbitration_id=0x3, is_extended_id=False))
        assert _frames_sent(card, 0) == 1


# A read of TLVDEV_0's counters that found one of them above zero, as tlvctl requests prints it.
COUNTERS_READ_NONZERO = re.compile(r"TLVDEV_0 GET_ERROR_COUNTERS in=\S+(?: [0-9A-F]{2})* out=\S+(?: 00)* (?!00)[0-9A-F]{2}")


def _wait_for(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, "not within 10 s"
        time.sleep(0.05)


def test_tlvctl_reset_under_can_logger_of_another_process_is_logged_and_logging_goes_on(shared_card, tmp_path):
    logged = tmp_path / "logged.asc"
    command = [sys.executable, "-m", "can.logger", "-i", "brenlo", "-c", "0", "-b", "125000", "-f", str(logged)]
    with running_logger(command, shared_card) as stop:
        tlvctl(shared_card, "fault", "add-errors", "0", "0", "1")
        _wait_for(lambda: COUNTERS_READ_NONZERO.search(tlvctl(shared_card, "requests")))  # the logger saw them
        tlvctl(shared_card, "reset")
        _wait_for(lambda: " on-bus " in tlvctl(shared_card, "status", "0"))  # the logger put the channel back
        tlvctl(shared_card, "gen", "0", "-b", "125k", "-g", "10", "-I", "321", "-D", "i", "-L", "4", "-n", "20")
        _wait_for(lambda: re.search(r" queue=0 .* received=20 ", tlvctl(shared_card, "status", "0")))
        time.sleep(0.3)  # from the reader's ring to the log
        output = stop()
    messages = list(can.LogReader(str(logged)))
    assert sum(m.is_error_frame for m in messages) == 2, output  # the overrun and the reset (files keep no class)
    frames = [int.from_bytes(m.data, "little") for m in messages if not m.is_error_frame]
    assert frames == list(range(20)), output
    assert "channel 0 was reset" in output


def test_a_send_refused_while_its_bus_shuts_down_leaves_the_channel_off_the_bus(card):
    bus = can.Bus(interface="brenlo", channel=0, bitrate=500000)
    card.refuse_sends(0, 750)
    failed = []

    def send():
        try:
            bus.send(can.Message(arbitration_id=0x1, is_extended_id=False))
        except can.CanOperationError as error:
            failed.append(str(error))
    sending = threading.Thread(target=send)
    sending.start()
    time.sleep(0.2)  # within the library's 750 attempts
    bus.shutdown()
    sending.join()
    assert failed and card.device_state(0)["onBus"] == 0, failed
