"""`velmora odds --compare`: every column is the one-point solve of its value,
in text, JSON and a chart; what cannot be compared is refused at once."""

import json
import math

import numpy
import pytest

from support.command_line import files_under, velmora
from test_exact_odds import WIN
from test_velmora_command_refusals import assert_refused
from velmora_tools.analysis import exact_odds
from velmora_tools.settings.player_input import COMPARE_FORM, MAX_COMPARED

AMOUNTS = {"base_unit": 1, "balance": 100, "goal": 30, "max_loss": 100, "reset": 5}
OPTIONS = ["--base-unit", 1, "--balance", 100, "--goal", 30, "--max-loss", 100, "--reset", 5]


def one_point(setting, value) -> dict:
    amounts = {**AMOUNTS, setting.replace("-", "_"): value}
    return exact_odds.live_rule_statistics(
        amounts["base_unit"],
        amounts["balance"],
        amounts["goal"],
        amounts["max_loss"],
        reset=amounts["reset"],
        table_limit=500,
    )


@pytest.mark.parametrize(
    "setting, values",
    [("reset", [0, 1, 5]), ("goal", [10, 30, 60.5]), ("max-loss", [20, 100]), ("base-unit", [0.5, 1, 2, 5])],
)
def test_every_column_is_the_one_point_solve_of_its_value(tmp_path, setting, values):
    compare = f"{setting}={','.join(map(str, values))}"
    report = json.loads(velmora("odds", *OPTIONS, "--compare", compare, "--json", cwd=tmp_path).stdout)
    assert report["compare"] == {"setting": setting, "values": values}
    assert report["settings"] == {**AMOUNTS, "table_limit": 500}
    text = velmora("odds", *OPTIONS, "--compare", compare, cwd=tmp_path).stdout.splitlines()
    rows = {line[:24].strip(): line[24:].split() for line in text if line[:24].strip()}
    assert rows[setting.replace("-", " ").replace("max loss", "loss limit")] == list(map(str, values))
    for k, (value, column) in enumerate(zip(values, report["live"], strict=True)):
        exact = one_point(setting, value)
        most, chance = [(stake, p) for stake, p in exact["largest_stake"] if p > 0][-1]
        assert column == {
            "value": value,
            "outcomes": exact["outcomes"],
            "expected_final_balance": exact["expected_final_balance"],
            "expected_spins": exact["expected_spins"],
            "expected_total_staked": exact["expected_total_staked"],
            "largest_stake_max": most,
            "largest_stake_max_chance": chance,
            "p_reset": exact["p_reset"],
        }
        assert abs(math.fsum(column["outcomes"].values()) - 1) < 1e-12
        for outcome, p in exact["outcomes"].items():
            assert rows[outcome][k] == f"{100 * p:.4f}%"
        assert rows["expected final balance"][k] == f"{exact['expected_final_balance']:.2f}"
        assert rows["largest stake (max)"][k] == f"{most:g}"
    assert files_under(tmp_path) == []


def flat_walk(goal_steps: int, lost_at: int) -> tuple[float, float, float]:
    """A walk of +2/-1 steps (a win at 12/37) from 0 that stops at goal_steps or goal_steps + 1 (won) or at
    -lost_at (lost): the chance of each end from h(n) = A + B x^n + C y^n, x and y the roots besides 1 of
    p z^3 - z + q = 0, each end's h solved from its three ends."""
    p, q = WIN, 1 - WIN
    roots = [(-p + sign * math.sqrt(p * p + 4 * p * q)) / (2 * p) for sign in (1, -1)]
    ends = [-lost_at, goal_steps, goal_steps + 1]
    solved = numpy.linalg.solve([[1.0, *(root**n for root in roots)] for n in ends], numpy.eye(3))
    return tuple(float(solved[0, k] + solved[1, k] + solved[2, k]) for k in range(3))  # h at 0, each end


