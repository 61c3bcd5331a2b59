"""`velmora play`: one session at the simulated table, or a batch of them."""

from __future__ import annotations

import argparse

from .common import OUTCOMES, add_amounts, add_batch_outputs, add_data_dir, chosen_settings, say, settings_lines


def add_to(commands) -> None:
    commands.add_parser(
        "play",
        help="play one session at the simulated table",
        epilog=OUTCOMES,
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Plays one session at the simulated table and stores its record, e-mail"
        " and chart in the data folder.",
        options=add_options,
    )


def add_options(play) -> None:
    from ..settings.player_input import whole_number
    from ..table import TableTime

    add_amounts(play)
    play.add_argument(
        "--seed",
        type=whole_number,
        default=None,
        help="the table's random seed, to play the same spins again; with --sessions, the seed the"
        " sessions' seeds are derived from (default: a random seed, printed)",
    )
    add_data_dir(play)
    play.add_argument(
        "--sessions",
        type=whole_number,
        default=None,
        metavar="N",
        help="play a batch of N sessions, each from its own seed, and print a summary beside the"
        " exact odds; no e-mails and no charts unless --email, --charts (default: one session)",
    )
    add_batch_outputs(play, "of a batch (--sessions)")
    play.add_argument(
        "--jobs",
        type=whole_number,
        default=None,
        metavar="N",
        help="play a batch's sessions in N worker processes; what is stored and printed is the same for any N"
        " (default: one for each core available)",
    )
    play.add_argument("--no-chart", action="store_true", help="no live chart, so no chart file (default: a chart)")
    play.add_argument(
        "--real-time",
        action="store_true",
        help=f"wait on the wall clock, one spin every {TableTime().spin_seconds:g} s, the pace the"
        " virtual clock keeps too (default: a virtual clock, a session in seconds)",
    )
    play.add_argument(
        "--placement",
        choices=["plan", "old way"],
        default="plan",
        help="how the table answers the chip placement: a plan with double presses, or chip counts"
        " (default %(default)s)",
    )
    play.add_argument(
        "--settings-file",
        action="store_true",
        help="pass the reset count through form_data.txt under APPDATA, as the host page does"
        " (default: passed directly)",
    )
    play.set_defaults(run=run)


def stop_reason(record: dict, next_stake: float, settings, table_limit) -> str:
    from ..console.wording import amount_text

    balance, start = record["balance"], record["initial_balance"]
    floor = round(start - settings.max_loss, 2)
    left = round(balance - floor, 2)
    return {
        "Won": f"the balance {balance:.2f} reached the goal, {amount_text(start)} + {amount_text(settings.goal)} ="
        f" {start + settings.goal:.2f}",
        "Lost": f"the next stake, {next_stake:.2f}, is more than the {left:.2f} left above the loss limit"
        f" ({floor:.2f})",
        "Table Limit": f"the next stake per square, {next_stake / 3:.2f}, is above the table's limit of {table_limit}"
        " per square",
        "Tied": f"the next stake, {next_stake:.2f}, is more than the {left:.2f} left above the loss limit, with the"
        " balance back at its start",
    }[record["result"]]


MAX_JOBS = 61  # the most worker processes a batch can wait on under Windows


def batch_jobs(jobs: int | None) -> int:
    from ..sessions.workers import cores
    from ..settings.refusal import Refusal

    if jobs is None:
        return min(cores(), MAX_JOBS)
    if not 1 <= jobs <= MAX_JOBS:
        raise Refusal("--jobs", jobs, f"must be a whole number from 1 to {MAX_JOBS}")
    return jobs


def run(args) -> int:
    import random

    from ..sessions.play import play_session, table_config
    from ..settings.player_input import Refusal, check_play, check_sessions

    if args.charts and args.no_chart:
        raise Refusal("--no-chart", None, "turns off the charts that --charts asks for: give one or the other")
    settings = chosen_settings(
        args,
        seed=random.randrange(10**6) if args.seed is None else args.seed,
        live_chart=not args.no_chart,
        real_time=args.real_time,
        placement=args.placement,
        from_settings_file=args.settings_file,
    )
    table = table_config(settings)
    check_play(settings, table)
    check_sessions(args.sessions, settings)
    jobs = batch_jobs(args.jobs)
    for line in settings_lines(
        settings.base_unit,
        settings.balance,
        settings.goal,
        settings.max_loss,
        settings.reset,
        settings.seed,
        table,
        settings.placement,
    ):
        say(line)
    if args.sessions is not None:
        from dataclasses import replace

        from ..sessions.batch import play_batch

        play_batch(
            replace(settings, live_chart=args.charts, email=args.email),
            args.sessions,
            args.data_dir,
            table.stake_limit_per_square,
            say,
            jobs,
        )
        if args.seed is None:
            say(f"play this batch again with --seed {settings.seed}")
        return 0
    report = play_session(settings, args.data_dir, say)
    record = report.record
    say(
        f"Outcome: {record['result']}  balance {record['balance']}  after {report.staked_spins} spins"
        f"  ({record['total_time']})"
    )
    say(f"why: {stop_reason(record, report.next_stake, settings, table.stake_limit_per_square)}")
    say(f"table ledger balance: {report.ledger_balance:.2f}")
    say(f"session record: {report.database} (session {record['id']})")
    if report.email:
        say(f"e-mail report: {report.email}")
    if report.chart:
        from ..standin.chart import INSTALL_MATPLOTLIB

        note = (
            f"  (the balance series as CSV: matplotlib is not installed; {INSTALL_MATPLOTLIB})"
            if report.chart.suffix == ".csv"
            else ""
        )
        say(f"balance chart: {report.chart}{note}")
    if args.seed is None:
        say(f"play this session again with --seed {settings.seed}")
    return 0
