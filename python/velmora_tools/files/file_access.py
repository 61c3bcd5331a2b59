"""Files the command and the stand-in host write; a failed write becomes a
FileProblem."""

from __future__ import annotations

import contextlib
import os
import stat
from pathlib import Path

from ..settings.refusal import Refusal
from .file_problem import FileProblem


def made_folder(folder: Path, what: str) -> Path:
    with FileProblem.about(f"use {what}", folder):
        if folder.exists() and not folder.is_dir():
            raise NotADirectoryError(20, "it is not a folder")
        folder.mkdir(parents=True, exist_ok=True)
    return folder


def writable_folder(folder: Path, what: str) -> Path:
    """Makes ``folder`` and tries writing in it, so a folder problem shows before any work."""
    import tempfile  # here: the command line starts without it

    with FileProblem.about(f"use {what}", made_folder(folder, what)):
        with tempfile.TemporaryFile(dir=folder):
            pass
    return folder


def writable_file(path: Path, what: str) -> Path:
    """Tries the folder of a file that is to be written or replaced later."""
    writable_folder(path.parent, f"the folder of {what}")
    if path.is_dir():
        raise FileProblem(f"write {what} to", path, "it is a folder")
    return path


def output_file(option: str, path: Path, what: str, reads: dict[Path, str]) -> Path:
    """The file an option names for the command to write, refused when it is one that the command reads
    (``reads``: each such file and what it is), and its folder tried for writing."""
    for read, read_what in reads.items():
        if _same_file(path, read):
            raise Refusal(option, path, f"that is {read_what}, which this command reads; name another file")
    return writable_file(path, what)


def store_files(database: Path) -> dict[Path, str]:
    """What a reader of the record store reads: the store, and the journal SQLite may roll it back from."""
    return {database: "the record store", database.with_name(f"{database.name}-journal"): "the record store's journal"}


def _same_file(path: Path, other: Path) -> bool:
    """Whether both name one file, through a link or a hard link too; by their resolved names while one is missing."""
    try:
        return os.path.samefile(path, other)
    except OSError:
        return os.path.normcase(path.resolve()) == os.path.normcase(other.resolve())


def write_new_file(path: Path, data: bytes, what: str) -> None:
    """Writes a file that must not replace another; a failed write leaves no part of it."""
    with FileProblem.about(f"write {what} to", path):
        file = path.open("xb")
        try:
            with file:  # closing flushes the last bytes, and may fail as a write does
                file.write(data)
        except BaseException:
            path.unlink()
            raise


def replace_file(path: Path, data: bytes, what: str) -> None:
    """Writes the new content beside the file and renames it over it: the old file stays whole on failure.
    A new file gets the mode the umask gives; a replaced one keeps its mode."""
    with FileProblem.about(f"write {what} to", path):
        temporary, file = _file_beside(path)
        try:
            with file:
                file.write(data)
            if os.name == "posix":  # Windows keeps only a read-only flag, and cannot replace a read-only file
                with contextlib.suppress(FileNotFoundError):
                    os.chmod(temporary, stat.S_IMODE(os.stat(path).st_mode))
            os.replace(temporary, path)
        except BaseException:
            temporary.unlink(missing_ok=True)
            raise


def _file_beside(path: Path):
    """A new file in the folder of ``path``, opened for writing; opened as `open` does, so the umask applies."""
    import secrets  # here: the command line starts without it

    while True:
        temporary = path.with_name(f".{path.name}.{secrets.token_hex(4)}")
        try:
            return temporary, temporary.open("xb")
        except FileExistsError:
            continue


def unused_path(folder: Path, stem: str, suffix: str) -> Path:
    """``folder/stem.suffix``, or with -2, -3 ... after the stem when any entry holds that name, a link
    to nowhere included: nothing is overwritten."""
    path, number = folder / f"{stem}{suffix}", 2
    while os.path.lexists(path):
        path, number = folder / f"{stem}-{number}{suffix}", number + 1
    return path
