"""The exact odds of one point of settings, the engine's statistics of both
rules, and the JSON object `odds --json` prints for it. The one place that
calls the engine for a point, so a change of its API is a change here."""

from __future__ import annotations

from dataclasses import dataclass

from . import exact_odds


@dataclass(frozen=True)
class OddsSettings:
    """The settings the odds depend on, for the odds command and the report alike."""

    base_unit: float
    balance: float
    goal: float
    max_loss: float
    reset: int | None  # None or 0: never resets
    table_limit: float | None  # the largest stake per square; None: no limit

    def with_setting(self, setting: str, value) -> OddsSettings:
        """The same settings with one changed, named by its option ("max-loss", ...)."""
        return self.with_settings({setting: value})

    def with_settings(self, changes: dict) -> OddsSettings:
        """The same settings with those named by their options changed (without
        `dataclasses.replace`, which costs several times more over a sweep's points)."""
        return OddsSettings(
            **{**vars(self), **{setting.replace("-", "_"): value for setting, value in changes.items()}}
        )

    def __str__(self) -> str:
        return (
            f"base unit {self.base_unit}, balance {self.balance}, goal {self.goal}, loss limit {self.max_loss},"
            f" reset {self.reset or 0}"
        )

    def value_of(self, setting: str):
        return getattr(self, setting.replace("-", "_"))


@dataclass(frozen=True)
class PointOdds:
    """The engine's statistics of each rule at one point, as exact_odds gives them."""

    settings: OddsSettings
    group: dict  # exact_odds.group_rule_statistics
    live: dict  # exact_odds.live_rule_statistics

    def chance(self, outcome: str) -> float:
        return self.live["outcomes"][outcome]


def exact_odds_at(settings: OddsSettings) -> PointOdds:
    s = settings
    return PointOdds(
        settings,
        exact_odds.group_rule_statistics(s.base_unit, s.balance, s.goal, s.max_loss),
        exact_odds.live_rule_statistics(
            s.base_unit, s.balance, s.goal, s.max_loss, reset=s.reset, table_limit=s.table_limit
        ),
    )


def live_odds_of(points: list[OddsSettings], threads: int) -> list[exact_odds.LiveRuleOdds]:
    """The live rule's outcomes, expected spins and final balance at each point (a fraction of the
    cost of its statistics), solved at once over up to `threads` of the engine's threads."""
    return exact_odds.live_rules(
        [(s.base_unit, s.balance, s.goal, s.max_loss, s.reset, s.table_limit) for s in points], threads=threads
    )


def six_group_chances_of(points: list[OddsSettings], threads: int) -> list[float]:
    """The six-group rule's chance to reach the goal at each point, without its statistics, solved
    as `live_odds_of` solves them."""
    found = exact_odds.group_rules([(s.base_unit, s.balance, s.goal, s.max_loss) for s in points], threads=threads)
    return [odds.reach_goal for odds in found]


def as_json(point: PointOdds, estimate=None, seed: int | None = None) -> dict:
    """The object of one point; `estimate` (an odds.Estimate, at its own base unit: the host's pick after a
    search) only for a single point."""
    s = point.settings
    report = {
        "settings": {
            "base_unit": s.base_unit,
            "balance": s.balance,
            "goal": s.goal,
            "max_loss": s.max_loss,
            "reset": s.reset or 0,
            "table_limit": s.table_limit,
        }
    }
    if estimate is not None:
        report["estimate"] = {
            "base_unit": estimate.base_unit,
            "percentage": estimate.percentage,
            "low": estimate.low,
            "high": estimate.high,
            "seed": seed,
        }
    report["six_group"] = {"p_yes": point.group["p_yes"], **point.group}  # the chance first, as in the text
    report["live"] = point.live
    return report


def exact_best(chips, balance, goal, max_loss, reset, table_limit) -> tuple[tuple, tuple]:
    """(chip, chance) with the best exact chance for each rule, among chips that fit."""
    fitting = [chip for chip in chips if chip <= goal and chip <= balance and chip <= max_loss] or list(chips[:1])
    group = max(
        ((exact_odds.group_rule(chip, balance, goal, max_loss).reach_goal, -k, chip) for k, chip in enumerate(fitting))
    )
    live = max(
        (
            (exact_odds.live_rule(chip, balance, goal, max_loss, reset=reset, table_limit=table_limit).won, -k, chip)
            for k, chip in enumerate(fitting)
        )
    )
    return (group[2], group[0]), (live[2], live[0])
