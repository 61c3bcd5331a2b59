"""A batch stores and prints exactly what it always has, however many worker
processes play it: the store's every row and the command's every line are
compared with a copy made by an earlier build that played one session at a time."""

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from support.command_line import velmora
from support.stored import store_content

DATA = Path(__file__).parent / "data"
# Made by the build before batches were played in groups and in worker processes: three runs, one store.
GOLDEN = json.loads((DATA / "batch_golden.json").read_text())
RUNS = [
    ["play", "--sessions", 25, "--seed", 5, "--base-unit", 1, "--balance", 100, "--goal", 30, "--max-loss", 60,
     "--reset", 4],
    ["play", "--sessions", 12, "--seed", 9, "--base-unit", 0.5, "--balance", 100, "--goal", 20, "--max-loss", 100,
     "--reset", 6, "--placement", "old way", "--settings-file"],
    ["replay", "spins.csv", "--column", "number"],
]  # fmt: skip


# Lines the command gained after the copy was made: every other line stays as it was.
VERDICTS = ("  verdict on the outcome counts: ", "verdict on the 37 pockets' counts: ")


def as_recorded(output: str) -> str:
    """The output without the lines gained since, its paths written as on the machine that recorded it."""
    kept = "".join(line for line in output.splitlines(keepends=True) if not line.startswith(VERDICTS))
    return kept.replace(str(Path("data") / "statistics.sqlite3"), "data/statistics.sqlite3")


def played_runs(tmp_path, jobs: int, launch=None) -> list[str]:
    """Each run's output, played into one store; ``launch``: the interpreter's arguments before the
    command's (default: ``-m velmora_tools``)."""
    shutil.copy(DATA / "recorded_spins.csv", tmp_path / "spins.csv")
    outputs = []
    for arguments in RUNS:
        workers = ["--jobs", jobs] if arguments[0] == "play" else []
        command = [*arguments, *workers, "--data-dir", "data"]
        environment = {"APPDATA": str(tmp_path / "app")}
        if launch is None:
            result = velmora(*command, cwd=tmp_path, env=environment)
        else:
            result = subprocess.run(
                [sys.executable, *launch, *map(str, command)],
                capture_output=True, text=True, cwd=tmp_path, env=dict(os.environ, **environment), timeout=300,
                check=True,
            )  # fmt: skip
        outputs.append(result.stdout + result.stderr)
    return outputs


@pytest.mark.parametrize("jobs", [1, 3])
def test_a_batch_stores_and_prints_what_it_always_has(tmp_path, jobs):
    outputs = played_runs(tmp_path, jobs)
    assert [as_recorded(output) for output in outputs] == GOLDEN["outputs"]
    assert store_content(tmp_path / "data" / "statistics.sqlite3") == GOLDEN["store"]


SPAWNED = (
    "import sys; from velmora_tools.sessions import workers; workers.start_method = lambda: 'spawn';"
    " from velmora_tools.__main__ import main; sys.exit(main())"
)


@pytest.mark.skipif(sys.platform != "linux", reason="workers are spawned here always: the case above")
def test_spawned_workers_store_and_print_what_forked_ones_do(tmp_path):
    """Linux forks a batch's workers; elsewhere they are spawned, and load all afresh."""
    outputs = played_runs(tmp_path, 3, ["-c", SPAWNED])
    assert [as_recorded(output) for output in outputs] == GOLDEN["outputs"]
    assert store_content(tmp_path / "data" / "statistics.sqlite3") == GOLDEN["store"]
