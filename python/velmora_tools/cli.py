"""velmora: play the strategy at the simulated table, show the odds, install
the strategy into a host page."""

from __future__ import annotations

import argparse
import sys
import tempfile
from pathlib import Path

DEFAULT_DATA = Path("var")


def _import_velmora(data_dir: Path, seed: int | None = None):
    from .odds import open_analysis

    return open_analysis(data_dir, seed)


def cmd_info(args) -> int:
    with tempfile.TemporaryDirectory(prefix="velmora-info-") as scratch:
        velmora, _ = _import_velmora(Path(scratch))
        print(f"Velmora from {velmora.__file__}")
        for name, value in vars(velmora).items():
            if callable(value) and type(value).__name__ == "builtin_function_or_method":
                print(f"  {name}")
    return 0


def cmd_fibo(args) -> int:
    with tempfile.TemporaryDirectory(prefix="velmora-fibo-") as scratch:
        velmora, _ = _import_velmora(Path(scratch))
        print(velmora.fibo(args.n))
    return 0


def cmd_play(args) -> int:
    from .play import SessionSettings, play_session

    settings = SessionSettings(
        base_unit=args.base_unit, balance=args.balance, goal=args.goal, max_loss=args.max_loss, reset=args.reset,
        seed=args.seed, live_chart=not args.no_chart, real_time=args.real_time, placement=args.placement,
        from_settings_file=args.settings_file,
    )
    report = play_session(settings, args.data_dir)
    record = report.record
    print(f"Outcome: {record['result']}  balance {record['balance']}  after {report.staked_spins} spins"
          f"  ({record['total_time']})")
    print(f"table ledger balance: {report.ledger_balance}")
    print(f"session record: {report.database} (session {record['id']})")
    if report.email:
        print(f"e-mail report: {report.email}")
    if report.chart:
        print(f"balance chart: {report.chart}")
    return 0


def cmd_odds(args) -> int:
    from .exact_odds import LimitError
    from .odds import best_base_unit, estimate, exact_best, exact_lines, live_table_limit, plot_chances

    velmora, table = _import_velmora(args.data_dir, args.seed)
    limit = live_table_limit(table)
    chips = table.config.chips
    try:
        if args.base_unit is None:
            best = best_base_unit(velmora, table, args.balance, args.goal, args.max_loss)
            print(f"best base unit among the table's chips {chips}: {best.base_unit}")
            print(f"chance to reach the goal: {best.percentage}%  (95% interval {best.low}% to {best.high}%)")
            (group_chip, group_chance), (live_chip, live_chance) = exact_best(
                chips, args.balance, args.goal, args.max_loss, args.reset, limit)
            print(f"best by exact odds: six-group rule {group_chip} ({100 * group_chance:.4f}%),"
                  f" live rule {live_chip} ({100 * live_chance:.4f}%)")
        else:
            result = estimate(velmora, args.base_unit, args.balance, args.goal, args.max_loss)
            print("\n".join(exact_lines(result, args.base_unit, args.balance, args.goal, args.max_loss, args.reset,
                                        limit)))
        if args.plot:
            path = plot_chances(args.plot, chips, args.balance, args.goal, args.max_loss, args.reset, limit)
            print(f"chart of the exact chances: {path}")
    except LimitError as error:
        print(f"velmora odds: {error}", file=sys.stderr)
        return 2
    return 0


def cmd_install_page(args) -> int:
    from .install_page import install_page

    install_page(args.folder)
    return 0


def amount(text: str) -> int | float:
    """An amount as the host passes it: an int when it is whole, else a float."""
    value = float(text)
    return int(value) if value.is_integer() and "." not in text else value


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="velmora", description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)

    commands.add_parser("info", help="list the strategy module's functions").set_defaults(run=cmd_info)

    fibo = commands.add_parser("fibo", help="the n-th number of the stake progression")
    fibo.add_argument("n", type=int)
    fibo.set_defaults(run=cmd_fibo)

    def amounts(command, base_unit_default) -> None:
        command.add_argument("--base-unit", type=amount, default=base_unit_default)
        command.add_argument("--balance", type=amount, default=100)
        command.add_argument("--goal", type=amount, default=30)
        command.add_argument("--max-loss", type=amount, default=50)
        command.add_argument("--seed", type=int, default=None)
        command.add_argument("--data-dir", type=Path, default=DEFAULT_DATA)

    play = commands.add_parser("play", help="play one session at the simulated table")
    amounts(play, base_unit_default=1)
    play.add_argument("--reset", type=int, default=None, help="restart the progression after this many losses")
    play.add_argument("--no-chart", action="store_true", help="no live chart")
    play.add_argument("--real-time", action="store_true", help="wait in real time instead of on a virtual clock")
    play.add_argument("--placement", choices=["plan", "old way"], default="plan")
    play.add_argument("--settings-file", action="store_true",
                      help="pass the reset count through form_data.txt under APPDATA, as the host page does")
    play.set_defaults(run=cmd_play)

    odds = commands.add_parser("odds", help="chance to reach the goal; without --base-unit, the best base unit")
    amounts(odds, base_unit_default=None)
    odds.add_argument("--reset", type=int, default=None, help="the live rule's reset after this many losses")
    odds.add_argument("--plot", type=Path, default=None, help="write a PNG of the exact chances against the base unit")
    odds.set_defaults(run=cmd_odds)

    install = commands.add_parser("install-page", help="install the strategy into a copy of the sample host page")
    install.add_argument("folder", type=Path)
    install.set_defaults(run=cmd_install_page)
    return parser


def main(argv: list[str] | None = None) -> int:
    args = build_parser().parse_args(argv)
    return args.run(args)


if __name__ == "__main__":
    sys.exit(main())
