"""Exact odds of both rules: hand-solvable cases, Monte Carlo runs of the
interpreted rules, and NaN amounts against the interpreted sessions."""

import dataclasses
import math
import random
import time

import pytest

from session_rules import group_rule_session, live_session
from velmora_tools import _exact_odds
from velmora_tools.analysis import exact_odds

HIT, WIN = 6 / 37, 12 / 37


@pytest.mark.parametrize("rule, live_settings", [("group_rule", ()), ("live_rule", (4, 30))])
def test_the_engine_hands_back_results_by_name(rule, live_settings):
    amounts = (1, 100, 30, 50)
    raw = getattr(_exact_odds, rule)(*amounts, *live_settings, 10**5, 2**26)
    settings = dict(zip(("reset", "table_limit"), live_settings))
    assert {name: getattr(raw, name) for name in raw.__match_args__} == dataclasses.asdict(
        getattr(exact_odds, rule)(*amounts, **settings)
    )
    statistics = getattr(_exact_odds, rule + "_statistics")(*amounts, *live_settings, 10**5, 2**26)
    assert statistics.__match_args__ == (
        "outcomes",
        "expected_spins",
        "expected_final_balance",
        "states",
        "spins_sd",
        "expected_total_staked",
        "endings",
        "largest_stake",
        "p_reset",
        "expected_spins_times_final_balance",
    )
    found = getattr(exact_odds, rule + "_statistics")(*amounts, **settings)
    assert (
        found["spins_sd"],
        found["expected_total_staked"],
        found["states"],
        found["expected_spins_times_final_balance"],
    ) == (
        statistics.spins_sd,
        statistics.expected_total_staked,
        statistics.states,
        statistics.expected_spins_times_final_balance,
    )
    assert found.get("p_reset", statistics.p_reset) == statistics.p_reset


def test_the_engine_defines_its_limits_and_the_sessions_of_an_estimate():
    names = ("MAX_STATES", "MAX_BYTES", "ESTIMATE_SESSIONS")
    assert [getattr(exact_odds, name) for name in names] == [getattr(_exact_odds, name) for name in names]
    assert [getattr(_exact_odds, name) for name in names] == [300_000, 2**31, 1000]


def test_group_rule_one_hit_away():
    # Goal 30 is one hit away and the loss limit pays exactly one stake.
    odds = exact_odds.group_rule(1, 100, 30, 6)
    assert abs(odds.reach_goal - HIT) < 1e-15
    assert odds.expected_spins == 1
    assert abs(odds.expected_final_balance - (HIT * 130 + (1 - HIT) * 94)) < 1e-12


@pytest.mark.parametrize("amounts, reach", [((1, 100, 30, 2), 0.0), ((1, 100, 0, 100), 1.0), ((1, 100, -3, 1), 1.0)])
def test_group_rule_sessions_that_never_spin(amounts, reach):
    odds = exact_odds.group_rule(*amounts)
    assert (odds.reach_goal, odds.expected_spins, odds.expected_final_balance) == (reach, 0, 100)


def test_live_rule_one_win_away():
    odds = exact_odds.live_rule(1, 100, 6, 3)
    assert abs(odds.won - WIN) < 1e-15 and abs(odds.lost - (1 - WIN)) < 1e-15
    assert odds.expected_spins == 1


@pytest.mark.parametrize("table_limit, outcome", [(None, "Tied"), (0.5, "Table Limit")])
def test_live_rule_loss_limit_below_the_first_stake(table_limit, outcome):
    odds = exact_odds.live_rule(1, 100, 10, 2, table_limit=table_limit)
    assert odds.outcomes()[outcome] == 1.0 and odds.expected_spins == 0 and odds.expected_final_balance == 100


def test_live_rule_with_a_cycle():
    """Reset after every loss: +6 on a win, -3 on a loss, back to 100 after
    win, loss, loss. From the four states' equations by hand:
    x100 = (p^2 + 2 p^2 q) / (1 - 2 p q^2)."""
    p, q = WIN, 1 - WIN
    odds = exact_odds.live_rule(1, 100, 9, 6, reset=1)
    assert abs(odds.won - (p * p + 2 * p * p * q) / (1 - 2 * p * q * q)) < 1e-12
    assert abs(odds.won + odds.lost - 1) < 1e-12


def monte_carlo(session, runs, seed):
    rng = random.Random(seed)
    draw = lambda: rng.randint(0, 36)  # noqa: E731
    return [session(draw) for _ in range(runs)]


def within(value, samples, sigmas=4):
    mean = sum(samples) / len(samples)
    spread = math.sqrt(sum((x - mean) ** 2 for x in samples) / (len(samples) - 1) / len(samples))
    assert abs(value - mean) <= sigmas * max(spread, 1e-12), (value, mean, spread)


