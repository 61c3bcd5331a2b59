"""A batch's sessions played in worker processes and handed back in session
order, so the batch's one writer stores them as if played one after another."""

from __future__ import annotations

import atexit
import contextlib
import itertools
import os
import signal
import sys
import threading
from collections.abc import Iterable, Iterator
from pathlib import Path

from ..console.held_interrupts import CHECK_SECONDS, interrupt_gate
from ..settings.session_settings import SessionSettings
from .play import PlayedSession, play_held
from .worker_lost import WorkerLost

# Sessions a worker is given at once. Every hand-over is a round trip through the pool's threads here,
# which take the interpreter lock from the writer: 16 halves the writer's time against 4, and holds
# back a few hundredths of a second at the end.
SESSIONS_A_HAND_OVER = 16
HAND_OVERS_IN_FLIGHT = 2  # per worker: none waits for the writer, and memory stays flat


def cores() -> int:
    """The cores this process may run on."""
    if hasattr(os, "process_cpu_count"):
        return os.process_cpu_count() or 1
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0)) or 1
    return os.cpu_count() or 1


@contextlib.contextmanager
def _workers_born_deaf() -> Iterator[None]:
    """Ctrl-C reaches every process of the terminal's group: workers started with SIGINT blocked
    never see it (the batch stops them), and the batch's own Ctrl-C waits until they are started."""
    if not hasattr(signal, "pthread_sigmask"):  # Windows: the workers ignore it from their first line
        yield
        return
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT})


def start_method() -> str:
    """Fork on Linux while no other thread runs (a forked thread's locks would stay taken): the
    workers start at once, with the command's modules loaded, where spawned ones load them afresh
    (a tenth of a second and more, each). Spawn elsewhere, as Windows has nothing else."""
    if sys.platform.startswith("linux") and threading.active_count() == 1:
        return "fork"
    return "spawn"


def _start_worker(settings_root: str | None) -> None:
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)  # a forked worker has the batch's handler: it ends as a spawned one
    threading.Thread(target=_end_with_the_batch, daemon=True).start()
    atexit.register(_end_without_tear_down)
    if settings_root is not None:
        # A settings folder of its own: no two workers hand the strategy the same settings file.
        appdata = Path(settings_root) / str(os.getpid())
        appdata.mkdir()
        os.environ["APPDATA"] = str(appdata)


def _end_with_the_batch() -> None:
    """A worker whose batch was killed would wait for work forever (its siblings hold the queue open):
    it ends as soon as the batch's process is gone."""
    import multiprocessing.connection

    multiprocessing.connection.wait([multiprocessing.parent_process().sentinel])
    os._exit(1)


def _end_without_tear_down() -> None:
    """A worker hands each result back whole as it is made, so nothing is left to it at its end but
    the interpreter's tear-down of its modules: skipped, as it held the end of every batch by some
    60 ms. Its exit code is 0, as the pool only asks whether a worker is alive."""
    _flush_streams()
    os._exit(0)


def _flush_streams() -> None:
    for stream in (sys.stdout, sys.stderr):
        if stream is not None:
            stream.flush()


def _play(tasks: tuple[tuple[SessionSettings, Path], ...]) -> list[PlayedSession]:
    return [play_held(settings, data_dir) for settings, data_dir in tasks]


@contextlib.contextmanager
def played_in_workers(
    jobs: int, tasks: Iterable[tuple[SessionSettings, Path]], settings_files: bool
) -> Iterator[Iterator[list[PlayedSession]]]:
    """The sessions of (settings, data folder) ``tasks``, played by ``jobs`` worker processes and
    given in the order of their tasks, a hand-over's together; a few hand-overs per worker are in
    flight at a time, so a batch of any length holds the same memory. Leaving lets each worker end
    the sessions in its hands (milliseconds) and stop."""
    import multiprocessing
    import tempfile
    from collections import deque
    from concurrent.futures import ProcessPoolExecutor
    from concurrent.futures.process import BrokenProcessPool

    folders = tempfile.TemporaryDirectory(prefix="velmora-settings-") if settings_files else contextlib.nullcontext()
    hand_overs = itertools.batched(tasks, SESSIONS_A_HAND_OVER)
    # Ctrl-C is taken between waits, never inside the pool's locks: the pool's own exit would wait on them.
    with folders as settings_root, interrupt_gate() as gate:
        with gate.held():
            _flush_streams()  # a forked worker would say again what waits here
            executor = ProcessPoolExecutor(
                jobs,
                mp_context=multiprocessing.get_context(start_method()),
                initializer=_start_worker,
                initargs=(settings_root,),
            )
        try:
            in_flight = deque()
            with gate.held(), _workers_born_deaf():  # the workers start with the first hand-overs
                for hand_over in itertools.islice(hand_overs, HAND_OVERS_IN_FLIGHT * jobs):
                    in_flight.append(executor.submit(_play, hand_over))

            def played() -> Iterator[PlayedSession]:
                try:  # a lost worker breaks the pool: its results and any new hand-over then raise
                    while in_flight:
                        with gate.held() as check:
                            sessions = _result(in_flight.popleft(), check)
                            in_flight.extend(
                                executor.submit(_play, hand_over) for hand_over in itertools.islice(hand_overs, 1)
                            )
                        yield sessions
                except BrokenProcessPool:
                    raise WorkerLost() from None

            yield played()
        finally:
            with gate.held():
                executor.shutdown(wait=True, cancel_futures=True)


def _result(future, check):
    while True:
        try:
            return future.result(timeout=CHECK_SECONDS)
        except TimeoutError:
            check()
