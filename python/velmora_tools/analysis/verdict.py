"""Chi-square verdicts: a batch's outcome counts against the exact odds of its
settings, and a recorded wheel's pocket counts against a fair wheel."""

from __future__ import annotations

import math
from collections.abc import Mapping
from dataclasses import dataclass

from ..console.wording import plural
from .batch_summary import BatchSummary
from .chi_square import chi_square_tail

LEVEL = 0.01  # the significance level of every verdict
MIN_EXPECTED = 5  # the usual least expected count of a cell for the test to hold
POCKETS = 37


@dataclass(frozen=True)
class Verdict:
    """A chi-square goodness-of-fit test, or why there is none (``statistic`` None)."""

    against: str  # what the counts are tested against, as the verdict names it
    statistic: float | None = None
    degrees_of_freedom: int | None = None
    p_value: float | None = None
    pooled: tuple[tuple[str, ...], ...] = ()  # the cells pooled for an expected count of MIN_EXPECTED or more
    no_test: str = ""  # why there is no test
    consistent: bool | None = None  # at the LEVEL; None: no verdict

    def text(self) -> str:
        """The statistic, its degrees of freedom, the p-value and the verdict in one line; or why none."""
        if self.statistic is None:
            return self.no_test
        level = f"{100 * LEVEL:g}%"
        verdict = (
            f"consistent with {self.against} at the {level} level"
            if self.consistent
            else f"not consistent with {self.against} at the {level} level (p < {LEVEL:g})"
        )
        pooled = "; ".join(" + ".join(group) for group in self.pooled)
        pooled = f"; cells with an expected count below {MIN_EXPECTED} pooled: {pooled}" if pooled else ""
        return (
            f"chi-square {self.statistic:.4g} with"
            f" {plural(self.degrees_of_freedom, 'degree of freedom', 'degrees of freedom')},"
            f" p = {self.p_value:.4g}: {verdict}{pooled}"
        )


def pooled_cells(expected: Mapping[str, float]) -> list[tuple[str, ...]]:
    """The cells, the two with the smallest expected counts pooled in turn while one of them is below
    MIN_EXPECTED; so every cell left has MIN_EXPECTED or more, or a single cell is left."""
    cells = [((name,), count) for name, count in expected.items()]
    while len(cells) > 1:
        cells.sort(key=lambda cell: cell[1])  # stable: ties stay in their given order
        if cells[0][1] >= MIN_EXPECTED:
            break
        (first, low), (second, next_low) = cells[0], cells[1]
        cells[:2] = [(first + second, low + next_low)]
    order = list(expected).index
    return sorted((tuple(sorted(names, key=order)) for names, _ in cells), key=lambda names: order(names[0]))


def goodness_of_fit(observed: Mapping[str, int], chances: Mapping[str, float], against: str, what: str) -> Verdict:
    """The counts ``observed`` against the chances ``chances`` (a name missing from either counts 0).
    ``what``: the counted things, plural, for the verdict's reason when there is no test."""
    names = list(dict.fromkeys([*chances, *observed]))
    total = sum(observed.values())
    whole = sum(chances.values())
    impossible = [name for name in names if observed.get(name, 0) and not chances.get(name, 0)]
    if impossible:
        return Verdict(
            against,
            no_test=f"not consistent with {against}: {', '.join(impossible)} occurred, which {against} give no chance",
            consistent=False,
        )
    expected = {name: total * chances.get(name, 0) / whole for name in names}
    cells = pooled_cells(expected)
    if len(cells) < 2:
        return Verdict(
            against,
            no_test=f"too few {what} ({total}) for the test: no two groups of them with an expected count of"
            f" {MIN_EXPECTED} or more",
        )
    counted = [(sum(observed.get(name, 0) for name in cell), sum(expected[name] for name in cell)) for cell in cells]
    statistic = math.fsum((count - mean) ** 2 / mean for count, mean in counted)
    p_value = chi_square_tail(len(cells) - 1, statistic)
    return Verdict(
        against,
        statistic=statistic,
        degrees_of_freedom=len(cells) - 1,
        p_value=p_value,
        pooled=tuple(cell for cell in cells if len(cell) > 1),
        consistent=p_value >= LEVEL,
    )


def outcome_verdict(summary: BatchSummary) -> Verdict | None:
    """The summary's outcome counts against its exact odds (an outcome they lack has no chance);
    None when it has none."""
    if all(share.exact is None for share in summary.outcomes):
        return None
    return goodness_of_fit(
        {share.outcome: share.count for share in summary.outcomes},
        {share.outcome: share.exact or 0.0 for share in summary.outcomes},
        "the exact odds",
        "sessions",
    )


def pocket_verdict(numbers: bytes) -> Verdict:
    """The pockets' counts in a spin history against a fair wheel's 1 in 37 each; never pooled, as
    pockets pooled by number would say nothing a player could use."""
    if len(numbers) < MIN_EXPECTED * POCKETS:
        return Verdict(
            "a fair wheel",
            no_test=f"too few spins ({len(numbers)}) for the test: it needs {MIN_EXPECTED * POCKETS}, for an"
            f" expected count of {MIN_EXPECTED} in each pocket",
        )
    observed = {str(pocket): numbers.count(pocket) for pocket in range(POCKETS)}
    return goodness_of_fit(observed, dict.fromkeys(observed, 1 / POCKETS), "a fair wheel", "spins")


def outcome_verdict_lines(summary: BatchSummary) -> list[str]:
    """The summary's verdict as a line of its printed summary; none without exact odds."""
    verdict = outcome_verdict(summary)
    return [] if verdict is None else [f"  verdict on the outcome counts: {verdict.text()}"]


def pocket_verdict_line(numbers: bytes) -> str:
    return f"verdict on the {POCKETS} pockets' counts: {pocket_verdict(numbers).text()}"
