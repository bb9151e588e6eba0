"""A Bus's receive queue: bounded, filled from its channel's native reader by whichever recv on the
channel takes a batch (and by sends of the channel's other Buses), emptied by recv.

A report that finds the queue full is not lost: it joins a Loss at the queue's end (one entry past
the bound), which then also counts the frames dropped, so the user learns where and how many.
`losses` adds up every Loss the Bus was given: those the reader stamped before the Bus opened (read
from the card before it, taken after) are not its own and are left out."""
import collections
import threading
import time

import can

from .losses import Loss


class HostQueue:
    def __init__(self, capacity):
        if capacity < 1:
            raise ValueError(f"receive_queue_size {capacity} is not a positive number of frames")
        self.capacity = capacity
        self.losses = Loss(time.time())  # since the Bus opened, at that time
        self._items = collections.deque()
        self._lock = threading.Lock()  # taken alone where nothing is waited for or woken: recv's every frame
        self._changed = threading.Condition(self._lock)
        self._closed = False

    @property
    def host_overruns(self):
        return self.losses.host_overruns

    def put(self, item):
        """item: a received frame tuple or a Loss."""
        with self._changed:
            if isinstance(item, Loss):
                if item.timestamp < self.losses.timestamp:
                    return
                self.losses.add(item)
            if len(self._items) >= self.capacity:
                self._overflow(item)
                return
            self._items.append(item)
            self._changed.notify()

    def put_many(self, items):
        """Received frame tuples, in order, under one lock."""
        with self._changed:
            room = max(0, self.capacity - len(self._items))  # a Loss past the bound leaves none
            self._items.extend(items[:room])
            for item in items[room:]:
                self._overflow(item)
            self._changed.notify()

    def _overflow(self, item):
        last = self._items[-1]
        if not isinstance(last, Loss):
            last = Loss(time.time())
            self._items.append(last)
        if isinstance(item, Loss):
            last.add(item)
        else:
            last.host_overruns += 1
            self.losses.host_overruns += 1

    def take(self):
        """The next item, or None when there is none; raises can.CanOperationError once the queue is
        closed."""
        with self._lock:
            if self._closed:
                raise can.CanOperationError("the Bus is shut down")
            return self._items.popleft() if self._items else None

    def wait(self, timeout, still_waiting):
        """Waits up to timeout seconds (None: for ever) for an item, the close or a nudge, while
        still_waiting() holds."""
        with self._changed:
            if not self._items and not self._closed and still_waiting():
                self._changed.wait(timeout)

    def nudge(self):
        """Ends a wait in progress: what it waits beside has changed."""
        with self._changed:
            self._changed.notify_all()

    def close(self):
        with self._changed:
            self._closed = True
            self._changed.notify_all()
