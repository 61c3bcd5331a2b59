"""Session records and series, stored in SQLite as the host stores them."""

from __future__ import annotations

import json
import sqlite3
from pathlib import Path

SCHEMA = """
CREATE TABLE IF NOT EXISTS series (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    saved_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    session_id INTEGER REFERENCES sessions(id),
    values_json TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    date TEXT NOT NULL,
    casino TEXT NOT NULL,
    strategy TEXT NOT NULL,
    base_unit NUMERIC NOT NULL,
    initial_balance NUMERIC NOT NULL,
    goal NUMERIC NOT NULL,
    balance NUMERIC NOT NULL,
    result TEXT NOT NULL,
    total_time TEXT NOT NULL
);
"""

RECORD_FIELDS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance", "result", "total_time")


class RecordStore:
    def __init__(self, path: Path) -> None:
        self.path = path
        path.parent.mkdir(parents=True, exist_ok=True)
        with self._connect() as db:
            db.executescript(SCHEMA)

    def _connect(self) -> sqlite3.Connection:
        return sqlite3.connect(self.path)

    def save_series(self, values: list) -> None:
        with self._connect() as db:
            db.execute("INSERT INTO series (values_json) VALUES (?)", (json.dumps(list(values)),))

    def save_record(self, record: list) -> int:
        if len(record) != len(RECORD_FIELDS):
            raise ValueError(f"a session record has {len(RECORD_FIELDS)} fields, got {len(record)}")
        with self._connect() as db:
            cursor = db.execute(
                f"INSERT INTO sessions ({', '.join(RECORD_FIELDS)}) VALUES ({', '.join('?' * len(RECORD_FIELDS))})",
                [str(v) if isinstance(v, str) else v for v in record],
            )
            session_id = cursor.lastrowid
            # The series saved since the last record belong to this session.
            db.execute("UPDATE series SET session_id = ? WHERE session_id IS NULL", (session_id,))
        return session_id

    def sessions(self) -> list[dict]:
        with self._connect() as db:
            db.row_factory = sqlite3.Row
            return [dict(row) for row in db.execute("SELECT * FROM sessions ORDER BY id")]

    def series(self, session_id: int) -> list[list]:
        with self._connect() as db:
            rows = db.execute("SELECT values_json FROM series WHERE session_id = ? ORDER BY id", (session_id,))
            return [json.loads(values) for (values,) in rows]
