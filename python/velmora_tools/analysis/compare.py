"""`odds --compare`: a handful of values of one setting side by side, every
exact statistic of the live rule at each, as a table, a chart and JSON.

The largest stake is shown by its maximum, the most any session stakes at
once, with the chance of a session reaching it: that is what the balance and
the table's limit must allow, and what a reset or a loss limit caps. Its
expected value mixes the many sessions that end at small stakes with the
rare long runs of losses, and so hides the exposure the choices differ in."""

from __future__ import annotations

import dataclasses
from dataclasses import dataclass
from pathlib import Path

from ..settings.player_input import Sweep
from . import exact_odds
from .exact_odds import LIVE_OUTCOMES
from .point_odds import OddsSettings
from .point_pool import evaluate_points
from .sweeps import LABELS, fixed_settings_text, sweep_points


@dataclass(frozen=True)
class Compared:
    """The live rule's statistics at one value."""

    value: int | float
    outcomes: dict[str, float]
    expected_final_balance: float
    expected_spins: float
    expected_total_staked: float
    largest_stake_max: float
    largest_stake_max_chance: float  # of a session reaching it
    p_reset: float

    def as_json(self) -> dict:
        return dict(vars(self))


def live_statistics(settings: OddsSettings) -> dict:
    s = settings
    return exact_odds.live_rule_statistics(
        s.base_unit, s.balance, s.goal, s.max_loss, reset=s.reset, table_limit=s.table_limit
    )


def compared(value, live: dict) -> Compared:
    reached = [(stake, p) for stake, p in live["largest_stake"] if p > 0]
    most, chance = reached[-1]
    return Compared(
        value,
        live["outcomes"],
        live["expected_final_balance"],
        live["expected_spins"],
        live["expected_total_staked"],
        most,
        chance,
        live["p_reset"],
    )


def run_compare(base: OddsSettings, choice: Sweep) -> list[Compared]:
    found = evaluate_points(sweep_points(base, [choice]), odds=live_statistics)
    return [compared(value, live) for value, live in zip(choice.values, found)]


def _chance(p: float) -> str:
    return f"{100 * p:.4f}%"


ROWS = [
    *((outcome, lambda row, outcome=outcome: _chance(row.outcomes[outcome])) for outcome in LIVE_OUTCOMES),
    ("expected final balance", lambda row: f"{row.expected_final_balance:.2f}"),
    ("expected spins", lambda row: f"{row.expected_spins:.1f}"),
    ("stakes in all (expected)", lambda row: f"{row.expected_total_staked:.2f}"),
    ("largest stake (max)", lambda row: f"{row.largest_stake_max:g}"),
    ("  reached in", lambda row: _chance(row.largest_stake_max_chance)),
    ("chance of a reset", lambda row: _chance(row.p_reset)),
]


def _table(rows: list[list[str]]) -> list[str]:
    """The names left, the values right, each column as wide as its widest cell."""
    widths = [max(len(row[k]) for row in rows) for k in range(len(rows[0]))]
    return [
        "  ".join([row[0].ljust(widths[0]), *(cell.rjust(width) for cell, width in zip(row[1:], widths[1:]))])
        for row in rows
    ]


def compare_lines(base: OddsSettings, choice: Sweep, rows: list[Compared]) -> list[str]:
    label = LABELS[choice.setting]
    return [
        f"compare: {label} {', '.join(map(str, choice.values))}; {fixed_settings_text(base, {choice.setting})}",
        f"exact odds of the live rule (three squares, Fibonacci), a column per {label}:",
        *_table([[label, *map(str, choice.values)], *([name, *(cell(row) for row in rows)] for name, cell in ROWS)]),
        "largest stake (max): the most a session stakes at once, and the chance a session reaches it",
    ]


def compare_json(base: OddsSettings, choice: Sweep, rows: list[Compared]) -> dict:
    return {
        "compare": {"setting": choice.setting, "values": list(choice.values)},
        # The compared setting's own value is the one each column replaces.
        "settings": {**dataclasses.asdict(base), "reset": base.reset or 0},
        "live": [row.as_json() for row in rows],
    }


def plot_compare(path: Path, base: OddsSettings, choice: Sweep, rows: list[Compared]) -> Path:
    """The outcomes as stacked bars, and a bar chart for each other statistic, a bar per value."""
    from ..standin.chart import load_pyplot
    from .odds_charts import save_figure

    pyplot = load_pyplot()
    figure, grid = pyplot.subplots(2, 3, figsize=(12, 7))
    places = range(len(rows))
    names = [str(value) for value in choice.values]
    outcomes, *others = grid.flat
    bottom = [0.0] * len(rows)
    for outcome in LIVE_OUTCOMES:
        heights = [100 * row.outcomes[outcome] for row in rows]
        outcomes.bar(places, heights, bottom=bottom, label=outcome)
        bottom = [b + h for b, h in zip(bottom, heights)]
    outcomes.set_ylabel("chance (%)")
    outcomes.set_ylim(0, 130)  # room above the bars for the legend
    outcomes.set_yticks(range(0, 101, 20))
    outcomes.set_title("outcomes", fontsize=10)
    outcomes.legend(fontsize=7, loc="upper center", ncols=4, handlelength=1)
    for axes, (title, value) in zip(
        others,
        [
            ("expected final balance", lambda row: row.expected_final_balance),
            ("expected spins", lambda row: row.expected_spins),
            ("stakes in all (expected)", lambda row: row.expected_total_staked),
            ("largest stake (max)", lambda row: row.largest_stake_max),
            ("chance of a reset (%)", lambda row: 100 * row.p_reset),
        ],
    ):
        bars = axes.bar(places, [value(row) for row in rows], color="tab:gray")
        axes.bar_label(bars, fmt="%.4g", fontsize=7)
        axes.set_title(title, fontsize=10)
    for axes in grid.flat:
        axes.set_xticks(places, names)
        axes.set_xlabel(LABELS[choice.setting])
        axes.grid(alpha=0.3, axis="y")
    figure.suptitle(f"live rule, exact\n{fixed_settings_text(base, {choice.setting})}", fontsize=10)
    figure.tight_layout()
    return save_figure(pyplot, figure, path)
