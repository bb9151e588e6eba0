"""The checks of what a python-can user passes in: channel numbers, timeouts, poll intervals,
identifiers."""
import math
import re

import can

CHANNEL_COUNT = 20
_ASCII_DIGITS = re.compile(r"[0-9]+")


def channel_number(channel):
    """An int 0 to 19, or a string of ASCII decimal digits (configuration files give strings)."""
    if isinstance(channel, str) and _ASCII_DIGITS.fullmatch(channel):
        number = int(channel)
    elif isinstance(channel, int) and not isinstance(channel, bool):
        number = channel
    else:
        raise ValueError(
            f"channel {channel!r} is not a channel number: give an int 0 to {CHANNEL_COUNT - 1} "
            "or a string of decimal digits"
        )
    if not 0 <= number < CHANNEL_COUNT:
        raise ValueError(f"channel {number} is not a channel number 0 to {CHANNEL_COUNT - 1}")
    return number


def checked_timeout(timeout):
    """None (wait for ever) or a number of seconds, negative ones taken as 0; nan is refused."""
    if timeout is None:
        return None
    if math.isnan(timeout):
        raise ValueError("timeout is nan: give a number of seconds or None")
    return max(0.0, timeout)


MAX_POLL_INTERVAL = 1.0


def checked_poll_interval(poll_interval):
    """A positive number of seconds up to MAX_POLL_INTERVAL."""
    if not (isinstance(poll_interval, (int, float)) and 0 < poll_interval <= MAX_POLL_INTERVAL):
        raise ValueError(f"poll_interval {poll_interval!r} is not a positive number of seconds up to "
                         f"{MAX_POLL_INTERVAL:g}")
    return poll_interval


def checked_identifier(msg, standard_limit, extended_limit):
    identifier = msg.arbitration_id
    if not isinstance(identifier, int) or isinstance(identifier, bool):
        raise TypeError(f"arbitration_id {identifier!r} is not an integer")
    limit = extended_limit if msg.is_extended_id else standard_limit
    if not 0 <= identifier <= limit:
        kind = "29-bit extended" if msg.is_extended_id else "11-bit standard"
        raise can.CanOperationError(f"identifier 0x{identifier:X} does not fit a {kind} identifier")
    return identifier


def refuse_flexible_data_rate(fd=False, data_bitrate=None):
    if fd or data_bitrate is not None:
        raise can.CanInitializationError("the card carries classic CAN only: fd and data_bitrate are not taken")
