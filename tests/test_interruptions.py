"""Ctrl-C and SIGTERM, wherever they come: the command ends at once in one
line, what it says it recorded is what the store holds, and the sessions of an
interrupted batch or replay stay tied to their batch, stored as interrupted."""

import dataclasses
import json
import os
import re
import signal
import sqlite3
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import pytest

from support.stored import rows, store_content
from velmora_tools.analysis.batch_summary import SessionResult, summarize
from velmora_tools.report.gather import read_records
from velmora_tools.standin.records import RecordStore

pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="sends POSIX signals to the command")

RECORDED = __import__("pathlib").Path(__file__).parent / "data" / "recorded_spins.csv"
SIGNALLED = "-- signal sent --"

# The command, with the signal sent to itself at the moment MOMENT names, the Nth time it comes:
# within a spin, or right after a session's record is committed, before its e-mail and chart.
SIGNAL_AT = textwrap.dedent(f"""
    import os, signal, sys
    from velmora_tools.cli import main
    from velmora_tools.standin.records import RecordStore
    from velmora_tools.table.simulated_table import SimulatedTable

    moment, nth, signum = os.environ["MOMENT"], int(os.environ["NTH"]), getattr(signal, os.environ["SIGNAL"])
    seen = []

    def wrapped(original, name):
        def call(*arguments):
            result = original(*arguments)
            if name == moment:
                seen.append(name)
                if len(seen) == nth:
                    print({SIGNALLED!r}, flush=True)
                    os.kill(os.getpid(), signum)
            return result
        return call

    SimulatedTable._resolve_spin = wrapped(SimulatedTable._resolve_spin, "spin")
    RecordStore.save_record = wrapped(RecordStore.save_record, "record")
    sys.exit(main(sys.argv[1:]))
""")

BATCH = ["play", "--sessions", 6, "--seed", 3, "--email", "--jobs", 1]  # played here, where the spins are watched
BATCH_IN_WORKERS = ["play", "--sessions", 6, "--seed", 3, "--email", "--jobs", 3]  # stored here all the same
REPLAY = ["replay", RECORDED, "--column", "number", "--email"]


def signalled(tmp_path, arguments, moment, nth, signum="SIGINT"):
    return subprocess.run(
        [sys.executable, "-c", SIGNAL_AT, *map(str, arguments), "--data-dir", "data"],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        timeout=300,
        env=dict(os.environ, MOMENT=moment, NTH=str(nth), SIGNAL=signum),
    )


@pytest.mark.parametrize("signum, status", [("SIGINT", 130), ("SIGTERM", 143)])
@pytest.mark.parametrize(
    "arguments, what, moment, nth",
    [
        *[
            (arguments, what, moment, nth)
            for arguments, what in [(BATCH, "batch"), (REPLAY, "replay")]
            for moment, nth in [("spin", 30), ("record", 2), ("record", 1)]
        ],
        (BATCH_IN_WORKERS, "batch", "record", 2),
        (BATCH_IN_WORKERS, "batch", "record", 1),
    ],
)
def test_an_interrupted_batch_is_counted_from_the_store_and_keeps_its_sessions(
    tmp_path, signum, status, arguments, what, moment, nth
):
    result = signalled(tmp_path, arguments, moment, nth, signum)
    assert result.returncode == status
    assert result.stdout.endswith(f"{SIGNALLED}\n")  # nothing printed after the signal
    (line,) = result.stderr.splitlines()
    database = tmp_path / "data" / "statistics.sqlite3"
    sessions = rows(database, "SELECT id, batch_id FROM sessions JOIN session_details ON session_id = id")
    assert sessions and {session["batch_id"] for session in sessions} == {1}
    (batch,) = rows(database, "SELECT * FROM batches")
    assert batch["ended"] == "interrupted" and json.loads(batch["summary_json"])["sessions"] == len(sessions)
    counted = (
        f"{len(sessions)} {'session' if len(sessions) == 1 else 'sessions'} of the {what} recorded, kept in"
        " batch 1, stored as interrupted"
    )
    assert line.startswith("interrupted in session ") and line.endswith(f"; {counted}")
    assert f" of the {what} after " in line
    if moment == "record":
        assert len(sessions) == nth  # the session whose record was stored counts, though its e-mail was not sent
    stored, count, latest = read_records(database, 20)
    assert count == len(sessions) and latest.label.startswith(f"{'replay' if what == 'replay' else 'batch'} 1 of")
    assert ", interrupted before its end" in latest.label


