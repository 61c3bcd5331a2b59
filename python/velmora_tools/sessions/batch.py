"""Many sessions at the simulated table, one after another, through the real
strategy module; what they came to beside the exact odds, printed and stored
with the batch's seed and settings."""

from __future__ import annotations

import contextlib
import dataclasses
import itertools
import json
import random
from collections.abc import Iterator
from dataclasses import dataclass, field
from datetime import datetime
from pathlib import Path

from ..analysis.batch_summary import BatchSummary, SessionResult, SessionTally
from ..analysis.exact_odds import LimitError, LiveRuleOdds, live_rule
from ..analysis.verdict import outcome_verdict_lines
from ..console.interruption import Interrupted
from ..console.progress import ProgressBar
from ..console.wording import plural
from ..files.file_access import made_folder
from ..settings.session_settings import SessionSettings, reset_text
from ..standin.records import RECORD_FIELDS, STORE_NAME, RecordStore
from ..standin.simulated_host import Host
from ..table.wheel import RecordedWheel
from .play import CutShort, PlayedSession, SessionReport, play_held

SEED_RANGE = 10**9
SESSIONS_A_COMMIT = 100  # a batch without files commits its sessions in groups of at most this many
DATE_FORMAT = "%d/%m/%Y"  # as the strategy dates its records


def derived_seeds(seed: int) -> Iterator[int]:
    """Each session's seed in turn, derived from the run's: a longer run begins with the same sessions."""
    rng = random.Random(seed)
    while True:
        yield rng.randrange(SEED_RANGE)


def session_seeds(seed: int, count: int) -> list[int]:
    """The seeds of a batch of ``count`` sessions."""
    return list(itertools.islice(derived_seeds(seed), count))


def exact_live_odds(settings: SessionSettings, table_limit) -> tuple[LiveRuleOdds | None, str]:
    """The exact odds of the rule the sessions play, or None and why not."""
    try:
        return live_rule(
            settings.base_unit,
            settings.balance,
            settings.goal,
            settings.max_loss,
            reset=settings.reset,
            table_limit=table_limit,
        ), ""
    except LimitError as error:
        return None, str(error)


