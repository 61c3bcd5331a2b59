"""Clocks for the table. The strategy reads time through ``time.time`` and
``time.sleep``; a clock object answers both, so it can replace the strategy
module's ``time`` and the table's betting windows advance with it."""

from __future__ import annotations

import time as _time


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
