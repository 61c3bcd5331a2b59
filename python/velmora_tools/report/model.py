"""What the page shows, as plain data: the renderer reads nothing else."""

from __future__ import annotations

from dataclasses import dataclass, field

from ..analysis.batch_summary import BatchSummary
from ..analysis.cost_of_play import CostOfPlay
from ..analysis.estimate import Estimate
from ..analysis.point_odds import OddsSettings
from ..analysis.trip import TripOdds

Distribution = list[tuple[float, float]]
"""[amount, probability] pairs, amounts ascending."""


@dataclass(frozen=True)
class ExactOdds:
    outcomes: dict[str, float]  # "Won", "Lost", "Table Limit", "Tied" of the live rule
    expected_spins: float
    expected_final_balance: float
    group_rule_reach_goal: float  # the rule the estimate simulates, exactly


@dataclass(frozen=True)
class SessionTime:
    """The live rule's session for a player who also leaves after `hours` at the table's pace."""

    hours: float
    max_spins: int
    outcomes: dict[str, float]  # the live rule's outcomes and "left at time"
    ended: list[float]  # the chance to have ended by each spin from 0 to max_spins, whatever the outcome


@dataclass(frozen=True)
class Heatmap:
    goals: list[float]  # the columns
    max_losses: list[float]  # the rows
    chances: list[list[float | None]]  # chances[row][column] to win; None where the engine refused
    chosen: tuple[float, float]  # (goal, max_loss) of the settings


@dataclass(frozen=True)
class StoredSession:
    id: int
    date: str
    result: str
    base_unit: float
    initial_balance: float
    goal: float
    balance: float
    total_time: str
    balances: list[float]  # the balance after each spin, as the session saved it; empty if none
    max_loss: float | None = None  # the loss limit; None where the host was not told it


@dataclass(frozen=True)
class StoredBatch:
    label: str  # what the batch was: its id, kind and seed as stored
    summary: BatchSummary


@dataclass(frozen=True)
class ReportData:
    settings: OddsSettings
    exact: ExactOdds
    estimate: Estimate | None  # the host's estimate; None when not run
    final_balance: Distribution  # the live rule's, exact
    largest_stake: Distribution
    heatmap: Heatmap
    batch: StoredBatch | None  # the latest stored batch or replay
    sessions: list[StoredSession] = field(default_factory=list)  # newest first
    sessions_stored: int = 0  # how many the store holds; more than len(sessions) when only the newest are shown
    trip: TripOdds | None = None  # sessions in a row from a bankroll, when asked for
    cost: CostOfPlay | None = None  # the live rule's, exact; None: not shown
    time: SessionTime | None = None  # None: not asked for