@dataclass
class Batch:
    settings: SessionSettings  # the seed is the run's
    table_limit: float
    data_dir: Path
    kind: str  # "sessions", or "replay" of a recorded spin history
    spins_file: Path | None = None
    # Counts, not lists of the sessions, so a batch of any length holds the same memory.
    played: int = 0  # sessions play() has returned
    tally: SessionTally = field(default_factory=SessionTally)  # the batch's sessions the store holds
    first_id: int | None = None  # of those, the first and the last
    last_id: int | None = None
    unfinished_ids: list[int] = field(default_factory=list)
    progress: ProgressBar = field(default_factory=ProgressBar)
    store: RecordStore | None = field(init=False, default=None)
    writer: Host | None = field(init=False, default=None)  # stores each session as it comes, in order
    batch_id: int | None = field(init=False, default=None)
    ended: bool = field(init=False, default=False)

    @property
    def what(self) -> str:
        return "replay" if self.kind == "replay" else "batch"

    @contextlib.contextmanager
    def playing(self) -> Iterator[Batch]:
        """Stores the batch's row before its first session, so each session is tied to it as it is
        stored. Ctrl-C (or SIGTERM) anywhere in the block stores the batch as interrupted, with what
        the store holds of it, and says so in one line."""
        try:
            self.store = RecordStore(made_folder(self.data_dir, "the data folder") / STORE_NAME)
            self.batch_id = self.store.start_batch(self.stored_fields())
            self.writer = Host(None, self.data_dir, self.settings, self.batch_id, records=self.store)
            # A chart or e-mail is named after its session's record, so that record is committed first.
            self.store.group = 1 if self.settings.live_chart or self.settings.email else SESSIONS_A_COMMIT
            yield self
        except (Interrupted, KeyboardInterrupt) as interruption:
            self.progress.clear()
            raise self.interrupted(interruption) from None
        except Exception:
            with contextlib.suppress(Exception):  # the store may be what failed; its own problem is the one told
                self.end_early("failed")
            raise
        finally:
            if self.store is not None:
                with contextlib.suppress(Exception):  # whatever ended the batch, what it stored is kept
                    self.store.commit()

    def end_early(self, ended: str) -> int:
        """Stores the batch as ended before its end, with the summary of what the store holds of it;
        how many of its sessions that is."""
        if self.batch_id is None or self.ended:
            return self.played
        self.count_stored()
        summary = self.tally.summary() if self.tally.sessions else None
        self.store.end_batch(self.batch_id, None if summary is None else dataclasses.asdict(summary), ended)
        self.ended = True
        return self.tally.sessions

    def interrupted(self, interruption: BaseException) -> Interrupted:
        if self.batch_id is None:
            stored = "nothing was recorded"
        elif self.ended:
            stored = f"batch {self.batch_id} was stored whole"
        else:
            count = self.end_early("interrupted")
            stored = (
                f"{count} {'session' if count == 1 else 'sessions'} of the {self.what} recorded, kept in batch"
                f" {self.batch_id}, stored as interrupted"
                if count
                else f"no session of the {self.what} was recorded, so no batch was stored"
            )
        if isinstance(interruption, Interrupted) and interruption.spins is not None:
            return Interrupted(
                interruption.spins, interruption.balance, stored, f" in session {self.played + 1} of the {self.what}"
            )
        return Interrupted(None, None, stored, f" after session {self.played} of the {self.what}")

    def count_stored(self) -> None:
        """Adds the batch's sessions stored since the last counted to the tally, as the store holds
        them: what its summary and its count are made of."""
        for row in self.store.batch_results(self.batch_id, after=self.last_id or 0):
            self.tally.add(stored_result(row))
            self.first_id = self.first_id or row["id"]
            self.last_id = row["id"]

    @property
    def results(self) -> list[SessionResult]:
        """The batch's sessions as the store holds them, read back when asked."""
        return [stored_result(row) for row in self.store.batch_results(self.batch_id)]

    def play(self, settings: SessionSettings, wheel: RecordedWheel | None = None) -> SessionReport:
        """One more session, quiet: the batch prints one line per session."""
        return self.store_played(settings, play_held(settings, self.data_dir, wheel))

    def store_played(self, settings: SessionSettings, played: PlayedSession) -> SessionReport:
        """A session played here or in a worker, stored in its turn."""
        self.writer.session, self.writer.sent = settings, []
        try:
            session_id = self.writer.store_held(played.held)
        except KeyboardInterrupt:  # while its record, chart or e-mail is written: the session is still in play
            raise Interrupted(played.staked_spins, played.ledger_balance, "") from None
        self._count_played(1)
        email = self.writer.sent[-1] if self.writer.sent else None
        return self._report(session_id, played, email, self.writer.chart_path)

    def store_played_together(self, sessions: list[SessionSettings], group: list[PlayedSession]) -> list[SessionReport]:
        """Sessions a worker handed back together, stored in their turn: in one write when they
        have no files, whose names follow their records one by one."""
        if len(group) == 1 or any(played.held.chart or played.held.report for played in group):
            return [self.store_played(settings, played) for settings, played in zip(sessions, group, strict=True)]
        try:
            ids = self.writer.store_held_together([played.held for played in group])
        except KeyboardInterrupt:  # while they are written: none is stored, the first is in play
            raise Interrupted(group[0].staked_spins, group[0].ledger_balance, "") from None
        self._count_played(len(group))
        return [self._report(session_id, played, None, None) for session_id, played in zip(ids, group)]

    def _count_played(self, count: int) -> None:
        self.played += count
        if self.played % SESSIONS_A_COMMIT < count:  # counted now and then, and at the end: a few rows read at a time
            self.count_stored()

    def _report(self, session_id: int, played: PlayedSession, email: Path | None, chart: Path | None) -> SessionReport:
        return SessionReport(
            {"id": session_id, **dict(zip(RECORD_FIELDS, played.held.record))},
            played.ledger_balance,
            played.staked_spins,
            self.store.path,
            email,
            chart,
            played.next_stake,
            played.largest_stake,
        )

    def store_cut_short(self, settings: SessionSettings, cut: CutShort) -> tuple[int, int | None]:
        """A session the recorded spins ended: stored as unfinished, with no outcome, after the
        batch's last session. Its id, and the session it follows (None: the newest stored)."""
        fields = {
            "date": datetime.now().strftime(DATE_FORMAT),
            "base_unit": settings.base_unit,
            "initial_balance": settings.balance,
            "goal": settings.goal,
            "max_loss": settings.max_loss,
            "reset": settings.reset,
            "seed": settings.seed,
            "balance": cut.balance,
            "spins": cut.spins,
            "largest_stake": cut.largest_stake,
            "batch_id": self.batch_id,
        }
        self.count_stored()
        after = self.last_id
        unfinished_id = self.store.save_unfinished(fields, after)
        self.unfinished_ids.append(unfinished_id)
        return unfinished_id, after

    def say_line(self, say, line: str) -> None:
        self.progress.clear()
        say(line)

    def finish(self, say) -> BatchSummary | None:
        """Prints the summary and stores it with the batch; None when no session finished."""
        self.progress.clear()
        self.count_stored()
        if not self.tally.sessions:
            self.store.end_batch(self.batch_id, None, "finished")
            self.batch_id, self.ended = None, True
            say("no session finished, so there is no summary and no batch was stored")
            return None
        exact, why_not = exact_live_odds(self.settings, self.table_limit)
        summary = self.tally.summary(
            None if exact is None else exact.outcomes(), None if exact is None else exact.expected_final_balance
        )
        for line in summary_lines(summary, exact, why_not, self.settings, self.table_limit):
            say(line)
        self.store.end_batch(self.batch_id, dataclasses.asdict(summary), "finished")
        self.ended = True
        span = session_span(self.first_id, self.last_id, self.tally.sessions)
        say(f"batch record: {self.store.path} (batch {self.batch_id}, {span})")
        return summary

    def stored_fields(self) -> dict:
        settings = self.settings
        chosen = {
            "base_unit": settings.base_unit,
            "balance": settings.balance,
            "goal": settings.goal,
            "max_loss": settings.max_loss,
            "reset": settings.reset,
            "placement": settings.placement,
            "table_limit": self.table_limit,
            "email": settings.email,
            "charts": settings.live_chart,
        }
        return {
            "kind": self.kind,
            "seed": settings.seed,
            "spins_file": None if self.spins_file is None else str(self.spins_file),
            "settings_json": json.dumps(chosen),
        }


