"""Prints what python-can's candump log reader makes of the log on standard input: one line per
message, CHANNEL IDENTIFIER(hex) DATA(hex), or CHANNEL ERROR for an error frame."""
import io
import sys

import can

for message in can.CanutilsLogReader(io.StringIO(sys.stdin.read())):
    if message.is_error_frame:
        print("? ERROR")
    else:
        print(message.channel, "%X" % message.arbitration_id, message.data.hex().upper())