def test_a_batch_interrupted_before_its_first_record_leaves_no_batch(tmp_path):
    result = signalled(tmp_path, BATCH, "spin", 2)
    assert result.returncode == 130 and result.stderr.startswith("interrupted in session 1 of the batch after 2")
    assert result.stderr.endswith("; no session of the batch was recorded, so no batch was stored\n")
    assert rows(
        tmp_path / "data" / "statistics.sqlite3",
        "SELECT (SELECT COUNT(*) FROM sessions) + (SELECT COUNT(*) FROM batches) AS n",
    ) == [{"n": 0}]


@pytest.mark.parametrize("signum, status", [("SIGINT", 130), ("SIGTERM", 143)])
def test_a_single_session_ends_the_same_way_on_either_signal(tmp_path, signum, status):
    result = signalled(
        tmp_path,
        ["play", "--seed", 2, "--base-unit", 0.1, "--balance", 1000, "--goal", 1000, "--max-loss", 1000],
        "spin",
        12,
        signum,
    )
    assert result.returncode == status and result.stdout.endswith(f"{SIGNALLED}\n")
    assert result.stderr.startswith("interrupted after 12 spins, balance ")
    assert result.stderr.endswith("; nothing was recorded\n")


INTERRUPTED_AT_START_UP = textwrap.dedent("""
    import os, signal, sys

    class Interrupting:
        \"\"\"Sends the signal while the command imports MODULE, as a Ctrl-C at start-up does.\"\"\"
        def find_spec(self, name, path=None, target=None):
            if name == os.environ["MODULE"]:
                sys.meta_path.remove(self)
                os.kill(os.getpid(), getattr(signal, os.environ["SIGNAL"]))
            return None

    sys.meta_path.insert(0, Interrupting())
    from velmora_tools.__main__ import main
    sys.exit(main(sys.argv[1:]))
""")


@pytest.mark.parametrize("signum, status", [("SIGINT", 130), ("SIGTERM", 143)])
@pytest.mark.parametrize(
    "module, command",
    [
        ("velmora_tools.cli", "velmora"),  # the command line itself, before it knows the command
        ("velmora_tools.sessions.play", "velmora play"),  # what the command plays with
    ],
)
def test_a_signal_at_start_up_is_one_line(tmp_path, signum, status, module, command):
    result = subprocess.run(
        [sys.executable, "-c", INTERRUPTED_AT_START_UP, "play", "--data-dir", "data"],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        timeout=300,
        env=dict(os.environ, SIGNAL=signum, MODULE=module),
    )
    assert (result.returncode, result.stdout, result.stderr) == (status, "", f"{command}: interrupted\n")


def test_a_store_from_before_the_batch_end_column_is_read_and_then_written(tmp_path):
    database = tmp_path / "statistics.sqlite3"
    RecordStore(database)
    with sqlite3.connect(database) as db:  # as an older store was laid out and filled
        db.execute("ALTER TABLE batches DROP COLUMN ended")
        db.execute(
            "INSERT INTO sessions (date, casino, strategy, base_unit, initial_balance, goal, balance, result,"
            " total_time) VALUES ('01/01/2025', 'C', 'Velmora', 1, 100, 30, 130, 'Won', '0:00:10')"
        )
        summary = dataclasses.asdict(summarize([SessionResult("Won", 130, 12, 3)]))
        db.execute(
            "INSERT INTO batches (kind, seed, spins_file, settings_json, unfinished, summary_json) VALUES"
            " ('sessions', 1, NULL, ?, 0, ?)",
            (
                json.dumps(
                    {"base_unit": 1, "balance": 100, "goal": 30, "max_loss": 50, "reset": None, "table_limit": 500}
                ),
                json.dumps(summary),
            ),
        )
    _, _, latest = read_records(database, 20)
    assert latest.label.startswith("batch 1 of 1 session, stored ") and "interrupted" not in latest.label
    RecordStore(database)
    assert rows(database, "SELECT ended FROM batches") == [{"ended": "finished"}]


