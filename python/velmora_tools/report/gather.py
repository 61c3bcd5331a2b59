"""The report's data from what exists: the exact engine, its chance to win
over a grid of goals and loss limits, and the record store, read only."""

from __future__ import annotations

import json
import sqlite3
from contextlib import closing
from pathlib import Path

from .. import exact_odds
from ..batch_summary import BatchSummary
from ..odds import estimate
from ..records import RECORD_FIELDS
from .model import Distribution, ExactOdds, Heatmap, ReportData, Settings, StoredBatch, StoredSession

HEATMAP_FACTORS = (0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0)  # of the chosen goal and loss limit
SESSIONS_SHOWN = 20


class RecordStoreError(Exception):
    """The record store is missing, foreign or damaged."""


def engine_distributions(odds: exact_odds.LiveRuleOdds) -> tuple[Distribution, Distribution]:
    """The final-balance and largest-stake distributions of the engine's answer,
    each [amount, probability] ascending; empty where the engine does not give them."""
    return _pairs(getattr(odds, "final_balance", None)), _pairs(getattr(odds, "largest_stake", None))


def _pairs(points) -> Distribution:
    return sorted((float(amount), float(p)) for amount, p in points or ())


def scaled(amount: float, factor: float) -> float:
    """An amount times a factor, in whole cents; whole amounts stay ints as the host passes them."""
    value = round(amount * factor, 2)
    return int(value) if isinstance(amount, int) and value.is_integer() else value


def chance_grid(settings: Settings) -> Heatmap:
    """The live rule's exact chance to win, goal by loss limit, each from half to twice the chosen value."""
    goals = list(dict.fromkeys(scaled(settings.goal, f) for f in HEATMAP_FACTORS))
    max_losses = list(dict.fromkeys(scaled(settings.max_loss, f) for f in HEATMAP_FACTORS))

    def chance(goal, max_loss) -> float | None:
        try:
            return exact_odds.live_rule(settings.base_unit, settings.balance, goal, max_loss, reset=settings.reset,
                                        table_limit=settings.table_limit).won
        except exact_odds.LimitError:
            return None

    chances = [[chance(goal, max_loss) for goal in goals] for max_loss in max_losses]
    return Heatmap(goals, max_losses, chances, (settings.goal, settings.max_loss))


def _open_read_only(database: Path) -> sqlite3.Connection:
    if not database.is_file():
        raise RecordStoreError(f"no record store at {database}")
    # The URI form is the only way to ask SQLite for read-only; as_uri quotes '?' and '#' in the path.
    return sqlite3.connect(f"{database.resolve().as_uri()}?mode=ro", uri=True)


def _check_schema(db: sqlite3.Connection, database: Path) -> set[str]:
    tables = {name for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
    columns = {row[1] for row in db.execute("PRAGMA table_info(sessions)")}
    if "series" not in tables or not {"id", *RECORD_FIELDS} <= columns:
        raise RecordStoreError(f"{database} is not a record store of session records")
    return tables


def _balances(db: sqlite3.Connection, session_id: int) -> list[float]:
    # A session saves its spin numbers, then its balances: the last series is the balances.
    row = db.execute("SELECT values_json FROM series WHERE session_id = ? ORDER BY id DESC LIMIT 1",
                     (session_id,)).fetchone()
    if row is None:
        return []
    try:
        return [float(value) for value in json.loads(row[0])]
    except (TypeError, ValueError) as error:
        raise RecordStoreError(f"the balances of session {session_id} are damaged: {error}") from error


def _session(db: sqlite3.Connection, row: sqlite3.Row) -> StoredSession:
    return StoredSession(id=row["id"], date=row["date"], result=row["result"], base_unit=row["base_unit"],
                         initial_balance=row["initial_balance"], goal=row["goal"], balance=row["balance"],
                         total_time=row["total_time"], balances=_balances(db, row["id"]))


def latest_batch(db: sqlite3.Connection, tables: set[str]) -> StoredBatch | None:
    """The newest row of the store's `batches` table, whose `summary_json` holds a
    BatchSummary as dataclasses.asdict gives it; None while the store keeps no batches."""
    if "batches" not in tables:
        return None
    row = db.execute("SELECT * FROM batches ORDER BY rowid DESC LIMIT 1").fetchone()
    if row is None:
        return None
    try:
        summary = BatchSummary.from_dict(json.loads(row["summary_json"]))
    except (IndexError, KeyError, TypeError, ValueError) as error:
        raise RecordStoreError(f"the latest stored batch is damaged: {error!r}") from error
    label = ", ".join(f"{key} {row[key]}" for key in row.keys()
                      if not key.endswith("_json") and row[key] is not None)
    return StoredBatch(label, summary)


def read_records(database: Path, sessions_shown: int = SESSIONS_SHOWN
                 ) -> tuple[list[StoredSession], int, StoredBatch | None]:
    """The newest sessions with their balances, how many are stored, and the latest batch."""
    try:
        with closing(_open_read_only(database)) as db:
            db.row_factory = sqlite3.Row
            tables = _check_schema(db, database)
            stored = db.execute("SELECT COUNT(*) FROM sessions").fetchone()[0]
            rows = db.execute("SELECT * FROM sessions ORDER BY id DESC LIMIT ?", (sessions_shown,)).fetchall()
            sessions = [_session(db, row) for row in rows]
            return sessions, stored, latest_batch(db, tables)
    except sqlite3.DatabaseError as error:
        raise RecordStoreError(f"{database} is not a readable record store: {error}") from error


def gather_report(settings: Settings, database: Path, *, velmora=None,
                  sessions_shown: int = SESSIONS_SHOWN) -> ReportData:
    """Everything the page shows. `velmora`: the strategy module imported against a host,
    for the 1000-session estimate (None: the page says it was not run)."""
    sessions, stored, batch = read_records(database, sessions_shown)
    live = exact_odds.live_rule(settings.base_unit, settings.balance, settings.goal, settings.max_loss,
                                reset=settings.reset, table_limit=settings.table_limit)
    group = exact_odds.group_rule(settings.base_unit, settings.balance, settings.goal, settings.max_loss)
    final_balance, largest_stake = engine_distributions(live)
    return ReportData(
        settings=settings,
        exact=ExactOdds(live.outcomes(), live.expected_spins, live.expected_final_balance, group.reach_goal),
        estimate=None if velmora is None else estimate(velmora, settings.base_unit, settings.balance, settings.goal,
                                                       settings.max_loss),
        final_balance=final_balance,
        largest_stake=largest_stake,
        heatmap=chance_grid(settings),
        batch=batch,
        sessions=sessions,
        sessions_stored=stored,
    )
