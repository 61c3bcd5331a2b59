"""Making a stake from the table's chips, the two ways a host can answer."""

from __future__ import annotations

import functools
import math

from .ledger import to_cents


class StakeError(ValueError):
    """A stake that the table does not take: not a positive amount, or one its chips cannot make exactly."""


def stake_cents(per_square) -> int:
    """The stake in whole cents; the table refuses what it could not book exactly."""
    if not (isinstance(per_square, (int, float)) and math.isfinite(per_square) and per_square > 0):
        raise StakeError(f"the table takes no stake of {per_square!r}: a stake is a positive amount")
    cents = to_cents(per_square)
    if cents == 0 or abs(per_square * 100 - cents) > 1e-6 + 1e-12 * cents:  # float noise, not a fraction of a cent
        raise StakeError(f"the table takes no stake of {per_square!r}: a stake is a whole number of cents")
    return cents


PLANS_KEPT = 4096  # a session climbs through a few dozen stakes; a batch plays the same ones again


def chip_counts(per_square: float, chips: list[float]) -> dict[float, int]:
    """Chips per square, largest chip first, that add up to ``per_square`` exactly."""
    return dict(_chip_counts(per_square, tuple(chips)))


def doubling_plan(per_square: float, chips: list[float]) -> tuple[list[float], list[int]]:
    """A plan (bets, doubles): each bet is one chip placed on every square, each
    double a number of presses of the double button after it. Doubling is used
    when it takes fewer clicks than placing every chip."""
    bets, doubles = _doubling_plan(per_square, tuple(chips))
    return list(bets), list(doubles)


# Worked out once per stake and chips, and handed out as copies, so no caller changes what is kept.
@functools.lru_cache(maxsize=PLANS_KEPT, typed=True)
def _chip_counts(per_square: float, chips: tuple[float, ...]) -> tuple[tuple[float, int], ...]:
    remaining = stake_cents(per_square)
    counts: dict[float, int] = {}
    for chip in sorted(chips, reverse=True):
        count, remaining = divmod(remaining, to_cents(chip))
        if count:
            counts[chip] = count
    if remaining:
        raise StakeError(f"a stake of {per_square} per square cannot be made from the chips {sorted(chips)}")
    return tuple(counts.items())


@functools.lru_cache(maxsize=PLANS_KEPT, typed=True)
def _doubling_plan(per_square: float, chips: tuple[float, ...]) -> tuple[tuple[float, ...], tuple[int, ...]]:
    best_counts = chip_counts(per_square, chips)
    best = (sum(best_counts.values()), 0, best_counts)
    cents = stake_cents(per_square)
    presses = 1
    while cents % (2**presses) == 0 and cents // (2**presses) > 0:
        try:
            counts = chip_counts(cents / (2**presses) / 100, chips)
        except StakeError:
            break
        clicks = sum(counts.values()) + presses
        if clicks < best[0]:
            best = (clicks, presses, counts)
        presses += 1
    _, presses, counts = best
    bets = [chip for chip, count in counts.items() for _ in range(count)]
    doubles = [0] * len(bets)
    if presses:
        doubles[-1] = presses
    return tuple(bets), tuple(doubles)
