"""`velmora history`: the stored sessions, newest first, and optionally as CSV."""

from __future__ import annotations

from ..console.wording import plural
from .common import READ_STORE, add_data_dir, say


def add_to(commands) -> None:
    commands.add_parser(
        "history",
        help="the stored sessions, newest first",
        description="Lists the sessions in the record store of the data folder, newest first; reads the store only.",
        options=add_options,
    )


def add_options(history) -> None:
    from pathlib import Path

    add_data_dir(history, READ_STORE)
    history.add_argument(
        "--csv", type=Path, default=None, metavar="FILE", help="also write the sessions to FILE as CSV (default: none)"
    )
    history.set_defaults(run=run)


def run(args) -> int:
    from ..files.file_access import output_file, store_files
    from ..standin.history import read_sessions, table_lines, write_csv
    from ..standin.records import STORE_NAME

    database = args.data_dir / STORE_NAME
    if args.csv:
        output_file("--csv", args.csv, "the session history", store_files(database))
    sessions = read_sessions(database)
    if args.csv:  # written before anything is printed, so a closed stdout cannot cut it short
        write_csv(args.csv, sessions)
    if not sessions:
        say(f"no sessions are stored in {database} yet")
    else:
        for line in table_lines(sessions, args.data_dir):
            say(line)
    if args.csv:
        say(f"{plural(len(sessions), 'session')} written to {args.csv}")
    return 0
