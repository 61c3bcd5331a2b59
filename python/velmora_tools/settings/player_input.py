"""What a player typed, checked in one place before any session starts or any
file is written. A refusal names the option, the value and what is allowed."""

from __future__ import annotations

import argparse
import math
import re
from dataclasses import dataclass
from decimal import MAX_EMAX, MIN_EMIN, Context, Decimal, InvalidOperation, localcontext

from ..console.wording import amount_text
from ..table import TableConfig
from ..table.composition import StakeError, chip_counts
from .refusal import Refusal, shown
from .session_settings import SessionSettings

# Two decimals of every amount up to here are exact in a float, and SQLite stores it.
MAX_AMOUNT = 10**12
ONE_CENT = 0.01
FIBO_MAX = 10**7  # beyond it the number alone takes gigabytes
MAX_SESSIONS = 10**6  # a batch of that many already plays for hours
MAX_RESET = 1000  # a loss run that long would need stakes of about 10**208 base units
MAX_SEED = 2**63 - 1  # the record store keeps a seed as a 64-bit integer


def _as_typed(text: str) -> bool:
    """Whether a number is written as a player types it: int, float and Decimal also take `_` separators and
    other scripts' digits."""
    return text.isascii() and "_" not in text


def _not_a(kind: str, text: str) -> argparse.ArgumentTypeError:
    return argparse.ArgumentTypeError(f"invalid {kind} value: {shown(text, quote=True)}")


def amount(text: str) -> int | float:
    """An amount as the host passes it: an int when written as a whole number, else a float (1e10 too)."""
    if not _as_typed(text):
        raise _not_a("amount", text)
    try:
        return int(text)
    except ValueError:
        pass
    try:
        return float(text)
    except ValueError:
        raise _not_a("amount", text) from None


def whole_number(text: str) -> int:
    """A count or a seed; its bound is checked with the settings it belongs to."""
    if not _as_typed(text):
        raise _not_a("int", text)
    try:
        return int(text)
    except ValueError:  # not a whole number, or more digits than the interpreter converts
        raise _not_a("int", text) from None


def _amount_rule(value, what: str) -> str | None:
    """What is wrong with an amount, or None."""
    if not (0 < value <= MAX_AMOUNT and math.isfinite(value)):  # NaN fails the comparison too
        return f"{what} must be a number above 0 and at most {MAX_AMOUNT}"
    return None


GOAL_RULE = "the goal must be at least one cent (0.01): a smaller one rounds to the starting balance itself"


def _positive(option: str, value, what: str) -> None:
    problem = _amount_rule(value, what)
    if problem:
        raise Refusal(option, value, problem)


# The settings a sweep or a solve may vary, by option name, with what each is called.
AMOUNT_NAMES = {
    "base-unit": "the base unit",
    "balance": "the starting balance",
    "goal": "the goal (the profit to stop at)",
    "max-loss": "the loss limit",
}
VARIABLE_SETTINGS = ("base-unit", "goal", "max-loss", "reset")
# What else a solve may find: a session's balance (its loss limit at most the balance), a trip's bankroll.
OUTCOME_SOLVES = (*VARIABLE_SETTINGS, "balance")
SOLVE_SETTINGS = (*OUTCOME_SOLVES, "bankroll")


def _amounts(base_unit, balance, goal, max_loss) -> None:
    if base_unit is not None:
        _positive("--base-unit", base_unit, AMOUNT_NAMES["base-unit"])
    _positive("--balance", balance, AMOUNT_NAMES["balance"])
    _positive("--goal", goal, AMOUNT_NAMES["goal"])
    if goal < ONE_CENT:
        raise Refusal("--goal", goal, GOAL_RULE)
    _positive("--max-loss", max_loss, AMOUNT_NAMES["max-loss"])


RESET_RULE = f"the reset count must be 0 or more (0: never reset) and at most {MAX_RESET}"


def _reset(reset: int | None) -> None:
    if reset is not None and not 0 <= reset <= MAX_RESET:
        raise Refusal("--reset", reset, RESET_RULE)


def _seed(seed: int | None) -> None:
    if seed is not None and not 0 <= seed <= MAX_SEED:
        raise Refusal("--seed", seed, f"the seed must be a whole number from 0 to {MAX_SEED}")


