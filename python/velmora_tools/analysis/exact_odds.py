"""Exact odds of a session, from the absorbing Markov chain of each rule.

`group_rule` is the simulator's six-group rule (what `Velmora_Percentage`
estimates from 1000 random sessions); `live_rule` is the three-square
Fibonacci rule that `Velmora_Strategy` plays. Amounts are ints below 2**40 or
floats, rounded, staked and compared exactly as the sessions do it (a NaN
amount stops a session where the session's own comparisons stop it).

A solve runs on the calling thread: a short one keeps the interpreter lock,
a longer one goes on without it after a millisecond, so other threads run
meanwhile, and Ctrl-C stops it within milliseconds; so does a Cancellation that the
thread's solves were given (`solves_cancelled_by`), and the interpreter's
exit. Amounts beyond `max_states` or `max_bytes` are refused with LimitError,
at once when the amounts alone show it."""

from __future__ import annotations

import contextlib
import threading
from dataclasses import dataclass

from .._exact_odds import ESTIMATE_SESSIONS, MAX_BYTES, MAX_STATES, Cancellation, Cancelled, LimitError
from .._exact_odds import group_rule as _group_rule
from .._exact_odds import group_rule_statistics as _group_rule_statistics
from .._exact_odds import group_rule_time as _group_rule_time
from .._exact_odds import group_rules as _group_rules
from .._exact_odds import live_rule as _live_rule
from .._exact_odds import live_rule_statistics as _live_rule_statistics
from .._exact_odds import live_rule_time as _live_rule_time
from .._exact_odds import live_rules as _live_rules

__all__ = [
    "Cancellation",
    "Cancelled",
    "ESTIMATE_SESSIONS",
    "GroupRuleOdds",
    "LimitError",
    "LiveRuleOdds",
    "MAX_BYTES",
    "MAX_STATES",
    "PointRefused",
    "group_rule",
    "group_rules",
    "group_rule_statistics",
    "group_rule_time",
    "live_rule",
    "live_rules",
    "live_rule_statistics",
    "live_rule_time",
    "solves_cancelled_by",
]

GROUP_OUTCOMES = ("yes", "no")
LIVE_OUTCOMES = ("Won", "Lost", "Table Limit", "Tied")
LEFT_AT_TIME = "left at time"
"""The outcome of a player who leaves after the spins he allowed himself, with the session still going."""
HOUSE_EDGE = 1 / 37
"""What every bet of either rule loses on average, per unit staked: a single zero."""

# From the engine, which defines them: MAX_STATES and MAX_BYTES, the most
# session states it builds and the most bytes its tables may hold before it
# refuses with LimitError (unless a solve is given its own); ESTIMATE_SESSIONS,
# the simulated sessions of one Velmora_Percentage estimate.


_this_thread = threading.local()


@contextlib.contextmanager
def solves_cancelled_by(cancellation: Cancellation):
    """Every solve that this thread runs inside the block stops with Cancelled
    once `cancellation` is requested (or at once, if it already was)."""
    outer = getattr(_this_thread, "cancellation", None)
    _this_thread.cancellation = cancellation
    try:
        yield
    finally:
        _this_thread.cancellation = outer


def _cancellation() -> Cancellation | None:
    return getattr(_this_thread, "cancellation", None)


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


class PointRefused(LimitError):
    """The refusal of one of many points solved at once: `index` is its place among them."""

    def __init__(self, index: int, message: str) -> None:
        super().__init__(message)
        self.index = index


def _group_odds(found) -> GroupRuleOdds:
    return GroupRuleOdds(found.reach_goal, found.expected_spins, found.expected_final_balance, found.states)


def _live_odds(found) -> LiveRuleOdds:
    return LiveRuleOdds(
        found.won,
        found.lost,
        found.table_limit,
        found.tied,
        found.expected_spins,
        found.expected_final_balance,
        found.states,
    )


def _answers(answers: list, refusal: tuple[int, str] | None, odds) -> list:
    if refusal is not None:
        raise PointRefused(*refusal)
    return [odds(found) for found in answers]


def group_rule(
    base_unit, initial_balance, goal, max_loss, *, max_states: int = MAX_STATES, max_bytes: int = MAX_BYTES
) -> GroupRuleOdds:
    return _group_odds(_group_rule(base_unit, initial_balance, goal, max_loss, max_states, max_bytes, _cancellation()))


def group_rules(
    points: list[tuple], *, threads: int, max_states: int = MAX_STATES, max_bytes: int = MAX_BYTES
) -> list[GroupRuleOdds]:
    """`group_rule` of each point, a tuple (base_unit, initial_balance, goal, max_loss), solved over up
    to `threads` threads of the engine's own, the interpreter lock given up once for them all. A
    refusal stops them all, and PointRefused says which point it was."""
    return _answers(*_group_rules(list(points), threads, max_states, max_bytes, _cancellation()), _group_odds)


def live_rule(
    base_unit,
    initial_balance,
    goal,
    max_loss,
    *,
    reset: int | None = None,
    table_limit: float | None = None,
    max_states: int = MAX_STATES,
    max_bytes: int = MAX_BYTES,
) -> LiveRuleOdds:
    """`reset`: losses in a row after which the progression restarts (None or 0: never).
    `table_limit`: the largest stake per square (None: no limit)."""
    return _live_odds(
        _live_rule(
            base_unit, initial_balance, goal, max_loss, reset, table_limit, max_states, max_bytes, _cancellation()
        )
    )


