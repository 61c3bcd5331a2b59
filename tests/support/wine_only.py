"""What fails under wine alone, never on Windows: the suite run by the Windows
interpreter in wine (./run windows-tests) skips these there, each with its
reason, and runs them everywhere else. A test file or one test of it."""

import sys

import pytest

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
}


def under_wine() -> bool:
    if sys.platform != "win32":
        return False
    import ctypes

    return hasattr(ctypes.WinDLL("ntdll"), "wine_get_version")


def lacking_under_wine(item) -> str | None:
    return LACKING_UNDER_WINE.get(item.path.name) or LACKING_UNDER_WINE.get(f"{item.path.name}::{item.originalname}")


def pytest_collection_modifyitems(items):
    if under_wine():
        for item in items:
            if reason := lacking_under_wine(item):
                item.add_marker(pytest.mark.skip(reason=f"under wine: {reason}"))
