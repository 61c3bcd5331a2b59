"""One self-contained HTML page of a player's whole picture: the exact odds,
the distributions, the chance to win over goal and loss limit, the latest
batch and the stored sessions."""

from .gather import RecordStoreError, gather_report
from .model import ReportData
from .page import render_page

__all__ = ["RecordStoreError", "ReportData", "gather_report", "render_page"]
