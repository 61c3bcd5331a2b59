"""The exact odds of one point of settings, and the JSON object `odds --json`
prints for it. The one place that reads the engine's results, so a change
of the engine's API is a change here."""

from __future__ import annotations

import dataclasses
from dataclasses import dataclass

from . import exact_odds


@dataclass(frozen=True)
class OddsSettings:
    base_unit: float
    balance: float
    goal: float
    max_loss: float
    reset: int | None
    table_limit: float

    def with_setting(self, setting: str, value) -> OddsSettings:
        """The same settings with one changed, named by its option ("max-loss", ...)."""
        return dataclasses.replace(self, **{setting.replace("-", "_"): value})

    def __str__(self) -> str:
        return (f"base unit {self.base_unit}, balance {self.balance}, goal {self.goal}, loss limit {self.max_loss},"
                f" reset {self.reset or 0}")

    def value_of(self, setting: str):
        return getattr(self, setting.replace("-", "_"))


@dataclass(frozen=True)
class PointOdds:
    settings: OddsSettings
    group: exact_odds.GroupRuleOdds
    live: exact_odds.LiveRuleOdds

    def chance(self, outcome: str) -> float:
        return self.live.outcomes()[outcome]


def exact_odds_at(settings: OddsSettings) -> PointOdds:
    s = settings
    return PointOdds(settings, exact_odds.group_rule(s.base_unit, s.balance, s.goal, s.max_loss),
                     exact_odds.live_rule(s.base_unit, s.balance, s.goal, s.max_loss, reset=s.reset,
                                          table_limit=s.table_limit))


# --- Adapter: the engine does not give these yet (spread of spins, stakes in all, the final-balance and
# largest-stake distributions, the chance of a reset). A key is filled when the result carries it.
GROUP_EXTRAS = ("spins_sd", "expected_total_staked", "final_balance", "largest_stake")
LIVE_EXTRAS = (*GROUP_EXTRAS, "p_reset")


def _extras(result, names) -> dict:
    return {name: getattr(result, name) for name in names if hasattr(result, name)}
# --- end of the adapter


def as_json(point: PointOdds, estimate=None, seed: int | None = None) -> dict:
    """The object of one point; `estimate` (an odds.Estimate) only for a single point."""
    s, group, live = point.settings, point.group, point.live
    report = {"settings": {"base_unit": s.base_unit, "balance": s.balance, "goal": s.goal, "max_loss": s.max_loss,
                           "reset": s.reset or 0, "table_limit": s.table_limit}}
    if estimate is not None:
        report["estimate"] = {"percentage": estimate.percentage, "low": estimate.low, "high": estimate.high,
                              "seed": seed}
    report["six_group"] = {"p_yes": group.reach_goal, "expected_spins": group.expected_spins,
                           "expected_final_balance": group.expected_final_balance, **_extras(group, GROUP_EXTRAS)}
    report["live"] = {"outcomes": live.outcomes(), "expected_spins": live.expected_spins,
                      "expected_final_balance": live.expected_final_balance, **_extras(live, LIVE_EXTRAS)}
    return report
