"""Fixtures of the brenlo tests: the simulated card of this process, reset before each test, and
buses on its channels 0 and 1 (one bus, both TLVDEV_0 and TLVDEV_1 on it by default)."""
import can
import pytest

from brenlo.simulated_card import SimulatedCard

TIMING_125K = (0x03, 0x1C)


@pytest.fixture
def card():
    control = SimulatedCard()
    control.reset()
    return control


@pytest.fixture
def bus_pair(card):
    with can.Bus(interface="brenlo", channel=0, bitrate=125000) as bus0, \
            can.Bus(interface="brenlo", channel=1, bitrate=125000) as bus1:
        yield bus0, bus1
