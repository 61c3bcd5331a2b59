"""Plays one whole live session of the strategy at the simulated table."""

from __future__ import annotations

import importlib
import json
import os
from dataclasses import dataclass
from pathlib import Path

from .standin import Host, activate
from .table import RealClock, SimulatedTable, TableConfig, VirtualClock
from .table.ledger import SpinRecord

CASINO, TABLE, CURRENCY, VERSION = "Simulated Casino", "Velmora Table 1", "EUR", "sim-1"
NEVER_RESET = 9999999999999999999  # a loss count that no session reaches


@dataclass
class SessionSettings:
    base_unit: float = 1
    balance: float = 100
    goal: float = 30
    max_loss: float = 50
    reset: int | None = None  # None or 0: never reset
    seed: int | None = None
    live_chart: bool = True
    real_time: bool = False
    placement: str = "plan"
    from_settings_file: bool = False
    to_addr: str = "player@example.com"


@dataclass
class SessionReport:
    record: dict
    ledger_balance: float
    staked_spins: int
    database: Path
    email: Path | None
    chart: Path | None


def load_strategy(clock):
    """Imports Velmora against the active host; its clock replaces `time`."""
    velmora = importlib.import_module("Velmora")
    velmora.time = clock if not isinstance(clock, RealClock) else importlib.import_module("time")
    return velmora


def write_settings_file(reset: int | None, appdata_fallback: Path, say=print) -> Path:
    """Writes form_data.txt as the host's settings page does."""
    appdata = os.environ.get("APPDATA")
    if not appdata:
        appdata = str(appdata_fallback)
        os.environ["APPDATA"] = appdata
        say(f"APPDATA is not set; using {appdata} for the settings folder")
    folder = Path(appdata) / "Harlowe_Roulette"
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / "form_data.txt"
    path.write_text(json.dumps({"strategy": "Velmora", "reset_velmora": "" if reset is None else str(reset)}))
    return path


def play_session(settings: SessionSettings, data_dir: Path, say=print) -> SessionReport:
    clock = RealClock() if settings.real_time else VirtualClock()
    config = TableConfig(seed=settings.seed, placement=settings.placement)
    if settings.real_time:
        config.open_seconds, config.closed_seconds = 8.0, 4.0
    table = SimulatedTable(config, clock)
    host = activate(Host(table, data_dir))
    velmora = load_strategy(clock)

    counter = {"spins": 0, "balance": settings.balance}

    def report_spin(spin: SpinRecord) -> None:
        if not spin.staked:
            return
        counter["spins"] += 1
        counter["balance"] = round(counter["balance"] + (spin.paid_total - spin.staked_total) / 100, 2)
        outcome = "win " if spin.paid else "loss"
        say(f"spin {counter['spins']:4d}  number {spin.number:2d}  {outcome}  stake {spin.staked_total / 100:9.2f}"
            f"  balance {counter['balance']:10.2f}")

    table.spin_listeners.append(report_spin)
    if settings.from_settings_file:
        number = 0  # the session takes its reset count from the settings file
        path = write_settings_file(settings.reset, data_dir / "appdata", say)
        say(f"settings written to {path}")
    else:
        number = settings.reset or NEVER_RESET  # 0 would ask for the settings file
    velmora.Velmora_Strategy(CASINO, TABLE, CURRENCY, settings.base_unit, settings.balance, settings.goal,
                             settings.max_loss, number, settings.to_addr, VERSION, settings.live_chart)
    record = host.records.sessions()[-1]
    chart = host.charts[-1].written if host.charts else None
    return SessionReport(record, round(settings.balance + table.ledger.net_cents / 100, 2),
                         len(table.ledger.staked_spins), host.records.path, host.sent[-1] if host.sent else None, chart)
