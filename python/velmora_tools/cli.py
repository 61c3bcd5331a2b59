"""velmora: play the strategy at the simulated table, show the odds, install
the strategy into a host page."""

from __future__ import annotations

import argparse
import os
import sys

from .commands import fibo, history, info, install_page, odds, play, replay, report
from .commands.common import EXIT_FILE_PROBLEM, EXIT_REFUSED
from .console.interruption import Interrupted, Signals
from .files.file_problem import FileProblem
from .sessions.worker_lost import WorkerLost
from .settings.refusal import Refusal

COMMANDS = (info, fibo, play, replay, history, odds, report, install_page)
"""In the order `velmora --help` lists them; each module adds its own options."""


class Parser(argparse.ArgumentParser):
    """Reports a malformed command line in one line, like every other refusal. A command's ``options``
    are added once the command is parsed, so that a command line loads only what its own command needs."""

    def __init__(self, *arguments, options=None, **settings) -> None:
        super().__init__(*arguments, **settings)
        self.options = options

    def add_options(self) -> None:
        options, self.options = self.options, None
        if options is not None:
            options(self)

    def parse_known_args(self, args=None, namespace=None):
        self.add_options()
        return super().parse_known_args(args, namespace)

    def _get_formatter(self):
        return self.formatter_class(prog=self.prog, width=terminal_columns() - 2)

    def error(self, message: str):
        self.exit(EXIT_REFUSED, f"{self.prog}: {message} (see {self.prog} --help)\n")


def terminal_columns() -> int:
    """The width argparse lays its help out in, as ``shutil.get_terminal_size`` finds it, without
    loading shutil and the archive modules it loads: a tenth of a bare start-up."""
    try:
        columns = int(os.environ.get("COLUMNS", 0))
    except ValueError:
        columns = 0
    if columns <= 0:
        try:
            columns = os.get_terminal_size(sys.__stdout__.fileno()).columns
        except (AttributeError, ValueError, OSError):
            columns = 0
    return columns or 80


def build_parser() -> argparse.ArgumentParser:
    parser = Parser(prog="velmora", description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True, parser_class=Parser)
    for command in COMMANDS:
        command.add_to(commands)
    return parser


def refusals() -> tuple[type[Exception], ...]:
    """What refuses bad input: the checks of what a player typed, and the engine's refusal of amounts beyond
    its limits once the engine is loaded (before, nothing raised it)."""
    engine = sys.modules.get(f"{__package__}.analysis.exact_odds")
    return (Refusal,) if engine is None else (Refusal, engine.LimitError)


def quiet_stdout() -> None:
    """After a closed pipe: send what is left to nowhere, so the exit is quiet."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, sys.stdout.fileno())


def main(argv: list[str] | None = None) -> int:
    signals, name = Signals(), "velmora"
    try:
        with signals.active():
            args = build_parser().parse_args(argv)
            name = f"velmora {args.command}"
            return args.run(args)
    except refusals() as refusal:
        print(f"{name}: {refusal}", file=sys.stderr)
        return EXIT_REFUSED
    except (FileProblem, WorkerLost) as problem:
        print(f"{name}: {problem}", file=sys.stderr)
        return EXIT_FILE_PROBLEM
    except Interrupted as interrupted:
        print(interrupted, file=sys.stderr)
        return signals.exit_status()
    except KeyboardInterrupt:
        print(f"{name}: interrupted", file=sys.stderr)
        return signals.exit_status()
    except BrokenPipeError:
        quiet_stdout()
        return EXIT_FILE_PROBLEM


if __name__ == "__main__":
    sys.exit(main())
