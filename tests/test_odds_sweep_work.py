"""What a sweep does to find its odds: the same output as before to the byte,
only the solves its table shows, no garbage collection over its points, and
small solves many at a time."""

import gc
import json
import sys
import threading
import time
from pathlib import Path

import pytest

from support.command_line import velmora
from velmora_tools.analysis import exact_odds
from velmora_tools.analysis.point_odds import OddsSettings
from velmora_tools.analysis.sweeps import run_sweep
from velmora_tools.settings.player_input import check_sweeps

DATA = Path(__file__).parent / "data"
BASE = OddsSettings(base_unit=1, balance=100, goal=30, max_loss=50, reset=5, table_limit=500)
ENGINE = ("live_rule", "group_rule", "live_rules", "group_rules", "live_rule_statistics", "group_rule_statistics")

# Printed by the command before its sweeps solved only what they show.
RECORDED = {
    "two_settings": ["--base-unit", 1, "--reset", 5, "--sweep", "goal=10:40:10", "--sweep", "max-loss=20,50,100"],
    "one_setting": ["--base-unit", 0.5, "--goal", 20, "--sweep", "max-loss=10:40:10"],
}


# Statistics the JSON form gained after the recording: every other value stays as recorded.
ADDED_SINCE = {"expected_spins_times_final_balance"}


def without_added(value):
    if isinstance(value, dict):
        return {key: without_added(item) for key, item in value.items() if key not in ADDED_SINCE}
    if isinstance(value, list):
        return [without_added(item) for item in value]
    return value


@pytest.mark.parametrize("name", RECORDED)
def test_a_sweep_prints_what_it_printed_before(name):
    printed = velmora("odds", *RECORDED[name]).stdout
    assert printed == (DATA / f"sweep_{name}.txt").read_text()
    printed = json.loads(velmora("odds", *RECORDED[name], "--json").stdout)
    assert without_added(printed) == json.loads((DATA / f"sweep_{name}.json").read_text())


@pytest.mark.parametrize(
    "base, sweeps",
    [
        (BASE, ["goal=5:200:15", "max-loss=5:200:15"]),
        (BASE, ["reset=0:12:1"]),
        (BASE.with_setting("balance", 37.5), ["base-unit=0.05:1.5:0.05"]),  # amounts in cents
        (BASE.with_setting("reset", None), ["goal=0.5,7.25,60", "max-loss=3.3,80"]),
    ],
)
def test_what_a_sweep_shows_is_exactly_what_the_statistics_give(base, sweeps):
    checked = check_sweeps(sweeps, base.base_unit)
    assert run_sweep(base, checked).shown == run_sweep(base, checked, full=True).shown


@pytest.mark.parametrize(
    "sweeps, solves",
    [
        (["goal=10:40:10", "max-loss=20,50"], {"live_rules"}),  # the table shows the live rule alone
        (["goal=10:40:10"], {"live_rules", "group_rules"}),
    ],
)
def test_a_sweep_as_text_solves_only_what_it_shows(monkeypatch, sweeps, solves):
    called = set()

    def recorded(name):
        solve = getattr(exact_odds, name)

        def recording(*arguments, **options):
            called.add(name)
            return solve(*arguments, **options)

        return recording

    for name in ENGINE:
        monkeypatch.setattr(exact_odds, name, recorded(name))
    run_sweep(BASE, check_sweeps(sweeps, 1))
    assert called == solves


@pytest.mark.parametrize("full", [False, True])
def test_no_garbage_collection_runs_over_a_sweep(full):
    collections = []

    def started(phase, info):
        frame = sys._getframe(1)
        while phase == "start" and frame is not None:
            if frame.f_code.co_name in ("run_sweep", "as_json"):
                collections.append((info["generation"], frame.f_code.co_name))
                return
            frame = frame.f_back

    sweeps = check_sweeps(["goal=10:200:10", "max-loss=10:200:10"], 1)
    gc.callbacks.append(started)
    try:
        found = run_sweep(BASE, sweeps, full=full)
        if full:
            found.as_json()
    finally:
        gc.callbacks.remove(started)
    assert collections == []
    assert gc.isenabled()


def best_of(work, calls: int = 200, rounds: int = 5) -> float:
    fastest = float("inf")
    for _ in range(rounds):
        started = time.perf_counter()
        for _ in range(calls):
            work()
        fastest = min(fastest, (time.perf_counter() - started) / calls)
    return fastest


def test_a_small_solve_costs_a_fraction_of_starting_a_thread():
    def thread():
        started = threading.Thread(target=int)
        started.start()
        started.join()

    solve = best_of(lambda: exact_odds.live_rule(1, 100, 6, 3))
    assert solve < best_of(thread) / 4
