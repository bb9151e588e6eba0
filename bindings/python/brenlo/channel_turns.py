"""Turns of one channel's library calls: the library must not be used on one channel from two
threads at once, and neither the reader's polls nor the senders may starve the other.

When both wait, turns alternate: a send waits for at most the one poll in progress, and a poll
waits for at most one send. Senders among themselves go in the order they came."""
import collections
import contextlib
import threading
import time


class TurnTimeout(Exception):
    pass


class ChannelTurns:
    def __init__(self):
        self._changed = threading.Condition()
        self._busy = False
        self._last_was_send = False
        self._poll_waiting = False
        self._senders = collections.deque()

    def __enter__(self):
        """The reader's turn for one poll: with turns: ..."""
        with self._changed:
            if self._busy or (self._senders and not self._last_was_send):
                self._poll_waiting = True
                self._changed.wait_for(lambda: not self._busy and (self._last_was_send or not self._senders))
                self._poll_waiting = False
            self._take(send=False)
        return self

    def __exit__(self, *exception):
        self._give_back()

    @contextlib.contextmanager
    def send(self, timeout):
        """Raises TurnTimeout when the turn did not come within timeout seconds (None: no limit)."""
        ticket = object()
        deadline = None if timeout is None else time.monotonic() + timeout
        with self._changed:
            self._senders.append(ticket)
            if not self._wait_for_send_turn(ticket, deadline):
                self._senders.remove(ticket)
                self._changed.notify_all()
                raise TurnTimeout()
            self._senders.popleft()
            self._take(send=True)
        try:
            yield
        finally:
            self._give_back()

    def _wait_for_send_turn(self, ticket, deadline):
        def my_turn():
            return not self._busy and self._senders[0] is ticket and \
                (not self._last_was_send or not self._poll_waiting)
        while not my_turn():
            left = None if deadline is None else deadline - time.monotonic()
            if left is not None and left <= 0:
                return False
            self._changed.wait(left)
        return True

    def _take(self, send):
        self._busy = True
        self._last_was_send = send

    def _give_back(self):
        with self._changed:
            self._busy = False
            if self._senders or self._poll_waiting:
                self._changed.notify_all()