# Another player storing a session of his own after each of this command's records.
INTERLEAVED = textwrap.dedent("""
    import sys
    from velmora_tools.cli import main
    from velmora_tools.standin.records import RecordStore

    save_record = RecordStore.save_record

    def save_then_another(store, *arguments):
        session_id = save_record(store, *arguments)
        other = RecordStore(store.path)
        other.save_series([0]), other.save_series([100])
        save_record(other, ["01/01/2025", "C", "Velmora", 1, 100, 30, 100, "Tied", "0:00:00"])
        return session_id

    RecordStore.save_record = save_then_another
    sys.exit(main(sys.argv[1:]))
""")


@pytest.mark.parametrize("arguments", [BATCH, BATCH_IN_WORKERS, REPLAY])
def test_sessions_interleaved_with_another_players_are_told_and_stored_as_they_are(tmp_path, arguments):
    result = subprocess.run(
        [sys.executable, "-c", INTERLEAVED, *map(str, arguments), "--data-dir", "data"],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        timeout=300,
        check=True,
    )
    database = tmp_path / "data" / "statistics.sqlite3"
    ours = [
        row["session_id"]
        for row in rows(database, "SELECT session_id FROM session_details WHERE batch_id = 1 ORDER BY session_id")
    ]
    assert ours == list(range(1, 2 * len(ours), 2))
    assert result.stdout.splitlines()[-1].endswith(
        f"(batch 1, {len(ours)} sessions from 1 to {ours[-1]}, with {len(ours) - 1} others stored between them)"
    )
    if arguments is REPLAY:
        (unfinished,) = rows(database, "SELECT after_session, batch_id FROM unfinished_sessions")
        assert unfinished == {"after_session": ours[-1], "batch_id": 1}
        assert f"after session {ours[-1]} (the replay's last), with no outcome" in result.stdout


FAILING_THIRD_EMAIL = textwrap.dedent("""
    import sys
    from velmora_tools.standin import outbox
    from velmora_tools.cli import main
    from velmora_tools.files.file_access import FileProblem

    write_new_file, written = outbox.write_new_file, []

    def full_on_the_third(path, *arguments):
        written.append(path)
        if len(written) == 3:
            raise FileProblem("write the e-mail report to", path, "No space left on device")
        write_new_file(path, *arguments)

    outbox.write_new_file = full_on_the_third
    sys.exit(main(sys.argv[1:]))
""")


@pytest.mark.parametrize("arguments", [BATCH, BATCH_IN_WORKERS])
def test_a_batch_that_fails_keeps_its_sessions_in_a_batch_stored_as_failed(tmp_path, arguments):
    result = subprocess.run(
        [sys.executable, "-c", FAILING_THIRD_EMAIL, *map(str, arguments), "--data-dir", "data"],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        timeout=300,
    )
    assert result.returncode == 1
    assert result.stderr == (
        "velmora play: cannot write the e-mail report to data/outbox/report-3.eml: No space left on device\n"
    )
    database = tmp_path / "data" / "statistics.sqlite3"
    (batch,) = rows(database, "SELECT * FROM batches")
    assert batch["ended"] == "failed" and json.loads(batch["summary_json"])["sessions"] == 3
    assert rows(database, "SELECT COUNT(*) AS n FROM session_details WHERE batch_id = 1") == [{"n": 3}]
    assert ", failed before its end" in read_records(database, 20)[2].label


IN_WORKERS = ["play", "--sessions", 10**5, "--seed", 3, "--jobs", 3]


def started_in_workers(tmp_path, lines: int) -> tuple[subprocess.Popen, int]:
    """The batch in a process group of its own, as a terminal runs it, once it has said ``lines``
    session lines; and how many it had said."""
    process = subprocess.Popen(
        [sys.executable, "-m", "velmora_tools", *map(str, IN_WORKERS), "--data-dir", "data"],
        cwd=tmp_path,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        start_new_session=True,
    )
    said = 0
    while said < lines:
        said += process.stdout.readline().startswith("session ")
    return process, said


def assert_the_group_ends(process) -> None:
    """No worker outlives the batch, however it ended."""
    for _ in range(600):
        try:
            os.killpg(process.pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.1)
    raise AssertionError("worker processes outlived the batch")


