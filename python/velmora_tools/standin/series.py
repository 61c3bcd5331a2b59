"""A session's series as the store keeps them: JSON text, made where the
session is played, so a batch's one writer only stores it."""

from __future__ import annotations

import json


def series_text(values) -> str:
    return json.dumps(list(values))
