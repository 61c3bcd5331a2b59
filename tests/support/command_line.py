"""Runs the `velmora` command in a child process, as a player runs it."""

from __future__ import annotations

import os
import subprocess
import sys

from support.wine_only import under_wine


def velmora(*arguments, env=None, cwd=None, check=True, timeout=300) -> subprocess.CompletedProcess:
    environment = dict(os.environ, **(env or {}))
    if arguments[:1] == ("play",) and "--sessions" in arguments and "--jobs" not in arguments and under_wine():
        arguments = (*arguments, "--jobs", 1)  # see wine_only.WORKERS_HANG
    return subprocess.run(
        [sys.executable, "-m", "velmora_tools", *map(str, arguments)],
        capture_output=True,
        text=True,
        env=environment,
        cwd=cwd,
        timeout=timeout,
        check=check,
    )


def files_under(folder) -> list[str]:
    return sorted(path.relative_to(folder).as_posix() for path in folder.rglob("*"))
