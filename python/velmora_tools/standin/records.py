"""Session records and series, stored in SQLite as the host stores them, and
beside them the stand-in's own tables: what a session's record leaves out,
sessions the recorded spins cut short, and batches with their summaries."""

from __future__ import annotations

import contextlib
import json
import sqlite3
import time
from collections.abc import Callable, Iterator
from pathlib import Path

from ..files.file_access import FileProblem
from .series import series_text

STORE_NAME = "statistics.sqlite3"  # the store's file in the data folder

# How a batch ended: 'playing' until it ends (and after a kill), then 'finished', 'interrupted' or 'failed'.
# A store from before the column has only finished batches.
BATCH_ENDED = "ended TEXT NOT NULL DEFAULT 'finished'"
SCHEMA = f"""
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
CREATE TABLE IF NOT EXISTS session_details (
    session_id INTEGER PRIMARY KEY REFERENCES sessions(id),
    max_loss NUMERIC,  -- NULL with reset: a host that was not told the session's settings
    reset INTEGER,  -- NULL or 0: never resets
    seed INTEGER,
    spins INTEGER NOT NULL,
    largest_stake NUMERIC NOT NULL,
    chart TEXT,
    batch_id INTEGER REFERENCES batches(id)
);
CREATE TABLE IF NOT EXISTS unfinished_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    after_session INTEGER NOT NULL,  -- the newest session stored before it: its place in the history
    date TEXT NOT NULL,
    base_unit NUMERIC NOT NULL,
    initial_balance NUMERIC NOT NULL,
    goal NUMERIC NOT NULL,
    max_loss NUMERIC NOT NULL,
    reset INTEGER,
    seed INTEGER,
    balance NUMERIC NOT NULL,
    spins INTEGER NOT NULL,
    largest_stake NUMERIC NOT NULL,
    batch_id INTEGER REFERENCES batches(id)
);
CREATE TABLE IF NOT EXISTS batches (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    stored_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    kind TEXT NOT NULL,
    seed INTEGER,
    spins_file TEXT,
    settings_json TEXT NOT NULL,
    unfinished INTEGER NOT NULL,
    summary_json TEXT NOT NULL,  -- 'null' until the batch ends
    {BATCH_ENDED}
);
"""

RECORD_FIELDS = (
    "date",
    "casino",
    "strategy",
    "base_unit",
    "initial_balance",
    "goal",
    "balance",
    "result",
    "total_time",
)
DETAIL_FIELDS = ("max_loss", "reset", "seed", "spins", "largest_stake", "chart")
UNFINISHED_FIELDS = (
    "date",
    "base_unit",
    "initial_balance",
    "goal",
    "max_loss",
    "reset",
    "seed",
    "balance",
    "spins",
    "largest_stake",
)


BUSY_SECONDS = 60.0
"""How long a connection waits for another process's transaction: a session's record waits for a
reader or another writer rather than being lost to "database is locked" on a slow machine."""


GROUP_SECONDS = 1.0
"""The longest a group of writes stays uncommitted: what a kill can take, and how long another
process's writer waits for the store."""


def open_store(path: Path, mode: str = "rwc") -> sqlite3.Connection:
    """The store at ``path`` and nowhere else: by a URI built from the real path, so a folder named
    like a URI ("file:...", "?", "#") is only a folder."""
    return sqlite3.connect(f"{path.resolve().as_uri()}?mode={mode}", uri=True, timeout=BUSY_SECONDS)


SERIES_INSERT = "INSERT INTO series (session_id, values_json) VALUES (?, ?)"


def _record_fields(record: list) -> dict:
    if len(record) != len(RECORD_FIELDS):
        raise ValueError(f"a session record has {len(RECORD_FIELDS)} fields, got {len(record)}")
    return dict(zip(RECORD_FIELDS, [str(v) if isinstance(v, str) else v for v in record]))


def _insert(db: sqlite3.Cursor, table: str, fields: dict) -> int:
    names = ", ".join(fields)
    return db.execute(
        f"INSERT INTO {table} ({names}) VALUES ({', '.join('?' * len(fields))})", list(fields.values())
    ).lastrowid


