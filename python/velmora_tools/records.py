"""Session records and series, stored in SQLite as the host stores them."""

from __future__ import annotations

import json
import sqlite3
from pathlib import Path

from .files import FileProblem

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
    """The series a session hands over wait here until its record comes; then
    both are stored in one transaction, so a failed record leaves no series
    behind for the next session to claim."""

    def __init__(self, path: Path) -> None:
        self.path = path
        self._pending: list[list] = []
        self.last_id: int | None = None
        with self._writing():
            path.open("ab").close()  # the system's own reason when the file cannot be written
            with self._connect() as db:
                db.executescript(SCHEMA)
                # Takes the write lock, so a store that cannot be written is found now, not at the session's end.
                db.execute("BEGIN IMMEDIATE")

    def _connect(self) -> sqlite3.Connection:
        return sqlite3.connect(self.path)

    def _writing(self):
        return FileProblem.about("write the session record to", self.path)

    def save_series(self, values: list) -> None:
        self._pending.append(list(values))

    def save_record(self, record: list) -> int:
        series, self._pending = self._pending, []
        if len(record) != len(RECORD_FIELDS):
            raise ValueError(f"a session record has {len(RECORD_FIELDS)} fields, got {len(record)}")
        with self._writing(), self._connect() as db:
            cursor = db.execute(
                f"INSERT INTO sessions ({', '.join(RECORD_FIELDS)}) VALUES ({', '.join('?' * len(RECORD_FIELDS))})",
                [str(v) if isinstance(v, str) else v for v in record],
            )
            session_id = cursor.lastrowid
            db.executemany("INSERT INTO series (session_id, values_json) VALUES (?, ?)",
                           [(session_id, json.dumps(values)) for values in series])
        self.last_id = session_id
        return session_id

    def sessions(self) -> list[dict]:
        with self._connect() as db:
            db.row_factory = sqlite3.Row
            return [dict(row) for row in db.execute("SELECT * FROM sessions ORDER BY id")]

    def session(self, session_id: int) -> dict:
        with self._connect() as db:
            db.row_factory = sqlite3.Row
            return dict(db.execute("SELECT * FROM sessions WHERE id = ?", (session_id,)).fetchone())

    def series(self, session_id: int) -> list[list]:
        with self._connect() as db:
            rows = db.execute("SELECT values_json FROM series WHERE session_id = ? ORDER BY id", (session_id,))
            return [json.loads(values) for (values,) in rows]
