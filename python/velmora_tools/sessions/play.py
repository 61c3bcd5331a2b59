"""Plays one whole live session of the strategy at the simulated table."""

from __future__ import annotations

import importlib
import json
import os
from dataclasses import dataclass
from pathlib import Path

from ..console.interruption import Interrupted
from ..files.file_access import replace_file, writable_folder
from ..files.file_lock import FileLock
from ..settings.session_settings import SessionSettings
from ..standin.simulated_host import HeldSession, Host, activate
from ..table import CASINO, CURRENCY, TABLE, RealClock, SimulatedTable, TableConfig, VirtualClock
from ..table.ledger import Ledger, SpinRecord
from ..table.wheel import RecordedWheel, SpinsExhausted

VERSION = "sim-1"
NEVER_RESET = 9999999999999999999  # a loss count that no session reaches
SETTINGS_FILE = "form_data.txt"


@dataclass
class SessionReport:
    record: dict
    ledger_balance: float
    staked_spins: int
    database: Path
    email: Path | None
    chart: Path | None
    next_stake: float  # the stake the session would have placed next
    largest_stake: float  # the largest total stake of one spin


class CutShort(Exception):
    """The recorded spins ran out during the session: how far it got, by the table's ledger."""

    def __init__(self, settings: SessionSettings, ledger: Ledger) -> None:
        self.spins = len(ledger.staked_spins)
        self.balance = round(settings.balance + ledger.net_cents / 100, 2)
        self.largest_stake = ledger.largest_stake_cents / 100
        super().__init__(
            f"the recorded spins ran out after {self.spins} spins of the session, balance {self.balance:.2f}"
        )


def table_config(settings: SessionSettings) -> TableConfig:
    """The table a session plays at; its pace is the same on the real clock as on the virtual one."""
    return TableConfig(seed=settings.seed, placement=settings.placement)


def load_strategy(clock):
    """Imports Velmora against the active host; its clock replaces `time`."""
    velmora = importlib.import_module("Velmora")
    velmora.time = clock if not isinstance(clock, RealClock) else importlib.import_module("time")
    return velmora


def settings_folder(appdata_fallback: Path, say=print) -> Path:
    """The host's settings folder under APPDATA, made and tried for writing."""
    appdata = os.environ.get("APPDATA")
    if not appdata:
        appdata = str(appdata_fallback)
        os.environ["APPDATA"] = appdata
        say(f"APPDATA is not set; using {appdata} for the settings folder")
    return writable_folder(Path(appdata) / "Harlowe_Roulette", "the settings folder")


def write_settings_file(reset: int | None, folder: Path) -> Path:
    """Writes form_data.txt as the host's settings page does."""
    path = folder / SETTINGS_FILE
    content = json.dumps({"strategy": "Velmora", "reset_velmora": "" if reset is None else str(reset)})
    replace_file(path, content.encode(), "the settings file")
    return path


def hand_over_settings(reset: int | None, folder: Path, host: Host, say) -> FileLock:
    """Writes the settings file under a lock that the host drops once the strategy has read and emptied it, so
    concurrent players never take, empty or overwrite each other's settings. The strategy itself takes no lock."""
    lock = FileLock(folder / f"{SETTINGS_FILE}.lock", "the settings file").acquire(
        lambda: say(f"waiting for another session to take its settings from {folder / SETTINGS_FILE} ...")
    )
    try:
        say(f"settings written to {write_settings_file(reset, folder)}")
    except BaseException:
        lock.release()
        raise
    host.settings_taken = lock.release
    return lock


def next_stake(ledger_spins: list[SpinRecord], settings: SessionSettings, fibo) -> float:
    """The total stake after the last settled spin, by the progression: it climbs with each
    loss since the last win and starts again after a win or `reset` losses."""
    losses = 0
    for spin in reversed(ledger_spins):
        if spin.paid:
            break
        losses += 1
    if settings.reset:
        losses %= settings.reset
    return round(3 * fibo(1 + losses) * settings.base_unit, 2)


