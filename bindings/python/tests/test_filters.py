"""can_filters: up to two filters on the low 11 bits go to the card's acceptance filters (the card
drops what they reject); what the card cannot express is filtered again in software."""
import can
import pytest

from draining import drain
from protocol_codes import IOCTL_CAN_SET_BUS_PARAM

FRAMES = [(0x100, False), (0x101, False), (0x200, False), (0x7FF, False), (0x1100, True), (0x10000200, True)]


def _received(receiver):
    return [(message.arbitration_id, message.is_extended_id) for message in drain(receiver.recv, 0.05)]


CASES = {
    "none": (None, FRAMES),
    "one_exact": ([{"can_id": 0x100, "can_mask": 0x7FF}], [(0x100, False), (0x1100, True)]),
    "two_with_masks": ([{"can_id": 0x100, "can_mask": 0x7FE}, {"can_id": 0x7FF, "can_mask": 0x7FF}],
                       [(0x100, False), (0x101, False), (0x7FF, False), (0x1100, True)]),
    "standard_only": ([{"can_id": 0x200, "can_mask": 0x7FF, "extended": False}], [(0x200, False)]),
    "extended_only": ([{"can_id": 0x10000200, "can_mask": 0x1FFFFFFF, "extended": True}], [(0x10000200, True)]),
    "three_filters": ([{"can_id": 0x100, "can_mask": 0x7FF}, {"can_id": 0x200, "can_mask": 0x7FF},
                       {"can_id": 0x7FF, "can_mask": 0x7FF}],
                      [(0x100, False), (0x200, False), (0x7FF, False), (0x1100, True), (0x10000200, True)]),
}


@pytest.mark.parametrize("filters, expected", CASES.values(), ids=CASES.keys())
def test_filters_pass_exactly_what_python_can_would(card, filters, expected):
    with can.Bus(interface="brenlo", channel=0, bitrate=125000) as sender, \
            can.Bus(interface="brenlo", channel=1, bitrate=125000, can_filters=filters) as receiver:
        for identifier, extended in FRAMES:
            sender.send(can.Message(arbitration_id=identifier, is_extended_id=extended, data=[1]))
        assert _received(receiver) == expected


def test_can_filters_program_the_card_and_set_filters_only_filters_in_software(card):
    with can.Bus(interface="brenlo", channel=0, bitrate=125000) as sender, \
            can.Bus(interface="brenlo", channel=1, bitrate=125000,
                    can_filters=[{"can_id": 0x123, "can_mask": 0x7FF}, {"can_id": 0x400, "can_mask": 0x700}]) as receiver:
        state = card.device_state(1)
        # Filter words: identifier << 5; the mask's 1 bits mean "any", and its five low bits are set.
        assert (state["code1"], state["mask1"], state["code2"], state["mask2"]) == (0x2460, 0x001F, 0x8000, 0x1FFF)
        for identifier in (0x123, 0x4AB, 0x124):
            sender.send(can.Message(arbitration_id=identifier, is_extended_id=False))
        assert _received(receiver) == [(0x123, False), (0x4AB, False)]
        assert card.device_state(1)["framesReceived"] == 2, "the card queued a frame its filter rejects"
        seq = card.next_request_seq()
        receiver.set_filters([{"can_id": 0x4AB, "can_mask": 0x7FF}])
        for identifier in (0x123, 0x4AB):
            sender.send(can.Message(arbitration_id=identifier, is_extended_id=False))
        assert _received(receiver) == [(0x4AB, False)]
        assert card.device_state(1)["framesReceived"] == 4, "set_filters reprogrammed the card"
        assert not [code for device, code in card.request_codes_since(seq) if device == 1 and code == IOCTL_CAN_SET_BUS_PARAM]
