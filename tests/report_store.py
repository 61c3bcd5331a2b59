"""A record store with real sessions in it, and a stored batch, for the report's tests."""

from __future__ import annotations

import dataclasses
import json
import sqlite3
from contextlib import closing
from pathlib import Path

from velmora_tools.batch_summary import BatchSummary, SessionResult, summarize
from velmora_tools.play import SessionSettings, play_session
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
    """A batch row as the report reads it: its summary as JSON beside any columns that describe it."""
    names = ", ".join(f"{name} TEXT" for name in columns)
    with closing(sqlite3.connect(database)) as db, db:
        db.execute(f"CREATE TABLE IF NOT EXISTS batches (id INTEGER PRIMARY KEY, {names}{', ' if names else ''}"
                   "summary_json TEXT NOT NULL)")
        db.execute(f"INSERT INTO batches ({', '.join([*columns, 'summary_json'])}) VALUES "
                   f"({', '.join('?' * (len(columns) + 1))})",
                   [*columns.values(), json.dumps(dataclasses.asdict(summary))])
