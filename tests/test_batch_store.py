"""A batch stores and prints exactly what it always has, however many worker
processes play it: the store's every row and the command's every line are
compared with a copy made by an earlier build that played one session at a time."""

import json
import shutil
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


@pytest.mark.parametrize("jobs", [1, 3])
def test_a_batch_stores_and_prints_what_it_always_has(tmp_path, jobs):
    shutil.copy(DATA / "recorded_spins.csv", tmp_path / "spins.csv")
    outputs = []
    for arguments in RUNS:
        workers = ["--jobs", jobs] if arguments[0] == "play" else []
        result = velmora(
            *arguments, *workers, "--data-dir", "data", cwd=tmp_path, env={"APPDATA": str(tmp_path / "app")}
        )
        outputs.append(result.stdout + result.stderr)
    assert [as_recorded(output) for output in outputs] == GOLDEN["outputs"]
    assert store_content(tmp_path / "data" / "statistics.sqlite3") == GOLDEN["store"]
