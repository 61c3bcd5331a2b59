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


@contextlib.contextmanager
def interrupts_held() -> Iterator[Callable[[], None]]:
    """While active, Ctrl-C and SIGTERM are held until the `check` it gives is called, and are
    raised there (or on leaving). Raised wherever the main thread happens to be, KeyboardInterrupt
    can strike the standard library's thread and process pools between taking a lock and the
    block that releases it: the lock stays taken, and a worker, then the interpreter's exit, waits
    on it for good. A native solve on the held thread is not stopped: hold only around waiting."""
    import threading  # here: every command imports this module, and --help needs no threads

    if threading.current_thread() is not threading.main_thread():  # signals reach only the main thread
        yield lambda: None
        return
    caught: list[int] = []
    held = {}
    for signum in (signal.SIGINT, signal.SIGTERM):
        handler = signal.getsignal(signum)
        if callable(handler):  # an ignored or default signal keeps its way
            held[signum] = handler
            signal.signal(signum, lambda signum, frame: caught.append(signum))

    def check() -> None:
        if caught:
            signum = caught[0]
            caught.clear()
            held[signum](signum, None)

    try:
        yield check
    finally:
        for signum, handler in held.items():
            signal.signal(signum, handler)
        # A signal held outweighs an error that ended the block: a worker the same signal stopped, say.
        check()