def stored_result(row: dict) -> SessionResult:
    return SessionResult(row["result"], row["balance"], row["spins"], row["largest_stake"])


def session_span(first: int, last: int, count: int) -> str:
    """The batch's ``count`` sessions by number; other processes may have stored sessions between them."""
    if count == 1:
        return f"session {first}"
    if last - first + 1 == count:
        return f"sessions {first} to {last}"
    return (
        f"{count} sessions from {first} to {last}, with {plural(last - first + 1 - count, 'other')} stored between them"
    )


def session_line(number: int, report: SessionReport, origin: str) -> str:
    record = report.record
    line = (
        f"session {number:5d}  {origin}  {record['result']:<11}  balance {record['balance']:10.2f}  spins"
        f" {report.staked_spins:4d}  largest stake {report.largest_stake:9.2f}  (record {record['id']})"
    )
    extras = [f"chart {report.chart}"] if report.chart else []
    return "  ".join([line, *extras, *([f"e-mail {report.email}"] if report.email else [])])


def summary_lines(
    summary: BatchSummary, exact: LiveRuleOdds | None, why_not: str, settings: SessionSettings, table_limit
) -> list[str]:
    percent = lambda share: f"{100 * share:6.2f}%"  # noqa: E731
    if exact is None:
        heading = f"summary of {plural(summary.sessions, 'session')} (no exact odds: {why_not})"
    else:
        heading = (
            f"summary of {plural(summary.sessions, 'session')}, beside the exact odds of the live rule (three"
            f" squares, {reset_text(settings.reset)}, table limit {table_limit} per square):"
        )
    lines = [heading, f"  {'outcome':<12} {'count':>7} {'share':>8}   {'95% interval':<18} {'exact':>9}"]
    for share in summary.outcomes:
        exact_text = "-" if share.exact is None else f"{100 * share.exact:.4f}%"
        lines.append(
            f"  {share.outcome:<12} {share.count:7d} {percent(share.share):>8}   {percent(share.low)} to"
            f" {percent(share.high)} {exact_text:>9}" + ("  outside" if share.outside else "")
        )
    expected_balance = "" if exact is None else f" (exact expected {exact.expected_final_balance:.2f})"
    expected_spins = "" if exact is None else f" (exact expected {exact.expected_spins:.1f})"
    lines += [
        f"  final balance: mean {summary.mean_final_balance:.2f}, median {summary.median_final_balance:.2f}"
        + expected_balance,
        f"  spins: mean {summary.mean_spins:.1f}" + expected_spins,
        f"  largest stake placed: {summary.largest_stake:.2f}",
    ]
    outside = [share for share in summary.outcomes if share.outside]
    for share in outside:
        lines.append(
            f"  outside: the exact probability of {share.outcome}, {100 * share.exact:.4f}%, lies outside the"
            f" 95% interval of its observed share, {percent(share.low).strip()} to"
            f" {percent(share.high).strip()}"
        )
    if exact is not None and not outside:
        lines.append("  every exact probability lies inside the 95% interval of its observed share")
    return lines + outcome_verdict_lines(summary)


