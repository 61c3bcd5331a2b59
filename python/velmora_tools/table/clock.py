"""The table's time: one model of its betting windows, and the clocks it runs
on. The strategy reads time through ``time.time`` and ``time.sleep``; a clock
object answers both, so it can replace the strategy module's ``time`` and the
table's betting windows advance with it."""

from __future__ import annotations

import time as _time
from dataclasses import dataclass

SKIP_MARGIN = 1e-3  # seconds: far above the rounding of a clock's sums, far below a poll's step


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

    def sleep_towards(self, moment: float, step: float) -> None:
        """Where a host that sleeps ``step`` at a time, looking again after each, first looks at or
        after ``moment``, less a hair for rounding: nothing changes before it, so the looks in between
        are skipped; the steps are added one by one, so the time is the same to the last bit."""
        now = self._now + step
        while now < moment - SKIP_MARGIN:
            now += step
        self._now = now


class RealClock:
    """The wall clock."""

    def time(self) -> float:
        return _time.time()

    def sleep(self, seconds: float) -> None:
        _time.sleep(seconds)

    def sleep_towards(self, moment: float, step: float) -> None:
        """On the wall clock a host looks again after each step."""
        _time.sleep(step)
