"""`velmora install-page FOLDER`: the installer run on a host page."""

from __future__ import annotations

import sys

from .common import EXIT_FILE_PROBLEM, say


def add_to(commands) -> None:
    commands.add_parser(
        "install-page",
        help="install the strategy into a host page",
        description="Runs the installer on the host page in FOLDER; a missing or empty"
        " FOLDER gets a copy of the sample page first.",
        options=add_options,
    )


def add_options(install) -> None:
    from pathlib import Path

    install.add_argument("folder", type=Path, help="a folder holding index.html and scripts.js, or missing or empty")
    install.set_defaults(run=run)


def run(args) -> int:
    from ..host_page.install_page import install_page

    def warn(line: str) -> None:
        print(f"velmora install-page: {line}", file=sys.stderr)

    return 0 if install_page(args.folder, say, warn) else EXIT_FILE_PROBLEM