def play_batch(settings: SessionSettings, count: int, data_dir: Path, table_limit, say, jobs: int = 1) -> Batch:
    """``count`` sessions from seeds derived from ``settings.seed``, played by ``jobs`` worker
    processes (1: here) and stored in their order, so what is stored and said does not depend on it."""
    say(
        f"batch: {plural(count, 'session')}, each with its own seed derived from seed {settings.seed}"
        " (velmora play --seed SEED with the same settings plays one again)"
    )

    def sessions() -> Iterator[SessionSettings]:
        return (
            dataclasses.replace(settings, seed=seed) for seed in itertools.islice(derived_seeds(settings.seed), count)
        )

    with Batch(settings, table_limit, data_dir, "sessions").playing() as batch:
        numbered = zip(itertools.count(1), sessions())
        with _played(sessions(), data_dir, min(jobs, count), settings.from_settings_file) as played_groups:
            for group in played_groups:
                numbers, chosen = zip(*itertools.islice(numbered, len(group)))
                for number, session, report in zip(numbers, chosen, batch.store_played_together(chosen, group)):
                    batch.say_line(say, session_line(number, report, f"seed {session.seed:9d}"))
                    batch.progress.show(number, count, "sessions")
        batch.finish(say)
    return batch


def _played(
    sessions: Iterator[SessionSettings], data_dir: Path, jobs: int, settings_files: bool
) -> contextlib.AbstractContextManager[Iterator[list[PlayedSession]]]:
    """The sessions played, in their order, in the groups they come back in (one by one when here)."""
    if jobs == 1:
        return contextlib.nullcontext([play_held(session, data_dir)] for session in sessions)
    from .workers import played_in_workers

    return played_in_workers(jobs, ((session, data_dir) for session in sessions), settings_files)
