"""The table's time: one model of its betting windows, and the clocks it runs
on. The strategy reads time through ``time.time`` and ``time.sleep``; a clock
object answers both, so it can replace the strategy module's ``time`` and the
table's betting windows advance with it."""

from __future__ import annotations

import time as _time
from dataclasses import dataclass


@dataclass(frozen=True)
class TableTime:
    """The table's pace, the same on either clock: every spin is one betting window, open for bets, then
    closed while the wheel turns, the next window opening as the number is shown."""

    open_seconds: float = 15.0
    closed_seconds: float = 12.0
    # can_I_bet is false when less than this is left of the open window.
    last_call_seconds: float = 3.0

    @property
    def spin_seconds(self) -> float:
        return self.open_seconds + self.closed_seconds

    @property
    def spins_per_hour(self) -> float:
        """The table's pace as players count it: the spins of an hour of play."""
        return 3600 / self.spin_seconds

    def elapsed(self, spins: int) -> float:
        """Seconds from the table's start until the number of its ``spins``-th spin shows: how long a session
        that starts with the table and stops on that number lasts."""
        return spins * self.spin_seconds


class VirtualClock:
    """Time that moves only when somebody sleeps: a session of hours in seconds."""

    def __init__(self, start: float = 1_700_000_000.0) -> None:
        self._now = start

    def time(self) -> float:
        return self._now

    def sleep(self, seconds: float) -> None:
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        self._now += seconds


class RealClock:
    """The wall clock."""

    def time(self) -> float:
        return _time.time()

    def sleep(self, seconds: float) -> None:
        _time.sleep(seconds)
