"""Bit timing registers and acceptance filters of the card's controllers.

The card's CAN controllers run from a 16 MHz oscillator; their BTR0 and BTR1 registers count time
quanta of the 8 MHz controller clock, which is the f_clock python-can's BitTiming wants. The two
acceptance filters compare the low 11 bits of an identifier; in their masks a 1 bit means "any",
the opposite of python-can's can_mask.
"""

from .facts import CONTROLLER_CLOCK_HZ, STANDARD_TIMINGS

STANDARD_MASK = 0x7FF
PASS_ALL = (0, STANDARD_MASK, 0, STANDARD_MASK)  # code1, mask1, code2, mask2


def timing_registers(bitrate=None, timing=None):
    """(BTR0, BTR1) for a can.BitTiming (which wins) or one of the standard bit rates."""
    if timing is not None:
        try:
            f_clock = timing.f_clock
        except ValueError:  # python-can 4.1: a BitTiming made from registers alone has no clock
            f_clock = None
        if f_clock is not None and f_clock != CONTROLLER_CLOCK_HZ:
            raise ValueError(
                f"the card's controllers run at {CONTROLLER_CLOCK_HZ} Hz (a 16 MHz oscillator); "
                f"this BitTiming is for f_clock={f_clock}"
            )
        return timing.btr0, timing.btr1
    if bitrate is None:
        bitrate = 500_000
    try:
        return STANDARD_TIMINGS[int(bitrate)]
    except KeyError:
        rates = ", ".join(str(rate) for rate in sorted(STANDARD_TIMINGS))
        raise ValueError(
            f"no standard timing for {bitrate} bit/s (standard: {rates}); pass "
            f"timing=can.BitTiming(..., f_clock={CONTROLLER_CLOCK_HZ}) for another rate"
        ) from None


def bit_rate(registers):
    """The bit rate in bit/s of (BTR0, BTR1): quanta of (BRP + 1) controller clocks, a bit of
    1 + (TSEG1 + 1) + (TSEG2 + 1) quanta."""
    btr0, btr1 = registers
    quanta = 3 + (btr1 & 0x0F) + ((btr1 >> 4) & 0x07)
    return CONTROLLER_CLOCK_HZ / ((btr0 & 0x3F) + 1) / quanta


def card_filters(filters):
    """The card's (code1, mask1, code2, mask2) for python-can filters.

    The card checks only the low 11 bits, so it passes at least what the filters pass; python-can
    filters every received frame again in software, which decides the rest (more than two filters,
    identifier bits above 11, extended frames only)."""
    if not filters or len(filters) > 2:
        return PASS_ALL
    pairs = []
    for can_filter in filters:
        mask = can_filter["can_mask"] & STANDARD_MASK
        pairs += [can_filter["can_id"] & mask, ~mask & STANDARD_MASK]
    if len(pairs) == 2:
        pairs += pairs
    return tuple(pairs)


def _card_passes(card_filter_words, low_bits):
    code1, mask1, code2, mask2 = card_filter_words
    return any((low_bits & ~mask & STANDARD_MASK) == (code & ~mask & STANDARD_MASK)
               for code, mask in ((code1, mask1), (code2, mask2)))


def card_drops_what_filters_pass(card_filter_words, filters):
    """Whether python-can filters pass some identifier whose low 11 bits the card's filters drop."""
    if card_filter_words == PASS_ALL:
        return False
    patterns = [(f["can_id"], f["can_mask"] & STANDARD_MASK) for f in filters or [{"can_id": 0, "can_mask": 0}]]
    return any(not _card_passes(card_filter_words, low_bits)
               for low_bits in range(STANDARD_MASK + 1)
               if any(low_bits & mask == can_id & mask for can_id, mask in patterns))


def describe_card_filters(card_filter_words):
    code1, mask1, code2, mask2 = card_filter_words
    return f"code 0x{code1:03X} mask 0x{mask1:03X}, code 0x{code2:03X} mask 0x{mask2:03X}; a mask bit 1 means any"
