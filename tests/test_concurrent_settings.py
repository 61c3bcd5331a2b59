"""Players who start sessions through the settings file at the same time, on one
data folder and one APPDATA: each session plays and stores the settings its
player gave."""

from __future__ import annotations

import os
import subprocess
import sys
import textwrap
import time

import pytest

from support.command_line import velmora
from velmora_tools.files.file_lock import FileLock

RESETS = (2, 3, 4, 5)  # with seed 11, four different sessions
SEED = "11"

# The command, started together with the others (each says it is ready, then waits
# for "go"), with the strategy pausing before it reads the settings file, where
# players that share the file collide.
SLOW_READER = textwrap.dedent("""
    import pathlib, sys, time
    from velmora_tools import cli
    from velmora_tools.sessions import play

    load = play.load_strategy

    def slow_loading(clock):
        velmora = load(clock)
        read = velmora.read_data_from_file

        def slow_read(path):
            time.sleep(0.3)
            return read(path)

        velmora.read_data_from_file = slow_read
        return velmora

    play.load_strategy = slow_loading
    ready = pathlib.Path(sys.argv[1])
    ready.touch()
    while not ready.with_name("go").exists():
        time.sleep(0.01)
    sys.exit(cli.main(sys.argv[2:]))
""")


def outcome_line(output: str) -> str:
    return next(line for line in output.splitlines() if line.startswith("Outcome"))


@pytest.fixture(scope="module")
def expected_outcomes(tmp_path_factory):
    folder = tmp_path_factory.mktemp("direct")
    outcomes = {
        reset: outcome_line(
            velmora("play", "--seed", SEED, "--reset", reset, "--no-chart", "--data-dir", folder).stdout
        )
        for reset in RESETS
    }
    assert len(set(outcomes.values())) == len(RESETS)
    return outcomes


def start_slow_players_together(tmp_path, environment, data_dir):
    players = {
        reset: subprocess.Popen(
            [
                sys.executable,
                "-c",
                SLOW_READER,
                f"ready-{reset}",
                "play",
                "--settings-file",
                "--seed",
                SEED,
                "--reset",
                str(reset),
                "--no-chart",
                "--data-dir",
                data_dir(reset),
            ],
            cwd=tmp_path,
            env=environment,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        for reset in RESETS
    }
    deadline = time.monotonic() + 120
    while not all((tmp_path / f"ready-{reset}").exists() for reset in RESETS) and time.monotonic() < deadline:
        time.sleep(0.01)
    (tmp_path / "go").touch()
    return players


def finished(players) -> dict[int, tuple[int, str, str]]:
    results = {}
    try:
        for reset, process in players.items():
            output, errors = process.communicate(timeout=120)
            results[reset] = (process.returncode, output, errors)
    finally:
        for process in players.values():
            if process.poll() is None:
                process.kill()
                process.communicate()
    return results


@pytest.mark.parametrize("shared", ["one data folder", "one APPDATA"])
def test_concurrent_players_each_play_the_settings_they_gave(tmp_path, expected_outcomes, shared):
    if shared == "one data folder":  # the settings folder falls back to one inside the data folder
        environment = {key: value for key, value in os.environ.items() if key != "APPDATA"}
        data_dir = lambda reset: "data"  # noqa: E731
    else:
        environment = dict(os.environ, APPDATA=str(tmp_path / "appdata"))
        data_dir = lambda reset: f"data-{reset}"  # noqa: E731
    results = finished(start_slow_players_together(tmp_path, environment, data_dir))
    for reset, (returncode, output, errors) in results.items():
        assert returncode == 0, errors
        assert "Traceback" not in errors
        assert outcome_line(output) == expected_outcomes[reset], f"reset {reset}"
    assert sum("waiting for another session to take its settings" in output for _, output, _ in results.values()) >= 1


def test_a_session_waits_for_the_lock_before_it_writes_the_settings(tmp_path):
    environment = dict(os.environ, APPDATA=str(tmp_path / "appdata"))
    folder = tmp_path / "appdata" / "Harlowe_Roulette"
    folder.mkdir(parents=True)
    held = FileLock(folder / "form_data.txt.lock", "the settings file").acquire()
    try:
        process = subprocess.Popen(
            [
                sys.executable,
                "-m",
                "velmora_tools",
                "play",
                "--settings-file",
                "--seed",
                SEED,
                "--reset",
                "3",
                "--no-chart",
                "--data-dir",
                "data",
            ],
            cwd=tmp_path,
            env=environment,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        waiting = process.stdout.readline()
        while "waiting for another session" not in waiting and waiting:
            waiting = process.stdout.readline()
        assert waiting.startswith(f"waiting for another session to take its settings from {folder / 'form_data.txt'}")
        assert not (folder / "form_data.txt").exists()
    finally:
        held.release()
    output, errors = process.communicate(timeout=120)
    assert process.returncode == 0, errors
    assert (folder / "form_data.txt").read_text() == ""
    # the lock is free again once the session has taken its settings
    FileLock(folder / "form_data.txt.lock", "the settings file").acquire(on_wait=pytest.fail).release()


def test_batches_in_worker_processes_hand_each_session_its_own_settings(tmp_path):
    """Four batches at once on one APPDATA, three workers each: every session plays as it does alone."""
    appdata = tmp_path / "appdata"
    batch = ["play", "--sessions", 9, "--seed", SEED, "--settings-file"]
    together = [
        subprocess.Popen(
            [sys.executable, "-m", "velmora_tools", *map(str, batch), "--reset", str(reset), "--jobs", "3"]
            + ["--data-dir", str(tmp_path / f"together-{reset}")],
            stdout=subprocess.PIPE,
            text=True,
            env=dict(os.environ, APPDATA=str(appdata)),
        )
        for reset in RESETS
    ]
    outputs = [process.communicate(timeout=300)[0] for process in together]
    assert [process.returncode for process in together] == [0] * len(RESETS)
    for reset, output in zip(RESETS, outputs):
        alone = velmora(
            *batch, "--reset", reset, "--jobs", 1, "--data-dir", tmp_path / f"alone-{reset}",
            env={"APPDATA": str(tmp_path / f"appdata-{reset}")},
        )  # fmt: skip
        sessions = [
            [line for line in text.splitlines() if line.startswith("session ")] for text in (output, alone.stdout)
        ]
        assert sessions[0] == sessions[1] and len(sessions[0]) == 9
    assert not (appdata / "Harlowe_Roulette" / "form_data.txt").exists()  # no worker took the shared file
