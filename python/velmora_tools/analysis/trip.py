"""A trip: sessions in a row with one session's settings, each taking the
session's balance from one bankroll and handing its final balance back to
it; a session starts only while the bankroll covers its balance.

Every session's change of balance follows the same exact distribution,
whatever came before, so the trip is a walk of the bankroll stopped below
the balance. It is stepped forward exactly over whole cents, where no sum
drifts, on the lattice of the changes' common divisor (3 EUR at a base unit
of 1), which keeps the chain small."""

from __future__ import annotations

import math
from dataclasses import dataclass

from ..settings.player_input import MAX_AMOUNT, Refusal
from ..table.ledger import to_cents

# Products of a probability by a chance of the chain that one trip may take: a few seconds.
MAX_TRIP_WORK = 60_000_000


def session_changes(final_balance: list, balance) -> dict[int, float]:
    """A session's change of balance in cents, from its [amount, probability] final balances."""
    start = to_cents(round(balance, 2))
    changes: dict[int, float] = {}
    for amount, probability in final_balance:
        if probability > 0:
            change = to_cents(amount) - start
            changes[change] = changes.get(change, 0.0) + probability
    return changes


@dataclass(frozen=True)
class _Walk:
    step: int  # cents: every change is a whole number of steps
    shifts: list[tuple[int, float]]  # (change in steps, probability), rising
    low: int  # the largest loss, the smallest change, in steps
    high: int


