"""The simulated card as a user's tests drive it through the installed brenlo.simulated_card: its
generators, remote frames, errors and faults reach a Bus, and its bus log and counts tell what the
card did. The package's copy of the protocol codes is the one the build writes."""
import pathlib

import can
import protocol_codes
import pytest

from brenlo import card_protocol
from brenlo.simulated_card import ANY_DEVICE, BusLogFrame, SimulatedCard
from draining import drain

CAN_ERR_BUSERROR = 0x80


def test_the_packages_protocol_codes_are_those_the_build_writes():
    assert pathlib.Path(card_protocol.__file__).read_text() == pathlib.Path(protocol_codes.__file__).read_text()


def test_generators_remote_frames_and_errors_reach_a_bus_and_the_bus_log():
    card = SimulatedCard()
    card.reset()
    with can.Bus(interface="brenlo", channel=1, bitrate=500000) as bus:
        card.start_generator(2, 500000, 0x321, length=4, gap_micros=1000, count=5)
        card.remote_frame((0x00, 0x1C), 0x1ABCDE, b"\x0a\x3c")
        card.add_errors(1, bus_errors=2)
        received = drain(bus.recv, 0.2)
        frames = [(m.arbitration_id, bytes(m.data)) for m in received if not m.is_error_frame]
        assert sorted(frames) == sorted([(0x321, n.to_bytes(4, "little")) for n in range(5)] + [(0x1ABCDE, b"\x0a\x3c")])
        assert [m.arbitration_id for m in received if m.is_error_frame] == [CAN_ERR_BUSERROR]
        state = card.device_state(1)
        assert (state["framesReceived"], state["busErrors"], state["bitRate"]) == (6, 2, 500000)

    log = card.bus_log()
    assert all(isinstance(frame, BusLogFrame) for frame in log)
    assert sorted((f.origin, f.identifier, f.data, f.delivered_to) for f in log) == \
        sorted([(0x42, 0x321, n.to_bytes(4, "little"), 0b10) for n in range(5)] + [(0x80, 0x1ABCDE, b"\x0a\x3c", 0b10)])
    assert card.bus_log(since=log[-1].seq) == log[-1:]


def test_faults_are_met_by_the_librarys_retries_and_stop_generator_stops():
    card = SimulatedCard()
    card.reset()
    with can.Bus(interface="brenlo", channel=0, bitrate=125000) as sender, \
            can.Bus(interface="brenlo", channel=1, bitrate=125000) as receiver:
        card.refuse_sends(0, 5)
        card.fail_next_requests(card_protocol.IOCTL_CAN_SEND_MSG, 3, device=ANY_DEVICE)
        sender.send(can.Message(arbitration_id=0x10, is_extended_id=False, data=[1]))
        assert card.device_state(0)["refuseSendsLeft"] == 0
        assert [m.arbitration_id for m in drain(receiver.recv, 0.1)] == [0x10]
        card.start_generator(0, 125000, 0x20, length=0, gap_micros=1000)
        card.stop_generator()
        drain(receiver.recv, 0.05)
        assert receiver.recv(timeout=0.1) is None, "the generator still sends"


@pytest.mark.parametrize("call, error", [
    (lambda card: card.start_generator(0, 123456, 0x1), ValueError),
    (lambda card: card.request(card_protocol.DEVICE_STATE, b"\x00"), ValueError),
    (lambda card: card.device_state(99), RuntimeError),
], ids=["rate_without_timing", "short_record", "refused"])
def test_bad_requests_raise_clear_errors(call, error):
    with pytest.raises(error):
        call(SimulatedCard())
