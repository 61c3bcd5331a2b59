"""Installs the strategy into a copy of the sample host page, the way a frozen
host runs the installer: with sys._MEIPASS pointing at the page's folder."""

from __future__ import annotations

import difflib
import shutil
import subprocess
import sys
from pathlib import Path

SAMPLE_PAGE = Path(__file__).parent / "sample_page"
PAGE_FILES = ("index.html", "scripts.js", "style.css")


def copy_sample_page(folder: Path) -> list[str]:
    """Copies the sample page files that are not there yet; returns their names."""
    folder.mkdir(parents=True, exist_ok=True)
    copied = []
    for name in PAGE_FILES:
        target = folder / name
        if not target.exists():
            shutil.copyfile(SAMPLE_PAGE / name, target)
            copied.append(name)
    return copied


def run_installer(folder: Path) -> str:
    """Imports the installer in a new process as a frozen host does; returns its output."""
    program = f"import sys; sys._MEIPASS = {str(folder)!r}; import Add_strategy_Velmora"
    completed = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, check=True)
    return completed.stdout


def changes(before: str, after: str, name: str) -> list[str]:
    return list(difflib.unified_diff(before.splitlines(), after.splitlines(), f"{name} (before)", f"{name} (after)",
                                     lineterm="", n=1))


def install_page(folder: Path, say=print) -> None:
    copied = copy_sample_page(folder)
    if copied:
        say(f"copied the sample page into {folder}: {', '.join(copied)}")
    watched = ("index.html", "scripts.js")
    before = {name: (folder / name).read_text() for name in watched}
    output = run_installer(folder)
    for line in output.splitlines():
        say(f"installer: {line}")
    changed = False
    for name in watched:
        diff = changes(before[name], (folder / name).read_text(), name)
        if diff:
            changed = True
            say("\n".join(diff))
    if not changed:
        say("nothing changed: the strategy was already installed")
