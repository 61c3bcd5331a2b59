"""The one-line problem a failed write becomes. Light, so that the command
line can tell it without loading the file helpers."""

from __future__ import annotations

import contextlib
from typing import TYPE_CHECKING

if TYPE_CHECKING:
    from pathlib import Path


class FileProblem(Exception):
    """A file or folder that cannot be written: what was tried, where, and why."""

    def __init__(self, what: str, path: Path, reason: str) -> None:
        super().__init__(f"cannot {what} {path}: {reason}")
        self.parts = (what, path, reason)

    def __reduce__(self):
        """Whole across processes: a worker's problem is told by the command."""
        return FileProblem, self.parts

    @staticmethod
    @contextlib.contextmanager
    def about(what: str, path: Path):
        """Turns a file-system or storage error inside the block into a FileProblem."""
        try:
            yield
        except OSError as error:
            raise FileProblem(what, path, error.strerror or str(error)) from error
        except Exception as error:
            import sqlite3  # loaded by the store that raised it; most writes have nothing to do with it

            if not isinstance(error, sqlite3.Error) or isinstance(
                error, (sqlite3.IntegrityError, sqlite3.InterfaceError, sqlite3.ProgrammingError)
            ):
                raise  # not the store's, or a value the store cannot take: not a file problem
            raise FileProblem(what, path, str(error)) from error
