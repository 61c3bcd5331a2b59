"""Stopping the exact engine while other threads solve: a cancellation from
another thread, Ctrl-C in a sweep over worker threads, and leaving the
interpreter with a solve still running."""

import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

from velmora_tools.analysis import exact_odds
from velmora_tools.analysis.point_odds import OddsSettings, exact_odds_at

posix_only = pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")

# About 12 s here, uninterrupted; the engine's limits raised so that it runs.
LONG_SOLVE = "group_rule(0.01, 10**6, 2 * 10**5, 10**6, max_states=10**8, max_bytes=2**33)"

# A point of a few seconds within the engine's own limits (banded, near its work limit).
SLOW_POINT = dict(base_unit=0.1, balance=10_000, goal=1_000, max_loss=10_000, reset=13)


def solve_seconds(point: OddsSettings) -> float:
    started = time.perf_counter()
    exact_odds_at(point)
    return time.perf_counter() - started


def child(code: str, **options) -> subprocess.Popen:
    # Ctrl-C as a player's terminal sends it, even where this run ignores it.
    restore = None if sys.platform == "win32" else (lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    return subprocess.Popen(
        [sys.executable, *code],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        preexec_fn=restore,
        env=dict(os.environ),
        **options,
    )


def finish(process: subprocess.Popen, timeout: float = 120) -> tuple[str, str]:
    try:
        return process.communicate(timeout=timeout)
    finally:
        process.kill()
        process.wait()


@pytest.mark.serial
def test_a_cancellation_stops_the_solves_given_it_in_other_threads():
    cancellation, raised = exact_odds.Cancellation(), []

    def solve():
        with exact_odds.solves_cancelled_by(cancellation):
            try:
                exact_odds.group_rule(0.01, 10**6, 2 * 10**5, 10**6, max_states=10**8, max_bytes=2**33)
            except exact_odds.Cancelled as error:
                raised.append(str(error))

    solvers = [threading.Thread(target=solve) for _ in range(3)]
    for solver in solvers:
        solver.start()
    time.sleep(0.3)
    started = time.perf_counter()
    cancellation.request()
    for solver in solvers:
        solver.join(timeout=60)
    assert time.perf_counter() - started < 2 and raised == ["the exact solve was cancelled"] * 3
    # Already requested, it stops a solve before it begins; outside the block solves are its own.
    with exact_odds.solves_cancelled_by(cancellation), pytest.raises(exact_odds.Cancelled):
        exact_odds.live_rule(1, 100, 6, 3)
    assert exact_odds.live_rule(1, 100, 6, 3).won == 12 / 37


@posix_only
@pytest.mark.parametrize(
    "question",
    [
        ["--sweep", "goal=1000:1015:1"],  # 16 points at once
        ["--solve", "max-loss", "--target", "tied>=0.99"],  # no monotone chance: the grid scanned over the pool
    ],
)
@pytest.mark.serial
def test_ctrl_c_ends_the_points_over_worker_threads_at_once(tmp_path, question):
    point = OddsSettings(**SLOW_POINT, table_limit=500.0)
    one_point = solve_seconds(point)
    settings = [f"--{name.replace('_', '-')}={value}" for name, value in SLOW_POINT.items()]
    sweep = child(["-m", "velmora_tools", "odds", *settings, *question], cwd=tmp_path)
    try:
        time.sleep(min(1.0, one_point / 3))  # the points are being solved
        assert sweep.poll() is None
        sweep.send_signal(signal.SIGINT)
        sent = time.perf_counter()
        out, err = sweep.communicate(timeout=120)
        latency = time.perf_counter() - sent
    finally:
        sweep.kill()
        sweep.wait()
    assert (sweep.returncode, out, err) == (130, "", "velmora odds: interrupted\n")
    # Each point left would take most of a solve (several, with all the points in parallel).
    assert latency < one_point / 4, (latency, one_point)


EXIT_WHILE_SOLVING = """
import threading, time
from velmora_tools.analysis import exact_odds
for _ in range({threads}):
    threading.Thread(target=lambda: exact_odds.{solve}, daemon=True).start()
time.sleep(0.5)
print("leaving", flush=True)
"""


@pytest.mark.parametrize(
    "threads, solve",
    [
        (1, LONG_SOLVE),
        (4, LONG_SOLVE.replace("group_rule", "group_rule_statistics")),
        (1, "group_rules([(0.01, 10**6, 2 * 10**5, 10**6)] * 4, threads=4, max_states=10**8, max_bytes=2**33)"),
    ],
)
def test_leaving_the_interpreter_while_other_threads_solve_is_clean(threads, solve):
    leaving = child(["-c", textwrap.dedent(EXIT_WHILE_SOLVING.format(threads=threads, solve=solve))])
    out, err = finish(leaving)
    assert (leaving.returncode, out, err) == (0, "leaving\n", "")
