import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "reference"))

from velmora_tools import HOST_DIR  # noqa: E402
from velmora_tools.standin import simulated_host as standin  # noqa: E402
from velmora_tools.table import SimulatedTable, TableConfig  # noqa: E402

# The live session's `play` fixture; what is skipped under wine alone; the tests that run alone.
pytest_plugins = ["support.session_fixtures", "support.wine_only", "support.serial"]


@pytest.fixture
def host(tmp_path):
    """A fresh simulated host (table, storage, outbox, charts), made current."""
    return standin.activate(standin.Host(SimulatedTable(TableConfig(seed=11)), tmp_path / "host"))


@pytest.fixture(scope="session")
def velmora(tmp_path_factory):
    standin.activate(standin.Host(SimulatedTable(TableConfig(seed=1)), tmp_path_factory.mktemp("import-host")))
    import Velmora

    return Velmora


@pytest.fixture
def run_python(tmp_path):
    """Runs a program in a new interpreter with the host stand-in importable."""

    def run(code: str, *, cwd: Path | None = None, env: dict | None = None) -> subprocess.CompletedProcess:
        environment = dict(os.environ, PYTHONPATH=os.pathsep.join([str(HOST_DIR), str(ROOT / "reference")]))
        environment.update(env or {})
        return subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code)],
            capture_output=True,
            text=True,
            cwd=cwd or tmp_path,
            env=environment,
            timeout=120,
        )

    return run


@pytest.fixture
def played_here(velmora, monkeypatch):
    """For a test that plays sessions in this process: the clock they give the strategy is taken back after."""
    monkeypatch.setattr(velmora, "time", velmora.time)
