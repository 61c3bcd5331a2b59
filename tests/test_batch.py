"""`velmora play --sessions N`: seeded sessions through the real module, their
summary beside the exact odds, and what is stored of them."""

import gc
import math
import os
import re
import statistics
import subprocess
import sys
import tracemalloc

import pytest

from support.command_line import files_under, velmora
from support.stored import latest_batch, sessions_with_details
from velmora_tools.analysis import exact_odds
from velmora_tools.analysis.batch_summary import BatchSummary
from velmora_tools.report.gather import read_records
from velmora_tools.sessions.batch import play_batch, session_seeds
from velmora_tools.settings.session_settings import SessionSettings

SESSION_LINE = re.compile(
    r"^session +(\d+)  seed +(\d+)  (Won|Lost|Table Limit|Tied) +balance +([\d.]+)  spins +(\d+)"
    r"  largest stake +([\d.]+)  \(record (\d+)\)(.*)$"
)
SETTINGS = ["--base-unit", 1, "--balance", 100, "--goal", 30, "--max-loss", 60, "--reset", 4]


def session_lines(output: str) -> list[re.Match]:
    return [SESSION_LINE.match(line) for line in output.splitlines() if line.startswith("session ")]


def test_a_batch_plays_each_session_from_its_derived_seed_and_stores_it(tmp_path):
    result = velmora("play", "--sessions", 12, "--seed", 7, *SETTINGS, "--data-dir", tmp_path / "data")
    lines = session_lines(result.stdout)
    assert all(lines) and [int(m[1]) for m in lines] == list(range(1, 13))
    assert [int(m[2]) for m in lines] == session_seeds(7, 12) == session_seeds(7, 20)[:12]
    assert result.stderr == ""  # no progress bar into a pipe
    database = tmp_path / "data" / "statistics.sqlite3"
    stored = sessions_with_details(database)
    assert [
        (s["id"], s["result"], s["balance"], s["spins"], s["largest_stake"], s["seed"], s["max_loss"], s["reset"])
        for s in stored
    ] == [(int(m[7]), m[3], float(m[4]), int(m[5]), float(m[6]), int(m[2]), 60, 4) for m in lines]
    batch = latest_batch(database)
    assert {s["batch_id"] for s in stored} == {batch["id"]}
    assert (batch["kind"], batch["seed"], batch["unfinished"]) == ("sessions", 7, 0)
    assert batch["settings"] == {
        "base_unit": 1,
        "balance": 100,
        "goal": 30,
        "max_loss": 60,
        "reset": 4,
        "placement": "plan",
        "table_limit": 500,
        "email": False,
        "charts": False,
    }
    summary = BatchSummary.from_dict(batch["summary"])
    balances = [s["balance"] for s in stored]
    assert (summary.sessions, summary.mean_final_balance, summary.median_final_balance) == (
        12,
        statistics.fmean(balances),
        statistics.median(balances),
    )
    assert summary.largest_stake == max(s["largest_stake"] for s in stored)
    assert {share.outcome: share.count for share in summary.outcomes} == {
        outcome: sum(s["result"] == outcome for s in stored) for outcome in ("Won", "Lost", "Table Limit", "Tied")
    }
    assert files_under(tmp_path) == ["data", "data/statistics.sqlite3"]  # no e-mails, no charts
    assert read_records(database)[2].summary == summary  # what the report shows


@pytest.mark.parametrize("number", [1, 5])
def test_a_session_of_a_batch_is_the_session_its_seed_plays_alone(tmp_path, number):
    batch = session_lines(velmora("play", "--sessions", 5, "--seed", 3, *SETTINGS, "--data-dir", tmp_path / "b").stdout)
    session = batch[number - 1]
    alone = velmora("play", "--seed", session[2], *SETTINGS, "--no-chart", "--data-dir", tmp_path / "alone").stdout
    stakes = [float(line.split()[-3]) for line in alone.splitlines() if line.startswith("spin")]
    assert re.search(rf"^Outcome: {session[3]}  balance {float(session[4]):g}  after {session[5]} spins", alone, re.M)
    assert max(stakes) == float(session[6]) and len(stakes) == int(session[5])


def test_email_and_charts_when_asked(tmp_path):
    lines = session_lines(
        velmora("play", "--sessions", 2, "--seed", 1, "--email", "--charts", "--data-dir", tmp_path).stdout
    )
    assert [m[8] for m in lines] == [
        f"  chart {tmp_path / f'chart-{n}.png'}  e-mail {tmp_path / 'outbox' / f'report-{n}.eml'}" for n in (1, 2)
    ]
    assert [s["chart"] for s in sessions_with_details(tmp_path / "statistics.sqlite3")] == [
        "chart-1.png",
        "chart-2.png",
    ]
    assert latest_batch(tmp_path / "statistics.sqlite3")["settings"]["email"] is True


