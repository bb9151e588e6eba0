"""python-can's tools on a brenlo bus: a Notifier feeding Loggers writes an ASC and a candump log
that python-can reads back with every frame intact."""
import can
import pytest

FRAMES = [(0x000, False, b""), (0x7FF, False, b"\x01\x02\x03"), (0x800, True, b"\xff" * 8),
          (0x1FFFFFFF, True, b"\x00\x80"), (0x123, False, bytes(range(8)))]


@pytest.mark.parametrize("suffix", [".asc", ".log"])
def test_a_notifier_logs_every_frame_and_python_can_reads_it_back(bus_pair, tmp_path, suffix):
    sender, receiver = bus_pair
    path = tmp_path / f"frames{suffix}"
    logger = can.Logger(str(path))
    seen = can.BufferedReader()
    notifier = can.Notifier(receiver, [logger, seen], timeout=0.05)
    try:
        for identifier, extended, data in FRAMES:
            sender.send(can.Message(arbitration_id=identifier, is_extended_id=extended, data=data))
        for _ in FRAMES:
            assert seen.get_message(timeout=1.0) is not None, "the notifier missed a frame"
    finally:
        notifier.stop()
        logger.stop()
    read_back = [(m.arbitration_id, m.is_extended_id, bytes(m.data), m.dlc) for m in can.LogReader(str(path))]
    assert read_back == [(identifier, extended, data, len(data)) for identifier, extended, data in FRAMES]