class RecordStore:
    """The series a session hands over wait here until its record comes; then
    both are stored in one transaction, so a failed record leaves no series
    behind for the next session to claim.

    One connection for the store's life. Each write is whole on its own (a savepoint); a batch may
    let them gather into one transaction of at most ``group`` sessions, committed when it is full,
    when it has been open GROUP_SECONDS, and by ``commit``: a kill loses at most the writes not yet
    committed."""

    def __init__(self, path: Path) -> None:
        self.path = path
        self._pending: list[str] = []  # the series waiting for their record, as text
        self.last_id: int | None = None
        self.group = 1  # sessions (or other writes) a transaction gathers before its commit
        self._grouped = 0  # sessions (or other writes) in the open transaction
        self._opened_at = 0.0
        with self._writing():
            path.open("ab").close()  # the system's own reason when the file cannot be written
            self._db = open_store(path)
            self._db.isolation_level = None  # transactions begin and end where this class says
            # Kept cursors: a connection keeps a note of every cursor made on it, and a batch's many
            # statements would pile notes up between its clean-ups.
            self._cursor, self._reader = self._db.cursor(), self._db.cursor()
            self._reader.row_factory = sqlite3.Row
            self._cursor.executescript(SCHEMA)
            # Takes the write lock, so a store that cannot be written is found now, not at the session's end.
            self._cursor.execute("BEGIN IMMEDIATE")
            try:
                if "ended" not in {name for (_, name, *_) in self._cursor.execute("PRAGMA table_info(batches)")}:
                    self._cursor.execute(f"ALTER TABLE batches ADD COLUMN {BATCH_ENDED}")
            finally:
                self._cursor.execute("COMMIT")

    def _writing(self):
        return FileProblem.about("write the session record to", self.path)

    @contextlib.contextmanager
    def _write(self, sessions: int = 1) -> Iterator[sqlite3.Cursor]:
        """One write, whole or not at all; a failed one leaves the group's earlier writes to be committed.
        ``sessions``: how many the write stores, counted towards the group."""
        db = self._cursor
        with self._writing():
            if self._db.in_transaction and self._grouped + sessions > self.group:
                db.execute("COMMIT")  # so that no more than a group's sessions are ever left uncommitted
            if not self._db.in_transaction:
                db.execute("BEGIN IMMEDIATE")
                self._grouped, self._opened_at = 0, time.monotonic()
            db.execute("SAVEPOINT one_write")
            try:
                yield db
            except BaseException:
                self._undo_write()
                raise
            db.execute("RELEASE one_write")
            self._grouped += sessions
            if self._grouped >= self.group or time.monotonic() - self._opened_at >= GROUP_SECONDS:
                db.execute("COMMIT")

    def _undo_write(self) -> None:
        """The failed write undone, and the group's earlier writes committed if the store still takes
        them; the first failure is the one told."""
        try:
            self._cursor.execute("ROLLBACK TO one_write")
            self._cursor.execute("RELEASE one_write")
            if self._db.in_transaction:
                self._cursor.execute("COMMIT")
        except sqlite3.Error:
            with contextlib.suppress(sqlite3.Error):
                self._db.rollback()

    def commit(self) -> None:
        """Commits the writes gathered so far."""
        with self._writing():
            if self._db.in_transaction:
                self._cursor.execute("COMMIT")

    def close(self) -> None:
        self.commit()
        self._db.close()

    def save_series(self, values: list) -> None:
        self._pending.append(series_text(values))

    def save_series_text(self, text: str) -> None:
        """A series made text where its session was played (``series_text``)."""
        self._pending.append(text)

    def save_record(self, record: list, details: Callable[[int], dict] | None = None) -> int:
        """``details``: the stand-in's fields of the session (DETAIL_FIELDS) given its id, stored
        in the same transaction as the record and its series."""
        series, self._pending = self._pending, []
        fields = _record_fields(record)
        with self._write() as db:
            session_id = _insert(db, "sessions", fields)
            db.executemany(SERIES_INSERT, [(session_id, text) for text in series])
            if details is not None:
                _insert(db, "session_details", {"session_id": session_id, **details(session_id)})
        self.last_id = session_id
        return session_id

    def save_records(self, sessions: list[tuple[list, list[str], dict]]) -> list[int]:
        """Sessions played elsewhere, each (record, series text, details), stored together in one
        write, whole or not at all: a statement for each table rather than for each session. Their ids."""
        records = [_record_fields(record) for record, _, _ in sessions]
        names = list(sessions[0][2])
        if any(list(details) != names for _, _, details in sessions):
            raise ValueError("sessions stored together have the same detail fields")
        with self._write(len(sessions)) as db:
            ids = [_insert(db, "sessions", fields) for fields in records]
            db.executemany(SERIES_INSERT, [(i, text) for i, (_, series, _) in zip(ids, sessions) for text in series])
            db.executemany(
                f"INSERT INTO session_details (session_id, {', '.join(names)}) VALUES (?{', ?' * len(names)})",
                [(i, *details.values()) for i, (_, _, details) in zip(ids, sessions)],
            )
        self.last_id = ids[-1]
        return ids

    def name_chart(self, session_id: int, name: str) -> None:
        """The session's chart, named in its details once the file is whole."""
        with self._write() as db:
            db.execute("UPDATE session_details SET chart = ? WHERE session_id = ?", (name, session_id))

    def save_unfinished(self, fields: dict, after_session: int | None = None) -> int:
        """A session that ended without a record of its own (UNFINISHED_FIELDS); ``after_session``:
        the session it follows, by default the newest stored."""
        with self._write() as db:
            if after_session is None:
                (after_session,) = db.execute("SELECT COALESCE(MAX(id), 0) FROM sessions").fetchone()
            return _insert(db, "unfinished_sessions", {"after_session": after_session, **fields})

    def start_batch(self, batch: dict) -> int:
        """The batch's row, before its first session, so each session is tied to it as it is stored."""
        with self._write() as db:
            batch_id = _insert(db, "batches", {**batch, "unfinished": 0, "summary_json": "null", "ended": "playing"})
        self.commit()
        return batch_id

    def batch_results(self, batch_id: int, after: int = 0) -> list[dict]:
        """The batch's sessions stored after session ``after``, in the order they were stored."""
        with self._writing():
            return [
                dict(row)
                for row in self._reader.execute(
                    "SELECT id, result, balance, spins, largest_stake FROM sessions JOIN session_details"
                    " ON session_id = id WHERE batch_id = ? AND id > ? ORDER BY id",
                    (batch_id, after),
                )
            ]

    def end_batch(self, batch_id: int, summary: dict | None, ended: str) -> None:
        """The batch's summary and how it ended; without a summary (no session of it was stored)
        the batch is removed and its unfinished session keeps no batch."""
        with self._write() as db:
            if summary is None:
                db.execute("UPDATE unfinished_sessions SET batch_id = NULL WHERE batch_id = ?", (batch_id,))
                db.execute("DELETE FROM batches WHERE id = ?", (batch_id,))
            else:
                db.execute(
                    "UPDATE batches SET summary_json = ?, ended = ?, unfinished = (SELECT COUNT(*) FROM"
                    " unfinished_sessions WHERE batch_id = ?) WHERE id = ?",
                    (json.dumps(summary), ended, batch_id, batch_id),
                )
        self.commit()

    def _rows(self, query: str, *parameters) -> list[dict]:
        """Read on the store's own connection, so the writes of an open group are seen."""
        return [dict(row) for row in self._reader.execute(query, parameters)]

    def sessions(self) -> list[dict]:
        return self._rows("SELECT * FROM sessions ORDER BY id")

    def session(self, session_id: int) -> dict:
        (row,) = self._rows("SELECT * FROM sessions WHERE id = ?", session_id)
        return row

    def series(self, session_id: int) -> list[list]:
        rows = self._rows("SELECT values_json FROM series WHERE session_id = ? ORDER BY id", session_id)
        return [json.loads(row["values_json"]) for row in rows]
