"""One simulated card for every process of the user: traffic made by other processes (the native
tlvctl's generators and plays, python-can's can.player) reaches python -m can.logger in a process
of its own. Each case has a card of its own (BRENLO_CARD), removed after it."""
import os
import pathlib
import subprocess
import sys
import time

import can
import pytest

from logger_process import running_logger

PLAYED = [(0x100 + n, bytes([n, 0xA5])) for n in range(5)]


@pytest.fixture
def shared_card(tmp_path):
    name = f"py-{os.getpid()}-{tmp_path.name}"[:32]
    yield dict(os.environ, BRENLO_CARD=name)
    pathlib.Path(f"/dev/shm/brenlo-card-{os.geteuid()}-{name}").unlink(missing_ok=True)


def tlvctl(environment, *arguments):
    done = subprocess.run([os.environ["TLVCTL"], *arguments], env=environment, capture_output=True, text=True, timeout=20)
    assert done.returncode == 0, done.stderr
    return done.stdout


def write_log(path):
    lines = [f"({1.0 + n * 0.01:.6f}) can0 {identifier:03X}#{data.hex().upper()}" for n, (identifier, data) in enumerate(PLAYED)]
    path.write_text("\n".join(lines) + "\n")


def start_generator(environment, log):
    tlvctl(environment, "gen", "0", "-b", "125k", "-g", "10", "-I", "321", "-D", "i", "-L", "4")
    time.sleep(1.0)
    tlvctl(environment, "gen", "stop")


def play_with_tlvctl(environment, log):
    write_log(log)
    tlvctl(environment, "play", "-b", "125k", str(log))


def play_with_can_player(environment, log):
    write_log(log)
    done = subprocess.run([sys.executable, "-m", "can.player", "-i", "brenlo", "-c", "1", "-b", "125000", str(log)],
                          env=environment, capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stdout + done.stderr


def generated_frames(messages):
    counters = [int.from_bytes(m.data, "little") for m in messages]
    assert {m.arbitration_id for m in messages} == {0x321}
    assert len(counters) >= 50 and counters == list(range(counters[0], counters[0] + len(counters))), counters


def played_frames(messages):
    assert [(m.arbitration_id, bytes(m.data)) for m in messages] == PLAYED


@pytest.mark.parametrize("make_traffic, check", [
    (start_generator, generated_frames),
    (play_with_tlvctl, played_frames),
    (play_with_can_player, played_frames),
], ids=["tlvctl gen", "tlvctl play", "can.player"])
def test_traffic_of_another_process_reaches_can_logger(shared_card, tmp_path, make_traffic, check):
    logged = tmp_path / "logged.asc"
    command = [sys.executable, "-m", "can.logger", "-i", "brenlo", "-c", "0", "-b", "125000", "-f", str(logged)]
    with running_logger(command, shared_card) as stop:
        make_traffic(shared_card, tmp_path / "traffic.log")
        time.sleep(0.3)
        output = stop()
    messages = list(can.LogReader(str(logged)))
    assert messages, output
    check(messages)