def assert_stored_as_played_alone(tmp_path, database) -> int:
    """The sessions stored are the batch's first ones, as one process playing them alone stores them."""
    count = len(rows(database, "SELECT id FROM sessions"))
    if count == 0:
        return count
    alone = tmp_path / "alone"
    command = [arg if arg != 10**5 else count for arg in IN_WORKERS[:-2]]
    subprocess.run(
        [sys.executable, "-m", "velmora_tools", *map(str, command), "--jobs", "1", "--data-dir", alone], check=True,
        capture_output=True, timeout=300,
    )  # fmt: skip
    ours, theirs = store_content(database), store_content(alone / "statistics.sqlite3")
    assert {table: ours[table] for table in ("sessions", "session_details", "series")} == {
        table: theirs[table] for table in ("sessions", "session_details", "series")
    }
    return count


# Ctrl-C at a terminal reaches every process of its group; SIGTERM may come to the command alone or to all.
@pytest.mark.parametrize(
    "signum, status, to_group", [("SIGINT", 130, True), ("SIGTERM", 143, False), ("SIGTERM", 143, True)]
)
def test_a_batch_in_worker_processes_stops_quietly_and_keeps_what_it_stored(tmp_path, signum, status, to_group):
    process, _ = started_in_workers(tmp_path, 30)
    (os.killpg if to_group else os.kill)(process.pid, getattr(signal, signum))
    _, stderr = process.communicate(timeout=120)
    assert process.returncode == status, stderr
    assert_the_group_ends(process)
    lines = stderr.splitlines()
    assert len(lines) == 1, stderr  # no worker's traceback
    (line,) = lines
    database = tmp_path / "data" / "statistics.sqlite3"
    count = assert_stored_as_played_alone(tmp_path, database)
    assert count >= 30
    assert re.fullmatch(
        rf"interrupted (after session {count}|in session ({count}|{count + 1})) of the batch.*; {count} sessions of the"
        " batch recorded, kept in batch 1, stored as interrupted",
        line,
    ), line
    (batch,) = rows(database, "SELECT * FROM batches")
    assert batch["ended"] == "interrupted" and json.loads(batch["summary_json"])["sessions"] == count


def worker_pids(pid: int) -> list[int]:
    """The batch's worker processes: its children that run sessions, not the resource tracker."""
    children = Path(f"/proc/{pid}/task/{pid}/children").read_text().split()
    return [int(child) for child in children if b"resource_tracker" not in Path(f"/proc/{child}/cmdline").read_bytes()]


@pytest.mark.skipif(not Path("/proc/self/task").is_dir(), reason="finds the workers through /proc")
def test_a_killed_worker_ends_the_batch_in_one_line_keeping_what_was_stored(tmp_path):
    process, _ = started_in_workers(tmp_path, 20)
    os.kill(worker_pids(process.pid)[0], signal.SIGKILL)
    _, stderr = process.communicate(timeout=120)
    assert process.returncode == 1
    assert_the_group_ends(process)
    assert stderr == (
        "velmora play: a worker process of the batch ended before handing back its sessions (killed, or out of"
        " memory); the sessions stored before it are kept\n"
    )
    database = tmp_path / "data" / "statistics.sqlite3"
    count = assert_stored_as_played_alone(tmp_path, database)
    assert count >= 20
    (batch,) = rows(database, "SELECT * FROM batches")
    assert batch["ended"] == "failed" and json.loads(batch["summary_json"])["sessions"] == count


@pytest.mark.parametrize("moment", ["early", "later"])
def test_a_killed_batch_loses_at_most_the_sessions_not_yet_committed(tmp_path, moment):
    from velmora_tools.sessions.batch import SESSIONS_A_COMMIT

    process, said = started_in_workers(tmp_path, 5 if moment == "early" else 2 * SESSIONS_A_COMMIT + 30)
    os.kill(process.pid, signal.SIGKILL)
    process.communicate(timeout=120)
    assert_the_group_ends(process)
    database = tmp_path / "data" / "statistics.sqlite3"
    count = assert_stored_as_played_alone(tmp_path, database)
    assert count >= said - SESSIONS_A_COMMIT
    assert {row["batch_id"] for row in rows(database, "SELECT batch_id FROM session_details")} <= {1}
    assert rows(database, "SELECT ended FROM batches") in ([], [{"ended": "playing"}])
