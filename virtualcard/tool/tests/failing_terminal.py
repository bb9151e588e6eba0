"""Runs a program with standard input on a terminal that gives two log lines and then fails: the
other end of the pseudo-terminal is closed, so the reads after the lines fail with EIO.
usage: failing_terminal.py PROGRAM [ARGS...]; exits with the program's status."""
import os
import pty
import subprocess
import sys
import tty

controller, terminal = pty.openpty()
tty.setraw(terminal)  # the lines as written, no LF turned into CR LF
os.write(terminal, b"(1.000000) can0 123#11\n(1.000100) can0 124#22\n")
os.close(terminal)
status = subprocess.run(sys.argv[1:], stdin=controller, timeout=60).returncode
os.close(controller)
sys.exit(status)