def live_rules(
    points: list[tuple], *, threads: int, max_states: int = MAX_STATES, max_bytes: int = MAX_BYTES
) -> list[LiveRuleOdds]:
    """`live_rule` of each point, a tuple (base_unit, initial_balance, goal, max_loss, reset,
    table_limit), solved as `group_rules` solves its points."""
    return _answers(*_live_rules(list(points), threads, max_states, max_bytes, _cancellation()), _live_odds)


def group_rule_statistics(
    base_unit, initial_balance, goal, max_loss, *, max_states: int = MAX_STATES, max_bytes: int = MAX_BYTES
) -> dict:
    """Everything exact about the six-group rule's session, as plain data:
    p_yes, expected_spins, spins_sd, expected_final_balance,
    expected_total_staked, final_balance and largest_stake ([amount,
    probability] lists, amounts rising), final_balance_by_outcome, wald and
    expected_spins_times_final_balance (E[spins x final balance], for their
    covariance)."""
    raw = _group_rule_statistics(base_unit, initial_balance, goal, max_loss, max_states, max_bytes, _cancellation())
    found = _statistics(raw, GROUP_OUTCOMES, initial_balance)
    found["p_yes"] = found.pop("outcomes")["yes"]
    return found


def live_rule_statistics(
    base_unit,
    initial_balance,
    goal,
    max_loss,
    *,
    reset: int | None = None,
    table_limit: float | None = None,
    max_states: int = MAX_STATES,
    max_bytes: int = MAX_BYTES,
) -> dict:
    """As `group_rule_statistics` for the live rule, with `outcomes` mapping
    "Won", "Lost", "Table Limit" and "Tied" to their probabilities, and
    p_reset: the chance that the progression restarts after `reset` losses at
    least once in a session."""
    raw = _live_rule_statistics(
        base_unit, initial_balance, goal, max_loss, reset, table_limit, max_states, max_bytes, _cancellation()
    )
    found = _statistics(raw, LIVE_OUTCOMES, initial_balance)
    found["p_reset"] = raw.p_reset
    return found


def _statistics(raw, outcome_names, initial_balance) -> dict:
    merged: dict[float, float] = {}
    by_outcome: dict[str, list] = {name: [] for name in outcome_names}
    for outcome, amount, probability in raw.endings:
        merged[amount] = merged.get(amount, 0.0) + probability
        by_outcome[outcome_names[outcome]].append([amount, probability])
    # Both sides of Wald's identity, each from its own column of the chain:
    # they agree exactly when the two-digit rounding leaves every stake and
    # payout alone, and otherwise differ by the rounding's own effect.
    change = raw.expected_final_balance - round(initial_balance, 2)
    staked = raw.expected_total_staked
    return {
        "outcomes": dict(zip(outcome_names, raw.outcomes)),
        "expected_spins": raw.expected_spins,
        "spins_sd": raw.spins_sd,
        "expected_final_balance": raw.expected_final_balance,
        "expected_total_staked": staked,
        "final_balance": [[amount, merged[amount]] for amount in sorted(merged)],
        "final_balance_by_outcome": by_outcome,
        "largest_stake": [list(level) for level in raw.largest_stake],
        "wald": {
            "balance_change": change,
            "minus_staked_times_edge": -staked * HOUSE_EDGE,
            "difference": change + staked * HOUSE_EDGE,
        },
        "states": raw.states,
        "expected_spins_times_final_balance": raw.expected_spins_times_final_balance,
    }


def group_rule_time(
    base_unit, initial_balance, goal, max_loss, max_spins: int, *, max_states: int = MAX_STATES, max_bytes=MAX_BYTES
) -> dict:
    """The six-group rule's session stepped forward up to `max_spins`, as `live_rule_time` gives it."""
    raw = _group_rule_time(
        base_unit, initial_balance, goal, max_loss, max_spins, max_states, max_bytes, _cancellation()
    )
    return _time_steps(raw, GROUP_OUTCOMES, max_spins)


def live_rule_time(
    base_unit,
    initial_balance,
    goal,
    max_loss,
    max_spins: int,
    *,
    reset: int | None = None,
    table_limit: float | None = None,
    max_states: int = MAX_STATES,
    max_bytes: int = MAX_BYTES,
) -> dict:
    """The live rule's session stepped forward spin by spin, as plain data: ended_by maps each outcome to the
    chance to have ended so by spin t, for t from 0 to `max_spins`; outcomes, final_balance ([amount,
    probability], amounts rising) and final_balance_by_outcome are those of a player who also leaves after
    `max_spins` spins, the outcome LEFT_AT_TIME when the session still goes on then."""
    limits = (max_spins, max_states, max_bytes, _cancellation())
    raw = _live_rule_time(base_unit, initial_balance, goal, max_loss, reset, table_limit, *limits)
    return _time_steps(raw, LIVE_OUTCOMES, max_spins)


def _time_steps(raw, outcome_names, max_spins) -> dict:
    names = (*outcome_names, LEFT_AT_TIME)
    merged: dict[float, float] = {}
    by_outcome: dict[str, list] = {name: [] for name in names}
    for outcome, amount, probability in raw.endings:
        merged[amount] = merged.get(amount, 0.0) + probability
        by_outcome[names[outcome]].append([amount, probability])
    return {
        "max_spins": max_spins,
        "ended_by": {name: [spin[k] for spin in raw.ended_by] for k, name in enumerate(outcome_names)},
        "outcomes": {name: sum((p for _, p in by_outcome[name]), 0.0) for name in names},
        "final_balance": [[amount, merged[amount]] for amount in sorted(merged)],
        "final_balance_by_outcome": by_outcome,
        "states": raw.states,
    }
