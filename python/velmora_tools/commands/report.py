"""`velmora report --out FILE.html`: the page for the chosen settings and the
record store, written by replacement, so a failure leaves no part of a page."""

from __future__ import annotations

from ..console.wording import plural
from .common import READ_STORE, add_amounts, add_data_dir, add_estimate_seed, chosen_settings, say, settings_lines

WHAT = "the report"


def add_to(commands) -> None:
    commands.add_parser(
        "report",
        help="one self-contained HTML page: the odds, the charts, the stored sessions",
        description="Writes one HTML page with its charts inline (no script, style sheet or"
        " font from outside): the settings, the exact odds beside the estimate,"
        " the final-balance and largest-stake distributions, the chance to win"
        " over goal and loss limit, the latest stored batch or replay and the"
        " stored sessions. Reads the record store only.",
        options=add_options,
    )


def add_options(report) -> None:
    from pathlib import Path

    from ..settings.player_input import amount, whole_number

    report.add_argument(
        "--out",
        type=Path,
        required=True,
        metavar="FILE.html",
        help="the page to write, replacing a page there whole (no default: required)",
    )
    add_amounts(report)
    add_estimate_seed(report)
    add_data_dir(report, READ_STORE)
    report.add_argument(
        "--trip",
        type=whole_number,
        default=None,
        metavar="K",
        help="with --bankroll: a trip of K sessions in a row from the bankroll, as `odds --trip` (default: none)",
    )
    report.add_argument(
        "--bankroll", type=amount, default=None, metavar="EUR", help="with --trip: the bankroll, in EUR (default: none)"
    )
    report.set_defaults(run=run)


def run(args) -> int:
    from ..analysis.estimate import open_analysis
    from ..analysis.point_odds import OddsSettings
    from ..files.file_access import output_file, replace_file, store_files
    from ..report.gather import gather_report
    from ..report.page import render_page
    from ..sessions.play import table_config
    from ..settings.player_input import check_play, check_trip
    from ..standin.records import STORE_NAME

    chosen = chosen_settings(
        args,
        seed=args.seed,
    )
    table = table_config(chosen)
    check_play(chosen, table)
    check_trip(args.trip, args.bankroll, None, chosen.base_unit, chosen.balance, chosen.max_loss, [])
    database = args.data_dir / STORE_NAME
    output_file("--out", args.out, WHAT, store_files(database))
    for line in settings_lines(
        chosen.base_unit, chosen.balance, chosen.goal, chosen.max_loss, chosen.reset, chosen.seed, table
    ):
        say(line)
    settings = OddsSettings(
        chosen.base_unit, chosen.balance, chosen.goal, chosen.max_loss, chosen.reset, table.stake_limit_per_square
    )
    velmora, _ = open_analysis(args.seed)
    data = gather_report(
        settings, database, velmora=velmora, trip=None if args.trip is None else (args.trip, args.bankroll)
    )
    replace_file(args.out, render_page(data).encode("utf-8"), WHAT)
    if not data.sessions_stored:
        say(f"report: {args.out} (the odds; no sessions are stored in {database} yet)")
        return 0
    say(
        f"report: {args.out} ({plural(data.sessions_stored, 'stored session')}, the newest {len(data.sessions)}"
        f" with their charts; {'the latest batch' if data.batch else 'no batch stored'})"
    )
    return 0
