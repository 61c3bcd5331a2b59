"""Where the record store is opened, and how its readers meet a writer that is
busy or was killed inside a transaction."""

import os
import subprocess
import sys
import textwrap

import pytest

from support.command_line import files_under, velmora
from support.stored import rows
from velmora_tools.files.file_access import FileProblem
from velmora_tools.report.gather import read_records
from velmora_tools.standin.history import read_sessions
from velmora_tools.standin.records import RecordStore

RECORD = ["05/03/2025", "Simulated Casino", "Velmora", 1, 100, 30, 130, "Won", "0:00:10"]


def store_sessions(store: RecordStore, count: int) -> None:
    for _ in range(count):
        store.save_series([0, 1])
        store.save_series([100, 130])
        store.save_record(
            RECORD, lambda session_id: {"max_loss": 50, "reset": 5, "seed": 1, "spins": 1, "largest_stake": 3}
        )


@pytest.mark.skipif(sys.platform == "win32", reason="':' and '?' cannot be in a Windows file name")
@pytest.mark.parametrize("folder", ["file:a", "file:out?mode=memory&x=", "file:b#c"])
def test_a_data_folder_named_like_a_uri_holds_every_file_of_the_session(tmp_path, folder):
    velmora("play", "--seed", 1, "--data-dir", folder, cwd=tmp_path)
    assert files_under(tmp_path) == [
        folder,
        f"{folder}/chart-1.png",
        f"{folder}/outbox",
        f"{folder}/outbox/report-1.eml",
        f"{folder}/statistics.sqlite3",
    ]
    assert len(rows(tmp_path / folder / "statistics.sqlite3", "SELECT * FROM sessions")) == 1
    assert velmora("history", "--data-dir", folder, cwd=tmp_path).stdout.splitlines()[1].split()[0] == "1"


KILLED_IN_A_TRANSACTION = textwrap.dedent("""
    import os, signal, sqlite3, sys
    db = sqlite3.connect(sys.argv[1], isolation_level=None)
    db.execute("PRAGMA cache_size = 1")  # so the transaction's pages reach the file before its commit
    db.execute("BEGIN")
    db.execute("DELETE FROM session_details")
    for _ in range(500):
        db.execute("INSERT INTO series (session_id, values_json) VALUES (1, ?)", ("[" + "1, " * 300 + "1]",))
    os.kill(os.getpid(), signal.SIGKILL)
""")


@pytest.mark.skipif(sys.platform == "win32", reason="kills the writer with SIGKILL")
def test_readers_roll_back_what_a_killed_writer_left_and_read_the_store_as_committed(tmp_path):
    database = tmp_path / "statistics.sqlite3"
    store_sessions(RecordStore(database), 3)
    committed = read_sessions(database)
    killed = subprocess.run([sys.executable, "-c", KILLED_IN_A_TRANSACTION, database], timeout=120)
    assert killed.returncode == -9 and (tmp_path / "statistics.sqlite3-journal").stat().st_size > 0
    assert read_sessions(database) == committed
    sessions, stored, _ = read_records(database, 20)
    assert stored == 3 and [len(session.balances) for session in sessions] == [2, 2, 2]
    result = velmora("history", "--data-dir", tmp_path)
    assert len(result.stdout.splitlines()) == 4 and result.stderr == ""


@pytest.mark.skipif(
    sys.platform == "win32" or os.geteuid() == 0,
    reason="kills the writer with SIGKILL; a read-only folder, which root may write all the same",
)
def test_a_journal_that_cannot_be_rolled_back_is_one_line_saying_so(tmp_path):
    database = tmp_path / "statistics.sqlite3"
    store_sessions(RecordStore(database), 1)
    subprocess.run([sys.executable, "-c", KILLED_IN_A_TRANSACTION, database], timeout=120)
    database.chmod(0o444)
    tmp_path.chmod(0o555)
    try:
        with pytest.raises(FileProblem) as problem:
            read_sessions(database)
    finally:
        tmp_path.chmod(0o755)
    assert str(problem.value).startswith(
        f"cannot read the session records from {database}: a writer stopped inside a transaction, and its journal"
        " (statistics.sqlite3-journal) cannot be rolled back here ("
    )


WRITER = textwrap.dedent("""
    import sys
    from pathlib import Path
    sys.path.insert(0, sys.argv[2])
    from test_store_reading import RecordStore, store_sessions
    store = RecordStore(Path(sys.argv[1]))
    print("ready", flush=True)
    store_sessions(store, 2000)  # a store that keeps its connection writes quickly: enough to list beside
""")


def test_a_listing_beside_a_writer_shows_every_session_with_its_details(tmp_path):
    database = tmp_path / "statistics.sqlite3"
    store_sessions(RecordStore(database), 1)
    writers = [
        subprocess.Popen(
            [sys.executable, "-c", WRITER, database, os.path.dirname(__file__)], stdout=subprocess.PIPE, text=True
        )
        for _ in range(2)
    ]
    try:
        assert [writer.stdout.readline() for writer in writers] == ["ready\n"] * 2
        listings = []
        while any(writer.poll() is None for writer in writers):
            listings.append(read_sessions(database))
    finally:
        for writer in writers:
            writer.wait(timeout=300)
    assert [writer.returncode for writer in writers] == [0, 0] and len(listings) > 5
    assert [session for listing in listings for session in listing if session["spins"] is None] == []
    assert len(read_sessions(database)) == 4001