@pytest.mark.parametrize("amounts", [(1, 100, 30, 100), (0.1, 100, 10, 50), (2.675, 100, 30, 100), (5, 1000, 200, 300)])
def test_group_rule_against_monte_carlo(velmora, amounts):
    odds = exact_odds.group_rule(*amounts)
    random.seed(1)
    estimates = [velmora.Velmora_Percentage(*amounts, "u", True) / 100 for _ in range(200)]  # 200,000 sessions
    within(odds.reach_goal, estimates)
    runs = monte_carlo(lambda draw: group_rule_session(*amounts, draw), 20_000, seed=2)
    within(odds.expected_spins, [spins for _, _, spins in runs])
    within(odds.expected_final_balance, [balance for _, balance, _ in runs])


@pytest.mark.parametrize(
    "amounts, reset, limit",
    [
        ((1, 100, 30, 50), 5, None),
        ((1, 100, 30, 80), None, 5),  # the table limit ends sessions
        ((0.5, 100, 10, 20), 3, 10),
        ((2, 200, 20, 40), 1, None),  # every loss resets: a chain with cycles
    ],
)
def test_live_rule_against_monte_carlo(amounts, reset, limit):
    odds = exact_odds.live_rule(*amounts, reset=reset, table_limit=limit)
    runs = monte_carlo(
        lambda draw: live_session(*amounts, reset, math.inf if limit is None else limit, draw), 30_000, seed=3
    )
    for outcome, probability in odds.outcomes().items():
        within(probability, [1.0 if result == outcome else 0.0 for result, _, _ in runs])
    within(odds.expected_spins, [spins for _, _, spins in runs])
    within(odds.expected_final_balance, [balance for _, balance, _ in runs])
    assert abs(sum(odds.outcomes().values()) - 1) < 1e-12


def no_spin():
    raise AssertionError("a session with a NaN amount spun")


@pytest.mark.parametrize("position", range(4))
@pytest.mark.parametrize("table_limit", [math.inf, 0.5, math.nan])
def test_a_nan_amount_stops_the_live_rule_where_the_session_stops(position, table_limit):
    amounts = [1, 100, 30, 100]
    amounts[position] = math.nan
    outcome, balance, spins = live_session(*amounts, 5, table_limit, no_spin)
    odds = exact_odds.live_rule(*amounts, reset=5, table_limit=table_limit)
    assert odds.outcomes()[outcome] == 1.0 and odds.expected_spins == spins == 0
    assert odds.expected_final_balance == balance or math.isnan(odds.expected_final_balance) and math.isnan(balance)


def test_a_nan_table_limit_ends_the_session_at_once():
    # Every comparison with NaN fails, so the session never places a stake.
    assert live_session(1, 100, 30, 100, None, math.nan, no_spin) == ("Tied", 100, 0)
    assert exact_odds.live_rule(1, 100, 30, 100, table_limit=math.nan).tied == 1.0


@pytest.mark.parametrize("position", range(4))
def test_a_nan_amount_stops_the_six_group_rule_where_the_simulator_stops(position):
    amounts = [1, 100, 30, 100]
    amounts[position] = math.nan
    verdict, balance, spins = group_rule_session(*amounts, no_spin)
    odds = exact_odds.group_rule(*amounts)
    assert (odds.reach_goal, odds.expected_spins) == (float(verdict == "yes"), spins)
    assert odds.expected_final_balance == balance or math.isnan(odds.expected_final_balance) and math.isnan(balance)


def test_more_states_than_the_limit_is_a_clear_error():
    with pytest.raises(exact_odds.LimitError, match="more than 50 session states"):
        exact_odds.live_rule(1, 10_000, 1_000, 10_000, reset=10, max_states=50)


def test_a_session_that_never_ends_is_refused():
    with pytest.raises(exact_odds.LimitError, match="never reaches a stop"):
        exact_odds.live_rule(0, 100, 10, 10)


@pytest.mark.parametrize("bad", [True, "1", 2**40, None])
def test_amounts_must_be_plain_numbers(bad):
    with pytest.raises(TypeError, match="base_unit must be an int below 2\\*\\*40 or a float"):
        exact_odds.group_rule(bad, 100, 30, 100)


@pytest.mark.serial
def test_realistic_amounts_are_solved_without_a_hang():
    start = time.perf_counter()
    exact_odds.live_rule(1, 10_000, 1_000, 10_000, reset=10, table_limit=5000)
    exact_odds.group_rule(1, 10_000, 1_000, 10_000)
    assert time.perf_counter() - start < 5  # a generous guard against a hang; the note has the figures
