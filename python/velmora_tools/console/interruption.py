"""Ctrl-C and SIGTERM end the command the same way: KeyboardInterrupt where the
work is, what is stored left consistent, one line, and an exit that says which
signal came."""

from __future__ import annotations

import contextlib
import signal
from collections.abc import Callable, Iterator

EXIT_INTERRUPTED = 128 + signal.SIGINT
EXIT_TERMINATED = 128 + signal.SIGTERM
CHECK_SECONDS = 0.05
"""How often a wait with interrupts held looks for one: the longest a Ctrl-C waits."""


class Interrupted(Exception):
    """Ctrl-C (or SIGTERM) during play: how far it got, and what the store holds of it."""

    def __init__(self, spins: int | None, balance: float | None, stored: str, where: str = "") -> None:
        """``spins`` None: between sessions; ``where``: the session's place in a batch."""
        how_far = "" if spins is None else f" after {spins} spins, balance {balance:.2f}"
        super().__init__(f"interrupted{where}{how_far}; {stored}")
        self.spins, self.balance = spins, balance


class Signals:
    """While active, SIGTERM raises KeyboardInterrupt as Ctrl-C does, and is remembered for the exit."""

    def __init__(self) -> None:
        self.terminated = False

    def _terminate(self, signum, frame) -> None:
        self.terminated = True
        raise KeyboardInterrupt

    @contextlib.contextmanager
    def active(self) -> Iterator[Signals]:
        previous = signal.signal(signal.SIGTERM, self._terminate)
        try:
            yield self
        finally:
            signal.signal(signal.SIGTERM, previous)

    def exit_status(self) -> int:
        return EXIT_TERMINATED if self.terminated else EXIT_INTERRUPTED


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
    import threading  # here: every command imports this module, and --help needs no threads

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
