"""Exact odds of a session, from the absorbing Markov chain of each rule.

`group_rule` is the simulator's six-group rule (what `Velmora_Percentage`
estimates from 1000 random sessions); `live_rule` is the three-square
Fibonacci rule that `Velmora_Strategy` plays. Amounts are ints below 2**32 or
floats, rounded, staked and compared exactly as the sessions do it (a NaN
amount stops a session where the session's own comparisons stop it).

A solve runs without the interpreter lock, so other threads go on meanwhile,
and Ctrl-C stops it within milliseconds. Amounts beyond `max_states` or
`max_bytes` are refused with LimitError, at once when the amounts alone show
it."""

from __future__ import annotations

from dataclasses import dataclass

from ._exact_odds import LimitError, group_rule as _group_rule, live_rule as _live_rule

__all__ = ["GroupRuleOdds", "LimitError", "LiveRuleOdds", "MAX_BYTES", "MAX_STATES", "group_rule", "live_rule"]

MAX_STATES = 300_000
"""The most session states the engine builds before it refuses with LimitError."""
MAX_BYTES = 2**31
"""The most bytes the engine's tables may hold before it refuses with LimitError."""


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


def group_rule(base_unit, initial_balance, goal, max_loss, *, max_states: int = MAX_STATES,
               max_bytes: int = MAX_BYTES) -> GroupRuleOdds:
    return GroupRuleOdds(*_group_rule(base_unit, initial_balance, goal, max_loss, max_states, max_bytes))


def live_rule(base_unit, initial_balance, goal, max_loss, *, reset: int | None = None,
              table_limit: float | None = None, max_states: int = MAX_STATES,
              max_bytes: int = MAX_BYTES) -> LiveRuleOdds:
    """`reset`: losses in a row after which the progression restarts (None or 0: never).
    `table_limit`: the largest stake per square (None: no limit)."""
    return LiveRuleOdds(*_live_rule(base_unit, initial_balance, goal, max_loss, reset, table_limit, max_states,
                                   max_bytes))
