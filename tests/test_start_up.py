"""A command loads the heavy modules only when it uses them: the help and the
odds start without the store, the mail, the charts or the engine's tables of
what they do not show."""

import subprocess
import sys

import pytest

# Each a module whose import shows in `python -X importtime`, and what needs it.
STORE, MAIL, CHARTS = {"sqlite3"}, {"email"}, {"matplotlib", "numpy"}
CHECKS = {"decimal", "dataclasses", "inspect", "tempfile", "secrets", "random"}  # the checks of typed values
ENGINE = {"velmora_tools._exact_odds", "Velmora", "threading"}
PATHS = {"pathlib", "shutil"}  # a tenth of a bare start-up each: the help's options take no path
SETTINGS = ["--base-unit", 1, "--balance", 100, "--goal", 30, "--max-loss", 100, "--reset", 5]

LOADED = """
import sys
from velmora_tools.__main__ import main

try:
    main(sys.argv[1:])
except SystemExit:
    pass
print(" ".join(sorted(sys.modules)), file=sys.stderr)
"""


def loaded_by(tmp_path, *arguments) -> set[str]:
    """The modules loaded by a whole command line, in a new interpreter."""
    child = subprocess.run(
        [sys.executable, "-c", LOADED, *map(str, arguments)],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        timeout=300,
    )
    return set(child.stderr.split())


@pytest.mark.parametrize(
    "arguments, absent",
    [
        (["--help"], STORE | MAIL | CHARTS | CHECKS | ENGINE | PATHS),
        (["play", "--help"], STORE | MAIL | CHARTS | ENGINE),
        (["odds", *SETTINGS], STORE | MAIL | CHARTS),
        (["odds", *SETTINGS, "--sweep", "goal=10:20:10"], STORE | MAIL | CHARTS),
        (["play", *SETTINGS, "--seed", 7, "--sessions", 2, "--no-chart", "--data-dir", "data"], MAIL | CHARTS),
    ],
)
def test_a_command_starts_without_what_it_does_not_use(tmp_path, arguments, absent):
    loaded = loaded_by(tmp_path, *arguments)
    assert "velmora_tools.cli" in loaded  # the command ran
    assert sorted(absent & loaded) == []
