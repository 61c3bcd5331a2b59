"""The report's data from what exists: the exact engine, its chance to win
over a grid of goals and loss limits, and the record store, read only."""

from __future__ import annotations

import json
import math
import sqlite3
from pathlib import Path

from ..analysis import exact_odds
from ..analysis.batch_summary import BatchSummary
from ..analysis.cost_of_play import cost_of_play
from ..analysis.estimate import estimate
from ..analysis.point_odds import OddsSettings
from ..analysis.session_time import spins_within
from ..analysis.trip_report import trip_from
from ..console.wording import plural
from ..standin.history import settings_text
from ..standin.record_reader import checked, reading, store_problem
from .model import Distribution, ExactOdds, Heatmap, ReportData, SessionTime, StoredBatch, StoredSession

HEATMAP_FACTORS = (0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0)  # of the chosen goal and loss limit
SESSIONS_SHOWN = 20


def engine_distributions(statistics: dict) -> tuple[Distribution, Distribution]:
    """The final-balance and largest-stake distributions of the engine's statistics
    (`exact_odds.live_rule_statistics`), each [amount, probability] ascending."""
    return (
        [(float(amount), p) for amount, p in statistics["final_balance"]],
        [(float(amount), p) for amount, p in statistics["largest_stake"]],
    )


def scaled(amount: float, factor: float) -> float:
    """An amount times a factor, in whole cents; whole amounts stay ints as the host passes them."""
    value = round(amount * factor, 2)
    return int(value) if isinstance(amount, int) and value.is_integer() else value


def chance_grid(settings: OddsSettings) -> Heatmap:
    """The live rule's exact chance to win, goal by loss limit, each from half to twice the chosen value."""
    goals = list(dict.fromkeys(scaled(settings.goal, f) for f in HEATMAP_FACTORS))
    max_losses = list(dict.fromkeys(scaled(settings.max_loss, f) for f in HEATMAP_FACTORS))

    def chance(goal, max_loss) -> float | None:
        try:
            return exact_odds.live_rule(
                settings.base_unit,
                settings.balance,
                goal,
                max_loss,
                reset=settings.reset,
                table_limit=settings.table_limit,
            ).won
        except exact_odds.LimitError:
            return None

    chances = [[chance(goal, max_loss) for goal in goals] for max_loss in max_losses]
    return Heatmap(goals, max_losses, chances, (settings.goal, settings.max_loss))


def _balances(db: sqlite3.Connection, database: Path, session_id: int) -> list[float]:
    # A session saves its spin numbers, then its balances: the last series is the balances.
    row = db.execute(
        "SELECT id, values_json FROM series WHERE session_id = ? ORDER BY id DESC LIMIT 1", (session_id,)
    ).fetchone()
    if row is None:
        return []
    try:
        balances = [float(value) for value in json.loads(checked(database, "series", row)["values_json"])]
    except (TypeError, ValueError) as error:
        raise store_problem(database, f"the balances of session {session_id} are damaged ({error})") from None
    if not all(map(math.isfinite, balances)):
        raise store_problem(
            database, f"the balances of session {session_id} are damaged (a balance that is not a finite number)"
        )
    return balances


def _max_loss(db: sqlite3.Connection, database: Path, tables: set[str], session_id: int) -> float | None:
    """The session's loss limit; None where the host was not told it."""
    if "session_details" not in tables:
        return None
    row = db.execute("SELECT max_loss FROM session_details WHERE session_id = ?", (session_id,)).fetchone()
    return None if row is None else checked(database, "session_details", row)["max_loss"]


def _session(db: sqlite3.Connection, database: Path, tables: set[str], row: dict) -> StoredSession:
    return StoredSession(
        id=row["id"],
        date=row["date"],
        result=row["result"],
        base_unit=row["base_unit"],
        initial_balance=row["initial_balance"],
        goal=row["goal"],
        balance=row["balance"],
        total_time=row["total_time"],
        balances=_balances(db, database, row["id"]),
        max_loss=_max_loss(db, database, tables, row["id"]),
    )


