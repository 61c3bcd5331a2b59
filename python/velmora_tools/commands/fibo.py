"""`velmora fibo N`: the N-th number of the stake progression, printed whole."""

from __future__ import annotations

import sys

from .common import say


def add_to(commands) -> None:
    commands.add_parser("fibo", help="the n-th number of the stake progression", options=add_options)


def add_options(fibo) -> None:
    from ..settings.player_input import whole_number

    fibo.add_argument("n", type=whole_number, help="its position, from 1 (fibo 1 = fibo 2 = 1) to 10000000")
    fibo.set_defaults(run=run)


def run(args) -> int:
    from ..analysis.fibonacci import fibonacci
    from ..settings.player_input import check_fibo

    check_fibo(args.n)
    sys.set_int_max_str_digits(0)  # the number is printed whole, however many digits it has
    say(str(fibonacci(args.n)))
    return 0
