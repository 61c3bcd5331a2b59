"""`odds --target ... --solve SETTING`: the setting that meets a target chance
of an outcome of the live rule, over a stated grid, with its exact odds.

The answer is the first grid point, in the grid's search order, that meets
the target: the smallest loss limit, base unit or reset, the largest goal.
A large grid is bisected only where the chance is monotone by the rule's own
nature; any other grid is evaluated point by point in its order, a block at a
time, up to the block that holds the answer (all of it when none meets the
target), since its chance may rise and fall anywhere (over the base unit it
does)."""

from __future__ import annotations

import dataclasses
import math
from collections.abc import Callable
from dataclasses import dataclass

from ..settings.player_input import Refusal, Target
from .point_odds import OddsSettings, PointOdds, exact_odds_at, live_odds_of
from .point_pool import ProgressBar, evaluate_many
from .sweeps import LABELS

BLOCK = 2000  # points evaluated at once in a scan, so memory stays flat; a grid no larger is evaluated whole
# The stakes follow the spins alone, never the goal or the loss limit, so
# along one sequence of spins a larger goal only moves the stop at the goal
# later, and a larger loss limit only moves the stop at the loss limit later:
# Won falls with the goal and every other outcome rises; Won and Table Limit
# rise with the loss limit. Lost and Tied over the loss limit, and every
# outcome over the base unit or the reset, may turn anywhere.
# A session's balance is not among them: its stops at the goal and the loss limit are sums of floats
# with it, so a balance of odd cents can stop a session at the goal a cent late.
MONOTONE = {"goal": {"Won", "Lost", "Table Limit", "Tied"}, "max-loss": {"Won", "Table Limit"}}
NAMES = {**LABELS, "balance": "session balance"}
RESETS = (*range(1, 45), 0)  # 0 never resets: the far end of the reset order
FLAT = 1e-12  # differences of chance below this are the solver's rounding, not a turn


@dataclass(frozen=True)
class Grid:
    setting: str
    size: int
    value: Callable[[int], float]  # the i-th point in search order
    text: str
    direction: str  # "smallest" or "largest"
    settings_at: Callable[[OddsSettings, float], OddsSettings] | None = None  # None: the one setting changed

    def settings(self, base: OddsSettings, i: int) -> OddsSettings:
        value = self.value(i)
        return self.settings_at(base, value) if self.settings_at else base.with_setting(self.setting, value)


def _session_balance(base: OddsSettings, balance: float) -> OddsSettings:
    """A session that cannot lose more than its balance."""
    return dataclasses.replace(base, balance=balance, max_loss=min(base.max_loss, balance))


def _cent(k: int):
    return k // 100 if k % 100 == 0 else k / 100


def _cents(low_cents: int, high_cents: int, setting: str, direction: str, bounds: str) -> Grid:
    if low_cents > high_cents:
        raise Refusal(
            "--solve",
            setting,
            f"the grid of whole cents from {_cent(low_cents)} to {_cent(high_cents)} ({bounds}) is empty",
        )
    count = high_cents - low_cents + 1
    value = (lambda i: _cent(high_cents - i)) if direction == "largest" else (lambda i: _cent(low_cents + i))
    return Grid(
        setting, count, value, f"whole cents from {_cent(low_cents)} to {_cent(high_cents)}, {bounds}", direction
    )


def grid_for(setting: str, base: OddsSettings, chips, any_unit: bool) -> Grid:
    """A session that cannot place its first stake plays nothing, so no grid holds such a point."""
    balance = math.floor(round(base.balance * 100, 6))
    first_stake = None if base.base_unit is None else math.ceil(round(round(3 * base.base_unit, 2) * 100, 6))
    if setting == "max-loss":
        return _cents(first_stake, balance, setting, "smallest", "the first stake (3 x the base unit) to the balance")
    if setting == "balance":
        grid = _cents(
            first_stake,
            math.floor(round(base.max_loss * 100, 6)),
            setting,
            "smallest",
            "the first stake (3 x the base unit) to the loss limit, which a smaller balance lowers to itself",
        )
        return dataclasses.replace(grid, settings_at=_session_balance)
    if setting == "goal":
        return _cents(1, balance, setting, "largest", "up to the balance")
    if setting == "reset":
        return Grid(setting, len(RESETS), RESETS.__getitem__, "1 to 44 losses in a row, then 0 (never)", "smallest")
    if any_unit:
        return _cents(
            1,
            math.floor(round(base.max_loss * 100, 6)) // 3,
            setting,
            "smallest",
            "up to a third of the loss limit, so that the first stake fits in it",
        )
    units = sorted(chip for chip in chips if round(3 * chip, 2) <= base.max_loss)
    if not units:
        raise Refusal(
            "--solve",
            setting,
            f"none of the table's chips ({', '.join(map(str, sorted(chips)))}) makes a"
            f" first stake, 3 x the chip, within the loss limit {base.max_loss}",
        )
    return Grid(
        setting,
        len(units),
        units.__getitem__,
        f"the table's chips whose first stake fits in the loss limit ({', '.join(map(str, units))})",
        "smallest",
    )


