"""`odds --sweep`: the exact odds over a range of one or two settings, as a
table, a heatmap (two settings) or a line chart (one)."""

from __future__ import annotations

import functools
import itertools
from dataclasses import dataclass
from pathlib import Path
from typing import NamedTuple

from ..settings.player_input import Sweep
from ..settings.session_settings import reset_text
from .point_odds import OddsSettings, PointOdds, as_json, live_odds_of, six_group_chances_of
from .point_pool import collector_paused, evaluate_many, evaluate_points

LABELS = {"base-unit": "base unit", "goal": "goal", "max-loss": "loss limit", "reset": "reset"}


def sweep_points(base: OddsSettings, sweeps: list[Sweep]) -> list[OddsSettings]:
    """Every combination, the first sweep's values outermost."""
    settings = [sweep.setting for sweep in sweeps]
    return [
        base.with_settings(dict(zip(settings, values)))
        for values in itertools.product(*(sweep.values for sweep in sweeps))
    ]


class ShownOdds(NamedTuple):
    """What the table and the chart show of a point: the live rule's chance to
    win, expected final balance and spins, and over one setting the six-group
    rule's chance (None over two)."""

    won: float
    expected_final_balance: float
    expected_spins: float
    six_group: float | None

    @classmethod
    def of(cls, point: PointOdds, with_six_group: bool) -> ShownOdds:
        live = point.live
        six_group = point.group["p_yes"] if with_six_group else None
        return cls(point.chance("Won"), live["expected_final_balance"], live["expected_spins"], six_group)


def _shown_of(points: list[OddsSettings], threads: int, with_six_group: bool) -> list[ShownOdds]:
    live = live_odds_of(points, threads)
    six_group = six_group_chances_of(points, threads) if with_six_group else [None] * len(points)
    return [
        ShownOdds(odds.won, odds.expected_final_balance, odds.expected_spins, g) for odds, g in zip(live, six_group)
    ]


@dataclass(frozen=True)
class SweepOdds:
    shown: list[ShownOdds]
    full: list[PointOdds] | None  # every statistic of both rules, when asked for

    def as_json(self) -> list[dict]:
        with collector_paused():
            return [as_json(point) for point in self.full]


def run_sweep(base: OddsSettings, sweeps: list[Sweep], full: bool = False) -> SweepOdds:
    """The odds at each point: what the table and chart show, and with `full` every statistic (for --json)."""
    with_six_group = len(sweeps) == 1
    with collector_paused():
        points = sweep_points(base, sweeps)
        if full:
            found = evaluate_points(points)
            return SweepOdds([ShownOdds.of(point, with_six_group) for point in found], found)
        return SweepOdds(evaluate_many(points, functools.partial(_shown_of, with_six_group=with_six_group)), None)


def fixed_settings_text(base: OddsSettings, swept: set[str]) -> str:
    parts = {
        "base-unit": f"base unit {base.base_unit}",
        "balance": f"balance {base.balance}",
        "goal": f"goal +{base.goal}",
        "max-loss": f"loss limit {base.max_loss}",
        "reset": f"progression {reset_text(base.reset)}",
    }
    return (
        ", ".join(text for setting, text in parts.items() if setting not in swept)
        + f", table limit {base.table_limit} per square"
    )


def _range_text(sweep: Sweep) -> str:
    values = sweep.values
    return (
        f"{LABELS[sweep.setting]} {values[0]} to {values[-1]} ({len(values)} values)"
        if len(values) > 1
        else f"{LABELS[sweep.setting]} {values[0]}"
    )


def _table(header: list[str], rows: list[list[str]]) -> list[str]:
    widths = [max(len(row[k]) for row in [header, *rows]) for k in range(len(header))]
    return ["  ".join(cell.rjust(width) for cell, width in zip(row, widths)) for row in [header, *rows]]


def percent(chance: float) -> str:
    return f"{100 * chance:.2f}%"


def sweep_lines(base: OddsSettings, sweeps: list[Sweep], points: list[ShownOdds]) -> list[str]:
    lines = [
        f"sweep: {' by '.join(map(_range_text, sweeps))}; {fixed_settings_text(base, {s.setting for s in sweeps})}",
        "exact odds of the live rule (three squares, Fibonacci) and of the six-group rule:",
    ]
    if len(sweeps) == 1:
        (sweep,) = sweeps
        rows = [
            [
                str(value),
                percent(point.won),
                f"{point.expected_final_balance:.2f}",
                f"{point.expected_spins:.1f}",
                percent(point.six_group),
            ]
            for value, point in zip(sweep.values, points)
        ]
        return lines + _table(
            [sweep.setting, "chance to win", "expected final balance", "expected spins", "six-group chance"], rows
        )
    down, across = sweeps
    corner = f"{down.setting} \\ {across.setting}"
    for title, cell in (
        ("chance to win (live rule)", lambda point: percent(point.won)),
        ("expected final balance (live rule)", lambda point: f"{point.expected_final_balance:.2f}"),
    ):
        rows = [
            [str(value), *map(cell, points[k * len(across.values) : (k + 1) * len(across.values)])]
            for k, value in enumerate(down.values)
        ]
        lines += [title + ":", *_table([corner, *map(str, across.values)], rows)]
    return lines


def plot_sweep(path: Path, base: OddsSettings, sweeps: list[Sweep], points: list[ShownOdds]) -> Path:
    """A heatmap of the chance to win over two settings, or its line over one."""
    from ..standin.chart import load_pyplot
    from .odds_charts import save_figure

    pyplot = load_pyplot()
    chances = [100 * point.won for point in points]
    figure, axes = pyplot.subplots(figsize=(8, 6) if len(sweeps) == 2 else (8, 4.5))
    if len(sweeps) == 2:
        down, across = sweeps
        grid = [chances[k * len(across.values) : (k + 1) * len(across.values)] for k in range(len(down.values))]
        image = axes.imshow(grid, origin="lower", aspect="auto", cmap="viridis", vmin=0, vmax=100)
        figure.colorbar(image, ax=axes, label="chance to win (%)")
        axes.set_xticks(
            range(len(across.values)), [str(v) for v in across.values], rotation=90 if len(across.values) > 12 else 0
        )
        axes.set_yticks(range(len(down.values)), [str(v) for v in down.values])
        axes.set_xlabel(LABELS[across.setting])
        axes.set_ylabel(LABELS[down.setting])
        if len(points) <= 400:  # a number per cell stays legible up to 20 by 20
            for row, line in enumerate(grid):
                for column, chance in enumerate(line):
                    axes.text(
                        column,
                        row,
                        f"{chance:.0f}",
                        ha="center",
                        va="center",
                        fontsize=7,
                        color="white" if chance < 60 else "black",
                    )
    else:
        (sweep,) = sweeps
        axes.plot(sweep.values, chances, marker="o", label="live rule (three squares, Fibonacci)")
        axes.plot(sweep.values, [100 * point.six_group for point in points], marker="s", label="six-group rule")
        axes.set_xlabel(LABELS[sweep.setting])
        axes.set_ylabel("chance to win (%)")
        axes.grid(alpha=0.3)
        axes.legend()
    axes.set_title(
        f"exact chance to win, live rule\n{fixed_settings_text(base, {s.setting for s in sweeps})}", fontsize=9
    )
    figure.tight_layout()
    return save_figure(pyplot, figure, path)
