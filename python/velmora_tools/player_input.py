"""What a player typed, checked in one place before any session starts or any
file is written. A refusal names the option, the value and what is allowed."""

from __future__ import annotations

import math

from .settings import SessionSettings
from .table import TableConfig
from .table.composition import StakeError, chip_counts

# Two decimals of every amount up to here are exact in a float, and SQLite stores it.
MAX_AMOUNT = 10**12
FIBO_MAX = 10**7  # beyond it the number alone takes gigabytes


class Refusal(Exception):
    def __init__(self, option: str, value, allowed: str) -> None:
        super().__init__(f"{option} {value}: {allowed}")


def amount(text: str) -> int | float:
    """An amount as the host passes it: an int when written as a whole number, else a float (1e10 too)."""
    try:
        return int(text)
    except ValueError:
        return float(text)


def _positive(option: str, value, what: str) -> None:
    if not (0 < value <= MAX_AMOUNT and math.isfinite(value)):  # NaN fails the comparison too
        raise Refusal(option, value, f"{what} must be a number above 0 and at most {MAX_AMOUNT}")


def _amounts(base_unit, balance, goal, max_loss) -> None:
    if base_unit is not None:
        _positive("--base-unit", base_unit, "the base unit")
    _positive("--balance", balance, "the starting balance")
    _positive("--goal", goal, "the goal (the profit to stop at)")
    _positive("--max-loss", max_loss, "the loss limit")


def _reset(reset: int | None) -> None:
    if reset is not None and reset < 0:
        raise Refusal("--reset", reset, "the reset count must be 0 or more (0: never reset)")


def check_play(settings: SessionSettings, table: TableConfig) -> None:
    _amounts(settings.base_unit, settings.balance, settings.goal, settings.max_loss)
    _reset(settings.reset)
    if settings.max_loss > settings.balance:
        raise Refusal("--max-loss", settings.max_loss,
                      f"the loss limit must be at most the balance ({settings.balance}): a player cannot lose"
                      " money he does not have")
    try:
        chip_counts(settings.base_unit, table.chips)
    except StakeError:
        raise Refusal("--base-unit", settings.base_unit,
                      f"the base unit must be a stake the table's chips can make ({', '.join(map(str, table.chips))})"
                      ) from None
    per_square_limit = table.limits[3]
    if settings.base_unit > per_square_limit:
        raise Refusal("--base-unit", settings.base_unit,
                      f"the base unit must be at most the table's limit of {per_square_limit} per square")
    first_stake = round(3 * settings.base_unit, 2)
    if first_stake > settings.max_loss:
        raise Refusal("--max-loss", settings.max_loss,
                      f"the loss limit must cover the first stake, 3 x the base unit = {first_stake}")


def check_odds(base_unit, balance, goal, max_loss, reset) -> list[str]:
    """Refuses what no session could play; returns notes on what only the analysis may look at."""
    _amounts(base_unit, balance, goal, max_loss)
    _reset(reset)
    if max_loss > balance:
        return [f"note: the loss limit {max_loss} is more than the balance {balance}:"
                " a session would need more than the balance"]
    return []


def check_fibo(n: int) -> None:
    if not 1 <= n <= FIBO_MAX:
        raise Refusal("n", n, f"must be a whole number from 1 to {FIBO_MAX} (beyond it the number alone takes"
                              " gigabytes)")
