"""Ctrl-C and SIGTERM end the command the same way: KeyboardInterrupt where the
work is, what is stored left consistent, one line, and an exit that says which
signal came. Light: every command loads it first, `--help` included."""

from __future__ import annotations

import signal

EXIT_INTERRUPTED = 128 + signal.SIGINT
EXIT_TERMINATED = 128 + signal.SIGTERM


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
        self._previous = None

    def _terminate(self, signum, frame) -> None:
        self.terminated = True
        raise KeyboardInterrupt

    def active(self) -> Signals:
        """For a `with` block."""
        return self

    def __enter__(self) -> Signals:
        self._previous = signal.signal(signal.SIGTERM, self._terminate)
        return self

    def __exit__(self, *raised) -> None:
        signal.signal(signal.SIGTERM, self._previous)

    def exit_status(self) -> int:
        return EXIT_TERMINATED if self.terminated else EXIT_INTERRUPTED
