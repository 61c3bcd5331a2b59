"""Tests in parallel workers (pytest-xdist), and the ones that cannot share
the machine: a test marked `serial` times itself against a bound that the
other workers' load would break, so it runs while no other test runs. Every
test holds a shared lock, a serial one the exclusive lock; a gate taken
first lets a waiting serial test in before new shared holders. Without
workers (or without POSIX locks) the tests run one at a time anyway."""

import contextlib
import os

import pytest

try:
    import fcntl
except ImportError:  # Windows: its harness runs the suite in one process
    fcntl = None


def pytest_configure(config):
    config.addinivalue_line("markers", "serial: runs while no other test runs (its timing fails under load)")
    config.addinivalue_line(
        "markers", "xdist_group(name): the tests of a group share something, so one worker runs them all"
    )


@contextlib.contextmanager
def locked(path, mode):
    with open(path, "a+b") as file:
        fcntl.flock(file, mode)
        try:
            yield
        finally:
            fcntl.flock(file, fcntl.LOCK_UN)


@pytest.fixture(autouse=True)
def _alone_where_marked(request, tmp_path_factory):
    if fcntl is None or "PYTEST_XDIST_WORKER" not in os.environ:
        yield
        return
    run = tmp_path_factory.getbasetemp().parent  # the workers' folders share it
    mode = fcntl.LOCK_EX if request.node.get_closest_marker("serial") else fcntl.LOCK_SH
    with contextlib.ExitStack() as held:
        with locked(run / "serial.gate", fcntl.LOCK_EX):
            held.enter_context(locked(run / "serial.lock", mode))
        yield
