"""Two servers, each on a private card of its own, bridged (--bridge on one of them): every frame of
each side's generator reaches the other side's bus exactly once, and none comes back to the bus it
came from. The cards' bus logs say where each frame came from: GEN0 a generator, TLVDEV_0 the
server's channel 0, which carries the bridged frames."""
import re
import time

from harness import Server, private_card, tlvctl

FRAMES = 300
RATES = ["--bitrate", "0=500k", "--bitrate", "1=500k"]


def bus_log(environment):
    """(origin, frame) of every frame of the card's bus log but the probes (7Fx)."""
    return re.findall(r"^\(\S+\) (\S+) ([0-6]\S+)$", tlvctl(environment, "dump"), re.MULTILINE)


def wait_for(condition, seconds=30):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, "the bridge did not carry the frames in time"
        time.sleep(0.1)


def carried(environment, frame):
    return f"TLVDEV_0 {frame}" in tlvctl(environment, "dump")


def test_bridged_cards_see_each_others_frames_exactly_once():
    with private_card("tlvcand-bridge-a") as card_a, private_card("tlvcand-bridge-b") as card_b, \
            Server(card_b, *RATES) as server_b, \
            Server(card_a, *RATES, "--bridge", f"127.0.0.1:{server_b.port}:can0", "0") as server_a:
        # Joined both ways: a probe of each side reaches the other.
        wait_for(lambda: tlvctl(card_b, "send", "1", "7F0#") is not None and carried(card_a, "7F0#"))
        wait_for(lambda: tlvctl(card_a, "send", "1", "7F1#") is not None and carried(card_b, "7F1#"))
        tlvctl(card_a, "gen", "1", "-b", "500k", "-g", "2", "-I", "100", "-D", "i", "-L", "2", "-n", str(FRAMES))
        tlvctl(card_b, "gen", "1", "-b", "500k", "-g", "2", "-I", "200", "-D", "i", "-L", "2", "-n", str(FRAMES))
        frames_a = [f"100#{n & 0xFF:02X}{n >> 8:02X}" for n in range(FRAMES)]
        frames_b = [f"200#{n & 0xFF:02X}{n >> 8:02X}" for n in range(FRAMES)]
        wait_for(lambda: sum(origin == "TLVDEV_0" for origin, _ in bus_log(card_a)) >= FRAMES and
                 sum(origin == "TLVDEV_0" for origin, _ in bus_log(card_b)) >= FRAMES)
        time.sleep(0.5)  # anything that would come back twice comes now
        log_a, log_b = bus_log(card_a), bus_log(card_b)
        assert [frame for origin, frame in log_a if origin == "GEN0"] == frames_a
        assert [frame for origin, frame in log_a if origin == "TLVDEV_0"] == frames_b
        assert [frame for origin, frame in log_b if origin == "GEN0"] == frames_b
        assert [frame for origin, frame in log_b if origin == "TLVDEV_0"] == frames_a
        code, log = server_a.stop()
        assert code == 0, log
        assert "bridge: joined can0 of the remote server" in log
