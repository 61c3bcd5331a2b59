"""The live balance chart: collects the series and draws it when run."""

from __future__ import annotations

import csv
from pathlib import Path


class BalanceChart:
    def __init__(self, output: Path, title: str, strategy: str, icon: str, initial_balance) -> None:
        self.output = output
        self.title = title
        self.strategy = strategy
        self.icon = icon
        self.initial_balance = initial_balance
        self.spins: list = []
        self.balances: list = []
        self.bets: list = []
        self.updates = 0
        self.keep_alive_calls = 0
        self.written: Path | None = None

    def update_graph(self, strategy: str, spins, balances, bet) -> None:
        self.spins, self.balances = list(spins), list(balances)
        self.bets.append(bet)
        self.updates += 1

    def keep_alive(self) -> None:
        self.keep_alive_calls += 1

    def run(self) -> Path:
        """Writes the curve as PNG, or as CSV when matplotlib is not installed."""
        self.output.parent.mkdir(parents=True, exist_ok=True)
        try:
            import matplotlib

            matplotlib.use("Agg")
            from matplotlib import pyplot
        except ImportError:
            self.written = self.output.with_suffix(".csv")
            print(f"matplotlib is not installed; writing the balance series as CSV to {self.written}")
            with self.written.open("w", newline="") as file:
                writer = csv.writer(file)
                writer.writerow(["spin", "balance"])
                writer.writerows(zip(self.spins, self.balances))
            return self.written
        figure, axes = pyplot.subplots(figsize=(8, 4.5))
        axes.plot(self.spins, self.balances, color="tab:blue", linewidth=1.5)
        axes.axhline(self.initial_balance, color="grey", linestyle="--", linewidth=1)
        axes.set_title(f"{self.title}: {self.strategy}")
        axes.set_xlabel("spin")
        axes.set_ylabel("balance")
        axes.grid(alpha=0.3)
        figure.tight_layout()
        self.written = self.output.with_suffix(".png")
        figure.savefig(self.written, dpi=100)
        pyplot.close(figure)
        return self.written
