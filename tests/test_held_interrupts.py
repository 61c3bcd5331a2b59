"""Ctrl-C and SIGTERM held while the main thread waits on pools of threads or
processes: raised only where the waiting code looks, so that no lock of the
pool is left taken, and the interpreter's exit never waits on one."""

import signal
import subprocess
import sys
import textwrap

import pytest

from velmora_tools.console.held_interrupts import interrupt_gate, interrupts_held
from velmora_tools.console.interruption import Signals

posix_only = pytest.mark.skipif(sys.platform == "win32", reason="sends signals to one thread with pthread_kill")


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM])
def test_a_held_signal_is_raised_at_the_check_and_the_handlers_come_back(signum):
    before = signal.getsignal(signal.SIGINT)
    with Signals().active() as signals:
        terminate = signal.getsignal(signal.SIGTERM)
        with interrupts_held() as check:
            signal.raise_signal(signum)  # handled at once, on this thread: held, not raised
            with pytest.raises(KeyboardInterrupt):
                check()
            check()  # raised once only
        assert signals.terminated == (signum == signal.SIGTERM)
        assert signal.getsignal(signal.SIGTERM) == terminate
    assert signal.getsignal(signal.SIGINT) == before


def test_a_held_signal_not_yet_looked_at_is_raised_on_leaving():
    with pytest.raises(KeyboardInterrupt):
        with interrupts_held():
            signal.raise_signal(signal.SIGINT)
            held_until_here = True
    assert held_until_here


def test_a_held_signal_outweighs_the_error_that_ends_the_block():
    # SIGTERM to the whole group stops the workers too: their pool breaks, but the batch was told to stop.
    with pytest.raises(KeyboardInterrupt) as stopped:
        with interrupts_held():
            signal.raise_signal(signal.SIGINT)
            raise OSError("a worker was lost")
    assert isinstance(stopped.value.__context__, OSError)


def test_a_gate_raises_at_once_outside_its_holds_and_holds_inside_them():
    with interrupt_gate() as gate:
        with pytest.raises(KeyboardInterrupt):
            signal.raise_signal(signal.SIGINT)  # between waits: where the work is, as ever
        with pytest.raises(KeyboardInterrupt):
            with gate.held() as check:
                with gate.held():  # an inner hold leaves the raising to the outer one
                    signal.raise_signal(signal.SIGINT)
                check()


def test_an_ignored_signal_stays_ignored():
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        with interrupts_held() as check:
            assert signal.getsignal(signal.SIGINT) == signal.SIG_IGN
            signal.raise_signal(signal.SIGINT)
            check()
    finally:
        signal.signal(signal.SIGINT, previous)


# Ctrl-C at random moments of many short pools; before it was held, one in a
# few dozen struck while `wait` took the futures' locks, and the exit hung.
MANY_CTRL_CS_OVER_THE_POOL = """
import random, signal, threading, time
from velmora_tools.analysis import point_pool
from velmora_tools.analysis.point_odds import OddsSettings

point_pool.QUICK_SECONDS = 0.0  # every point goes to the threads
def odds(point):
    time.sleep(0.01)
    return point.goal

point = dict(base_unit=1, balance=100, max_loss=100, reset=5, table_limit=500.0)
points = [OddsSettings(goal=goal, **point) for goal in range(1, 2001)]
main, interrupted = threading.get_ident(), 0
for trial in range({trials}):
    ctrl_c = threading.Timer(random.uniform(0.0, 0.2), signal.pthread_kill, (main, signal.SIGINT))
    try:
        ctrl_c.start()
        point_pool.evaluate_points(points, odds=odds)
    except KeyboardInterrupt:
        interrupted += 1
    try:
        ctrl_c.join()
    except KeyboardInterrupt:  # it came before the pool
        interrupted += 1
print(interrupted, flush=True)
"""


@posix_only
@pytest.mark.serial
def test_ctrl_c_at_any_moment_of_a_pool_of_threads_leaves_no_lock_taken():
    trials = 60
    code = textwrap.dedent(MANY_CTRL_CS_OVER_THE_POOL.format(trials=trials))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout, done.stderr) == (0, f"{trials}\n", "")
