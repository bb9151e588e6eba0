"""Turns of one channel's senders: they go in the order they came, and a sender whose turn did not
come within its timeout leaves the line without sending. The reader's polls need no turn: the
library's channel objects do not change while channels are open, so a send and a poll on one
channel from two threads are safe, and the reader polls between a send's attempts."""
import collections
import contextlib
import threading
import time


class TurnTimeout(Exception):
    pass


class SendTurns:
    def __init__(self):
        self._changed = threading.Condition()
        self._senders = collections.deque()

    @contextlib.contextmanager
    def send(self, timeout):
        """Raises TurnTimeout when the turn did not come within timeout seconds (None: no limit)."""
        ticket = object()
        deadline = None if timeout is None else time.monotonic() + timeout
        with self._changed:
            self._senders.append(ticket)
            while self._senders[0] is not ticket:
                left = None if deadline is None else deadline - time.monotonic()
                if left is not None and left <= 0:
                    self._senders.remove(ticket)
                    self._changed.notify_all()
                    raise TurnTimeout()
                self._changed.wait(left)
        try:
            yield
        finally:
            with self._changed:
                self._senders.popleft()
                self._changed.notify_all()
