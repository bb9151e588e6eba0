"""Two buses of one process on channels 0 and 1 of the simulated card: frames of every length with
identifiers at the edges of both formats cross in both directions; the buses share one connection;
frames the card cannot carry and refused frames raise clear errors."""
import threading
import time

import can
import pytest

from brenlo.channels import channels
from draining import drain
from protocol_codes import IOCTL_CAN_GET_CHANNEL_COUNT

EDGE_IDENTIFIERS = [(0x000, False), (0x7FF, False), (0x800, True), (0x1FFFFFFF, True)]


def test_frames_of_every_length_and_edge_identifier_cross_both_ways(bus_pair):
    for sender, receiver in (bus_pair, bus_pair[::-1]):
        for identifier, extended in EDGE_IDENTIFIERS:
            for length in range(9):
                data = bytes((0xA0 + length + i) & 0xFF for i in range(length))
                sender.send(can.Message(arbitration_id=identifier, is_extended_id=extended, data=data))
                received = receiver.recv(timeout=1.0)
                case = f"0x{identifier:X} length {length} to channel {receiver.channel}"
                assert received is not None, case
                assert (received.arbitration_id, received.is_extended_id, received.dlc, bytes(received.data)) == \
                    (identifier, extended, length, data), case
                assert received.channel == receiver.channel and received.is_rx
        assert sender.recv(timeout=0) is None, "a sender receives its own frames"


@pytest.mark.parametrize("identifier", [0x000, 0x123, 0x7FF])
def test_an_extended_identifier_below_0x800_is_refused_and_such_a_frame_received_is_standard(bus_pair, card,
                                                                                            identifier):
    bus0, bus1 = bus_pair
    with pytest.raises(can.CanOperationError, match="no format mark"):
        bus0.send(can.Message(arbitration_id=identifier, is_extended_id=True, data=[1]))
    assert card.device_state(0)["framesSent"] == 0
    card.remote_frame((0x03, 0x1C), identifier, b"\x01")
    received = bus1.recv(timeout=1.0)
    assert (received.arbitration_id, received.is_extended_id) == (identifier, False)


@pytest.mark.parametrize("dlc, data, sent", [
    (8, b"\x01\x02", b"\x01\x02" + bytes(6)),
    (3, b"", bytes(3)),
    (2, b"\x01\x02", b"\x01\x02"),
], ids=["dlc_8_of_2_bytes", "dlc_3_no_data", "dlc_equal"])
def test_a_dlc_above_the_datas_length_sends_dlc_bytes_padded_with_zeros(bus_pair, dlc, data, sent):
    bus0, bus1 = bus_pair
    bus0.send(can.Message(arbitration_id=0x10, is_extended_id=False, dlc=dlc, data=data, check=False))
    received = bus1.recv(timeout=1.0)
    assert (received.dlc, bytes(received.data)) == (len(sent), sent)


def test_a_dlc_below_the_datas_length_is_refused(bus_pair, card):
    bus0, _ = bus_pair
    with pytest.raises(can.CanOperationError, match="dlc 1 is below the 2 data bytes"):
        bus0.send(can.Message(arbitration_id=0x10, is_extended_id=False, dlc=1, data=b"\x01\x02", check=False))
    assert card.device_state(0)["framesSent"] == 0


def test_buses_share_one_connection(card):
    seq = card.next_request_seq()
    with can.Bus(interface="brenlo", channel=0, bitrate=125000) as bus0:
        with can.Bus(interface="brenlo", channel="1", bitrate=125000) as bus1:
            assert channels.open_buses == 2
            opens = [device for device, code in card.request_codes_since(seq) if code == IOCTL_CAN_GET_CHANNEL_COUNT]
            assert opens == [0, 1], "cpConnectDriver ran more than once"
            bus1.send(can.Message(arbitration_id=0x10, is_extended_id=False, data=[7]))
            assert bus0.recv(timeout=1.0).data == bytearray([7])
        assert channels.open_buses == 1
        assert card.device_state(1)["onBus"] == 0, "shutdown leaves the channel on the bus"
        assert card.device_state(0)["onBus"] == 1
    assert channels.open_buses == 0