def check_play(settings: SessionSettings, table: TableConfig) -> None:
    _amounts(settings.base_unit, settings.balance, settings.goal, settings.max_loss)
    _reset(settings.reset)
    _seed(settings.seed)
    if settings.max_loss > settings.balance:
        raise Refusal(
            "--max-loss",
            settings.max_loss,
            f"the loss limit must be at most the balance ({settings.balance}): a player cannot lose"
            " money he does not have",
        )
    try:
        chip_counts(settings.base_unit, table.chips)
    except StakeError:
        raise Refusal(
            "--base-unit",
            settings.base_unit,
            f"the base unit must be a stake the table's chips can make ({', '.join(map(str, table.chips))})",
        ) from None
    per_square_limit = table.stake_limit_per_square
    if settings.base_unit > per_square_limit:
        raise Refusal(
            "--base-unit",
            settings.base_unit,
            f"the base unit must be at most the table's limit of {per_square_limit} per square",
        )
    first_stake = round(3 * settings.base_unit, 2)
    if first_stake > settings.max_loss:
        raise Refusal(
            "--max-loss",
            settings.max_loss,
            f"the loss limit must cover the first stake, 3 x the base unit = {first_stake}",
        )


def check_odds(base_unit, balance, goal, max_loss, reset) -> list[str]:
    """Refuses what no session could play; returns notes on what only the analysis may look at."""
    _amounts(base_unit, balance, goal, max_loss)
    _reset(reset)
    if max_loss > balance:
        return [
            f"note: the loss limit {amount_text(max_loss)} is more than the balance {amount_text(balance)}:"
            " a session would need more than the balance"
        ]
    return []


def check_fibo(n: int) -> None:
    if not 1 <= n <= FIBO_MAX:
        raise Refusal(
            "n", n, f"must be a whole number from 1 to {FIBO_MAX} (beyond it the number alone takes gigabytes)"
        )


MAX_SWEEP_POINTS = 10_000  # each point solves both rules; a larger sweep is better split
SWEEP_FORM = "must be SETTING=START:STOP:STEP or SETTING=V1,V2,... with SETTING one of " + ", ".join(VARIABLE_SETTINGS)


@dataclass(frozen=True)
class Sweep:
    setting: str  # its option name without the dashes: "goal", "max-loss", ...
    values: tuple
    text: str  # as the player typed it


def _points_at_most(text: str, count: int | Decimal, these: str = "this one has") -> None:
    """``count`` a Decimal when too large to be worth its digits."""
    if count > MAX_SWEEP_POINTS:
        told = count if isinstance(count, int) else f"about {count:.1E}"
        raise Refusal("--sweep", text, f"a sweep has at most {MAX_SWEEP_POINTS} points; {these} {told}")


# Wide enough that no quotient of typed numbers overflows; the values themselves are bounded first.
WIDE_CONTEXT = Context(Emax=MAX_EMAX, Emin=MIN_EMIN)
RANGE_RULE = "a range START:STOP:STEP needs finite numbers, START at most STOP and a STEP above 0"


def _number(value: Decimal) -> int | float:
    """Whole values as ints, as `amount` reads them; none beyond the amounts' bound, whose digits could fill
    the memory."""
    if value.is_nan():
        return math.nan  # a signalling NaN too, which float() refuses
    if value.copy_abs() <= MAX_AMOUNT and value == value.to_integral_value():  # copy_abs: abs() could overflow
        return int(value)
    return float(value)


def _value_problem(setting: str, value: int | float) -> str | None:
    if setting == "reset":
        return None if isinstance(value, int) and 0 <= value <= MAX_RESET else f"{RESET_RULE}, a whole number"
    problem = _amount_rule(value, AMOUNT_NAMES[setting])
    return GOAL_RULE if problem is None and setting == "goal" and value < ONE_CENT else problem


def _checked(text: str, setting: str, value: Decimal) -> int | float:
    number = _number(value)
    problem = _value_problem(setting, number)
    if problem:
        raise Refusal("--sweep", text, f"{problem}, not {number}")
    return number


def _decimals(text: str, spec: str) -> list[Decimal]:
    if not _as_typed(spec):
        raise Refusal("--sweep", text, SWEEP_FORM)
    try:
        if ":" not in spec:
            values = [Decimal(value) for value in spec.split(",")]
            _points_at_most(text, len(values))
            return values
        start, stop, step = (Decimal(part) for part in spec.split(":"))
    except (InvalidOperation, ValueError):
        raise Refusal("--sweep", text, SWEEP_FORM) from None
    if not (all(part.is_finite() for part in (start, stop, step)) and step > 0 and start <= stop):
        raise Refusal("--sweep", text, RANGE_RULE)
    with localcontext(WIDE_CONTEXT):
        steps = (stop - start) / step
        count = int(steps) + 1 if steps.adjusted() < 18 else steps
        _points_at_most(text, count)
        return [start + k * step for k in range(count)]