def _walk(changes: dict[int, float]) -> _Walk:
    step = math.gcd(*changes) or 1
    shifts = sorted((change // step, probability) for change, probability in changes.items())
    return _Walk(step, shifts, shifts[0][0], shifts[-1][0])


def _work(walk: _Walk, sessions: int) -> int:
    """An upper bound of the products the forward chain takes: after j sessions it holds at most
    1 + j x (high - low) bankrolls."""
    spread = walk.high - walk.low
    return len(walk.shifts) * (sessions + spread * sessions * (sessions - 1) // 2)


def check_work(changes: dict[int, float], sessions: int) -> None:
    work = _work(_walk(changes), sessions)
    if work > MAX_TRIP_WORK:
        raise Refusal(
            "--trip",
            sessions,
            f"a trip of {sessions} sessions at these settings takes up to {work:.1e} steps of its chain, more than"
            f" the {MAX_TRIP_WORK:.0e} of a few seconds: fewer sessions, or amounts in whole euros, keep within it",
        )


def _add(into: list[float], offset: int, chance: float, values: list[float]) -> None:
    """into[offset + i] += chance * values[i], a slice at a time."""
    end = offset + len(values)
    into[offset:end] = [total + chance * value for total, value in zip(into[offset:end], values)]


@dataclass(frozen=True)
class TripOdds:
    sessions: int
    bankroll: int  # cents
    balance: int  # cents, what each session takes
    net: dict[int, float]  # the trip's net result in cents (final bankroll - bankroll) -> probability
    played: list[float]  # played[j]: the chance that exactly j sessions were played

    @property
    def ruin(self) -> float:
        """The chance that the bankroll stopped covering a session before all were played."""
        return math.fsum(self.played[: self.sessions])

    @property
    def expected_sessions(self) -> float:
        return math.fsum(j * chance for j, chance in enumerate(self.played))

    @property
    def expected_net(self) -> float:
        return math.fsum(cents * chance for cents, chance in self.net.items()) / 100

    @property
    def net_sd(self) -> float:
        mean = self.expected_net * 100
        return math.sqrt(math.fsum((cents - mean) ** 2 * chance for cents, chance in self.net.items())) / 100

    def share(self, where) -> float:
        """The chance of a net result in cents for which `where` holds."""
        return math.fsum(chance for cents, chance in self.net.items() if where(cents))

    def quantile(self, share: float) -> int:
        """The smallest net result in cents that at least `share` of trips end at or below."""
        total = 0.0
        for cents in sorted(self.net):
            total += self.net[cents]
            if total >= share * (1 - 1e-12):
                return cents
        return max(self.net)


def trip_odds(changes: dict[int, float], balance: int, bankroll: int, sessions: int) -> TripOdds:
    """The exact trip of `sessions` sessions from `bankroll`, each taking `balance` (cents) and changing it
    as `changes` (cents -> probability) says."""
    walk = _walk(changes)
    covers = -((bankroll - balance) // walk.step)  # the fewest steps above the bankroll that cover a session
    alive, first = [1.0], 0  # alive[i]: bankroll + (first + i) steps, every session so far played
    net: dict[int, float] = {}
    played = [0.0] * (sessions + 1)

    def end(done: int, steps: list[float], start: int) -> None:
        for i, chance in enumerate(steps):
            if chance:
                net[(start + i) * walk.step] = net.get((start + i) * walk.step, 0.0) + chance
        played[done] += math.fsum(steps)

    for done in range(sessions):
        cut = min(max(covers - first, 0), len(alive))
        end(done, alive[:cut], first)
        covering, first = alive[cut:], first + cut
        after = [0.0] * (len(covering) + walk.high - walk.low)
        for shift, chance in walk.shifts:
            _add(after, shift - walk.low, chance, covering)
        alive, first = after, first + walk.low
    end(sessions, alive, first)
    return TripOdds(sessions, bankroll, balance, dict(sorted(net.items())), played)


def ruin_by_bankroll(changes: dict[int, float], sessions: int) -> tuple[int, list[float]]:
    """(step, ruin): ruin[m] is the chance of ruin from a bankroll of the balance plus m steps up to, not
    including, m + 1 steps (the bankroll covers a session at the same points in between); from
    len(ruin) steps up it is 0, since no run of sessions can then bring it below the balance in time.

    Stepped backwards: with j sessions still to play a bankroll below the balance is ruined, and above it
    the chance is that of the bankroll after one more session with j - 1 to play."""
    walk = _walk(changes)
    loss = max(0, -walk.low)
    top = (sessions - 1) * loss  # from here up even the largest losses in a row leave every session covered
    ruin = [0.0] * top  # no session left to play: no ruin
    for left in range(1, sessions + 1):
        below = 1.0 if left > 1 else 0.0
        padded = [below] * loss + ruin + [0.0] * max(walk.high, 0)
        ahead = [0.0] * top
        for shift, chance in walk.shifts:
            _add(ahead, 0, chance, padded[shift + loss : shift + loss + top])
        ruin = ahead
    return walk.step, ruin


@dataclass(frozen=True)
class BankrollAnswer:
    target: float  # ruin at most this
    low: int  # cents: the grid, whole cents from the balance up to where ruin is 0 (or MAX_AMOUNT)
    high: int
    found: tuple[int, float] | None  # (cents, ruin) of the answer
    before: tuple[int, float] | None  # (cents, ruin) of the cent just below the answer
    closest: tuple[int, float]  # (cents, ruin) of the grid's least ruin, for when none meets the target
    step: int


def solve_bankroll(changes: dict[int, float], balance: int, sessions: int, target: float) -> BankrollAnswer:
    """The smallest bankroll in whole cents whose ruin is at most `target`."""
    step, ruin = ruin_by_bankroll(changes, sessions)
    high = min(balance + len(ruin) * step, MAX_AMOUNT * 100)

    def ruin_at(cents: int) -> float:
        m = (cents - balance) // step
        return ruin[m] if m < len(ruin) else 0.0

    found = next(
        ((cents, ruin_at(cents)) for cents in range(balance, high + 1, step) if ruin_at(cents) <= target),
        None,
    )
    before = None if found is None or found[0] == balance else (found[0] - 1, ruin_at(found[0] - 1))
    return BankrollAnswer(target, balance, high, found, before, (high, ruin_at(high)), step)
