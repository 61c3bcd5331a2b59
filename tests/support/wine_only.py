"""What fails under wine alone, never on Windows: the suite run by the Windows
interpreter in wine (./run windows-tests) skips these there, each with its
reason, and runs them everywhere else. A test file, one test of it, or one case
of a test. Under wine, batches that the tests play through `velmora` take one
worker unless the test asks for more."""

import functools
import sys

import pytest

WORKERS_HANG = "a process pool's wake-up pipe can block for good in wine"
LACKING_UNDER_WINE = {
    "test_page_in_browser.py": "a Windows browser does not run under wine",
    # Its test of a missing browser runs the page test in a child, which wine skips too.
    "test_report_in_browser.py": "a Windows browser does not run under wine",
    "test_installer_edits.py::test_a_symlinked_page_keeps_its_link_and_its_target_is_replaced": (
        "wine makes a symbolic link that does not resolve"
    ),
    "test_installer_edits.py::test_a_file_that_cannot_be_written_is_reported": (
        "wine replaces a read-only file, which Windows refuses"
    ),
    # Worker processes: the process pool's wake-up pipe can block for good in wine's named pipes.
    "test_batch_store.py::test_a_batch_stores_and_prints_what_it_always_has[3]": WORKERS_HANG,
    "test_concurrent_settings.py::test_batches_in_worker_processes_hand_each_session_its_own_settings": WORKERS_HANG,
}


@functools.cache
def under_wine() -> bool:
    if sys.platform != "win32":
        return False
    import ctypes

    return hasattr(ctypes.WinDLL("ntdll"), "wine_get_version")


def lacking_under_wine(item) -> str | None:
    return next(
        filter(
            None,
            (
                LACKING_UNDER_WINE.get(key)
                for key in (item.path.name, f"{item.path.name}::{item.originalname}", f"{item.path.name}::{item.name}")
            ),
        ),
        None,
    )


def pytest_collection_modifyitems(items):
    if under_wine():
        for item in items:
            if reason := lacking_under_wine(item):
                item.add_marker(pytest.mark.skip(reason=f"under wine: {reason}"))
