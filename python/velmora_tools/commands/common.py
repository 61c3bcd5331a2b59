"""What the commands share: the exit codes, the options several of them take,
and the output helpers."""

from __future__ import annotations

from ..console.wording import amount_text

EXIT_FILE_PROBLEM, EXIT_REFUSED = 1, 2
EXIT_NOT_MET = 1  # no point of the grid meets the target, as grep's status when nothing matches
DEFAULT_DATA = "var"  # the data folder, beside where the command runs
READ_STORE = "the data folder whose record store is read"

OUTCOMES = """outcomes:
  Won          the balance reached the starting balance plus the goal
  Lost         the next stake would take the balance below the loss limit
  Table Limit  the next stake per square would be above the table's limit
  Tied         the session stopped with the balance back at its start (its next
               stake would pass the loss limit, but nothing was lost)"""


def say(line: str = "") -> None:
    print(line, flush=True)


def settings_lines(base_unit, balance, goal, max_loss, reset, seed, table=None, placement=None) -> list[str]:
    from ..settings.session_settings import reset_text

    unit = "best of the table's chips" if base_unit is None else amount_text(base_unit)
    lines = [
        f"settings: base unit {unit}, balance {amount_text(balance)}, goal +{amount_text(goal)} (stops at"
        f" {amount_text(round(balance + goal, 2))}), loss limit {amount_text(max_loss)} (never below a balance"
        f" of {amount_text(round(balance - max_loss, 2))}), progression {reset_text(reset)},"
        + (f" placement {placement}," if placement else "")
        + (" no seed" if seed is None else f" seed {seed}")
    ]
    if table is not None:
        low, high, low_square, high_square = table.limits
        lines.append(
            f"table: chips {', '.join(map(str, table.chips))}; stakes {low_square} to {high_square} per"
            f" square, {low} to {high} in all"
        )
    return lines


BASE_UNIT_HELP = "the stake per square of the first round, in EUR; one the table's chips can make (default %(default)s)"


def add_amounts(command, base_unit_default=1, base_unit_help: str = BASE_UNIT_HELP) -> None:
    from ..settings.player_input import amount, whole_number

    command.add_argument("--base-unit", type=amount, default=base_unit_default, metavar="EUR", help=base_unit_help)
    command.add_argument(
        "--balance", type=amount, default=100, metavar="EUR", help="the starting balance, in EUR (default %(default)s)"
    )
    command.add_argument(
        "--goal",
        type=amount,
        default=30,
        metavar="EUR",
        help="the profit over the starting balance at which the session stops as won, in EUR (default %(default)s)",
    )
    command.add_argument(
        "--max-loss",
        type=amount,
        default=50,
        metavar="EUR",
        help="the loss limit: the session stops before its next stake could take the balance"
        " below the starting balance minus this, in EUR (default %(default)s)",
    )
    command.add_argument(
        "--reset",
        type=whole_number,
        default=None,
        metavar="N",
        help="restart the stake progression after N losses in a row; 0 or absent: never (default never)",
    )


def chosen_settings(args, **own):
    """The session's settings (SessionSettings) from the amounts `add_amounts` adds, with the command's ``own``."""
    from ..settings.session_settings import SessionSettings

    return SessionSettings(
        base_unit=args.base_unit,
        balance=args.balance,
        goal=args.goal,
        max_loss=args.max_loss,
        reset=args.reset,
        **own,
    )


def add_data_dir(command, what: str = "where the session records, e-mails and charts go") -> None:
    from pathlib import Path

    command.add_argument(
        "--data-dir", type=Path, default=Path(DEFAULT_DATA), metavar="FOLDER", help=f"{what} (default %(default)s)"
    )


def add_estimate_seed(command) -> None:
    from ..settings.player_input import whole_number

    command.add_argument(
        "--seed", type=whole_number, default=None, help="seed of the estimate's random sessions (default: unseeded)"
    )


def add_batch_outputs(command, whose: str) -> None:
    command.add_argument(
        "--email", action="store_true", help=f"mail the report of every session {whose} (default: none)"
    )
    command.add_argument(
        "--charts", action="store_true", help=f"draw the balance chart of every session {whose} (default: none)"
    )
