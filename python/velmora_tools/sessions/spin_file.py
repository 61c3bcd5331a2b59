"""A recorded spin history read from a file: one pocket number per line, or
in a named column of a CSV file, earliest first. The file is read a line at a
time and its numbers kept one byte each, so a long history stays small."""

from __future__ import annotations

import codecs
import csv
from collections.abc import Iterator
from contextlib import closing
from pathlib import Path

from ..console.progress import ProgressBar
from ..settings.player_input import Refusal, pocket
from ..settings.refusal import MAX_SHOWN
from ..table.wheel import HISTORY_READ

ENCODING = "utf-8-sig"
MAX_LINE = 100_000  # characters; far beyond any line of spins, and a longer one is not read whole
PROGRESS_EVERY = 100_000  # lines between two redraws of the progress bar
SEPARATORS = {",": "a comma", ";": "a semicolon", "\t": "a tab"}


def _first_bad_byte(path: Path) -> int:
    """Where the file stops being UTF-8, counted in bytes, read again in blocks."""
    decoder = codecs.getincrementaldecoder(ENCODING)()
    offset = 0
    with path.open("rb") as file:
        while block := file.read(1 << 16):
            pending = len(decoder.getstate()[0])  # bytes of a character begun in the last block
            try:
                decoder.decode(block)
            except UnicodeDecodeError as error:
                return offset - pending + error.start
            offset += len(block)
    try:
        decoder.decode(b"", final=True)
    except UnicodeDecodeError as error:
        return offset - len(error.object) + error.start
    return offset


def _physical_lines(path: Path, progress: ProgressBar) -> Iterator[tuple[int, str]]:
    """The file's lines, numbered from 1, their line ends kept."""
    try:
        with path.open(encoding=ENCODING, newline="") as file:
            size = path.stat().st_size
            line_number = 0
            while line := file.readline(MAX_LINE):
                line_number += 1
                if len(line) == MAX_LINE and not line.endswith(("\n", "\r")):
                    raise Refusal(
                        f"{path}, line {line_number}:",
                        line[:MAX_SHOWN],
                        f"is longer than {MAX_LINE} characters, so it is no line of spins",
                        quote=True,
                    )
                if line_number % PROGRESS_EVERY == 0 and size:  # a pipe has no size, nor a place to tell
                    progress.show(min(file.buffer.tell(), size), size, "bytes read")
                yield line_number, line
    except OSError as error:
        raise Refusal("SPINS", path, f"cannot be read: {error.strerror or error}") from None
    except UnicodeDecodeError:
        raise Refusal("SPINS", path, f"is not a text file (byte {_first_bad_byte(path)} is not UTF-8 text)") from None
    finally:
        progress.clear()


# The usual lines of a file of spins, read at once; any other line is looked at closely.
POCKET_LINES = {f"{number}{end}": number for number in range(37) for end in ("\n", "\r\n", "\r", "")}


def _lines(path: Path, lines: Iterator[tuple[int, str]]) -> Iterator[int]:
    for line_number, line in lines:
        number = POCKET_LINES.get(line)
        if number is None:
            number = _unusual_line(path, line_number, line.rstrip("\r\n"))
        if number is not None:
            yield number


def _unusual_line(path: Path, line_number: int, text: str) -> int | None:
    """The pocket number of a line with spaces or zeros before it, None for a blank line; else a refusal."""
    if not text.strip():
        return None
    where = f"{path}, line {line_number}:"
    separator = next((mark for mark in SEPARATORS if mark in text.strip()), None)
    if separator == ",":
        raise Refusal(where, text, "one pocket number per line, or name the CSV column with --column", quote=True)
    if separator:
        raise Refusal(
            where,
            text,
            f"holds {SEPARATORS[separator]} ({separator!r}): one pocket number per line,"
            " or a CSV file, its columns separated by commas, with --column naming one",
            quote=True,
        )
    return pocket(text, where)


def _column(path: Path, lines: Iterator[tuple[int, str]], column: str) -> Iterator[int]:
    rows = csv.reader(line for _, line in lines)
    try:
        header = [name.strip() for name in next(rows, [])]
        if column not in header:
            seen = [SEPARATORS[mark] for mark in SEPARATORS if mark != "," and len(header) == 1 and mark in header[0]]
            columns = (
                (f"its first line has no comma but {seen[0]}: the columns of a CSV file are separated by commas")
                if seen
                else f"its columns: {', '.join(header) or 'none'}"
            )
            raise Refusal("--column", column, f"is not a column of {path} ({columns})")
        index = header.index(column)
        for row in rows:
            if not any(cell.strip() for cell in row):
                continue
            where = f"{path}, line {rows.line_num}:"
            if index >= len(row):
                raise Refusal(where, ",".join(row), f"has no value in the column {column}", quote=True)
            yield pocket(row[index], where)
    except csv.Error as error:
        raise Refusal(f"{path}, line {rows.line_num}", None, f"is not CSV text ({error})") from None


def read_spins(path: Path, column: str | None = None) -> bytes:
    """Every number of the file, checked before any is dealt; one byte each."""
    with closing(_physical_lines(path, ProgressBar())) as lines:  # closed at a refusal too, the bar cleared first
        numbers = bytes(_lines(path, lines) if column is None else _column(path, lines, column))
    if len(numbers) <= HISTORY_READ:
        raise Refusal(
            "SPINS",
            path,
            f"holds {len(numbers)} numbers; a replay needs more than {HISTORY_READ}: the"
            f" first {HISTORY_READ} fill the table's history, the rest are dealt",
        )
    return numbers
