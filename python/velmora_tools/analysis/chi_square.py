"""The chi-square distribution's upper tail, for whole degrees of freedom.

For k degrees of freedom the tail at x is the regularised upper gamma function
Q(k/2, x/2), which has a closed form when k is whole: a finite sum of positive
terms, with the complementary error function for odd k. Every term is taken in
logarithms, so a tail far below the smallest double's reach of exp(-x/2) alone
is still found, and the sum loses nothing to cancellation."""

from __future__ import annotations

import math


def chi_square_tail(degrees_of_freedom: int, statistic: float) -> float:
    """P(X >= statistic) for X chi-square with ``degrees_of_freedom`` (a whole number, 1 or more)."""
    if degrees_of_freedom < 1:
        raise ValueError(f"degrees of freedom must be 1 or more, not {degrees_of_freedom}")
    if statistic <= 0:
        return 1.0
    half = statistic / 2
    log_half = math.log(half)
    if degrees_of_freedom % 2 == 0:
        # Q(n, y) = e^-y (1 + y + y^2/2! + ... + y^(n-1)/(n-1)!)
        terms = [-half + i * log_half - math.lgamma(i + 1) for i in range(degrees_of_freedom // 2)]
        lead = 0.0
    else:
        # Q(n + 1/2, y) = erfc(sqrt y) + e^-y (y^(1/2)/G(3/2) + ... + y^(n-1/2)/G(n+1/2))
        terms = [-half + (i + 0.5) * log_half - math.lgamma(i + 1.5) for i in range(degrees_of_freedom // 2)]
        lead = math.erfc(math.sqrt(half))
    return min(1.0, math.fsum([lead, *(math.exp(term) for term in terms)]))
