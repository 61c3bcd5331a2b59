"""The host that the stand-in modules ``Rotavia`` and ``Trend_Plot`` answer
for: one simulated table with its storage, outbox and chart output."""

from __future__ import annotations

import sys
from collections.abc import Callable
from dataclasses import dataclass, field
from pathlib import Path

from .. import HOST_DIR
from ..files.file_access import made_folder, unused_path, writable_folder, write_new_file
from ..settings.session_settings import SessionSettings, reset_text
from ..table import SimulatedTable
from .chart import BalanceChart, ChartLabels, render
from .series import series_text

TYPE_CHECKING = False  # typing's own, without loading typing: a batch's start is the shorter
if TYPE_CHECKING:  # loaded where a host stores or mails: the analysis's host does neither
    from .outbox import Outbox
    from .records import RecordStore


@dataclass
class HeldSession:
    """What a session hands its host to store, held for the batch's one writer to store in the
    session's turn: the same calls, made later and perhaps in another process."""

    series: list[str] = field(default_factory=list)  # as the store keeps them: made text off the writer's hands
    record: list | None = None
    details: dict | None = None
    chart: tuple[list, list] | None = None  # the live chart's (spins, balances)
    report: tuple[tuple, str] | None = None  # what the session's e-mail is made of, and its sender


