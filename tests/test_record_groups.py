"""Sessions stored together in one write: the same rows as one at a time, whole
or not at all, and never more than a group's sessions left uncommitted."""

import random

import pytest

from support.stored import rows, store_content
from velmora_tools.standin.records import RecordStore
from velmora_tools.standin.series import series_text


def played_sessions(count: int, seed: int = 1) -> list[tuple[list, list[str], dict]]:
    """(record, series text, details) of sessions as a batch's workers hand them back."""
    draw = random.Random(seed)
    sessions = []
    for k in range(count):
        spins = draw.randint(0, 12)
        balances = [100 + draw.randint(-30, 30) for _ in range(spins + 1)]
        record = ["26/12/2026", "Simulated Casino", "Velmora", 1, 100, 30, balances[-1], "Won", f"0:0{k % 10}:00"]
        details = {"max_loss": 100, "reset": 5, "seed": draw.randrange(10**9), "spins": spins,
                   "largest_stake": 3.0 * draw.randint(1, 9), "batch_id": None}  # fmt: skip
        sessions.append((record, [series_text(range(spins + 1)), series_text(balances)], details))
    return sessions


def test_sessions_stored_together_are_the_rows_stored_one_by_one(tmp_path):
    sessions = played_sessions(40)
    one_by_one = RecordStore(tmp_path / "one.sqlite3")
    for record, series, details in sessions:
        for text in series:
            one_by_one.save_series_text(text)
        one_by_one.save_record(record, lambda _, details=details: details)
    together = RecordStore(tmp_path / "together.sqlite3")
    ids = [
        session_id for start in range(0, 40, 16) for session_id in together.save_records(sessions[start : start + 16])
    ]
    one_by_one.close(), together.close()
    assert ids == list(range(1, 41)) and together.last_id == 40
    assert store_content(tmp_path / "together.sqlite3") == store_content(tmp_path / "one.sqlite3")


@pytest.mark.parametrize("group", [1, 40])
def test_a_failed_write_of_sessions_together_stores_none_of_them_and_keeps_the_earlier(tmp_path, group):
    store = RecordStore(tmp_path / "store.sqlite3")
    store.group = group
    store.save_records(played_sessions(16))
    failing = played_sessions(16, seed=2)
    failing[9][2]["seed"] = object()  # a value the store cannot take, after nine sessions are inserted
    with pytest.raises(Exception, match="type 'object' is not supported|Error binding parameter"):
        store.save_records(failing)
    assert rows(store.path, "SELECT COUNT(*) AS n FROM sessions") == [{"n": 16}]  # committed, from another connection
    assert store.save_records(played_sessions(3, seed=3)) == [17, 18, 19]  # the store goes on where it was
    store.close()
    assert rows(store.path, "SELECT COUNT(*) AS n FROM series") == [{"n": 2 * 19}]


def test_no_more_than_a_group_of_sessions_is_ever_left_uncommitted(tmp_path):
    store = RecordStore(tmp_path / "store.sqlite3")
    store.group = 40
    written, committed = 0, []
    for size in [16, 16, 16, 5, 16, 1, 16, 16, 40, 2]:
        store.save_records(played_sessions(size, seed=written))
        written += size
        count = rows(store.path, "SELECT COUNT(*) AS n FROM sessions")[0]["n"]
        committed.append(count)
        assert written - count <= 40, committed
    assert committed[-1] > 0 and committed == sorted(committed)


def test_sessions_stored_together_have_the_same_detail_fields(tmp_path):
    store = RecordStore(tmp_path / "store.sqlite3")
    first, second = played_sessions(2)
    del second[2]["seed"]
    with pytest.raises(ValueError, match="sessions stored together have the same detail fields"):
        store.save_records([first, second])
    assert store.last_id is None
