"""Tests in parallel workers (pytest-xdist), and the ones that cannot share
the machine: a test marked `serial` times itself against a bound that the
other workers' load would break, so it runs while no other test runs. Every
test holds a shared lock, a serial one the exclusive lock, which it gets once
the other workers have run out of tests; the serial tests are kept to one
worker, so that one worker alone waits. Without workers (or without POSIX
locks) the tests run one at a time anyway."""

import contextlib
import os

import pytest

try:
    import fcntl
except ImportError:  # Windows: its harness runs the suite in one process
    fcntl = None


def pytest_collection_modifyitems(items):
    for item in items:
        if item.get_closest_marker("serial"):
            item.add_marker(pytest.mark.xdist_group("serial"))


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
    lock = tmp_path_factory.getbasetemp().parent / "serial.lock"  # the workers' folders share it
    with locked(lock, fcntl.LOCK_EX if request.node.get_closest_marker("serial") else fcntl.LOCK_SH):
        yield
