"""Bit rates: the standard ones map to the registers the card's 16 MHz controllers need for them,
a can.BitTiming for the 8 MHz controller clock gives any other, and the card tells rates apart."""
import can
import pytest

from brenlo.timing import STANDARD_TIMINGS


@pytest.mark.parametrize("bitrate", sorted(STANDARD_TIMINGS))
def test_standard_bit_rates_set_the_card_to_that_rate(card, bitrate):
    with can.Bus(interface="brenlo", channel=0, bitrate=bitrate):
        state = card.device_state(0)
        assert state["bitRate"] == bitrate
        assert (state["timing0"], state["timing1"]) == STANDARD_TIMINGS[bitrate]


def test_a_bit_timing_gives_another_rate_and_frames_cross_at_it(card):
    timing = can.BitTiming(bitrate=83333, f_clock=8000000, tseg1=13, tseg2=2, sjw=1)
    with can.Bus(interface="brenlo", channel=0, timing=timing) as bus0, \
            can.Bus(interface="brenlo", channel=1, timing=timing) as bus1:
        assert (card.device_state(0)["timing0"], card.device_state(0)["timing1"]) == (0x05, 0x1C)
        assert card.device_state(0)["bitRate"] == 83333
        bus0.send(can.Message(arbitration_id=0x55, is_extended_id=False, data=[5]))
        assert bus1.recv(timeout=1.0).arbitration_id == 0x55


def test_a_bit_timing_from_registers_alone_is_taken_as_it_is(card):
    with can.Bus(interface="brenlo", channel=0, timing=can.BitTiming(btr0=0x01, btr1=0x1C)):
        assert card.device_state(0)["bitRate"] == 250000


def test_buses_at_different_rates_do_not_hear_each_other(card):
    with can.Bus(interface="brenlo", channel=0, bitrate=250000) as bus0, \
            can.Bus(interface="brenlo", channel=1, bitrate=125000) as bus1:
        bus0.send(can.Message(arbitration_id=0x55, is_extended_id=False))
        heard = bus1.recv(timeout=0.5)
        assert (heard.is_error_frame, heard.arbitration_id) == (True, 0x80), "not a bus error frame"
        assert card.device_state(1)["busErrors"] == 1
        assert bus1.recv(timeout=0.2) is None


@pytest.mark.parametrize("arguments, text", [
    ({"bitrate": 33333}, "no standard timing for 33333"),
    ({"timing": can.BitTiming(bitrate=500000, f_clock=16000000, tseg1=13, tseg2=2, sjw=1)}, "f_clock=16000000"),
])
def test_rates_the_card_cannot_be_given_raise(card, arguments, text):
    with pytest.raises(ValueError, match=text):
        can.Bus(interface="brenlo", channel=0, **arguments)
