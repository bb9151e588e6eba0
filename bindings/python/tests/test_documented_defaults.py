"""The README's figures for the interface, written out here rather than taken from the package: a
Bus without a bitrate runs at 500 kbit/s, and each rate the README lists opens at that rate."""
import can
import pytest

README_BIT_RATES = [10_000, 20_000, 50_000, 100_000, 125_000, 250_000, 500_000, 800_000, 1_000_000]


def test_a_bus_without_a_bitrate_runs_at_500_kbit_s(card):
    with can.Bus(interface="brenlo", channel=0):
        state = card.device_state(0)
        assert state["bitRate"] == 500_000
        assert (state["timing0"], state["timing1"]) == (0x00, 0x1C)


@pytest.mark.parametrize("bitrate", README_BIT_RATES)
def test_each_listed_rate_opens_at_that_rate(card, bitrate):
    with can.Bus(interface="brenlo", channel=1, bitrate=bitrate):
        assert card.device_state(1)["bitRate"] == bitrate
