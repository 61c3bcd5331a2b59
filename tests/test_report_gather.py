"""The report's data: the exact engine's answers and the record store, read only."""

import hashlib
import json
import math
import re
import sqlite3
import sys
from contextlib import closing

import pytest

from support.report_store import RECORDED, SETTINGS, played_store, stored_batch, stored_replay
from support.stored import latest_batch
from velmora_tools.analysis import exact_odds
from velmora_tools.analysis.batch_summary import BatchSummary
from velmora_tools.analysis.cost_of_play import cost_of_play
from velmora_tools.files.file_access import FileProblem
from velmora_tools.report import gather_report
from velmora_tools.report.gather import chance_grid
from velmora_tools.standin.records import RecordStore


@pytest.fixture(scope="module")
def store(tmp_path_factory):
    return played_store(tmp_path_factory.mktemp("report-store"))


def live(goal=SETTINGS.goal, max_loss=SETTINGS.max_loss):
    return exact_odds.live_rule(
        SETTINGS.base_unit, SETTINGS.balance, goal, max_loss, reset=SETTINGS.reset, table_limit=SETTINGS.table_limit
    )


def test_the_exact_odds_are_the_engines(store):
    data = gather_report(SETTINGS, store)
    odds = live()
    assert data.exact.outcomes == odds.outcomes()
    assert (data.exact.expected_spins, data.exact.expected_final_balance) == (
        odds.expected_spins,
        odds.expected_final_balance,
    )
    assert data.exact.group_rule_reach_goal == exact_odds.group_rule(1, 100, 30, 100).reach_goal
    assert data.estimate is None
    statistics = exact_odds.live_rule_statistics(1, 100, 30, 100, reset=SETTINGS.reset, table_limit=500)
    assert data.cost == cost_of_play(statistics, 100)


def test_the_heatmap_spans_half_to_twice_the_goal_and_loss_limit_with_the_engines_chances():
    grid = chance_grid(SETTINGS)
    assert grid.goals == [15, 22.5, 30, 37.5, 45, 52.5, 60]
    assert grid.max_losses == [50, 75, 100, 125, 150, 175, 200]
    assert grid.chosen == (30, 100) and grid.chosen[0] in grid.goals and grid.chosen[1] in grid.max_losses
    for row, max_loss in zip(grid.chances, grid.max_losses):
        assert row == [live(goal, max_loss).won for goal in grid.goals]


def test_a_grid_point_the_engine_refuses_is_left_empty(monkeypatch):
    engine = exact_odds.live_rule

    def refusing(base_unit, balance, goal, max_loss, **options):
        if goal == 60:
            raise exact_odds.LimitError("too many session states")
        return engine(base_unit, balance, goal, max_loss, **options)

    monkeypatch.setattr(exact_odds, "live_rule", refusing)
    grid = chance_grid(SETTINGS)
    assert [row[-1] for row in grid.chances] == [None] * len(grid.max_losses)
    assert None not in [value for row in grid.chances for value in row[:-1]]


def test_the_distributions_are_the_engines_and_agree_with_its_expectations(store):
    data = gather_report(SETTINGS, store)
    statistics = exact_odds.live_rule_statistics(
        SETTINGS.base_unit,
        SETTINGS.balance,
        SETTINGS.goal,
        SETTINGS.max_loss,
        reset=SETTINGS.reset,
        table_limit=SETTINGS.table_limit,
    )
    assert data.final_balance == [tuple(point) for point in statistics["final_balance"]]
    assert data.largest_stake == [tuple(point) for point in statistics["largest_stake"]]
    for distribution in (data.final_balance, data.largest_stake):
        amounts = [amount for amount, _ in distribution]
        assert amounts == sorted(set(amounts)) and math.isclose(sum(p for _, p in distribution), 1)
    assert math.isclose(sum(a * p for a, p in data.final_balance), live().expected_final_balance)
    assert data.final_balance[-1][0] >= SETTINGS.balance + SETTINGS.goal  # a won session ends at the goal or past it
    assert data.largest_stake[0][0] == 3 * SETTINGS.base_unit  # every session stakes its first round


def test_the_sessions_newest_first_with_the_balances_they_saved(store):
    records = RecordStore(store)
    stored = records.sessions()
    data = gather_report(SETTINGS, store)
    assert [s.id for s in data.sessions] == [r["id"] for r in reversed(stored)] and data.sessions_stored == 2
    for session in data.sessions:
        record = next(r for r in stored if r["id"] == session.id)
        assert (session.result, session.balance, session.date) == (record["result"], record["balance"], record["date"])
        spins, balances = records.series(session.id)
        assert session.balances == balances and len(balances) == len(spins)
        assert session.balances[-1] == session.balance
        assert session.max_loss == SETTINGS.max_loss  # for the chart's floor
    newest = gather_report(SETTINGS, store, sessions_shown=1)
    assert [s.id for s in newest.sessions] == [stored[-1]["id"]] and newest.sessions_stored == 2


