"""The corner bets (squares) of a single-zero layout."""

from __future__ import annotations

# A square is named by its lowest number: 1, 2, 4, 5 is square 1.
SQUARE_FIRST_NUMBERS: tuple[int, ...] = tuple(n for n in range(1, 33) if n % 3 != 0)


def square_numbers(first: int) -> tuple[int, int, int, int]:
    if first not in SQUARE_FIRST_NUMBERS:
        raise ValueError(f"no square starts at {first!r}")
    return (first, first + 1, first + 3, first + 4)
