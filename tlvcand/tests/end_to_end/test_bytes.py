"""The table of bytes in and out against tlvcand on the simulated card: each case a new connection,
its steps either bytes the client sends (> ...), a command of tlvctl on the same card ($ ...) or a
pause that splits segments (~), followed by exactly what the client reads (@S a time stamp)."""
import time

import pytest

from harness import Client, Server, private_card, tlvctl

OPEN_RAW = [("> < open can0 >< rawmode >", "< ok >< ok >")]

CASES = {
    "greeting alone, no newline": [],
    "open and unknown bus": [("> < open can9 >", "< error could not open bus >"), ("> < open can0 >", "< ok >")],
    "modes": [("> < open can1 >< rawmode >< bcmmode >< controlmode >< isotpmode >",
               "< ok >< ok >< ok >< ok >< error isotp mode is not offered >")],
    "echo": [("> < echo >", "< echo >")],
    "split command": [("> < ope", ""), ("~", ""), ("> n can0", ""), ("~", ""), ("> >", "< ok >")],
    "joined commands": [("> < open can0 >\n< echo >  < rawmode >", "< ok >< echo >< ok >")],
    "frames of 0 and 8 bytes, standard and extended": OPEN_RAW + [
        ("$ send 0 123#", " < frame 123 @S  >"),
        ("$ send 0 7FF#1122334455667788", " < frame 7FF @S 1122334455667788 >"),
        ("$ send 0 1ABCDEF0#00", " < frame 1ABCDEF0 @S 00 >"),
        ("$ send 0 00000800#FFFFFFFFFFFFFFFF", " < frame 00000800 @S FFFFFFFFFFFFFFFF >")],
    "send errors": OPEN_RAW + [
        ("> < send 123 9 1 2 3 4 5 6 7 8 9 >", "< error length above 8 >"),
        ("> < send 123 2 11 >", "< error the number of data bytes differs from the length >"),
        ("> < send 00000123 0 >", "< error extended identifier below 800: the card's frames carry no format mark, "
                                  "it would go out standard >"),
        ("> < send 40000123 0 >", "< error the card sends no remote frames >"),
        ("> < send 800 0 >", "< error standard identifier above 7FF (extended ones have 8 digits) >")],
    "bad commands": [("> hello", "< error text outside a command >"), ("> < frobnicate >", "< error no bus is open >"),
                     ("> < open can0 >< frobnicate >", "< ok >< error unknown command >")],
    "error frames from the counters": OPEN_RAW + [
        ("$ fault add-errors 0 2", " < error 080 @S >"), ("$ fault add-errors 0 0 1", " < error 004 @S >")],
    "a refused send answers and keeps the session": OPEN_RAW + [
        ("$ fault refuse-send 0 750", ""), ("> < send 123 0 >", "< error the card refused the frame >"),
        ("> < echo >", "< echo >")],
    "bcm subscription": [("> < open can0 >< subscribe 0 0 321 >", "< ok >"), ("$ send 0 320#01", ""),
                         ("$ send 0 321#0102", " < frame 321 @S 01 02 >")],
    "statistics": [("> < open can0 >< controlmode >< statistics 1000 >", "< ok >< ok >"),
                   ("~", " < stat @N @N @N @N >"), ("> < statistics 0 >", "")],
}


@pytest.fixture(scope="module")
def server():
    with private_card("tlvcand-bytes") as environment, \
            Server(environment, "--bitrate", "0=500k", "--bitrate", "1=500k") as running:
        running.environment = environment
        yield running


@pytest.mark.parametrize("name", CASES)
def test_bytes(server, name):
    run_case(server, name)


def run_case(server, name):
    client = Client(server.port)
    client.expect("< hi >")
    for step, answer in CASES[name]:
        if step == "~":
            time.sleep(0.2)
        elif step.startswith("$ "):
            tlvctl(server.environment, *step[2:].split())
        else:
            client.send(step[2:])
        if answer:
            client.expect(answer)
    client.send("< echo >")  # and nothing else came in between
    client.expect("< echo >")
    client.close()