@dataclass(frozen=True)
class Answer:
    grid: Grid
    target: Target
    found: PointOdds | None
    before: tuple | None  # (value, chance) of the grid point just before the answer in search order
    closest: tuple  # (value, chance) of the evaluated point nearest the target, for when none meets it
    evaluated: int
    bisected: bool
    monotone: bool  # over the points evaluated; a bisected grid is monotone by the rule


def _monotone(chances: list[float]) -> bool:
    steps = [later - earlier for earlier, later in zip(chances, chances[1:])]
    return all(step >= -FLAT for step in steps) or all(step <= FLAT for step in steps)


class _BlockOfBar:
    """One block's progress, drawn on the bar of the whole scan."""

    def __init__(self, bar: ProgressBar, offset: int) -> None:
        self.bar, self.offset = bar, offset

    def advance(self, done: int) -> None:
        self.bar.advance(self.offset + done)

    def close(self) -> None:
        pass  # the scan closes the bar once, after its last block


def bisects(grid: Grid, target: Target) -> bool:
    return grid.size > BLOCK and target.outcome in MONOTONE.get(grid.setting, ())


def solve(grid: Grid, target: Target, base: OddsSettings) -> Answer:
    chances: dict[int, float] = {}

    def chances_of(points: list[OddsSettings], threads: int) -> list[float]:
        return [odds.outcomes()[target.outcome] for odds in live_odds_of(points, threads)]

    def evaluate(indices, progress=None) -> None:
        missing = [i for i in indices if i not in chances]
        if missing:
            results = evaluate_many(
                [grid.settings(base, i) for i in missing], chances_of, progress or ProgressBar(len(missing))
            )
            chances.update(zip(missing, results))

    def meets(i: int) -> bool:
        return target.met(chances[i])

    last = grid.size - 1
    bisected = bisects(grid, target)
    if bisected:
        # Monotone: the points that meet the target are a run at one end of the grid.
        evaluate([0, last])
        first = 0 if meets(0) else last if meets(last) else None
        if first == last:
            failing = 0
            while first - failing > 1:
                middle = (failing + first) // 2
                evaluate([middle])
                failing, first = (failing, middle) if meets(middle) else (middle, first)
    else:
        first, bar = None, ProgressBar(grid.size)
        try:
            for start in range(0, grid.size, BLOCK):
                block = range(start, min(start + BLOCK, grid.size))
                evaluate(block, _BlockOfBar(bar, start))
                first = next((i for i in block if meets(i)), None)
                if first is not None:
                    break
        finally:
            bar.close()
    order = sorted(chances)
    sign = 1 if target.at_least else -1

    def pair(i: int) -> tuple:
        return grid.value(i), chances[i]

    found = None if first is None else exact_odds_at(grid.settings(base, first))
    return Answer(
        grid,
        target,
        found,
        pair(first - 1) if first else None,
        pair(max(order, key=lambda i: sign * chances[i])),
        len(chances),
        bisected,
        bisected or _monotone([chances[i] for i in order]),
    )


def answer_lines(answer: Answer) -> list[str]:
    grid, target = answer.grid, answer.target
    name = NAMES[grid.setting]

    def at(value, chance: float) -> str:
        return f"{value}: {target.outcome} {100 * chance:.4f}%"

    search = (
        f"bisection, the chance of {target.outcome} being monotone over the {name}: {answer.evaluated} evaluated"
        if answer.bisected
        else "all evaluated"
        if answer.evaluated == grid.size
        else f"evaluated in order up to the block of {BLOCK} that holds the answer: {answer.evaluated} evaluated"
    )
    lines = [f"solve: the {grid.direction} {name} where {target}", f"grid: {grid.text}; {grid.size} points, {search}"]
    if answer.found is None:
        lines.append(f"answer: no {name} in the grid meets {target}; the closest is {at(*answer.closest)}")
    else:
        found = answer.found
        before = f"; the one before it in the grid, {at(*answer.before)}" if answer.before else ""
        lines.append(
            f"answer: {name} {at(found.settings.value_of(grid.setting), found.chance(target.outcome))}{before}"
        )
    if not answer.monotone:
        lines.append(
            f"note: the chance of {target.outcome} is not monotone over the grid (it rises and falls), so"
            " the answer is the first point in the grid's order that meets the target"
        )
    return lines


def answer_json(answer: Answer) -> dict:
    grid, target = answer.grid, answer.target
    return {
        "setting": grid.setting,
        "target": {"outcome": target.outcome, "at_least": target.at_least, "chance": target.chance},
        "value": None if answer.found is None else answer.found.settings.value_of(grid.setting),
        "before": None if answer.before is None else list(answer.before),
        "closest": list(answer.closest),
        "grid": grid.text,
        "points": grid.size,
        "evaluated": answer.evaluated,
        "bisected": answer.bisected,
        "monotone": answer.monotone,
    }
