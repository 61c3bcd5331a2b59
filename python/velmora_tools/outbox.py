"""The session report as a real e-mail message, written to an outbox folder."""

from __future__ import annotations

import itertools
from email.message import EmailMessage
from email.utils import formatdate, make_msgid
from pathlib import Path

REPORT_FIELDS = (
    "casino", "table", "to_addr", "result", "currency", "base_unit",
    "initial_balance", "balance", "goal", "total_time", "strategy",
)


class Outbox:
    def __init__(self, folder: Path) -> None:
        self.folder = folder
        self._numbers = itertools.count(1)

    def send(self, *report, from_addr: str) -> Path:
        if len(report) != len(REPORT_FIELDS):
            raise TypeError(f"send_email takes {len(REPORT_FIELDS)} report values, got {len(report)}")
        fields = dict(zip(REPORT_FIELDS, report))
        message = EmailMessage()
        message["From"] = from_addr
        message["To"] = str(fields["to_addr"])
        message["Subject"] = f"{fields['strategy']} session at {fields['casino']}: {fields['result']}"
        message["Date"] = formatdate(localtime=True)
        message["Message-ID"] = make_msgid(domain="velmora.invalid")
        lines = [f"{name.replace('_', ' ').capitalize()}: {value}" for name, value in fields.items() if name != "to_addr"]
        message.set_content("Your session report\n\n" + "\n".join(lines) + "\n")
        self.folder.mkdir(parents=True, exist_ok=True)
        path = self.folder / f"report-{next(self._numbers):04d}.eml"
        while path.exists():
            path = self.folder / f"report-{next(self._numbers):04d}.eml"
        path.write_bytes(bytes(message))
        return path