def _sweep(text: str) -> Sweep:
    setting, _, spec = text.partition("=")
    if setting not in VARIABLE_SETTINGS or not spec:
        raise Refusal("--sweep", text, SWEEP_FORM)
    return Sweep(setting, tuple(_checked(text, setting, value) for value in _decimals(text, spec)), text)


def check_sweeps(texts: list[str], base_unit) -> list[Sweep]:
    if len(texts) > 2:
        raise Refusal("--sweep", texts[2], "at most two settings can be swept at once")
    sweeps = [_sweep(text) for text in texts]
    if len(sweeps) == 2:
        first, second = sweeps
        if first.setting == second.setting:
            raise Refusal("--sweep", second.text, f"{second.setting} is already swept")
        _points_at_most(second.text, len(first.values) * len(second.values), "these two make")
    if sweeps and base_unit is None and "base-unit" not in [sweep.setting for sweep in sweeps]:
        raise Refusal("--sweep", sweeps[0].text, "needs --base-unit, unless it sweeps base-unit")
    return sweeps


MAX_COMPARED = 10  # columns of a table and bars of a chart that stay legible side by side
COMPARE_FORM = "must be SETTING=V1,V2,... with SETTING one of " + ", ".join(VARIABLE_SETTINGS)


def check_compare(
    text: str | None, base_unit, sweeps: list[Sweep], solve: str | None, trip: int | None
) -> Sweep | None:
    """The values of --compare: two to MAX_COMPARED different ones of one setting."""
    if text is None:
        return None
    for given, option in ((sweeps, "--sweep"), (solve, "--solve"), (trip, "--trip")):
        if given:
            raise Refusal("--compare", text, f"shows a few values side by side; it does not go with {option}")
    setting, _, spec = text.partition("=")
    if setting not in VARIABLE_SETTINGS or not spec or not _as_typed(spec):
        raise Refusal("--compare", text, COMPARE_FORM)
    parts = spec.split(",")
    if not 2 <= len(parts) <= MAX_COMPARED:
        raise Refusal("--compare", text, f"compares 2 to {MAX_COMPARED} values; this has {len(parts)}")
    try:
        numbers = [_number(Decimal(part)) for part in parts]
    except InvalidOperation:
        raise Refusal("--compare", text, COMPARE_FORM) from None
    for number in numbers:
        problem = _value_problem(setting, number)
        if problem:
            raise Refusal("--compare", text, f"{problem}, not {number}")
    repeated = next((number for k, number in enumerate(numbers) if number in numbers[:k]), None)
    if repeated is not None:
        raise Refusal("--compare", text, f"each value once: {repeated} is there twice")
    if base_unit is None and setting != "base-unit":
        raise Refusal("--compare", text, "needs --base-unit, unless it compares base-unit")
    return Sweep(setting, tuple(numbers), text)


RUIN = "ruin"  # a trip's chance to stop before its last session, the target of a bankroll
RUIN_FORM = re.compile(r"\s*ruin\s*(>=|<=)\s*(\S+)\s*")
OUTCOME_NAMES = {"won": "Won", "lost": "Lost", "table-limit": "Table Limit", "tied": "Tied"}
TARGET_FORM = re.compile(r"\s*(" + "|".join(OUTCOME_NAMES) + r")\s*(>=|<=)\s*(\S+)\s*")


@dataclass(frozen=True)
class Target:
    outcome: str  # as the engine names it: "Won", "Lost", "Table Limit", "Tied"
    at_least: bool
    chance: float

    def met(self, probability: float) -> bool:
        return probability >= self.chance if self.at_least else probability <= self.chance

    def __str__(self) -> str:
        return f"{self.outcome} {'>=' if self.at_least else '<='} {self.chance:g}"


def _chance(text: str | None) -> float:
    try:
        return float(text) if text is not None and _as_typed(text) else math.nan
    except ValueError:
        return math.nan


def _ruin_target(text: str, form: re.Match) -> Target:
    chance = _chance(form[2])
    if not 0 <= chance <= 1:
        raise Refusal("--target", text, "must be ruin<=P with P a chance from 0 to 1")
    if form[1] == ">=":
        raise Refusal(
            "--target",
            text,
            "a bankroll is found for a chance of ruin at most P (ruin<=P): a larger one never ruins more",
        )
    return Target(RUIN, False, chance)


