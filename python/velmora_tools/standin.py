"""The host that the stand-in modules ``Rotavia`` and ``Trend_Plot`` answer
for: one simulated table with its storage, outbox and chart output."""

from __future__ import annotations

import sys
from dataclasses import dataclass, field
from pathlib import Path

from . import HOST_DIR
from .chart import BalanceChart
from .outbox import Outbox
from .records import RecordStore
from .table import SimulatedTable


@dataclass
class Host:
    table: SimulatedTable
    data_dir: Path
    records: RecordStore = field(init=False)
    outbox: Outbox = field(init=False)
    charts: list[BalanceChart] = field(default_factory=list)
    sent: list[Path] = field(default_factory=list)

    def __post_init__(self) -> None:
        self.records = RecordStore(self.data_dir / "statistics.sqlite3")
        self.outbox = Outbox(self.data_dir / "outbox")

    def next_chart_path(self) -> Path:
        return self.data_dir / f"chart-{len(self.charts) + 1}"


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
