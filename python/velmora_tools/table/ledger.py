"""The table's own account of the money that moved, in whole cents."""

from __future__ import annotations

from dataclasses import dataclass, field


def to_cents(amount: float) -> int:
    return round(amount * 100)


@dataclass
class SpinRecord:
    number: int
    staked: dict[int, int]  # square (first number) -> cents staked
    paid: dict[int, int]  # square -> cents paid back (stake included)

    @property
    def staked_total(self) -> int:
        return sum(self.staked.values())

    @property
    def paid_total(self) -> int:
        return sum(self.paid.values())


@dataclass
class Ledger:
    spins: list[SpinRecord] = field(default_factory=list)
    rejected_clicks: int = 0

    def record(self, number: int, staked: dict[int, int], paid: dict[int, int]) -> None:
        self.spins.append(SpinRecord(number, dict(staked), dict(paid)))

    @property
    def staked_spins(self) -> list[SpinRecord]:
        return [spin for spin in self.spins if spin.staked]

    @property
    def largest_stake_cents(self) -> int:
        return max((spin.staked_total for spin in self.spins), default=0)

    @property
    def net_cents(self) -> int:
        return sum(spin.paid_total - spin.staked_total for spin in self.spins)
