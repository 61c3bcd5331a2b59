"""The one-line problem a failed write becomes. Light, so that the command
line can tell it without loading the file helpers."""

from __future__ import annotations

TYPE_CHECKING = False  # typing's own, without loading typing: a tenth of --help's start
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
    def about(what: str, path: Path) -> _About:
        """Turns a file-system or storage error inside the block into a FileProblem."""
        return _About(what, path)


class _About:
    """FileProblem.about's block (a class: contextlib would load collections for the command line)."""

    def __init__(self, what: str, path: Path) -> None:
        self.what, self.path = what, path

    def __enter__(self) -> None:
        return None

    def __exit__(self, kind, error, traceback) -> bool:
        if isinstance(error, OSError):
            raise FileProblem(self.what, self.path, error.strerror or str(error)) from error
        if not isinstance(error, Exception):
            return False  # none, or KeyboardInterrupt and the like: not a file problem
        import sqlite3  # loaded by the store that raised it; most writes have nothing to do with it

        if not isinstance(error, sqlite3.Error) or isinstance(
            error, (sqlite3.IntegrityError, sqlite3.InterfaceError, sqlite3.ProgrammingError)
        ):
            return False  # not the store's, or a value the store cannot take: not a file problem
        raise FileProblem(self.what, self.path, str(error)) from error
