"""A session's length, exactly: the chance to have ended by each spin, per
outcome, and what a player who also leaves after a number of spins (or hours
at the table's pace) ends with: `odds --max-spins` and `odds --hours`."""

from __future__ import annotations

import math

from ..console.wording import amount_text, plural
from ..settings.player_input import Refusal, amount, whole_number
from ..table.clock import TableTime
from . import exact_odds
from .point_odds import OddsSettings

MAX_SPINS = 100_000  # at the table's pace some 750 hours: no session is played that long
TIME = TableTime()
MAX_HOURS = MAX_SPINS / TIME.spins_per_hour
CHECKPOINTS = (0.25, 0.5, 0.75, 1.0)  # the shares of the spins at which the text shows what has ended


def spins_within(hours: float) -> int:
    """The spins a session that starts with the table plays within `hours`: the last whose number shows by
    then."""
    seconds = hours * 3600
    spins = math.floor(hours * TIME.spins_per_hour)
    while TIME.elapsed(spins + 1) <= seconds:
        spins += 1
    while spins > 0 and TIME.elapsed(spins) > seconds:
        spins -= 1
    return spins


def add_time_limit(command) -> None:
    time_limit = command.add_mutually_exclusive_group()
    time_limit.add_argument(
        "--max-spins",
        type=whole_number,
        default=None,
        metavar="T",
        help="also the exact outcomes of a player who leaves after T spins, and the chance to have ended by"
        " each spin (default: no time limit)",
    )
    time_limit.add_argument(
        "--hours",
        type=amount,
        default=None,
        metavar="H",
        help=f"as --max-spins, for the spins of H hours at the table's pace, {TIME.spin_seconds:g} s a spin"
        " (default: no time limit)",
    )


def check_time(max_spins: int | None, hours: float | None, one_point: bool) -> int | None:
    """The spins the player allows himself, or None; refuses what no session could be cut to."""
    option, value = ("--max-spins", max_spins) if hours is None else ("--hours", hours)
    if value is None:
        return None
    if not one_point:
        raise Refusal(
            option,
            value,
            "a time limit applies to one session of one point of settings, not to --sweep, --solve, --compare"
            " or --trip",
        )
    if hours is None:
        if not 1 <= max_spins <= MAX_SPINS:
            raise Refusal(option, value, f"the spins must be a whole number from 1 to {MAX_SPINS}")
        return max_spins
    if not (0 < hours <= MAX_HOURS and math.isfinite(hours)):  # NaN fails the comparison too
        raise Refusal(option, value, f"the hours must be a number above 0 and at most {MAX_HOURS:g}")
    spins = spins_within(hours)
    if spins < 1:
        raise Refusal(
            option, value, f"a spin takes {TIME.spin_seconds:g} seconds at the table's pace: no spin fits in it"
        )
    return spins


def session_time(settings: OddsSettings, max_spins: int, hours: float | None = None) -> dict:
    """Both rules stepped forward up to `max_spins`, as `odds --json` gives them."""
    s = settings
    return {
        "max_spins": max_spins,
        "hours": hours,
        "spins_per_hour": TIME.spins_per_hour,
        "live": exact_odds.live_rule_time(
            s.base_unit, s.balance, s.goal, s.max_loss, max_spins, reset=s.reset, table_limit=s.table_limit
        ),
        "six_group": exact_odds.group_rule_time(s.base_unit, s.balance, s.goal, s.max_loss, max_spins),
    }


def time_lines(time: dict) -> list[str]:
    max_spins, live = time["max_spins"], time["live"]
    pace = f"{TIME.spins_per_hour:.1f} spins an hour"
    hours = time["hours"]
    limit = f"{max_spins} spins" if hours is None else f"{plural(hours, 'hour')}, {max_spins} spins"
    lines = [f"a player who also leaves after {limit} (at the table's pace of {pace}), exactly:"]
    lines += [f"  {outcome:<12} {100 * p:8.4f}%" for outcome, p in live["outcomes"].items()]
    expected = math.fsum(a * p for a, p in live["final_balance"])
    lines.append(f"  final balance: expected {expected:.2f}; {left_text(live)}")
    lines += [ended_text(live, t) for t in checkpoints(max_spins)]
    group = time["six_group"]["outcomes"]
    lines.append("  six-group rule: " + ", ".join(f"{outcome} {100 * p:.4f}%" for outcome, p in group.items()))
    return lines


def checkpoints(max_spins: int) -> list[int]:
    return sorted({max(1, round(share * max_spins)) for share in CHECKPOINTS})


def ended_text(rule: dict, spin: int) -> str:
    chances = ", ".join(f"{outcome} {100 * by_spin[spin]:.4f}%" for outcome, by_spin in rule["ended_by"].items())
    return f"  ended by spin {spin:>6}: {chances}"


def left_text(rule: dict) -> str:
    left = rule["final_balance_by_outcome"][exact_odds.LEFT_AT_TIME]
    if not left:
        return "no session is still going on then"
    chance = math.fsum(p for _, p in left)
    mean = math.fsum(a * p for a, p in left) / chance
    low, high = min(a for a, _ in left), max(a for a, _ in left)
    return f"those who leave at time hold {mean:.2f} on average, {amount_text(low)} to {amount_text(high)}"
