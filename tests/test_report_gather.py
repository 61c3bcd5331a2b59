"""The report's data: the exact engine's answers and the record store, read only."""

import hashlib
import re
import sqlite3
from contextlib import closing

import pytest

from report_store import SETTINGS, played_store, sample_summary, store_batch
from velmora_tools import exact_odds
from velmora_tools.records import RecordStore
from velmora_tools.report import RecordStoreError, gather_report
from velmora_tools.report.gather import chance_grid, engine_distributions


@pytest.fixture(scope="module")
def store(tmp_path_factory):
    return played_store(tmp_path_factory.mktemp("report-store"))


def live(goal=SETTINGS.goal, max_loss=SETTINGS.max_loss):
    return exact_odds.live_rule(SETTINGS.base_unit, SETTINGS.balance, goal, max_loss, reset=SETTINGS.reset,
                                table_limit=SETTINGS.table_limit)


def test_the_exact_odds_are_the_engines(store):
    data = gather_report(SETTINGS, store)
    odds = live()
    assert data.exact.outcomes == odds.outcomes()
    assert (data.exact.expected_spins, data.exact.expected_final_balance) == (odds.expected_spins,
                                                                               odds.expected_final_balance)
    assert data.exact.six_group_reach_goal == exact_odds.group_rule(1, 100, 30, 100).reach_goal
    assert data.estimate is None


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


@pytest.mark.parametrize("answer, expected", [
    (object(), ([], [])),  # today's engine gives neither distribution
    (type("Odds", (), {"final_balance": [[130, 0.7], [0, 0.3]], "largest_stake": [[6, 0.4], [3, 0.6]]})(),
     ([(0.0, 0.3), (130.0, 0.7)], [(3.0, 0.6), (6.0, 0.4)])),
])
def test_the_distributions_come_from_the_engine_when_it_gives_them(answer, expected):
    assert engine_distributions(answer) == expected


def test_the_sessions_newest_first_with_the_balances_they_saved(store):
    records = RecordStore(store)
    stored = records.sessions()
    data = gather_report(SETTINGS, store)
    assert [s.id for s in data.sessions] == [r["id"] for r in reversed(stored)] and data.sessions_stored == 2
    for session in data.sessions:
        record = next(r for r in stored if r["id"] == session.id)
        assert (session.result, session.balance, session.date) == (record["result"], record["balance"],
                                                                   record["date"])
        spins, balances = records.series(session.id)
        assert session.balances == balances and len(balances) == len(spins)
        assert session.balances[-1] == session.balance
    newest = gather_report(SETTINGS, store, sessions_shown=1)
    assert [s.id for s in newest.sessions] == [stored[-1]["id"]] and newest.sessions_stored == 2


def test_the_store_is_read_without_a_change(store):
    before = hashlib.sha256(store.read_bytes()).hexdigest()
    files = sorted(store.parent.iterdir())
    gather_report(SETTINGS, store)
    assert hashlib.sha256(store.read_bytes()).hexdigest() == before
    assert sorted(store.parent.iterdir()) == files  # no journal left behind either


def test_the_latest_stored_batch_with_what_describes_it(tmp_path, store):
    copy = tmp_path / "statistics.sqlite3"
    copy.write_bytes(store.read_bytes())
    assert gather_report(SETTINGS, copy).batch is None
    older, newer = sample_summary({"Won": 0.5}), sample_summary(live().outcomes())
    store_batch(copy, older, kind="batch", seed="7")
    store_batch(copy, newer, kind="replay", seed=None)
    batch = gather_report(SETTINGS, copy).batch
    assert batch.summary == newer
    assert re.fullmatch(r"id 2, stored_at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d, kind replay, unfinished 0", batch.label)


@pytest.mark.parametrize("folder", ["plain", "odd ?name#1 & 100%"])
def test_a_path_with_uri_characters_is_read_as_that_file(tmp_path, store, folder):
    path = tmp_path / folder / "statistics.sqlite3"
    path.parent.mkdir()
    path.write_bytes(store.read_bytes())
    assert gather_report(SETTINGS, path).sessions_stored == 2


def foreign_sqlite(path):
    with closing(sqlite3.connect(path)) as db, db:
        db.execute("CREATE TABLE sessions (id INTEGER PRIMARY KEY, name TEXT)")
        db.execute("CREATE TABLE series (id INTEGER PRIMARY KEY)")


def damaged_batch(path, store):
    path.write_bytes(store.read_bytes())
    store_batch(path, sample_summary({}))
    with closing(sqlite3.connect(path)) as db, db:
        db.execute("UPDATE batches SET summary_json = '{\"sessions\": 3}'")


def damaged_series(path, store):
    path.write_bytes(store.read_bytes())
    with closing(sqlite3.connect(path)) as db, db:
        db.execute("UPDATE series SET values_json = '[1, \"x\"]'")


@pytest.mark.parametrize("make, message", [
    (lambda path, store: None, "no record store at"),
    (lambda path, store: path.mkdir(), "no record store at"),
    (lambda path, store: path.write_text("date,result\n24/12/2026,Won\n"), "not a readable record store"),
    (lambda path, store: foreign_sqlite(path), "not a record store of session records"),
    (damaged_batch, "latest stored batch is damaged"),
    (damaged_series, "balances of session"),
])
def test_a_missing_foreign_or_damaged_store_is_a_clear_error_and_is_left_as_it_was(tmp_path, store, make, message):
    path = tmp_path / "statistics.sqlite3"
    make(path, store)
    existed = path.exists()
    with pytest.raises(RecordStoreError, match=message):
        gather_report(SETTINGS, path)
    assert path.exists() == existed  # never created by reading