def play_session(
    settings: SessionSettings,
    data_dir: Path,
    say=print,
    wheel: RecordedWheel | None = None,
    batch_id: int | None = None,
) -> SessionReport:
    """``wheel``: the recorded spins to deal instead of the table's own wheel; ``batch_id``: the
    stored batch the session's record is tied to."""
    table, host = _set_up(settings, wheel, Host(None, data_dir, session=settings, batch_id=batch_id))
    velmora = _play(settings, data_dir, table, host, say)
    record = host.records.session(host.records.last_id)
    chart = host.charts[-1].written if host.charts else None
    return SessionReport(
        record,
        round(settings.balance + table.ledger.net_cents / 100, 2),
        len(table.ledger.staked_spins),
        host.records.path,
        host.sent[-1] if host.sent else None,
        chart,
        next_stake(table.ledger.staked_spins, settings, velmora.fibo),
        table.ledger.largest_stake_cents / 100,
    )


@dataclass
class PlayedSession:
    """A session played with what it hands over held, for the batch's writer to store."""

    held: HeldSession
    ledger_balance: float
    staked_spins: int
    next_stake: float
    largest_stake: float


def play_held(settings: SessionSettings, data_dir: Path, wheel: RecordedWheel | None = None) -> PlayedSession:
    """One quiet session of a batch; nothing is written but its settings file."""
    table, host = _set_up(settings, wheel, Host(None, data_dir, session=settings, held=HeldSession()))
    velmora = _play(settings, data_dir, table, host, None)
    return PlayedSession(
        host.held,
        round(settings.balance + table.ledger.net_cents / 100, 2),
        len(table.ledger.staked_spins),
        next_stake(table.ledger.staked_spins, settings, velmora.fibo),
        table.ledger.largest_stake_cents / 100,
    )


def _set_up(settings: SessionSettings, wheel: RecordedWheel | None, host: Host) -> tuple[SimulatedTable, Host]:
    clock = RealClock() if settings.real_time else VirtualClock()
    host.table = SimulatedTable(table_config(settings), clock, wheel)
    return host.table, host


def _play(settings: SessionSettings, data_dir: Path, table: SimulatedTable, host: Host, say):
    """Plays the session at ``table`` for ``host``; ``say`` None: nothing is said, not even the spins.
    The strategy module, for what it computes after."""
    quiet = say is None
    say = say or (lambda line: None)
    folder = settings_folder(data_dir / "appdata", say) if settings.from_settings_file else None
    activate(host)
    velmora = load_strategy(table.clock)

    progress = {"spins": 0, "balance": settings.balance}

    def report_spin(spin: SpinRecord) -> None:
        if not spin.staked:
            return
        progress["spins"] += 1
        progress["balance"] = round(progress["balance"] + (spin.paid_total - spin.staked_total) / 100, 2)
        if quiet:
            return
        outcome = "win " if spin.paid else "loss"
        say(
            f"spin {progress['spins']:4d}  number {spin.number:2d}  {outcome}  stake {spin.staked_total / 100:9.2f}"
            f"  balance {progress['balance']:10.2f}"
        )

    table.spin_listeners.append(report_spin)
    settings_lock = None
    if folder is not None:
        number = 0  # the session takes its reset count from the settings file
        settings_lock = hand_over_settings(settings.reset, folder, host, say)
    else:
        number = settings.reset or NEVER_RESET  # 0 would ask for the settings file
    try:
        if settings.real_time:  # inside: a Ctrl-C on seeing this line is the session's
            pace = table.config.time
            say(
                f"real time: one spin every {pace.spin_seconds:g} s (bets open {pace.open_seconds:g} s, closed"
                f" {pace.closed_seconds:g} s); waiting for the next betting window ..."
            )
        velmora.Velmora_Strategy(
            CASINO,
            TABLE,
            CURRENCY,
            settings.base_unit,
            settings.balance,
            settings.goal,
            settings.max_loss,
            number,
            settings.to_addr,
            VERSION,
            settings.live_chart,
        )
    except KeyboardInterrupt:
        recorded = None if host.records is None else host.records.last_id
        raise Interrupted(
            progress["spins"],
            progress["balance"],
            "nothing was recorded" if recorded is None else f"the session was recorded as session {recorded}",
        ) from None
    except SpinsExhausted:
        raise CutShort(settings, table.ledger) from None
    finally:
        if settings_lock is not None:
            settings_lock.release()
    return velmora
