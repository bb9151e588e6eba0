"""What a channel lost or saw go wrong, and its SocketCAN-style error frame.

The identifier and data bits are those of Linux's <linux/can/error.h>, as python-can's socketcan
interface delivers them: the controller class with "receive overflow" for frames lost in a full
queue (the card's, the native reader's ring or the Bus's own), the bus error class for bus errors, the protocol class with a
frame format error for identifiers that do not fit 29 bits, and the controller-restarted class when the channel was reset
under the Bus (it left the bus, or its counters went back)."""
import dataclasses
import logging

import can

LOG = logging.getLogger("can.brenlo")

ERROR_FRAME_LENGTH = 8  # CAN_ERR_DLC
CAN_ERR_CRTL = 0x04
CAN_ERR_PROT = 0x08
CAN_ERR_BUSERROR = 0x80
CAN_ERR_RESTARTED = 0x100
CAN_ERR_CRTL_RX_OVERFLOW = 0x01  # data[1]
CAN_ERR_PROT_FORM = 0x02  # data[2]


@dataclasses.dataclass
class Loss:
    """Counts that grew at one time: the card's overruns and bus errors, received identifiers above
    29 bits, frames the Bus's own receive queue had no room for, frames the channel's native
    reader had no room for in its ring (nobody took them for about ten seconds), and resets of the
    channel under the Bus (it left the bus, or the card's counters went back; the counts after one
    start from zero)."""

    timestamp: float
    overruns: int = 0
    bus_errors: int = 0
    bad_identifiers: int = 0
    host_overruns: int = 0
    ring_overruns: int = 0
    restarts: int = 0

    def add(self, other):
        self.overruns += other.overruns
        self.bus_errors += other.bus_errors
        self.bad_identifiers += other.bad_identifiers
        self.host_overruns += other.host_overruns
        self.ring_overruns += other.ring_overruns
        self.restarts += other.restarts

    def error_frame(self, channel):
        data = bytearray(ERROR_FRAME_LENGTH)
        identifier = 0
        if self.overruns or self.host_overruns or self.ring_overruns:
            identifier |= CAN_ERR_CRTL
            data[1] = CAN_ERR_CRTL_RX_OVERFLOW
        if self.bus_errors:
            identifier |= CAN_ERR_BUSERROR
        if self.bad_identifiers:
            identifier |= CAN_ERR_PROT
            data[2] = CAN_ERR_PROT_FORM
        if self.restarts:
            identifier |= CAN_ERR_RESTARTED
        return can.Message(timestamp=self.timestamp, arbitration_id=identifier, is_extended_id=False,
                           is_error_frame=True, dlc=ERROR_FRAME_LENGTH, data=data, channel=channel, is_rx=True)

    def describe(self):
        parts = [(self.overruns, "lost in the card's full queue (overruns)"),
                 (self.bus_errors, "bus errors"),
                 (self.bad_identifiers, "received with an identifier above 29 bits, dropped"),
                 (self.host_overruns, "lost in the Bus's full receive queue (nobody read it)"),
                 (self.ring_overruns, "lost in the native reader's full ring (nobody took them)")]
        return "; ".join(f"{count} {what}" for count, what in parts if count)
