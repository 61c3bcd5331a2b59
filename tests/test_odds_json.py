"""`velmora odds --json`: one JSON object on stdout, read back with json.loads."""

import json

import pytest

from command_line import files_under, velmora
from velmora_tools import exact_odds

SETTINGS = ["--base-unit", 1, "--balance", 100, "--goal", 30, "--max-loss", 100, "--reset", 5]


def test_a_single_point_gives_the_settings_the_estimate_and_both_rules(tmp_path):
    result = velmora("odds", *SETTINGS, "--seed", 7, "--json", cwd=tmp_path)
    assert result.stderr == "" and result.stdout.count("\n") == 1
    report = json.loads(result.stdout)
    assert report["settings"] == {"base_unit": 1, "balance": 100, "goal": 30, "max_loss": 100, "reset": 5,
                                  "table_limit": 500}
    text = velmora("odds", *SETTINGS, "--seed", 7, cwd=tmp_path).stdout  # the same seed, the same estimate
    estimate = report["estimate"]
    assert f"1000 simulated sessions: {estimate['percentage']}%  (95% interval {estimate['low']}% to" \
           f" {estimate['high']}%)" in text and estimate["seed"] == 7
    live = exact_odds.live_rule(1, 100, 30, 100, reset=5, table_limit=500)
    group = exact_odds.group_rule(1, 100, 30, 100)
    assert report["live"]["outcomes"] == live.outcomes()
    assert (report["live"]["expected_spins"], report["live"]["expected_final_balance"]) == (
        live.expected_spins, live.expected_final_balance)
    assert (report["six_group"]["p_yes"], report["six_group"]["expected_spins"],
            report["six_group"]["expected_final_balance"]) == (
        group.reach_goal, group.expected_spins, group.expected_final_balance)
    assert files_under(tmp_path) == []


def test_the_search_over_the_chips_keeps_its_waiting_line_off_stdout():
    result = velmora("odds", "--balance", 100, "--goal", 30, "--max-loss", 100, "--seed", 7, "--json")
    report = json.loads(result.stdout)
    assert "Please wait while calculating the optimal base unit ..." in result.stderr
    assert report["settings"]["base_unit"] in report["search"]["chips"]
    assert set(report["search"]["best_by_exact"]) == {"six_group", "live"}
    assert report["estimate"]["low"] <= report["estimate"]["percentage"] <= report["estimate"]["high"]


@pytest.mark.parametrize("extra", [["--plot", "chances.png"], ["--sweep", "goal=10,20", "--plot", "chances.png"]])
def test_with_a_plot_stdout_still_holds_only_the_json(tmp_path, extra):
    pytest.importorskip("matplotlib")
    result = velmora("odds", *SETTINGS, *extra, "--json", cwd=tmp_path)
    json.loads(result.stdout)
    assert files_under(tmp_path) == ["chances.png"]
