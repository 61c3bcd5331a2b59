"""`velmora odds --sweep`: the points it evaluates, its table, its chart, its
speed and its progress bar."""

import io
import json
import re
import time

import pytest

from support.command_line import files_under, velmora
from velmora_tools.analysis import exact_odds
from velmora_tools.analysis.point_odds import OddsSettings, live_odds_of
from velmora_tools.analysis.point_pool import ProgressBar, evaluate_many, evaluate_points
from velmora_tools.analysis.sweeps import run_sweep, sweep_points
from velmora_tools.settings.player_input import check_sweeps

BASE = OddsSettings(base_unit=1, balance=100, goal=30, max_loss=50, reset=5, table_limit=500)
SETTING_KEYS = {"base-unit": "base_unit", "goal": "goal", "max-loss": "max_loss", "reset": "reset"}


@pytest.mark.parametrize(
    "sweeps, values",
    [
        (["goal=10:30:10"], [[10, 20, 30]]),
        (["goal=10:35:10"], [[10, 20, 30]]),  # the stop need not be on the grid
        (["base-unit=0.1:0.5:0.1"], [[0.1, 0.2, 0.3, 0.4, 0.5]]),  # decimal steps do not drift
        (["max-loss=12.5,40,7"], [[12.5, 40, 7]]),  # a list keeps its order
        (["reset=0:3:1", "goal=10,20.5"], [[0, 1, 2, 3], [10, 20.5]]),
    ],
)
def test_a_sweep_gives_one_object_per_point_each_the_engines_own_odds(sweeps, values):
    options = [part for sweep in sweeps for part in ("--sweep", sweep)]
    objects = json.loads(velmora("odds", "--base-unit", 1, "--reset", 5, "--max-loss", 50, *options, "--json").stdout)
    names = [sweep.partition("=")[0] for sweep in sweeps]
    combinations = [(a,) for a in values[0]] if len(values) == 1 else [(a, b) for a in values[0] for b in values[1]]
    assert [tuple(o["settings"][SETTING_KEYS[name]] for name in names) for o in objects] == combinations
    for report in objects:
        s = report["settings"]
        assert "estimate" not in report
        live = exact_odds.live_rule(
            s["base_unit"], s["balance"], s["goal"], s["max_loss"], reset=s["reset"], table_limit=s["table_limit"]
        )
        group = exact_odds.group_rule(s["base_unit"], s["balance"], s["goal"], s["max_loss"])
        assert report["live"]["outcomes"] == live.outcomes()
        assert report["live"]["expected_final_balance"] == live.expected_final_balance
        assert report["six_group"]["p_yes"] == group.reach_goal


def test_the_table_of_two_settings_shows_the_chance_and_the_expected_balance_of_each_point():
    arguments = ["odds", "--base-unit", 1, "--reset", 5, "--sweep", "goal=10:40:10", "--sweep", "max-loss=20,50,100"]
    lines = velmora(*arguments).stdout.splitlines()
    objects = json.loads(velmora(*arguments, "--json").stdout)
    assert lines[0] == (
        "sweep: goal 10 to 40 (4 values) by loss limit 20 to 100 (3 values); base unit 1, balance 100,"
        " progression resets after 5 losses, table limit 500 per square"
    )
    chance_at = lines.index("chance to win (live rule):")
    balance_at = lines.index("expected final balance (live rule):")
    assert lines[chance_at + 1].split() == ["goal", "\\", "max-loss", "20", "50", "100"]
    chances = [line.split() for line in lines[chance_at + 2 : chance_at + 6]]
    balances = [line.split() for line in lines[balance_at + 2 : balance_at + 6]]
    assert [row[0] for row in chances] == [row[0] for row in balances] == ["10", "20", "30", "40"]
    cells = [(c, b) for crow, brow in zip(chances, balances) for c, b in zip(crow[1:], brow[1:])]
    assert cells == [
        (f"{100 * o['live']['outcomes']['Won']:.2f}%", f"{o['live']['expected_final_balance']:.2f}") for o in objects
    ]
    assert "74.96%" == chances[0][2] and "98.83" == balances[0][2]  # goal 10, loss limit 50, as the README says


