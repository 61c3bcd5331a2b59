"""The one-line refusal of what a player typed, apart from the checks that
raise it, so that the command line catches it without loading them."""

from __future__ import annotations

import os

MAX_SHOWN = 60  # characters of a typed value a refusal echoes


def shown(value, quote: bool = False) -> str:
    """A value as a refusal echoes it: a long one cut to a readable start, a path whole; ``quote`` shows a
    text as a literal, so that spaces and odd characters show."""
    text = str(value)
    if isinstance(value, os.PathLike) or len(text) <= MAX_SHOWN:
        return repr(text) if quote else text
    start = text[:MAX_SHOWN]
    return f"{repr(start) if quote else start}... ({len(text)} characters)"


class Refusal(Exception):
    def __init__(self, option: str, value, allowed: str, quote: bool = False) -> None:
        super().__init__(f"{option}: {allowed}" if value is None else f"{option} {shown(value, quote)}: {allowed}")
