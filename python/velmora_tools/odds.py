"""The analysis chain from the command line: the estimate with its interval,
or the search for the best base unit over the simulated table's chips."""

from __future__ import annotations

import math
import random
import sys
import time
from dataclasses import dataclass
from pathlib import Path

from .standin import Host, activate
from .table import SimulatedTable, TableConfig

SESSIONS = 1000


@dataclass
class Estimate:
    base_unit: float
    percentage: float
    low: float
    high: float


def interval(percentage: float, sessions: int = SESSIONS, z: float = 1.96) -> tuple[float, float]:
    """Wilson score interval of a share of `sessions`, in percent."""
    p = percentage / 100
    centre = (p + z * z / (2 * sessions)) / (1 + z * z / sessions)
    spread = z * math.sqrt(p * (1 - p) / sessions + z * z / (4 * sessions * sessions)) / (1 + z * z / sessions)
    return round(100 * (centre - spread), 1), round(100 * (centre + spread), 1)


def estimate(velmora, base_unit, balance, goal, max_loss) -> Estimate:
    percentage = velmora.Velmora_Percentage(base_unit, balance, goal, max_loss, "player", True)
    return Estimate(base_unit, percentage, *interval(percentage))


class SearchProgress:
    """Counts the candidates the search scores; shows progress once it takes a while."""

    def __init__(self, velmora, candidates: int, stream=sys.stderr, after_seconds: float = 0.5) -> None:
        self.velmora = velmora
        self.original = velmora.Velmora_Percentage
        self.candidates = candidates
        self.stream = stream
        self.after_seconds = after_seconds
        self.started = time.monotonic()
        self.scored = 0

    def __call__(self, *arguments):
        result = self.original(*arguments)
        self.scored += 1
        if time.monotonic() - self.started > self.after_seconds:
            print(f"  scored {self.scored} of at most {self.candidates} base units", file=self.stream, flush=True)
        return result

    def __enter__(self) -> SearchProgress:
        self.velmora.Velmora_Percentage = self  # the search looks the estimate up at each candidate
        return self

    def __exit__(self, *exc) -> None:
        self.velmora.Velmora_Percentage = self.original


def best_base_unit(velmora, table: SimulatedTable, balance, goal, max_loss) -> Estimate:
    candidates = len(table.config.chips)
    with SearchProgress(velmora, candidates):
        base_unit, percentage = velmora.Velmora_Optimal_Base_Unit("Simulated Casino", "Velmora Table 1", "EUR",
                                                                 balance, goal, max_loss, "player")
    return Estimate(base_unit, percentage, *interval(percentage))


def open_analysis(data_dir: Path, seed: int | None):
    """Imports Velmora against a simulated host; seeds the shared generator."""
    table = SimulatedTable(TableConfig(seed=seed))
    activate(Host(table, data_dir))
    import Velmora

    if seed is not None:
        random.seed(seed)
    return Velmora, table
