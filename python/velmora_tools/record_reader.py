"""The record store opened only to read, for the history and the report: a
missing, foreign or damaged file is one FileProblem and is left as it is."""

from __future__ import annotations

import contextlib
import sqlite3
from collections.abc import Iterator
from contextlib import closing
from pathlib import Path

from .files import FileProblem
from .records import RECORD_FIELDS


def store_problem(database: Path, reason: str) -> FileProblem:
    return FileProblem("read the session records from", database, reason)


@contextlib.contextmanager
def reading(database: Path) -> Iterator[tuple[sqlite3.Connection, set[str]]]:
    """The store's connection (rows by column name) and the names of its tables,
    once it is known to hold session records."""
    if not database.is_file():
        raise store_problem(database, "there is no record store there (velmora play and replay store their sessions"
                                      " there; --data-dir names another data folder)")
    try:
        # Read-only, so a foreign file is never changed; as_uri quotes '?' and '#' in the path.
        with closing(sqlite3.connect(f"{database.resolve().as_uri()}?mode=ro", uri=True)) as db:
            db.row_factory = sqlite3.Row
            tables = {name for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
            columns = {row["name"] for row in db.execute("PRAGMA table_info(sessions)")}
            if not {"id", *RECORD_FIELDS} <= columns:
                raise store_problem(database, "it is not a record store of sessions (it has no table of session"
                                              " records)")
            yield db, tables
    except sqlite3.DatabaseError as error:
        raise store_problem(database, f"it is not a readable record store ({error})") from None


def table_rows(db: sqlite3.Connection, table: str, tables: set[str]) -> list[dict]:
    """Every row of a table the store may not have yet (an older store has fewer tables)."""
    return [dict(row) for row in db.execute(f"SELECT * FROM {table}")] if table in tables else []