def test_the_store_is_read_without_a_change(store):
    before = hashlib.sha256(store.read_bytes()).hexdigest()
    files = sorted(store.parent.iterdir())
    gather_report(SETTINGS, store)
    assert hashlib.sha256(store.read_bytes()).hexdigest() == before
    assert sorted(store.parent.iterdir()) == files  # no journal left behind either


def test_the_latest_stored_batch_or_replay_as_the_batch_stored_it(tmp_path, store):
    database = tmp_path / "statistics.sqlite3"
    database.write_bytes(store.read_bytes())
    assert gather_report(SETTINGS, database).batch is None
    stored_batch(tmp_path, sessions=3, seed=7)
    batch = gather_report(SETTINGS, database).batch
    assert batch.summary == BatchSummary.from_dict(latest_batch(database)["summary"]) and batch.summary.sessions == 3
    assert re.fullmatch(
        r"batch 1 of 3 sessions, stored \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC; base unit 1, balance 100,"
        r" goal \+30, loss limit 100, resets after 5 losses, seed 7, table limit 500 per square",
        batch.label,
    ), batch.label
    replayed = stored_replay(tmp_path)
    batch = gather_report(SETTINGS, database).batch
    assert batch.summary == BatchSummary.from_dict(latest_batch(database)["summary"])
    assert batch.summary.sessions == len(replayed.results) > 0 and len(replayed.unfinished_ids) == 1
    assert re.fullmatch(
        rf"replay 2 of {len(replayed.results)} sessions over the spins of {re.escape(str(RECORDED))},"
        r" 1 cut short, stored [\d: -]+ UTC; base unit 1, balance 100, goal \+30, loss limit 50,"
        r" resets after 5 losses, table limit 500 per square",
        batch.label,
    ), batch.label


@pytest.mark.parametrize(
    "folder",
    [
        "plain",
        "odd #name 1 & 100%",
        pytest.param(
            "odd ?name#1 & 100%",
            marks=pytest.mark.skipif(sys.platform == "win32", reason="Windows file names hold no '?'"),
        ),
    ],
)
def test_a_path_with_uri_characters_is_read_as_that_file(tmp_path, store, folder):
    path = tmp_path / folder / "statistics.sqlite3"
    path.parent.mkdir()
    path.write_bytes(store.read_bytes())
    assert gather_report(SETTINGS, path).sessions_stored == 2


def foreign_sqlite(path):
    with closing(sqlite3.connect(path)) as db, db:
        db.execute("CREATE TABLE sessions (id INTEGER PRIMARY KEY, name TEXT)")
        db.execute("CREATE TABLE series (id INTEGER PRIMARY KEY)")


def damaged_batch(column, value):
    def damage(path, store):
        path.write_bytes(store.read_bytes())
        stored_batch(path.parent, sessions=1, seed=1)
        with closing(sqlite3.connect(path)) as db, db:
            db.execute(f"UPDATE batches SET {column} = ?", (json.dumps(value),))

    return damage


def damaged_series(path, store):
    path.write_bytes(store.read_bytes())
    with closing(sqlite3.connect(path)) as db, db:
        db.execute("UPDATE series SET values_json = '[1, \"x\"]'")


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda path, store: path.mkdir(), "there is no record store there"),
        (lambda path, store: path.write_text("date,result\n24/12/2026,Won\n"), "it is not a readable record store"),
        (lambda path, store: foreign_sqlite(path), "it is not a record store of sessions"),
        (damaged_batch("summary_json", {"sessions": 3}), "the latest stored batch is damaged"),
        (damaged_batch("settings_json", {"goal": 30}), "the latest stored batch is damaged"),
        (damaged_series, "the balances of session 2 are damaged"),
    ],
)
def test_a_missing_foreign_or_damaged_store_is_a_clear_error_and_is_left_as_it_was(tmp_path, store, make, message):
    path = tmp_path / "statistics.sqlite3"
    make(path, store)
    existed = path.exists()
    with pytest.raises(FileProblem, match=f"^cannot read the session records from {re.escape(str(path))}: {message}"):
        gather_report(SETTINGS, path)
    assert path.exists() == existed  # never created by reading
