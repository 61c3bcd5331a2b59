"""Reads what the command stored, with sqlite3 itself as the oracle."""

from __future__ import annotations

import json
import sqlite3
from contextlib import closing


def rows(database, query: str, *parameters) -> list[dict]:
    with closing(sqlite3.connect(database)) as db:
        db.row_factory = sqlite3.Row
        return [dict(row) for row in db.execute(query, parameters)]


def latest_batch(database) -> dict:
    (batch,) = rows(database, "SELECT * FROM batches ORDER BY id DESC LIMIT 1")
    return {**batch, "settings": json.loads(batch["settings_json"]), "summary": json.loads(batch["summary_json"])}


def sessions_with_details(database) -> list[dict]:
    return rows(database, "SELECT * FROM sessions JOIN session_details ON session_id = sessions.id ORDER BY id")


# Columns a store fills from the wall clock, not from the sessions played.
CLOCK_COLUMNS = {"saved_at", "stored_at", "date"}


def store_content(database) -> dict[str, list[dict]]:
    """Every row of every table, in id order, without the columns the wall clock fills."""
    tables = [
        row["name"] for row in rows(database, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")
    ]
    return {
        table: [
            {column: value for column, value in row.items() if column not in CLOCK_COLUMNS}
            for row in rows(database, f"SELECT * FROM {table} ORDER BY rowid")
        ]
        for table in tables
    }
