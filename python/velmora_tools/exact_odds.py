"""Exact odds of a session, from the absorbing Markov chain of each rule.

`group_rule` is the simulator's six-group rule (what `Velmora_Percentage`
estimates from 1000 random sessions); `live_rule` is the three-square
Fibonacci rule that `Velmora_Strategy` plays. Amounts are ints below 2**32 or
floats, rounded and staked exactly as the sessions do it."""

from __future__ import annotations

from dataclasses import dataclass

from ._exact_odds import LimitError, group_rule as _group_rule, live_rule as _live_rule

__all__ = ["GroupRuleOdds", "LimitError", "LiveRuleOdds", "MAX_STATES", "group_rule", "live_rule"]

MAX_STATES = 300_000
"""The most session states the engine builds before it refuses with LimitError."""


@dataclass(frozen=True)
class GroupRuleOdds:
    reach_goal: float  # P("yes")
    expected_spins: float
    expected_final_balance: float
    states: int


@dataclass(frozen=True)
class LiveRuleOdds:
    won: float
    lost: float
    table_limit: float
    tied: float
    expected_spins: float
    expected_final_balance: float
    states: int

    def outcomes(self) -> dict[str, float]:
        return {"Won": self.won, "Lost": self.lost, "Table Limit": self.table_limit, "Tied": self.tied}


def group_rule(base_unit, initial_balance, goal, max_loss, *, max_states: int = MAX_STATES) -> GroupRuleOdds:
    return GroupRuleOdds(*_group_rule(base_unit, initial_balance, goal, max_loss, max_states))


def live_rule(base_unit, initial_balance, goal, max_loss, *, reset: int | None = None,
              table_limit: float | None = None, max_states: int = MAX_STATES) -> LiveRuleOdds:
    """`reset`: losses in a row after which the progression restarts (None or 0: never).
    `table_limit`: the largest stake per square (None: no limit)."""
    return LiveRuleOdds(*_live_rule(base_unit, initial_balance, goal, max_loss, reset, table_limit, max_states))
