"""Ctrl-C and SIGTERM held while the main thread waits on a pool of threads or
processes, and raised between its waits."""

from __future__ import annotations

import contextlib
import signal
import threading
from collections.abc import Callable, Iterator

CHECK_SECONDS = 0.05
"""How often a wait with interrupts held looks for one: the longest a Ctrl-C waits."""


class InterruptGate:
    """Ctrl-C and SIGTERM, raised as ever, except inside `held()`: there they wait until its
    `check` is called, and are raised there (or on leaving). Raised wherever the main thread
    happens to be, KeyboardInterrupt can strike the standard library's thread and process pools
    between taking a lock and the block that releases it: the lock stays taken, and a worker, then
    the interpreter's exit, waits on it for good. A native solve inside `held()` is not stopped by
    Ctrl-C: hold only around waiting. Installed once for many waits: a handler costs microseconds
    to swap, a wait held costs nothing."""

    def __init__(self) -> None:
        self._handlers: dict = {}  # the signals the gate took over, and their handlers
        self._caught: list[int] = []
        self._holding = False

    def _signalled(self, signum, frame) -> None:
        if self._holding:
            self._caught.append(signum)
        else:
            self._handlers[signum](signum, frame)

    def check(self) -> None:
        """Raises what a signal held raises, if one came."""
        if self._caught:
            signum = self._caught[0]
            self._caught.clear()
            self._handlers[signum](signum, None)

    @contextlib.contextmanager
    def held(self) -> Iterator[Callable[[], None]]:
        outer, self._holding = self._holding, True
        try:
            yield self.check
        finally:
            self._holding = outer
            if not outer:
                # A signal held outweighs an error that ended the block: a worker the same signal stopped, say.
                self.check()


@contextlib.contextmanager
def interrupt_gate() -> Iterator[InterruptGate]:
    """An InterruptGate over the block, on the main thread (signals reach no other)."""
    gate = InterruptGate()
    if threading.current_thread() is not threading.main_thread():
        yield gate
        return
    for signum in (signal.SIGINT, signal.SIGTERM):
        handler = signal.getsignal(signum)
        if callable(handler):  # an ignored or default signal keeps its way
            gate._handlers[signum] = handler
            signal.signal(signum, gate._signalled)
    try:
        yield gate
    finally:
        for signum, handler in gate._handlers.items():
            signal.signal(signum, handler)


@contextlib.contextmanager
def interrupts_held() -> Iterator[Callable[[], None]]:
    """Ctrl-C and SIGTERM held over the block, as `InterruptGate.held` holds them."""
    with interrupt_gate() as gate, gate.held() as check:
        yield check
