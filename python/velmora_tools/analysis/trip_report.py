"""`odds --trip K --bankroll B` and `odds --solve bankroll`: the trip of one
point of settings, as the command prints it and as its JSON."""

from __future__ import annotations

from ..console.wording import amount_text, plural
from ..settings.player_input import Target
from ..table.ledger import to_cents
from .point_odds import OddsSettings, PointOdds, exact_odds_at
from .trip import BankrollAnswer, TripOdds, check_work, session_changes, solve_bankroll, trip_odds

SHARES = (0.05, 0.25, 0.5, 0.75, 0.95)


def _amount(cents: int):
    return cents // 100 if cents % 100 == 0 else cents / 100


def _changes(live: dict, settings: OddsSettings, sessions: int) -> dict[int, float]:
    changes = session_changes(live["final_balance"], settings.balance)
    check_work(changes, sessions)
    return changes


def check_trip_work(settings: OddsSettings, sessions: int) -> None:
    """Refuses a trip too long to step in a few seconds before anything is shown."""
    _changes(exact_odds_at(settings).live, settings, sessions)


def trip_from(live: dict, settings: OddsSettings, sessions: int, bankroll) -> TripOdds:
    """The trip of `sessions` sessions from `bankroll` (EUR), from the live rule's statistics at `settings`."""
    changes = _changes(live, settings, sessions)
    return trip_odds(changes, to_cents(round(settings.balance, 2)), to_cents(round(bankroll, 2)), sessions)


def trip_at(point: PointOdds, sessions: int, bankroll) -> TripOdds:
    return trip_from(point.live, point.settings, sessions, bankroll)


def trip_lines(trip: TripOdds) -> list[str]:
    quantiles = ", ".join(amount_text(_amount(trip.quantile(share))) for share in SHARES)
    return [
        f"trip: {plural(trip.sessions, 'session')} from a bankroll of {amount_text(_amount(trip.bankroll))},"
        f" each taking the balance {amount_text(_amount(trip.balance))} and handing its final balance back;"
        " a session starts only while the bankroll covers its balance",
        f"  ruin (the bankroll stops covering a session before the last): {100 * trip.ruin:.4f}%",
        f"  sessions played: expected {trip.expected_sessions:.3f} of {trip.sessions}",
        f"  net result: expected {trip.expected_net:.2f}, standard deviation {trip.net_sd:.2f};"
        f" ahead {100 * trip.share(lambda cents: cents > 0):.4f}%,"
        f" even {100 * trip.share(lambda cents: cents == 0):.4f}%,"
        f" behind {100 * trip.share(lambda cents: cents < 0):.4f}%",
        f"  net result at 5%, 25%, 50%, 75%, 95% of trips: {quantiles}"
        f" (from {amount_text(_amount(min(trip.net)))} to {amount_text(_amount(max(trip.net)))})",
    ]


def trip_json(trip: TripOdds) -> dict:
    return {
        "sessions": trip.sessions,
        "bankroll": _amount(trip.bankroll),
        "balance": _amount(trip.balance),
        "ruin": trip.ruin,
        "expected_sessions": trip.expected_sessions,
        "sessions_played": [[j, chance] for j, chance in enumerate(trip.played) if chance],
        "expected_net": trip.expected_net,
        "net_sd": trip.net_sd,
        "ahead": trip.share(lambda cents: cents > 0),
        "even": trip.share(lambda cents: cents == 0),
        "behind": trip.share(lambda cents: cents < 0),
        "net_result": [[_amount(cents), chance] for cents, chance in trip.net.items()],
    }


GRID = (
    "whole cents from the balance up to where no run of losses can ruin the trip; the chance of ruin changes"
    " only where the bankroll covers one more loss, every {step} above the balance, so the answer is the cent"
    " itself"
)


def solve_bankroll_at(point: PointOdds, sessions: int, target: Target) -> BankrollAnswer:
    changes = _changes(point.live, point.settings, sessions)
    return solve_bankroll(changes, to_cents(round(point.settings.balance, 2)), sessions, target.chance)


def bankroll_lines(answer: BankrollAnswer, sessions: int) -> list[str]:
    def at(cents: int, ruin: float) -> str:
        return f"{amount_text(_amount(cents))}: ruin {100 * ruin:.4f}%"

    lines = [
        f"solve: the smallest bankroll for a trip of {plural(sessions, 'session')} where ruin <= {answer.target:g}",
        f"grid: {GRID.format(step=amount_text(_amount(answer.step)))}; {answer.high - answer.low + 1} points,"
        f" from {amount_text(_amount(answer.low))} to {amount_text(_amount(answer.high))}, all evaluated at once",
    ]
    if answer.found is None:
        lines.append(
            f"answer: no bankroll in the grid meets ruin <= {answer.target:g}; the closest is {at(*answer.closest)}"
        )
    else:
        before = f"; the cent below it, {at(*answer.before)}" if answer.before else ""
        lines.append(f"answer: bankroll {at(*answer.found)}{before}")
    return lines


def bankroll_json(answer: BankrollAnswer) -> dict:
    return {
        "setting": "bankroll",
        "target": {"outcome": "ruin", "at_least": False, "chance": answer.target},
        "value": None if answer.found is None else _amount(answer.found[0]),
        "before": None if answer.before is None else [_amount(answer.before[0]), answer.before[1]],
        "closest": [_amount(answer.closest[0]), answer.closest[1]],
        "grid": GRID.format(step=amount_text(_amount(answer.step))),
        "points": answer.high - answer.low + 1,
        "step": _amount(answer.step),
    }
