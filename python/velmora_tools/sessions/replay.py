"""The live rule over a recorded spin history: sessions one after another,
each starting where the previous one ended, until the spins run out."""

from __future__ import annotations

from pathlib import Path

from ..analysis.verdict import pocket_verdict_line
from ..settings.session_settings import SessionSettings
from ..table.wheel import HISTORY_READ, RecordedWheel
from .batch import Batch, session_line
from .play import CutShort


def replay(numbers: list[int], spins_file: Path, settings: SessionSettings, data_dir: Path, table_limit, say) -> Batch:
    wheel = RecordedWheel(numbers)
    say(
        f"spins: {len(numbers)} numbers from {spins_file}; the first {HISTORY_READ} fill the table's history,"
        " the rest are dealt in order"
    )
    say(pocket_verdict_line(numbers))
    with Batch(settings, table_limit, data_dir, "replay", spins_file).playing() as batch:
        while wheel.left:
            first = wheel.dealt + 1
            try:
                report = batch.play(settings, wheel)
            except CutShort as cut:
                unfinished_id, after = batch.store_cut_short(settings, cut)
                follows = "" if after is None else f" after session {after} (the replay's last)"
                batch.say_line(
                    say, f"unfinished: {cut}; stored as unfinished session {unfinished_id}{follows}, with no outcome"
                )
                break
            batch.say_line(say, session_line(batch.played, report, f"numbers {first:5d} to {wheel.dealt:5d}"))
            batch.progress.show(wheel.dealt, len(numbers), "numbers dealt")
        batch.finish(say)
    return batch
