"""The cost of playing the live rule: the expected loss and its spread per hour
of sessions played back to back, and the value at risk and expected
shortfall of one session, all from the engine's exact statistics.

Per hour: a player who starts a fresh session (with the same settings and
balance) at the spin after each one ends, for H hours at the table's pace of
s spins an hour. By renewal-reward, his net result over those hours has mean
-L*H and variance V*H as H grows, with a session's net result X and spins T:
L = -s E[X] / E[T] and V = s E[(X - r T)^2] / E[T], r = E[X] / E[T], the
per-spin drift; the square expands into Var X - 2 r Cov(X, T) + r^2 Var T.
The figures "per hour" are L and sqrt(V).

Value at risk at a share a: the loss (starting balance less final balance; a
negative one is a gain) that sessions exceed with a chance of at most a, the
smallest such: inf{l : P(loss > l) <= a}, the lower (1 - a)-quantile of the
loss. Expected shortfall at a: the mean loss of the worst share a of
sessions, taking of the sessions at the value at risk just the part that
fills the share."""

from __future__ import annotations

import math
from dataclasses import asdict, dataclass

from ..table.clock import TableTime

TAIL_SHARES = (0.05, 0.01)


@dataclass(frozen=True)
class Tail:
    share: float  # of sessions: 0.05 is the worst 5%
    value_at_risk: float
    expected_shortfall: float


@dataclass(frozen=True)
class CostOfPlay:
    spins_per_hour: float
    loss_per_hour: float | None  # None when no session places a bet: there is no pace to play at
    sd_per_hour: float | None
    tails: list[Tail]

    def as_json(self) -> dict:
        return asdict(self)


def tail_of(final_balance: list, initial_balance, share: float) -> Tail:
    """The value at risk and expected shortfall at `share` of a final-balance distribution
    ([amount, probability] pairs, amounts rising)."""
    start = round(initial_balance, 2)  # the engine's sessions start from the rounded balance
    # The worst sessions first; their chances are summed from the small end, where the sum stays exact.
    tail, weighted = 0.0, 0.0
    for amount, probability in final_balance:
        loss = start - amount
        if tail + probability > share:  # beyond this loss lie at most `share` of sessions, below it more
            weighted += (share - tail) * loss
            return Tail(share, loss, weighted / share)
        tail += probability
        weighted += probability * loss
    raise ValueError("the final-balance distribution sums to less than the share")


def cost_of_play(live: dict, initial_balance, table_time: TableTime = TableTime()) -> CostOfPlay:
    """The cost from `exact_odds.live_rule_statistics`."""
    spins_per_hour = table_time.spins_per_hour
    tails = [tail_of(live["final_balance"], initial_balance, share) for share in TAIL_SHARES]
    spins = live["expected_spins"]
    if spins == 0:
        return CostOfPlay(spins_per_hour, None, None, tails)
    final = live["expected_final_balance"]
    change = final - round(initial_balance, 2)
    change_variance = math.fsum(p * (amount - final) ** 2 for amount, p in live["final_balance"])
    covariance = live["expected_spins_times_final_balance"] - spins * final
    drift = change / spins
    per_spin = (change_variance - 2 * drift * covariance + drift**2 * live["spins_sd"] ** 2) / spins
    return CostOfPlay(spins_per_hour, -spins_per_hour * drift, math.sqrt(max(0.0, spins_per_hour * per_spin)), tails)


def cost_lines(cost: CostOfPlay) -> list[str]:
    lines = [
        f"cost of playing the live rule, sessions back to back at the table's {cost.spins_per_hour:.1f} spins an hour:"
    ]
    if cost.loss_per_hour is None:
        lines.append("  no session places a bet: nothing is lost at any pace")
    else:
        lines.append(
            f"  expected loss {cost.loss_per_hour:.2f} an hour, standard deviation {cost.sd_per_hour:.2f} an hour"
            " (over H hours: H times the loss, the square root of H times the deviation)"
        )
    lines.append("  a session's loss (starting balance less final balance; below 0 a gain):")
    for tail in cost.tails:
        lines.append(
            f"    worst {100 * tail.share:g}%: value at risk {tail.value_at_risk:.2f} (exceeded in at most"
            f" {100 * tail.share:g}% of sessions), expected shortfall {tail.expected_shortfall:.2f} (their mean loss)"
        )
    return lines
