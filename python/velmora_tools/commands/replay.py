"""`velmora replay SPINS`: the strategy played over a recorded spin history."""

from __future__ import annotations

import argparse

from .common import OUTCOMES, add_amounts, add_batch_outputs, add_data_dir, chosen_settings, say, settings_lines


def add_to(commands) -> None:
    commands.add_parser(
        "replay",
        help="play the strategy over a recorded spin history",
        epilog=OUTCOMES,
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Plays sessions over the numbers of a recorded spin history, earliest first: the first ones fill"
        " the table's history, the rest are dealt in order instead of the wheel; each session starts"
        " where the previous one ended, until the spins run out. A session they cut short is stored as"
        " unfinished. Prints and stores a summary beside the exact odds.",
        options=add_options,
    )


def add_options(replay) -> None:
    from pathlib import Path

    replay.add_argument(
        "spins", type=Path, metavar="SPINS", help="a text file with one pocket number (0 to 36) per line, or a CSV file"
    )
    replay.add_argument(
        "--column",
        default=None,
        metavar="NAME",
        help="the CSV column that holds the numbers, named in its first line (default: the"
        " file holds one number per line)",
    )
    add_amounts(replay)
    replay.add_argument(
        "--placement",
        choices=["plan", "old way"],
        default="plan",
        help="how the table answers the chip placement (default %(default)s)",
    )
    add_data_dir(replay)
    add_batch_outputs(replay, "of the replay")
    replay.set_defaults(run=run)


def run(args) -> int:
    from ..sessions.play import table_config
    from ..sessions.replay import replay
    from ..sessions.spin_file import read_spins
    from ..settings.player_input import check_play

    settings = chosen_settings(
        args,
        live_chart=args.charts,
        email=args.email,
        placement=args.placement,
    )
    table = table_config(settings)
    check_play(settings, table)
    numbers = read_spins(args.spins, args.column)
    for line in settings_lines(
        settings.base_unit,
        settings.balance,
        settings.goal,
        settings.max_loss,
        settings.reset,
        None,
        table,
        settings.placement,
    ):
        say(line)
    replay(numbers, args.spins, settings, args.data_dir, table.stake_limit_per_square, say)
    return 0