def test_one_setting_gives_a_column_per_quantity():
    lines = velmora("odds", "--base-unit", 1, "--reset", 5, "--sweep", "goal=30", "--max-loss", 100).stdout.splitlines()
    assert lines[2].split() == [
        "goal",
        "chance",
        "to",
        "win",
        "expected",
        "final",
        "balance",
        "expected",
        "spins",
        "six-group",
        "chance",
    ]
    assert lines[3].split() == ["30", "70.57%", "94.32", "41.2", "68.01%"]


@pytest.mark.parametrize(
    "sweeps, size", [(["goal=10:100:10", "max-loss=20:200:20"], (800, 600)), (["goal=10:100:10"], (800, 450))]
)
def test_the_plot_is_a_heatmap_for_two_settings_and_a_line_for_one(tmp_path, sweeps, size):
    pyplot = pytest.importorskip("matplotlib.pyplot")
    options = [part for sweep in sweeps for part in ("--sweep", sweep)]
    result = velmora("odds", "--base-unit", 1, *options, "--plot", "sweep.png", cwd=tmp_path)
    assert result.stdout.splitlines()[-1] == "chart of the sweep: sweep.png"
    image = pyplot.imread(tmp_path / "sweep.png")
    assert image.shape[1::-1] == size
    assert files_under(tmp_path) == ["sweep.png"]


@pytest.mark.serial
def test_a_twenty_by_twenty_sweep_at_a_balance_of_100_base_units_takes_under_a_second():
    sweeps = check_sweeps(["goal=10:200:10", "max-loss=10:200:10"], 1)
    started = time.perf_counter()
    found = run_sweep(BASE, sweeps)
    assert time.perf_counter() - started < 1
    assert len(found.shown) == 400


def test_points_come_back_in_their_order_from_parallel_threads():
    points = sweep_points(BASE, check_sweeps(["goal=5:200:5", "reset=0:9:1"], 1))
    results = evaluate_points(points)
    assert [result.settings for result in results] == points
    assert [result.live for result in results] == [
        exact_odds.live_rule_statistics(p.base_unit, p.balance, p.goal, p.max_loss, reset=p.reset, table_limit=500)
        for p in points
    ]


class Terminal(io.StringIO):
    def isatty(self) -> bool:
        return True


EVALUATIONS = {
    "point by point": lambda points, bar: evaluate_points(points, bar),
    "many at a time": lambda points, bar: evaluate_many(points, live_odds_of, bar),
}


@pytest.mark.parametrize("evaluation", EVALUATIONS)
@pytest.mark.parametrize("stream_type, drawn", [(Terminal, True), (io.StringIO, False)])
def test_the_progress_bar_is_drawn_on_a_terminal_only_and_cleared_at_the_end(stream_type, drawn, evaluation):
    stream = stream_type()  # a stream of its own for each case
    points = sweep_points(BASE, check_sweeps(["goal=10:200:10"], 1))
    EVALUATIONS[evaluation](points, ProgressBar(len(points), stream, after_seconds=0))
    output = stream.getvalue()
    if not drawn:
        assert output == ""
        return
    frames = output.split("\r")
    assert frames[-3] == "[" + "#" * 30 + "] 20 of 20 points"
    assert frames[-2].strip() == "" and frames[-1] == ""  # the line is blanked for what follows
    done = [int(re.search(r"\] (\d+) of 20", frame)[1]) for frame in frames[1:-2]]
    assert done == sorted(done) and done[-1] == 20


def test_a_sweep_the_engine_cannot_hold_names_its_point():
    result = velmora(
        "odds", "--base-unit", 0.01, "--balance", 1e6, "--sweep", "goal=10,1e6", "--max-loss", 1e6, check=False
    )
    assert (result.returncode, result.stdout.count("\n")) == (2, 0)
    assert result.stderr.startswith("velmora odds: at base unit 0.01, balance 1000000.0, goal ")