def _target(text: str) -> Target:
    ruin = RUIN_FORM.fullmatch(text)
    if ruin:
        return _ruin_target(text, ruin)
    form = TARGET_FORM.fullmatch(text)
    chance = _chance(form[3] if form else None)
    if not 0 <= chance <= 1:
        raise Refusal(
            "--target",
            text,
            "must be OUTCOME>=P or OUTCOME<=P with OUTCOME one of "
            f"{', '.join(OUTCOME_NAMES)} and P a chance from 0 to 1",
        )
    return Target(OUTCOME_NAMES[form[1]], form[2] == ">=", chance)


def check_solve(
    target: str | None, solve: str | None, any_unit: bool, base_unit, sweeps: list[Sweep], plot
) -> Target | None:
    """The target of --solve, or None when the command asks no inverse question."""
    if target is None:
        if solve is not None:
            example = "ruin<=0.05" if solve == "bankroll" else "won>=0.75"
            raise Refusal("--solve", solve, f"needs --target, such as --target '{example}'")
        if any_unit:
            raise Refusal("--any-unit", None, "goes with --solve base-unit only")
        return None
    checked = _target(target)
    if solve is None:
        if checked.outcome == RUIN:
            raise Refusal("--target", target, "needs --solve bankroll, with the sessions of the trip in --trip K")
        raise Refusal("--target", target, f"needs --solve SETTING, SETTING one of {', '.join(OUTCOME_SOLVES)}")
    if checked.outcome == RUIN and solve != "bankroll":
        raise Refusal("--target", target, "the chance of ruin is a trip's: it goes with --solve bankroll")
    if solve == "bankroll" and checked.outcome != RUIN:
        raise Refusal("--target", target, "--solve bankroll meets a chance of ruin, such as --target 'ruin<=0.05'")
    if sweeps:
        raise Refusal("--target", target, "answers for one point of settings; it does not go with --sweep")
    if plot is not None:
        raise Refusal(
            "--plot", plot, "draws a sweep or the chances against the base unit; it does not go with --target"
        )
    if any_unit and solve != "base-unit":
        raise Refusal("--any-unit", None, "goes with --solve base-unit only")
    if base_unit is None and solve != "base-unit":
        raise Refusal("--solve", solve, "needs --base-unit, unless it solves for base-unit")
    return checked


MAX_TRIP = 1000  # sessions of one trip: years of weekly play
TRIP_WITH = "goes with one point of settings or --solve bankroll"


def check_trip(sessions: int | None, bankroll, solve: str | None, base_unit, balance, max_loss, sweeps) -> None:
    """--trip K with --bankroll B, or with --solve bankroll, which finds B."""
    if sessions is None:
        if bankroll is not None:
            raise Refusal("--bankroll", bankroll, "needs --trip K, the sessions the bankroll plays")
        if solve == "bankroll":
            raise Refusal("--solve", solve, "needs --trip K, the sessions the bankroll is to last")
        return
    if not 1 <= sessions <= MAX_TRIP:
        raise Refusal("--trip", sessions, f"must be a whole number from 1 to {MAX_TRIP}")
    if solve not in (None, "bankroll") or sweeps:
        raise Refusal("--trip", sessions, TRIP_WITH)
    if bankroll is not None:
        _positive("--bankroll", bankroll, "the bankroll")
        if solve == "bankroll":
            raise Refusal("--bankroll", bankroll, "is what --solve bankroll finds: give one or the other")
        if bankroll < balance:
            raise Refusal(
                "--bankroll",
                bankroll,
                f"the bankroll must cover the balance of the first session ({amount_text(balance)})",
            )
    elif solve != "bankroll":
        raise Refusal("--trip", sessions, "needs --bankroll B, or --solve bankroll to find it")
    if base_unit is None:
        raise Refusal("--trip", sessions, "needs --base-unit")
    if max_loss > balance:
        raise Refusal(
            "--max-loss",
            max_loss,
            f"with --trip the loss limit must be at most the balance ({amount_text(balance)}): a session takes"
            " only its balance from the bankroll",
        )


def check_sessions(sessions: int | None, settings: SessionSettings) -> None:
    if sessions is None:
        return
    if not 1 <= sessions <= MAX_SESSIONS:
        raise Refusal("--sessions", sessions, f"must be a whole number from 1 to {MAX_SESSIONS}")
    if settings.real_time:
        raise Refusal("--sessions", sessions, "a batch plays on the virtual clock; --real-time plays one session")


def pocket(text: str, where: str) -> int:
    """A pocket number of the wheel read from a file; ``where`` names the file and line."""
    value = text.strip()
    if not (value.isascii() and value.isdigit() and len(value.lstrip("0")) <= 2 and int(value) <= 36):
        raise Refusal(where, text, "is not a pocket number of the wheel (a whole number from 0 to 36)", quote=True)
    return int(value)
