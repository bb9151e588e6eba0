"""Brenlo sample with python-can: channels 0 and 1 at 125 kbit/s, a frame sent on channel 0 and
received on channel 1 within one second (the interface's reader queues what the card receives).

    python3 -m venv --system-site-packages brenlo-venv     (Debian 12: with python3-can)
    brenlo-venv/bin/python -m pip install --no-index python/brenlo-1.0.0-py3-none-manylinux_2_35_x86_64.whl
    brenlo-venv/bin/python samples/python/sample.py

(the reference's section 10: on Windows the wheel of your Python, -win_amd64 or -win32).

On Windows the package loads Brenlo.dll (x86 or x64, as your Python) from beside the program or
the PATH. Exit status 0 when the frame arrived.
"""
import sys

import can


def main():
    with can.Bus(interface="brenlo", channel=0, bitrate=125000) as sender, \
            can.Bus(interface="brenlo", channel=1, bitrate=125000) as receiver:
        sender.send(can.Message(arbitration_id=0x780, data=[0x0A, 0x3C, 0x0B], is_extended_id=False))
        message = receiver.recv(timeout=1.0)
        if message is None:
            print("channel 1: nothing within 1 s")
            return 1
        print(f"channel 1 received {message.arbitration_id:03X}#{message.data.hex().upper()}")
        return 0


if __name__ == "__main__":
    sys.exit(main())