@pytest.mark.skipif(sys.platform == "win32", reason="needs a POSIX pseudo-terminal")
def test_the_progress_bar_is_drawn_on_a_terminal_only(tmp_path):
    import pty  # POSIX only: it needs termios

    leader, follower = pty.openpty()
    process = subprocess.Popen(
        [sys.executable, "-m", "velmora_tools", "play", "--sessions", "3", "--seed", "1", "--data-dir", str(tmp_path)],
        stdout=subprocess.PIPE,
        stderr=follower,
    )
    os.close(follower)
    drawn = b""
    while chunk := _read(leader):
        drawn += chunk
    assert process.wait(timeout=120) == 0 and process.stdout.read().count(b"\nsession ") == 3
    assert [f"] {n} of 3 sessions".encode() in drawn for n in (1, 2, 3)] == [True] * 3
    assert drawn.endswith(b"\r\x1b[K")  # cleared before the summary


def _read(descriptor) -> bytes:
    try:
        return os.read(descriptor, 4096)
    except OSError:  # the terminal's other end closed with the child
        return b""


# Short sessions whose outcomes between them take every stop of the rule.
@pytest.mark.parametrize(
    "settings",
    [
        SessionSettings(base_unit=1, balance=100, goal=30, max_loss=5, reset=None, seed=11),  # Won, Lost, Tied
        SessionSettings(base_unit=100, balance=100000, goal=500, max_loss=100000, reset=None, seed=12),  # Table Limit
        SessionSettings(base_unit=1, balance=100, goal=10, max_loss=20, reset=3, seed=13),
    ],
)
def test_many_sessions_agree_with_the_exact_odds(played_here, tmp_path, settings):
    settings.live_chart, settings.email = False, False
    lines = []
    batch = play_batch(settings, 1500, tmp_path, 500, lines.append)
    exact = exact_odds.live_rule(
        settings.base_unit, settings.balance, settings.goal, settings.max_loss, reset=settings.reset, table_limit=500
    )
    n = len(batch.results)
    for outcome, probability in exact.outcomes().items():
        count = sum(result.outcome == outcome for result in batch.results)
        assert abs(count / n - probability) <= 4 * math.sqrt(probability * (1 - probability) / n) + 1e-12, outcome
        row = next(line for line in lines if line.startswith(f"  {outcome} "))
        assert row.split()[-1] in (f"{100 * probability:.4f}%", "outside")
        assert f"{100 * probability:.4f}%" in row and f" {count} " in row
    for observed, expected in (
        (lambda r: r.final_balance, exact.expected_final_balance),
        (lambda r: r.spins, exact.expected_spins),
    ):
        values = [observed(result) for result in batch.results]
        assert abs(statistics.fmean(values) - expected) <= 4 * statistics.stdev(values) / math.sqrt(n)
    assert f"  final balance: mean {statistics.fmean(r.final_balance for r in batch.results):.2f}" in "\n".join(lines)
    summary = BatchSummary.from_dict(latest_batch(tmp_path / "statistics.sqlite3")["summary"])
    said_outside = [line.split(",")[0] for line in lines if line.startswith("  outside: ")]
    assert said_outside == [
        f"  outside: the exact probability of {share.outcome}"
        for share in summary.outcomes
        if not share.low <= share.exact <= share.high
    ]
    assert ("  every exact probability lies inside the 95% interval of its observed share" in lines) == (
        not said_outside
    )
    # Seeded, so the same each run: p 0.0466 (2 degrees of freedom), 0.756 and 0.853 (1 each).
    (verdict,) = [line for line in lines if line.startswith("  verdict on the outcome counts: chi-square ")]
    assert ": consistent with the exact odds at the 1% level" in verdict, verdict


def test_a_batch_holds_the_same_memory_however_many_sessions_it_plays(played_here, tmp_path):
    settings = SessionSettings(
        base_unit=1, balance=100, goal=1, max_loss=3, reset=None, seed=3, live_chart=False, email=False
    )  # a spin or two a session

    def held_at_peak(sessions: int) -> int:
        """What the batch held at its peak beyond what stays allocated once it is gone (the strategy
        module keeps a little of its own per session, which is not the batch's)."""
        thresholds = gc.get_threshold()
        gc.set_threshold(100)  # cyclic garbage collected often, so it does not swell one peak more than another
        tracemalloc.start()
        try:
            play_batch(settings, sessions, tmp_path / str(sessions), 500, lambda line: None)
            left, peak = tracemalloc.get_traced_memory()
            return peak - left
        finally:
            tracemalloc.stop()
            gc.set_threshold(*thresholds)

    held_at_peak(20)  # what is loaded once is loaded here
    small, large = held_at_peak(100), held_at_peak(1000)
    assert latest_batch(tmp_path / "1000" / "statistics.sqlite3")["summary"]["sessions"] == 1000
    assert large < 1.5 * small, (small, large)