@dataclass
class Host:
    table: SimulatedTable | None  # None: the writer of sessions played at other tables
    data_dir: Path | None  # None: a host for the analysis, which stores nothing
    # What the command set the session up with; the strategy's calls do not carry all of it.
    session: SessionSettings | None = None
    batch_id: int | None = None  # the stored batch the session belongs to
    charts: list[BalanceChart] = field(default_factory=list)
    sent: list[Path] = field(default_factory=list)
    records: RecordStore | None = None  # None: opened in the data folder
    # Not None: what the session hands over is held here, and nothing is written.
    held: HeldSession | None = None
    outbox: Outbox | None = field(init=False, default=None)  # None: the reports are not mailed
    chart_path: Path | None = field(init=False, default=None)  # where the session's chart goes, named with its record
    # Called once when the strategy has read and emptied the settings file the command wrote.
    settings_taken: Callable[[], None] | None = field(init=False, default=None)

    def __post_init__(self) -> None:
        # Made and tried for writing now, so a folder problem shows before the first spin.
        if self.data_dir is not None and self.held is None:
            from .records import STORE_NAME, RecordStore

            # The record first: on a folder that cannot be written, the player hears about his records.
            if self.records is None:
                self.records = RecordStore(made_folder(self.data_dir, "the data folder") / STORE_NAME)
            writable_folder(self.data_dir, "the data folder")
            if self.session is None or self.session.email:
                from .outbox import Outbox

                self.outbox = Outbox(writable_folder(self.data_dir / "outbox", "the outbox folder"))

    def table_checked(self) -> None:
        """The strategy asks whether the table is ready only after its start-up has read and emptied the
        settings file: the file is free for the next session from here on."""
        taken, self.settings_taken = self.settings_taken, None
        if taken is not None:
            taken()

    def _stored_session(self) -> tuple[int, dict]:
        """The session whose record was stored last: charts and reports are named after it."""
        session_id = self.records.last_id
        if session_id is None:
            raise RuntimeError("no session record is stored yet")
        return session_id, self.records.session(session_id)

    def chart_labels(self, session_id: int, record: dict) -> ChartLabels:
        start = record["initial_balance"]
        seed = "no seed" if self.session is None or self.session.seed is None else f"seed {self.session.seed}"
        max_loss = None if self.session is None else round(self.session.max_loss, 2)
        return ChartLabels(f"Velmora session {session_id}: {record['result']}, {seed}", start, record["goal"], max_loss)

    def save_series(self, values) -> None:
        if self.held is not None:
            self.held.series.append(series_text(values))
        else:
            self.records.save_series(values)

    def save_record(self, record: list) -> int | None:
        if self.held is not None:
            self.held.record, self.held.details = list(record), self._details(None)
            if self.charts:  # as drawn when the record comes, the moment its file would be written
                self.held.chart = (list(self.charts[-1].spins), list(self.charts[-1].balances))
            return None
        session_id = self.records.save_record(record, self._details)
        if self.charts:
            self._write_chart(session_id, self.charts[-1].spins, self.charts[-1].balances)
        return session_id

    def store_held(self, held: HeldSession) -> int:
        """A session played elsewhere, stored as it would have been as it played: series and record in
        one write, then its chart and its e-mail."""
        for text in held.series:
            self.records.save_series_text(text)
        session_id = self.records.save_record(held.record, lambda _: {**held.details, "batch_id": self.batch_id})
        self.chart_path = None
        if held.chart is not None:
            self._write_chart(session_id, *held.chart)
        if held.report is not None:
            self.send_report(*held.report)
        return session_id

    def store_held_together(self, held: list[HeldSession]) -> list[int]:
        """Sessions played elsewhere with no chart or e-mail, stored in one write; their ids."""
        return self.records.save_records(
            [(session.record, session.series, {**session.details, "batch_id": self.batch_id}) for session in held]
        )

    def _details(self, session_id: int | None) -> dict:
        """What the record leaves out; its chart is named once written."""
        known = self.session is not None  # a host set up without the command's settings knows only its table
        return {
            "max_loss": self.session.max_loss if known else None,
            "reset": self.session.reset if known else None,
            "seed": self.table.config.seed,
            "spins": len(self.table.ledger.staked_spins),
            "largest_stake": self.table.ledger.largest_stake_cents / 100,
            "batch_id": self.batch_id,
        }

    def _write_chart(self, session_id: int, spins: list, balances: list) -> None:
        """Written with its record, outside the record's transaction (no other player waits on the
        drawing), and named in the record only once whole: no record names a chart that is not there."""
        _, record = self._stored_session()
        suffix, content = render(spins, balances, self.chart_labels(session_id, record))
        path = unused_path(self.data_dir, f"chart-{session_id}", suffix)
        write_new_file(path, content, "the balance chart")
        self.records.name_chart(session_id, path.name)  # beside the store
        self.chart_path = path

    def write_chart(self, chart: BalanceChart) -> Path | None:
        """The chart's file, written with its session's record (None: held, written when stored)."""
        if self.held is not None:
            return None
        if self.chart_path is None:
            raise RuntimeError("no session record is stored yet")
        return self.chart_path

    def send_report(self, report, from_addr: str) -> Path | None:
        """The report with what the session's arguments leave out, and its chart drawn from the stored series."""
        if self.held is not None:
            if self.session is None or self.session.email:
                self.held.report = (tuple(report), from_addr)
            return None
        if self.outbox is None:
            return None
        from .outbox import report_fields

        session_id, record = self._stored_session()
        fields = report_fields(report)
        spins, balances = self.records.series(session_id)
        details = [f"Spins: {spins[-1]}", f"Net result: {fields['balance'] - fields['initial_balance']:+.2f}"]
        if self.session is not None:
            details[:0] = [f"Loss limit: {self.session.max_loss}", f"Progression: {reset_text(self.session.reset)}"]
        chart = render(spins, balances, self.chart_labels(session_id, record))
        path = self.outbox.send(
            *report, from_addr=from_addr, details=tuple(details), attachment=chart, name=f"report-{session_id}"
        )
        self.sent.append(path)
        return path


_current: Host | None = None


def activate(host: Host) -> Host:
    """Makes ``host`` the one that Rotavia and Trend_Plot answer for, and puts
    the stand-in modules on the import path."""
    global _current
    _current = host
    if str(HOST_DIR) not in sys.path:
        sys.path.insert(0, str(HOST_DIR))
    return host


def current() -> Host:
    if _current is None:
        raise RuntimeError("no simulated host is active: call velmora_tools.standin.activate() first")
    return _current