def test_flat_betting_is_the_plus_two_minus_one_walk_at_twelve_in_thirty_seven(tmp_path):
    report = json.loads(velmora("odds", *OPTIONS, "--compare", "reset=0,1", "--json", cwd=tmp_path).stdout)
    progression, flat = report["live"]
    # Steps of 3 from 100: won at 130 or 133, lost at 1 (below 100 - 100 + 3, the next stake).
    lost, at_goal, beyond = flat_walk(10, 33)
    assert abs(flat["outcomes"]["Won"] - (at_goal + beyond)) < 1e-9 and abs(flat["outcomes"]["Lost"] - lost) < 1e-9
    final = 100 + 3 * (10 * at_goal + 11 * beyond - 33 * lost)
    assert abs(flat["expected_final_balance"] - final) < 1e-7
    # Wald: each spin moves the walk by -1/37 of a step on average.
    assert abs(flat["expected_spins"] - (final - 100) / 3 / (-1 / 37)) < 1e-6
    assert abs(flat["expected_total_staked"] - 3 * flat["expected_spins"]) < 1e-9
    assert (flat["largest_stake_max"], flat["largest_stake_max_chance"]) == (3, 1.0)
    assert progression["largest_stake_max"] == 39 and progression["p_reset"] == 0


def test_the_chart_is_written_and_stdout_keeps_only_the_json(tmp_path):
    chart = tmp_path / "compare.png"
    result = velmora("odds", *OPTIONS, "--compare", "reset=0,1,5", "--plot", chart, "--json", cwd=tmp_path)
    assert json.loads(result.stdout)["compare"]["values"] == [0, 1, 5]
    assert chart.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
    text = velmora("odds", *OPTIONS, "--compare", "reset=0,1,5", "--plot", tmp_path / "c.svg", cwd=tmp_path)
    assert f"chart of the comparison: {tmp_path / 'c.svg'}" in text.stdout


MANY = ",".join(str(k) for k in range(MAX_COMPARED + 1))


@pytest.mark.parametrize(
    "arguments, line",
    [
        (["--compare", "balance=100,200"], f"--compare balance=100,200: {COMPARE_FORM}"),
        (["--compare", "reset"], f"--compare reset: {COMPARE_FORM}"),
        (["--compare", "reset=0,x"], f"--compare reset=0,x: {COMPARE_FORM}"),
        (["--compare", "reset=0,,1"], f"--compare reset=0,,1: {COMPARE_FORM}"),
        (["--compare", "goal=1_0,20"], f"--compare goal=1_0,20: {COMPARE_FORM}"),
        (["--compare", "reset=5"], f"--compare reset=5: compares 2 to {MAX_COMPARED} values; this has 1"),
        (["--compare", f"reset={MANY}"], f"--compare reset={MANY}: compares 2 to {MAX_COMPARED} values; this has 11"),
        (["--compare", "reset=0,1,0"], "--compare reset=0,1,0: each value once: 0 is there twice"),
        (["--compare", "goal=10,10.0"], "--compare goal=10,10.0: each value once: 10 is there twice"),
        (["--compare", "reset=0,2.5"], "--compare reset=0,2.5: the reset count must be 0 or more"),
        (["--compare", "goal=0,10"], "--compare goal=0,10: the goal (the profit to stop at) must be a number above 0"),
        (["--compare", "max-loss=10,nan"], "--compare max-loss=10,nan: the loss limit must be a number above 0"),
        (["--compare", "goal=10,1e999999"], "--compare goal=10,1e999999: the goal (the profit to stop at) must be"),
        (
            ["--compare", "reset=0,1", "--sweep", "goal=10,20"],
            "--compare reset=0,1: shows a few values side by side; it does not go with --sweep",
        ),
        (
            ["--compare", "reset=0,1", "--target", "won>=0.5", "--solve", "goal"],
            "--compare reset=0,1: shows a few values side by side; it does not go with --solve",
        ),
        (
            ["--compare", "reset=0,1", "--max-loss", 100, "--trip", 3, "--bankroll", 500],
            "--compare reset=0,1: shows a few values side by side; it does not go with --trip",
        ),
    ],
)
def test_what_cannot_be_compared_is_refused_in_one_line(tmp_path, arguments, line):
    assert_refused(tmp_path, "odds", ["--base-unit", 1, *arguments], f"velmora odds: {line}")


def test_without_a_base_unit_only_the_base_unit_can_be_compared(tmp_path):
    assert_refused(tmp_path, "odds", ["--compare", "reset=0,1"], "velmora odds: --compare reset=0,1: needs --base-unit")
    report = json.loads(velmora("odds", "--compare", "base-unit=1,2", "--json", cwd=tmp_path).stdout)
    assert [column["value"] for column in report["live"]] == [1, 2]