@pytest.mark.parametrize("message, text", [
    (can.Message(arbitration_id=0x10, is_remote_frame=True, is_extended_id=False), "remote frames"),
    (can.Message(arbitration_id=0x10, is_fd=True, data=bytes(12), is_extended_id=False), "CAN FD"),
    (can.Message(arbitration_id=0x20000000, is_extended_id=True, check=False), "29-bit"),
    (can.Message(arbitration_id=0x800, is_extended_id=False, check=False), "11-bit"),
    (can.Message(arbitration_id=0x10, data=bytes(9), is_extended_id=False, check=False), "at most 8"),
], ids=["remote", "fd", "above_29_bits", "standard_above_11_bits", "nine_bytes"])
def test_frames_the_card_cannot_carry_raise_and_send_nothing(bus_pair, card, message, text):
    bus0, bus1 = bus_pair
    with pytest.raises(can.CanOperationError, match=text):
        bus0.send(message)
    assert card.device_state(0)["framesSent"] == 0
    assert bus1.recv(timeout=0.05) is None


def test_a_send_refused_750_times_raises_and_749_refusals_do_not(bus_pair, card):
    bus0, bus1 = bus_pair
    card.refuse_sends(0, 749)
    bus0.send(can.Message(arbitration_id=0x1, is_extended_id=False))
    assert bus1.recv(timeout=1.0).arbitration_id == 0x1
    card.refuse_sends(0, 750)
    with pytest.raises(can.CanOperationError, match="refused it 750 times"):
        bus0.send(can.Message(arbitration_id=0x2, is_extended_id=False))


def test_a_send_into_a_transmit_queue_that_stays_full_names_the_full_queue(bus_pair, card):
    bus0, bus1 = bus_pair
    card.set_transmit_depth(0, 1)
    card.start_generator(0, 125000, 0x000, length=8, gap_micros=0)  # wins every arbitration
    bus0.send(can.Message(arbitration_id=0x100, is_extended_id=False))  # queued behind it for ever
    with pytest.raises(can.CanOperationError, match="refused it 750 times, its transmit queue for the channel full"):
        bus0.send(can.Message(arbitration_id=0x101, is_extended_id=False))
    card.stop_generator()
    time.sleep(0.05)
    state = card.device_state(0)
    assert (state["framesSent"], state["transmitQueued"]) == (1, 0), "the queued frame leaves once the bus is free"


def test_two_threads_sending_on_one_channel_without_timeout_both_finish(bus_pair, card):
    bus0, bus1 = bus_pair
    card.refuse_sends(0, 200)  # the first send holds the channel's turn about 0.2 s
    senders = [threading.Thread(target=bus0.send, args=(can.Message(arbitration_id=identifier, is_extended_id=False),),
                                daemon=True) for identifier in (0x1, 0x2)]
    for sender in senders:
        sender.start()
        time.sleep(0.02)
    for sender in senders:
        sender.join(timeout=10)
    assert not any(sender.is_alive() for sender in senders), "a sender waiting for its turn was never woken"
    assert sorted(m.arbitration_id for m in drain(bus1.recv, 0.3)) == [0x1, 0x2]


@pytest.mark.parametrize("channel, error", [
    (2, can.CanInitializationError),     # no TLVDEV_2 on the card
    (20, ValueError),
    ("x", ValueError),
    (" 1 ", ValueError),
    (b"1", ValueError),
    (1.9, ValueError),
    (True, ValueError),
    ("\u0661", ValueError),             # ARABIC-INDIC DIGIT ONE: a digit, but not ASCII
    ("-1", ValueError),
])
def test_a_channel_that_cannot_open_raises(card, channel, error):
    with pytest.raises(error):
        can.Bus(interface="brenlo", channel=channel, bitrate=125000)
    assert channels.open_buses == 0


def test_no_channel_at_all_raises(card):
    card.set_present_devices(0)
    with pytest.raises(can.CanInitializationError, match="no channel"):
        can.Bus(interface="brenlo", channel=0, bitrate=125000)
    assert channels.open_buses == 0
