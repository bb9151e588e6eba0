"""Runs a Python module as "python -m" would, after starting remote traffic on the simulated card of
this process (the tests' card is private to the process that loads libBrenlo.so, BRENLO_CARD=private,
so a tool run from the command line gets its frames this way): a frame 0x321 with a frame counter every 20 ms at 125 kbit/s.

usage: run_with_traffic.py MODULE [ARGUMENTS...]"""
import runpy
import sys

from brenlo.simulated_card import SimulatedCard

TRAFFIC_IDENTIFIER = 0x321
TRAFFIC_GAP_MICROS = 20000

if __name__ == "__main__":
    card = SimulatedCard()
    card.reset()
    card.start_generator(0, (0x03, 0x1C), TRAFFIC_IDENTIFIER, 4, TRAFFIC_GAP_MICROS)
    module = sys.argv[1]
    sys.argv = [module] + sys.argv[2:]
    runpy.run_module(module, run_name="__main__", alter_sys=True)
