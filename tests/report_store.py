"""A record store with real sessions in it, and a stored batch, for the report's tests."""

from __future__ import annotations

import dataclasses
import json
from pathlib import Path

from velmora_tools.batch_summary import BatchSummary, SessionResult, summarize
from velmora_tools.play import SessionSettings, play_session
from velmora_tools.records import RecordStore
from velmora_tools.report.model import Settings

SETTINGS = Settings(base_unit=1, balance=100, goal=30, max_loss=100, reset=5, table_limit=500)


def played_store(folder: Path, seeds=(3, 4)) -> Path:
    """Plays one seeded session per seed at the simulated table; the store they were recorded in."""
    for seed in seeds:
        play_session(SessionSettings(base_unit=SETTINGS.base_unit, balance=SETTINGS.balance, goal=SETTINGS.goal,
                                     max_loss=SETTINGS.max_loss, reset=SETTINGS.reset, seed=seed, live_chart=False),
                     folder, say=lambda line: None)
    return folder / "statistics.sqlite3"


def sample_summary(exact: dict[str, float]) -> BatchSummary:
    results = [SessionResult("Won", 130, 12, 9)] * 7 + [SessionResult("Lost", 1, 60, 327)] * 3
    return summarize(results, exact, expected_final_balance=94.32)


def store_batch(database: Path, summary: BatchSummary, **columns) -> None:
    """A batch row as a batch or replay stores it, its summary as JSON beside the columns given."""
    fields = {"kind": "sessions", "settings_json": json.dumps({}), **columns,
              "summary_json": json.dumps(dataclasses.asdict(summary))}
    RecordStore(database).save_batch(fields, session_ids=[], unfinished_ids=[])
