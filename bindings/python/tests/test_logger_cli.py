"""can.logger from the command line: python -m can.logger -i brenlo -c 1 -b 125000 logs frames
that arrive for a few seconds, until it is interrupted."""
import os
import pathlib
import sys
import time

import can

from logger_process import running_logger
from run_with_traffic import TRAFFIC_GAP_MICROS, TRAFFIC_IDENTIFIER

RUN_SECONDS = 3


def test_can_logger_logs_the_frames_that_arrive(tmp_path):
    log = tmp_path / "cli.asc"
    runner = pathlib.Path(__file__).with_name("run_with_traffic.py")
    command = [sys.executable, str(runner), "can.logger", "-i", "brenlo", "-c", "1", "-b", "125000", "-f", str(log)]
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join([str(runner.parent), os.environ["PYTHONPATH"]]))
    # Timed from when the logger says its bus is up (bus parameters set), so a slow start of Python
    # does not count.
    with running_logger(command, environment) as stop:
        time.sleep(RUN_SECONDS)
        output = stop()
    messages = list(can.LogReader(str(log)))
    # A frame every 20 ms from the moment the channel went on the bus, 350 ms before the bus was up.
    expected = (RUN_SECONDS + 0.35) / (TRAFFIC_GAP_MICROS / 1e6)
    assert 0.5 * expected <= len(messages) <= 1.3 * expected, output
    assert {m.arbitration_id for m in messages} == {TRAFFIC_IDENTIFIER}
    counters = [int.from_bytes(m.data, "little") for m in messages]
    assert counters == list(range(counters[0], counters[0] + len(counters))), "frames were lost or reordered"
