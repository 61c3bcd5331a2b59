"""The cost of playing: the hourly loss and its spread against flat betting's
closed form and seeded Monte Carlo of the interpreted rule, the tails of a
session against numpy's and plain Python's quantiles, and the command."""

import json
import math
import random

import numpy
import pytest

from session_rules import live_session
from support.command_line import velmora
from test_exact_odds import WIN
from velmora_tools.analysis import exact_odds
from velmora_tools.analysis.cost_of_play import TAIL_SHARES, cost_of_play, tail_of
from velmora_tools.table.clock import TableTime

PACE = TableTime().spins_per_hour


@pytest.mark.parametrize("amounts", [(1, 100, 30, 100), (2, 200, 20, 40), (0.5, 50, 100, 50)])
def test_flat_betting_loses_a_37th_of_three_base_units_a_spin(amounts):
    # Back to back, flat betting is one long run of the same bet: 3 base units, +2 or -1 of them at 12/37,
    # whatever the goal and the loss limit.
    live = exact_odds.live_rule_statistics(*amounts, reset=1, table_limit=500)
    cost = cost_of_play(live, amounts[1])
    stake = 3 * amounts[0]
    step_variance = 4 * WIN + (1 - WIN) - (3 * WIN - 1) ** 2
    assert math.isclose(cost.loss_per_hour, PACE * stake / 37, rel_tol=1e-9)
    assert math.isclose(cost.sd_per_hour, stake * math.sqrt(PACE * step_variance), rel_tol=1e-9)


def batch_means(estimate, sessions, batches=20):
    """The estimate over all sessions, and its standard error from the spread over batches."""
    size = len(sessions) // batches
    values = [estimate(sessions[k * size : (k + 1) * size]) for k in range(batches)]
    mean = sum(values) / batches
    return estimate(sessions), math.sqrt(sum((v - mean) ** 2 for v in values) / (batches - 1) / batches)


def hourly_loss(sessions):
    return -PACE * sum(x for x, _ in sessions) / sum(t for _, t in sessions)


def hourly_sd(sessions):
    drift = sum(x for x, _ in sessions) / sum(t for _, t in sessions)
    return math.sqrt(PACE * sum((x - drift * t) ** 2 for x, t in sessions) / sum(t for _, t in sessions))


@pytest.mark.parametrize("amounts, reset", [((1, 100, 30, 100), 5), ((1, 100, 30, 50), None), ((0.5, 100, 10, 20), 3)])
def test_the_hourly_figures_agree_with_sessions_of_the_interpreted_rule(amounts, reset):
    live = exact_odds.live_rule_statistics(*amounts, reset=reset, table_limit=500)
    cost = cost_of_play(live, amounts[1])
    rng = random.Random(11)
    sessions = []
    for _ in range(40_000):
        _, balance, spins = live_session(*amounts, reset, 500, lambda: rng.randint(0, 36))
        sessions.append((balance - amounts[1], spins))
    for exact, estimate in ((cost.loss_per_hour, hourly_loss), (cost.sd_per_hour, hourly_sd)):
        found, error = batch_means(estimate, sessions)
        assert abs(exact - found) <= 4 * error, (exact, found, error)


# Each small distribution's chances avoid the shares' edges, where float sums decide the side.
DISTRIBUTIONS = [
    [[0.0, 0.004], [40.0, 0.03], [70.0, 0.066], [100.0, 0.3], [130.0, 0.6]],
    [[1.0, 0.1], [4.0, 0.07], [50.5, 0.23], [136.0, 0.6]],
    [[99.0, 0.013], [100.0, 0.987]],
    [[10.0, 0.0005], [20.0, 0.0005], [120.0, 0.999]],
]


@pytest.mark.parametrize("distribution", DISTRIBUTIONS)
@pytest.mark.parametrize("share", TAIL_SHARES)
def test_value_at_risk_is_numpys_upper_loss_quantile_and_shortfall_the_tails_mean(distribution, share):
    losses = [100 - amount for amount, _ in distribution]
    chances = [p for _, p in distribution]
    tail = tail_of(distribution, 100, share)
    assert tail.value_at_risk == numpy.quantile(losses, 1 - share, weights=chances, method="inverted_cdf")
    # The worst `share` of a million equally likely sessions, drawn in these proportions.
    many = sorted((loss for loss, p in zip(losses, chances) for _ in range(round(p * 10**6))), reverse=True)
    worst = many[: round(share * 10**6)]
    assert math.isclose(tail.expected_shortfall, sum(worst) / len(worst), rel_tol=1e-12)
    assert tail.value_at_risk == worst[-1]


def test_a_session_that_never_bets_costs_nothing_and_has_no_pace(tmp_path):
    report = json.loads(
        velmora(
            "odds", "--base-unit", 1, "--balance", 100, "--goal", 30, "--max-loss", 2, "--json", cwd=tmp_path
        ).stdout
    )
    assert report["cost"]["loss_per_hour"] is None and report["cost"]["sd_per_hour"] is None
    assert [(t["value_at_risk"], t["expected_shortfall"]) for t in report["cost"]["tails"]] == [(0, 0), (0, 0)]


def test_the_command_shows_the_cost_of_its_point(tmp_path):
    options = ["--base-unit", 1, "--balance", 100, "--goal", 30, "--max-loss", 100, "--reset", 5]
    report = json.loads(velmora("odds", *options, "--json", cwd=tmp_path).stdout)
    cost = cost_of_play(exact_odds.live_rule_statistics(1, 100, 30, 100, reset=5, table_limit=500), 100)
    assert report["cost"] == json.loads(json.dumps(cost.as_json()))
    text = velmora("odds", *options, cwd=tmp_path).stdout
    assert f"expected loss {cost.loss_per_hour:.2f} an hour, standard deviation {cost.sd_per_hour:.2f} an hour" in text
    for tail in cost.tails:
        assert (
            f"worst {100 * tail.share:g}%: value at risk {tail.value_at_risk:.2f} (exceeded in at most"
            f" {100 * tail.share:g}% of sessions), expected shortfall {tail.expected_shortfall:.2f}"
        ) in text
