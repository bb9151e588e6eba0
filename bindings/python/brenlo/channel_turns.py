"""Turns of one channel's library calls: the library must not be used on one channel from two
threads at once, and neither the reader's polls nor the senders may starve the other.

When both wait, turns alternate: a send waits for at most the one poll in progress, and a poll
waits for at most one send. Senders among themselves go in the order they came. The reader polls an
idle channel about a hundred times a second, so a poll that finds the channel free costs one lock."""
import collections
import contextlib
import threading
import time


class TurnTimeout(Exception):
    pass


class ChannelTurns:
    def __init__(self):
        self._mutex = threading.Lock()  # held directly (with self._mutex) costs less than the Condition's
        self._changed = threading.Condition(self._mutex)
        self._busy = False
        self._last_was_send = False
        self._poll_waiting = False
        self._senders = collections.deque()

    def poll(self, call):
        """call() in the reader's turn, its result. A poll that finds the channel free (no send in
        progress, none owed a turn) makes its call holding the lock: one lock a poll, and a sender
        that comes meanwhile waits for that lock, the poll in progress."""
        with self._mutex:
            if not (self._busy or (self._senders and not self._last_was_send)):
                self._last_was_send = False
                return call()
            self._poll_waiting = True
            self._changed.wait_for(lambda: not self._busy and (self._last_was_send or not self._senders))
            self._poll_waiting = False
            self._busy = True
            self._last_was_send = False
        try:
            return call()
        finally:
            self._give_back()

    def _give_back(self):
        with self._mutex:
            self._busy = False
            if self._senders or self._poll_waiting:
                self._changed.notify_all()

    @contextlib.contextmanager
    def send(self, timeout):
        """Raises TurnTimeout when the turn did not come within timeout seconds (None: no limit)."""
        ticket = object()
        deadline = None if timeout is None else time.monotonic() + timeout
        with self._mutex:
            self._senders.append(ticket)
            if not self._wait_for_send_turn(ticket, deadline):
                self._senders.remove(ticket)
                self._changed.notify_all()
                raise TurnTimeout()
            self._senders.popleft()
            self._busy = True
            self._last_was_send = True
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