def batch_label(row: dict, summary: BatchSummary) -> str:
    """What a stored batch was, from the columns `RecordStore.save_batch` writes."""
    chosen = json.loads(row["settings_json"])
    what = (
        f"replay {row['id']} of {plural(summary.sessions, 'session')} over the spins of {row['spins_file']},"
        f" {row['unfinished']} cut short"
        if row["kind"] == "replay"
        else f"batch {row['id']} of {plural(summary.sessions, 'session')}"
    )
    ended = row.get("ended", "finished")  # a store from before the column holds finished batches only
    if ended != "finished":
        what += f", {ended} before its end"
    settings = settings_text(
        {
            "base_unit": chosen["base_unit"],
            "initial_balance": chosen["balance"],
            "goal": chosen["goal"],
            "max_loss": chosen["max_loss"],
            "reset": chosen["reset"],
            "seed": row["seed"],
        }
    )
    return f"{what}, stored {row['stored_at']} UTC; {settings}, table limit {chosen['table_limit']} per square"


def latest_batch(db: sqlite3.Connection, database: Path, tables: set[str]) -> StoredBatch | None:
    """The newest batch or replay in the store with a summary (one still playing, or killed, has
    none yet); None while it keeps none."""
    if "batches" not in tables:
        return None
    row = db.execute("SELECT * FROM batches WHERE summary_json != 'null' ORDER BY id DESC LIMIT 1").fetchone()
    if row is None:
        return None
    row = checked(database, "batches", row)
    try:
        summary = BatchSummary.from_dict(json.loads(row["summary_json"]))
        return StoredBatch(batch_label(row, summary), summary)
    except (IndexError, KeyError, TypeError, ValueError) as error:
        raise store_problem(database, f"the latest stored batch is damaged ({error!r})") from None


def read_records(
    database: Path, sessions_shown: int = SESSIONS_SHOWN
) -> tuple[list[StoredSession], int, StoredBatch | None]:
    """The newest sessions with their balances, how many are stored, and the latest batch."""
    with reading(database) as (db, tables):
        stored = db.execute("SELECT COUNT(*) FROM sessions").fetchone()[0]
        rows = db.execute("SELECT * FROM sessions ORDER BY id DESC LIMIT ?", (sessions_shown,)).fetchall()
        sessions = [_session(db, database, tables, checked(database, "sessions", row)) for row in rows]
        return sessions, stored, latest_batch(db, database, tables)


def gather_report(
    settings: OddsSettings,
    database: Path,
    *,
    velmora=None,
    sessions_shown: int = SESSIONS_SHOWN,
    trip: tuple[int, float] | None = None,
) -> ReportData:
    """Everything the page shows. `velmora`: the strategy module imported against a host,
    for the host's estimate (None: the page says it was not run); `trip`: (sessions, bankroll) of a trip."""
    # Nothing stored there yet: the page still has its odds, and says that no sessions are stored.
    sessions, stored, batch = read_records(database, sessions_shown) if database.exists() else ([], 0, None)
    live = exact_odds.live_rule_statistics(
        settings.base_unit,
        settings.balance,
        settings.goal,
        settings.max_loss,
        reset=settings.reset,
        table_limit=settings.table_limit,
    )
    group = exact_odds.group_rule(settings.base_unit, settings.balance, settings.goal, settings.max_loss)
    final_balance, largest_stake = engine_distributions(live)
    return ReportData(
        settings=settings,
        exact=ExactOdds(live["outcomes"], live["expected_spins"], live["expected_final_balance"], group.reach_goal),
        estimate=None
        if velmora is None
        else estimate(velmora, settings.base_unit, settings.balance, settings.goal, settings.max_loss),
        final_balance=final_balance,
        largest_stake=largest_stake,
        heatmap=chance_grid(settings),
        batch=batch,
        sessions=sessions,
        sessions_stored=stored,
        trip=None if trip is None else trip_from(live, settings, *trip),
        cost=cost_of_play(live, settings.balance),
        time=hour_of_play(settings),
    )


REPORT_HOURS = 1  # the stay at which the page shows who has left


def hour_of_play(settings: OddsSettings) -> SessionTime:
    s, spins = settings, spins_within(REPORT_HOURS)
    live = exact_odds.live_rule_time(
        s.base_unit, s.balance, s.goal, s.max_loss, spins, reset=s.reset, table_limit=s.table_limit
    )
    ended = [math.fsum(chances) for chances in zip(*live["ended_by"].values())]
    return SessionTime(REPORT_HOURS, spins, live["outcomes"], ended)
