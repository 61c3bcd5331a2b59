"""Exact odds of many points of settings at once: on the calling thread while
they are quick, in parallel threads once one is not (the engine solves a long
point without the interpreter lock), with a progress bar on a terminal once
it takes a while."""

from __future__ import annotations

import contextlib
import functools
import gc
import os
import sys
import time
from collections.abc import Callable
from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor, wait

from ..console.held_interrupts import CHECK_SECONDS, interrupts_held
from .exact_odds import Cancellation, LimitError, PointRefused, solves_cancelled_by
from .point_odds import OddsSettings, exact_odds_at

BAR_WIDTH = 30
CHUNK_SECONDS = 0.2
"""About how long each call of `evaluate_many` solves, so that its progress bar moves."""
QUICK_SECONDS = 0.005
"""A point solved in less is solved on the calling thread: handing it to a
worker thread would cost more than solving points in parallel gains."""


class ProgressBar:
    """One line on stderr, redrawn in place, and only on a terminal."""

    def __init__(self, total: int, stream=None, after_seconds: float = 0.5) -> None:
        self.total = total
        self.stream = sys.stderr if stream is None else stream
        self.shown = self.stream.isatty()
        self.after_seconds = after_seconds
        self.started = time.monotonic()
        self.drawn = False

    def advance(self, done: int) -> None:
        if not self.shown or time.monotonic() - self.started < self.after_seconds:
            return
        filled = BAR_WIDTH * done // self.total
        self.stream.write(f"\r[{'#' * filled}{' ' * (BAR_WIDTH - filled)}] {done} of {self.total} points")
        self.stream.flush()
        self.drawn = True

    def close(self) -> None:
        if self.drawn:
            self.stream.write("\r" + " " * (BAR_WIDTH + 40) + "\r")  # leaves the line clean for what follows
            self.stream.flush()


@contextlib.contextmanager
def collector_paused():
    """No garbage collection inside the block: the results of many points
    hold no cycles, and each collection would walk them all again. What the
    block made joins the oldest generation unvisited (frozen and thawed),
    rather than waiting for the next young collection to walk it."""
    enabled = gc.isenabled()
    gc.disable()
    try:
        yield
    finally:
        gc.freeze()
        gc.unfreeze()
        if enabled:
            gc.enable()


def _odds_at(odds: Callable[[OddsSettings], object], point: OddsSettings, cancellation: Cancellation):
    with solves_cancelled_by(cancellation):
        return odds(point)


def _solved(point: OddsSettings, solve: Callable[[], object]):
    """What `solve` gives for `point`, a refusal naming the point."""
    try:
        return solve()
    except LimitError as error:
        raise LimitError(f"at {point}: {error}") from None


def evaluate_points(
    points: list[OddsSettings],
    progress: ProgressBar | None = None,
    odds: Callable[[OddsSettings], object] = exact_odds_at,
) -> list:
    """The odds of each point (by default both rules' statistics), in the order
    given. A LimitError at any point stops them all, as Ctrl-C does: the points
    being solved stop at once."""
    progress = progress or ProgressBar(len(points))
    results: list = [None] * len(points)
    try:
        with collector_paused():
            done = 0
            while done < len(points):
                started = time.perf_counter()
                results[done] = _solved(points[done], functools.partial(odds, points[done]))
                done += 1
                progress.advance(done)
                if time.perf_counter() - started > QUICK_SECONDS:
                    break
            if done < len(points):
                _evaluate_in_threads(points, done, results, progress, odds)
    finally:
        progress.close()
    return results


def evaluate_many(
    points: list[OddsSettings], solve: Callable[[list[OddsSettings], int], list], progress: ProgressBar | None = None
) -> list:
    """What `solve` (as `live_odds_of`) gives for each point, where it solves a list of points at
    once over the engine's own threads: the interpreter lock is given up once for many points, not
    once each. A chunk of points at a time, for the progress bar; a refusal names its point."""
    progress = progress or ProgressBar(len(points))
    threads = os.cpu_count() or 1
    results: list = []
    chunk = threads
    try:
        with collector_paused():
            while len(results) < len(points):
                started = time.perf_counter()
                part = points[len(results) : len(results) + chunk]
                try:
                    results += solve(part, threads)
                except PointRefused as refusal:
                    raise LimitError(f"at {part[refusal.index]}: {refusal}") from None
                progress.advance(len(results))
                took = max(time.perf_counter() - started, 1e-6)
                chunk = max(threads, min(4 * chunk, int(chunk * CHUNK_SECONDS / took)))
    finally:
        progress.close()
    return results


def _evaluate_in_threads(points: list[OddsSettings], done: int, results: list, progress, odds) -> None:
    """The points from `done` on, in parallel threads."""
    cancellation = Cancellation()
    with interrupts_held() as check:  # Ctrl-C is taken between waits, never inside the pool's locks
        pool = ThreadPoolExecutor(max_workers=min(len(points) - done, os.cpu_count() or 1))
        try:
            futures = {pool.submit(_odds_at, odds, points[k], cancellation): k for k in range(done, len(points))}
            pending = set(futures)
            while pending:
                finished, pending = wait(pending, timeout=CHECK_SECONDS, return_when=FIRST_COMPLETED)
                for future in finished:
                    k = futures[future]
                    results[k] = _solved(points[k], future.result)
                    done += 1
                    progress.advance(done)
                check()
        finally:
            # On Ctrl-C or a refusal the points not begun never start, and those
            # begun stop, so that leaving the interpreter need not wait for them.
            pool.shutdown(wait=False, cancel_futures=True)
            cancellation.request()
